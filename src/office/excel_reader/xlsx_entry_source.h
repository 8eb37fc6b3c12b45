#pragma once

#include <QString>

#include <optional>
#include <string>

#include "io/zip_reader.h"
#include "markup/byte_source.h"

namespace brisvane {

// The parts of an XLSX package for the XML parser: one entry of the zip archive at a time, unpacked as it is read,
// never extracted to disk. A damaged entry, or one whose checksum fails, is a read failure.
class XlsxEntrySource final : public ByteSource {
public:
    // False when the file cannot be opened or is no zip archive. Any package open before is closed.
    bool openArchive(const QString& path);
    void closeArchive();
    bool isOpen() const { return archive_.has_value(); }

    // Makes the entry of this name the one that is read, from its first byte. Names written with backslashes are
    // found too. False when there is none or it cannot be read.
    bool openEntry(const std::string& name, Qt::CaseSensitivity sensitivity = Qt::CaseSensitive);
    // The uncompressed size of the entry being read.
    std::uint64_t entrySize() const { return entrySize_; }
    // Bytes of the entry delivered so far.
    std::int64_t position() const { return archive_ ? archive_->position() : 0; }
    // Why the last read failed.
    const QString& failure() const { return failure_; }

    std::ptrdiff_t read(std::span<char> buffer) override;

private:
    bool find(const std::string& name, Qt::CaseSensitivity sensitivity);

    std::optional<ZipReader> archive_;
    bool entryOpen_ = false;
    std::uint64_t entrySize_ = 0;
    QString failure_;
};

}  // namespace brisvane
