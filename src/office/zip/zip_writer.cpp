#include "office/zip/zip_writer.h"

#include <algorithm>
#include <limits>

namespace brisvane {

// What minizip sees as its file: the output and the position that it believes it is at.
struct ZipWriter::Sink {
    std::unique_ptr<WritableFile> file;
    QString displayName;
    bool* gaveUp;
    std::uint64_t position = 0;
    std::uint64_t size = 0;
    bool failed = false;
};

namespace {

template <class Stream>
Stream& sinkOf(voidpf stream) {
    return *static_cast<Stream*>(stream);
}

}  // namespace

std::unique_ptr<ZipWriter> ZipWriter::create(const QString& fileName, const QString& displayName) {
    auto file = openWritableFile(fileName, WriteMode::Replace);
    if (!file) return nullptr;
    std::unique_ptr<ZipWriter> writer(new ZipWriter);
    writer->sink_ = std::make_unique<ZipWriter::Sink>(
        ZipWriter::Sink{.file = std::move(file), .displayName = displayName, .gaveUp = &writer->gaveUp_});

    using Stream = ZipWriter::Sink;
    zlib_filefunc64_def functions{};
    functions.zopen64_file = [](voidpf opaque, const void* /*name*/, int /*mode*/) -> voidpf { return opaque; };
    functions.zread_file = [](voidpf, voidpf, void*, uLong) -> uLong { return 0; };
    functions.zwrite_file = [](voidpf, voidpf stream, const void* bytes, uLong count) -> uLong {
        Stream& sink = sinkOf<Stream>(stream);
        if (sink.failed) return 0;
        const std::string_view piece(static_cast<const char*>(bytes), count);
        if (failed(sink.file->writeOrAsk(piece, sink.displayName))) {
            sink.failed = *sink.gaveUp = true;
            return 0;
        }
        sink.position += count;
        sink.size = std::max(sink.size, sink.position);
        return count;
    };
    functions.ztell64_file = [](voidpf, voidpf stream) -> ZPOS64_T { return sinkOf<Stream>(stream).position; };
    functions.zseek64_file = [](voidpf, voidpf stream, ZPOS64_T offset, int origin) -> long {
        Stream& sink = sinkOf<Stream>(stream);
        const std::uint64_t base = origin == ZLIB_FILEFUNC_SEEK_CUR   ? sink.position
                                   : origin == ZLIB_FILEFUNC_SEEK_END ? sink.size
                                                                      : 0;
        const std::uint64_t target = base + offset;
        if (target > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ||
            failed(sink.file->seek(static_cast<std::int64_t>(target)))) {
            sink.failed = true;
            return -1;
        }
        sink.position = target;
        return 0;
    };
    functions.zclose_file = [](voidpf, voidpf stream) -> int {
        Stream& sink = sinkOf<Stream>(stream);
        return failed(sink.file->close({})) || sink.failed ? -1 : 0;
    };
    functions.zerror_file = [](voidpf, voidpf stream) -> int { return sinkOf<Stream>(stream).failed ? -1 : 0; };
    functions.opaque = writer->sink_.get();

    writer->zip_ = zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &functions);
    if (!writer->zip_) return nullptr;
    return writer;
}

ZipWriter::~ZipWriter() {
    // minizip has no way to abandon a package: it is closed, and a sink that refuses every byte leaves it unfinished.
    if (!zip_) return;
    sink_->failed = true;
    zipClose(zip_, nullptr);
}

Status ZipWriter::openEntry(const std::string& name, const zip_fileinfo& info) {
    entrySize_ = 0;
    return okIf(zipOpenNewFileInZip64(zip_, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                      Z_DEFAULT_COMPRESSION, /*zip64=*/0) == ZIP_OK);
}

Status ZipWriter::write(std::string_view bytes) {
    // minizip takes at most 4 GiB at a time.
    constexpr std::size_t kLargestPiece = 1 << 30;
    constexpr std::uint64_t kLargestEntry = 0xFFFFFFFE;
    entrySize_ += bytes.size();
    if (entrySize_ > kLargestEntry) {
        entryTooLarge_ = true;
        return Status::Failed;
    }
    while (!bytes.empty()) {
        const std::size_t count = std::min(bytes.size(), kLargestPiece);
        if (zipWriteInFileInZip(zip_, bytes.data(), static_cast<unsigned>(count)) != ZIP_OK) return Status::Failed;
        bytes.remove_prefix(count);
    }
    return Status::Ok;
}

Status ZipWriter::closeEntry() { return okIf(zipCloseFileInZip(zip_) == ZIP_OK && !sink_->failed); }

Status ZipWriter::addEntry(const std::string& name, const zip_fileinfo& info, std::string_view content) {
    if (failed(openEntry(name, info))) return Status::Failed;
    const bool written = !failed(write(content));
    return okIf(!failed(closeEntry()) && written);
}

Status ZipWriter::close() {
    const int code = zipClose(std::exchange(zip_, nullptr), nullptr);
    return okIf(code == ZIP_OK && !sink_->failed);
}

}  // namespace brisvane
