#include "datasets/stat/stat_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace brisvane {
namespace {

// The header byte that names a SAS7BDAT file's encoding, and the code of UTF-8.
constexpr std::int64_t kSasEncodingOffset = 70;
constexpr char kSasUtf8Code = 20;

StatInput& inputOf(void* context) { return *static_cast<StatInput*>(context); }

}  // namespace

bool StatInput::loadWindow(std::int64_t start) {
    if (windowStart_ == start) return true;
    windowStart_ = -1;
    window_.resize(static_cast<std::size_t>(std::min(kWindow, size_ - start)));
    std::size_t filled = 0;
    while (filled < window_.size()) {
        const ssize_t got = ::pread(descriptor_, window_.data() + filled, window_.size() - filled,
                                    start + static_cast<std::int64_t>(filled));
        if (got <= 0) return false;
        filled += static_cast<std::size_t>(got);
    }
    windowStart_ = start;
    return true;
}

int StatInput::open(const char* path, void* context) {
    StatInput& input = inputOf(context);
    input.windowStart_ = -1;
    // Not to wait for the writer of a pipe, which cannot be read here anyway: the library seeks.
    input.descriptor_ = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (input.descriptor_ < 0) return -1;
    input.size_ = ::lseek(input.descriptor_, 0, SEEK_END);
    input.position_ = 0;
    return input.size_ < 0 ? -1 : input.descriptor_;
}

int StatInput::close(void* context) {
    StatInput& input = inputOf(context);
    input.windowStart_ = -1;
    input.window_ = {};
    const int result = input.descriptor_ < 0 ? 0 : ::close(input.descriptor_);
    input.descriptor_ = -1;
    return result;
}

// The position is kept here, and each read says where it reads: ReadStat seeks before every page.
readstat_off_t StatInput::seek(readstat_off_t offset, readstat_io_flags_t whence, void* context) {
    StatInput& input = inputOf(context);
    const std::int64_t base = whence == READSTAT_SEEK_SET   ? 0
                              : whence == READSTAT_SEEK_CUR ? input.position_
                                                            : input.size_;
    if (offset < -base) return -1;
    input.position_ = base + offset;
    return input.position_;
}

ssize_t StatInput::read(void* buffer, size_t bytes, void* context) {
    if (bytes == 0) return 0;  // after a damaged header the library may ask so for a buffer that it never made
    StatInput& input = inputOf(context);
    const ssize_t got = input.readHere(static_cast<char*>(buffer), bytes);
    if (got <= 0) return got;
    if (input.patchEncoding_ && input.position_ <= kSasEncodingOffset && input.position_ + got > kSasEncodingOffset) {
        static_cast<char*>(buffer)[kSasEncodingOffset - input.position_] = kSasUtf8Code;
    }
    input.position_ += got;
    return got;
}

ssize_t StatInput::readHere(char* buffer, std::size_t bytes) {
    if (position_ < size_) {
        const std::int64_t start = position_ - position_ % kWindow;
        const bool inside = bytes <= static_cast<std::size_t>(std::min(start + kWindow, size_) - position_);
        if (inside && loadWindow(start)) {
            std::memcpy(buffer, window_.data() + (position_ - start), bytes);
            return static_cast<ssize_t>(bytes);
        }
    }
    return ::pread(descriptor_, buffer, bytes, position_);
}

readstat_error_t StatInput::update(long /*fileSize*/, readstat_progress_handler progress, void* user, void* context) {
    const StatInput& input = inputOf(context);
    if (!progress || input.size_ <= 0) return READSTAT_OK;
    const double fraction = static_cast<double>(input.position_) / static_cast<double>(input.size_);
    return progress(fraction, user) == READSTAT_HANDLER_OK ? READSTAT_OK : READSTAT_ERROR_USER_ABORT;
}

ParserHandle parserOn(StatInput& input) {
    ParserHandle parser(readstat_parser_init());
    if (!parser) throw std::bad_alloc();
    readstat_set_open_handler(parser.get(), StatInput::open);
    readstat_set_close_handler(parser.get(), StatInput::close);
    readstat_set_seek_handler(parser.get(), StatInput::seek);
    readstat_set_read_handler(parser.get(), StatInput::read);
    readstat_set_update_handler(parser.get(), StatInput::update);
    readstat_set_io_ctx(parser.get(), &input);
    // Texts come as the file's bytes: the library's own conversion stops at the first invalid byte.
    readstat_set_handler_character_encoding(parser.get(), nullptr);
    return parser;
}

}  // namespace brisvane
