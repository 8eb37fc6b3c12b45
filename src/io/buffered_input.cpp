#include "io/buffered_input.h"

#include <cstring>

namespace brisvane {

BufferedInput::BufferedInput(ReadableFileHandle file, std::size_t capacity)
    : file_(std::move(file)), buffer_(capacity) {}

Result<std::string_view> BufferedInput::peek(std::size_t count) {
    if (end_ - begin_ < count) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
        const auto got = file_->read(std::span(buffer_).subspan(end_));
        if (!got) return got.failure();
        end_ += *got;
    }
    return std::string_view(buffer_.data() + begin_, end_ - begin_);
}

Result<> BufferedInput::skip(std::int64_t count) {
    if (count <= static_cast<std::int64_t>(end_ - begin_)) {
        consume(static_cast<std::size_t>(count));
        return {};
    }
    return seek(position_ + count);
}

Result<> BufferedInput::seek(std::int64_t position) {
    if (failed(file_.seek(position))) return Failure{"seeking in the file failed"};
    begin_ = end_ = 0;
    position_ = position;
    return {};
}

}  // namespace brisvane
