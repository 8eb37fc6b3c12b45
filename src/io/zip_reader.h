#pragma once

#include <unzip.h>

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "io/zip_entry_data.h"

namespace brisvane {

// A local zip archive, of which one entry at a time is current and can be read.
//
// minizip walks the directory. On 64-bit systems Debian's version overlooks the zip64 field of an entry, which large
// entries need and some programs always write. So that field, and with it the entry's data, is read here.
class ZipReader {
public:
    struct Entry {
        std::string name;
        unz_file_info64 info;  // with the true sizes
    };

    // Nothing when the file cannot be opened or is no zip archive.
    static std::optional<ZipReader> open(const QString& fileName);

    // These make an entry current, and answer false when there is no such entry.
    Result<bool> goToFirstEntry();
    Result<bool> goToNextEntry();
    Result<bool> goToEntry(const std::string& name, Qt::CaseSensitivity sensitivity);
    const Entry& entry() const { return entry_; }

    // Starts reading the current entry from its first byte.
    Result<> openEntry();
    // Less than asked for only at the entry's end. The call that reaches the end also compares the checksum.
    Result<std::size_t> read(std::span<char> buffer);
    std::int64_t position() const { return data_ ? data_->position() : 0; }

private:
    struct Closer {
        void operator()(unzFile archive) const { unzClose(archive); }
    };

    explicit ZipReader(unzFile archive) : archive_(archive) {}
    Result<bool> arrive(int code);
    void applyZip64Field(std::string_view extraFields);
    Status seekToEntryData();

    std::unique_ptr<void, Closer> archive_;
    ReadableFileHandle file_;
    Entry entry_{};
    std::optional<std::int64_t> zip64HeaderOffset_;
    std::unique_ptr<ZipEntryData> data_;
};

}  // namespace brisvane
