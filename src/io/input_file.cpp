/*
 * Opens a file as the kind that its name implies, and gives access by position to the unpacked
 * data. openStream picks an InputStream for the kind; InputFile passes reads to it, counts the
 * bytes in position_, and turns a seek into a rewind, where needed, and a skip. The first failure
 * of a read or seek is kept in failure_ and answers the later ones.
 */
#include "io/input_file.h"

#include <limits>

#include "common/message.h"
#include "core/file_name_codec.h"
#include "core/main_ui.h"
#include "io/compress_stream.h"
#include "io/gzip_stream.h"
#include "io/lzop_stream.h"
#include "io/rar_entry_stream.h"
#include "io/readable_file.h"
#include "io/zip_entry_stream.h"

namespace brisvane {
namespace {

class PlainStream final : public InputStream {
public:
    // size_ is taken from file_, which must therefore stay declared before it.
    explicit PlainStream(ReadableFileHandle file) : file_(std::move(file)), size_(file_->size()) {}

    Result<std::size_t> read(std::span<char> buffer) override { return file_->readSome(buffer); }
    Result<> rewind() override { return seek(0); }
    Result<> skip(std::int64_t count) override {
        if (size_ < 0) return InputStream::skip(count);  // a pipe
        const std::int64_t position = file_->tell();
        // The limit also keeps a huge count from overflowing the sum: at 10 of 100 bytes, a count
        // of 500 moves by 90.
        return seek(position + std::min(count, file_->size() - position));  // the file may have grown
    }
    std::int64_t size() override { return size_; }
    float progress() override { return fraction(file_->tell(), size_); }

private:
    Result<> seek(std::int64_t position) {
        if (failed(file_.seek(position))) return Failure{"seeking in the file failed"};
        return {};
    }

    ReadableFileHandle file_;
    std::int64_t size_;
};

// Where the '@' of "a.zip@entry" or "a.xlsx@entry" stands, or -1.
qsizetype zipEntryMark(const QString& name) {
    for (const QStringView mark : {QStringView(u".zip@"), QStringView(u".xlsx@")}) {
        // In "a.zip@b" the mark is found at 1 and is 5 long, so the '@' stands at 5.
        if (const qsizetype at = name.indexOf(mark); at >= 0) return at + mark.size() - 1;
    }
    return -1;
}

std::unique_ptr<InputStream> openZip(const QString& name) {
    const qsizetype mark = zipEntryMark(name);
    // The '@' belongs to neither part: "a.zip@b" gives "a.zip" and "b".
    return mark < 0 ? openFirstZipEntry(name) : openZipEntry(name.left(mark), name.mid(mark + 1));
}

// "a.rar@name" is a.rar when its first entry has that name.
std::unique_ptr<InputStream> openRar(const QString& name) {
    constexpr QStringView kMark = u".rar@";
    const qsizetype mark = name.indexOf(kMark);
    if (mark < 0) return openRarEntry(encodeFileName(name));
    const qsizetype at = mark + kMark.size() - 1;
    return openRarEntry(encodeFileName(name.left(at)), encodeFileName(name.mid(at + 1)));
}

std::unique_ptr<InputStream> openPacked(ReadableFileHandle file, InputFileKind kind) {
    switch (kind) {
        case InputFileKind::Lzop:
            return openLzopStream(std::move(file));
        case InputFileKind::Gzip:
            return openGzipStream(std::move(file));
        case InputFileKind::UnixCompress:
            return openCompressStream(std::move(file));
        default:
            return std::make_unique<PlainStream>(std::move(file));
    }
}

std::unique_ptr<InputStream> openStream(const QString& name, InputFileKind kind, const GlobalParameters* run) {
    // These two kinds open the file by its name, and `run` is not handed to them.
    if (kind == InputFileKind::ZipEntry) return openZip(name);
    if (kind == InputFileKind::RarEntry) return openRar(name);

    ReadableFileHandle file;
    auto stream = failed(file.open(name, ReadableFileHandle::Access::Sequential, run))
                      ? nullptr
                      : openPacked(std::move(file), kind);
    // openGzipStream accepts any content, so for gzip this means that the open failed; for
    // compress it can also be the header. For other kinds null is returned with no message from
    // here.
    if (!stream && (kind == InputFileKind::Gzip || kind == InputFileKind::UnixCompress)) {
        MainUI::addLog(LogLevel::Error, formatMessage("Cannot open file '%1' for read.", name));
    }
    return stream;
}

}  // namespace

// kind_ is declared before stream_, and so is set by the time openStream uses it.
InputFile::InputFile(const QString& name, const GlobalParameters* run)
    : kind_(kindOf(name)), stream_(openStream(name, kind_, run)) {}

InputFileKind InputFile::kindOf(const QString& name) {
    const auto endsWith = [&](QStringView suffix) { return name.endsWith(suffix, Qt::CaseInsensitive); };
    if (name.contains(".rar@") || endsWith(u".rar")) return InputFileKind::RarEntry;
    if (endsWith(u".lzo")) return InputFileKind::Lzop;
    if (endsWith(u".gz")) return InputFileKind::Gzip;
    if (endsWith(u".zip") || zipEntryMark(name) >= 0) return InputFileKind::ZipEntry;
    if (endsWith(u".Z")) return InputFileKind::UnixCompress;
    return InputFileKind::Plain;
}

Result<std::size_t> InputFile::read(std::span<char> buffer) {
    std::size_t total = 0;
    // A stream may hand out less than asked, so this goes on until the buffer is full or a 0 marks
    // the end. A failure midway is returned in place of the count so far.
    while (total < buffer.size()) {
        const auto count = readSome(buffer.subspan(total));
        if (!count) return count;
        if (*count == 0) break;
        total += *count;
    }
    return total;
}

Result<std::size_t> InputFile::readSome(std::span<char> buffer) {
    if (failure_) return *failure_;
    // Answered here because streams expect a buffer that is not empty, and a 0 from them means the
    // end.
    if (buffer.empty()) return std::size_t{0};
    const auto count = stream_->read(buffer);
    if (!count) {
        failure_ = count.failure();
        return *failure_;
    }
    position_ += static_cast<std::int64_t>(*count);
    return count;
}

Result<> InputFile::seek(std::int64_t position) {
    if (failure_) return *failure_;
    Result<> outcome;
    // Streams only go forward, so going from 100 back to 40 is a rewind and a skip of 40.
    if (position < position_) {
        outcome = stream_->rewind();
        position_ = 0;
    }
    if (outcome && position > position_) outcome = stream_->skip(position - position_);
    if (!outcome) failure_ = outcome.failure();
    // Holds even where the data is shorter than `position` and the skip has stopped at its end.
    position_ = position;
    return outcome;
}

Result<> InputFile::verifyRest() {
    // For a plain file this seeks to where it already is, which does nothing. Otherwise the skip
    // runs to the end of the data; for gzip that unpacks the rest, and zlib compares each trailer
    // on the way.
    return seek(kind_ == InputFileKind::Plain ? position_ : std::numeric_limits<std::int64_t>::max());
}

}  // namespace brisvane
