#include "office/zip/zip_writer.h"

#include <algorithm>
#include <limits>

namespace brisvane {

// What minizip sees as its file: the output behind a buffer, and the position that minizip believes it is at.
//
// minizip loses memory when a write fails while it opens an entry, so it is never told: a failure is kept here, later
// bytes are dropped, and ZipWriter looks at it after every call.
struct ZipWriter::Sink {
    static constexpr std::size_t kBufferSize = 1 << 20;

    Sink(std::unique_ptr<WritableFile> output, QString shownName, bool* userGaveUp)
        : file(std::move(output)), displayName(std::move(shownName)), gaveUp(userGaveUp) {
        buffer.reserve(kBufferSize);
    }

    std::unique_ptr<WritableFile> file;
    QString displayName;
    bool* gaveUp;
    std::string buffer;
    std::uint64_t position = 0;
    std::uint64_t size = 0;
    bool failed = false;

    void write(std::string_view bytes) {
        position += bytes.size();
        size = std::max(size, position);
        if (failed) return;
        buffer.append(bytes);
        if (buffer.size() >= kBufferSize) flush();
    }

    void flush() {
        if (!failed && !buffer.empty() && brisvane::failed(file->writeOrAsk(buffer, displayName))) {
            failed = *gaveUp = true;
        }
        buffer.clear();
    }

    void seek(std::uint64_t target) {
        flush();
        if (failed) return;
        if (target > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ||
            brisvane::failed(file->seek(static_cast<std::int64_t>(target)))) {
            failed = true;
            return;
        }
        position = target;
    }

    Status close() {
        flush();
        const bool closed = !brisvane::failed(file->close({}));
        return okIf(closed && !failed);
    }
};

namespace {

ZipWriter::Sink& sinkOf(voidpf stream) { return *static_cast<ZipWriter::Sink*>(stream); }

}  // namespace

std::unique_ptr<ZipWriter> ZipWriter::create(const QString& fileName, const QString& displayName) {
    auto file = openWritableFile(fileName, WriteMode::Replace);
    if (!file) return nullptr;
    std::unique_ptr<ZipWriter> writer(new ZipWriter);
    writer->sink_ = std::make_unique<Sink>(std::move(file), displayName, &writer->gaveUp_);

    zlib_filefunc64_def functions{};
    functions.zopen64_file = [](voidpf opaque, const void* /*name*/, int /*mode*/) -> voidpf { return opaque; };
    functions.zread_file = [](voidpf, voidpf, void*, uLong) -> uLong { return 0; };
    functions.zwrite_file = [](voidpf, voidpf stream, const void* bytes, uLong count) -> uLong {
        sinkOf(stream).write({static_cast<const char*>(bytes), count});
        return count;
    };
    functions.ztell64_file = [](voidpf, voidpf stream) -> ZPOS64_T { return sinkOf(stream).position; };
    functions.zseek64_file = [](voidpf, voidpf stream, ZPOS64_T offset, int origin) -> long {
        Sink& sink = sinkOf(stream);
        const std::uint64_t base = origin == ZLIB_FILEFUNC_SEEK_CUR   ? sink.position
                                   : origin == ZLIB_FILEFUNC_SEEK_END ? sink.size
                                                                      : 0;
        sink.seek(base + offset);
        return 0;
    };
    functions.zclose_file = [](voidpf, voidpf stream) -> int { return failed(sinkOf(stream).close()) ? -1 : 0; };
    functions.zerror_file = [](voidpf, voidpf) -> int { return 0; };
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

Status ZipWriter::openEntry(const std::string& name, const ZipEntryInfo& info) {
    constexpr int kMemoryLevel = 8;  // zlib's default, as minizip's shorter calls take it
    const bool utf8 =
        info.utf8Name.value_or(std::any_of(name.begin(), name.end(), [](char c) { return (c & 0x80) != 0; }));
    entrySize_ = 0;
    return okIf(zipOpenNewFileInZip4_64(zip_, name.c_str(), &info.file, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                        Z_DEFAULT_COMPRESSION, /*raw=*/0, -MAX_WBITS, kMemoryLevel, Z_DEFAULT_STRATEGY,
                                        /*password=*/nullptr, 0, /*versionMadeBy=*/0, utf8 ? kUtf8NameFlag : 0,
                                        /*zip64=*/0) == ZIP_OK &&
                !sink_->failed);
}

Status ZipWriter::write(std::string_view bytes) {
    // minizip takes at most 4 GiB at a time; a piece of 1 MiB is compressed in a few milliseconds.
    const std::size_t largestPiece = stopped_ ? std::size_t{1} << 20 : std::size_t{1} << 30;
    constexpr std::uint64_t kLargestEntry = 0xFFFFFFFE;
    entrySize_ += bytes.size();
    if (entrySize_ > kLargestEntry) {
        entryTooLarge_ = true;
        return Status::Failed;
    }
    while (!bytes.empty()) {
        const std::size_t count = std::min(bytes.size(), largestPiece);
        if (zipWriteInFileInZip(zip_, bytes.data(), static_cast<unsigned>(count)) != ZIP_OK || sink_->failed ||
            (stopped_ && stopped_())) {
            return Status::Failed;
        }
        bytes.remove_prefix(count);
    }
    return Status::Ok;
}

Status ZipWriter::closeEntry() { return okIf(zipCloseFileInZip(zip_) == ZIP_OK && !sink_->failed); }

Status ZipWriter::addEntry(const std::string& name, const ZipEntryInfo& info, std::string_view content) {
    if (failed(openEntry(name, info))) return Status::Failed;
    const bool written = !failed(write(content));
    return okIf(!failed(closeEntry()) && written);
}

Status ZipWriter::close() {
    const int code = zipClose(std::exchange(zip_, nullptr), nullptr);
    return okIf(code == ZIP_OK && !sink_->failed);
}

}  // namespace brisvane
