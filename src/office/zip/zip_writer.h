#pragma once

#include <zip.h>

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/status.h"
#include "io/writable_file.h"

namespace brisvane {

// Bit 11 of an entry's general-purpose flags: its name is UTF-8.
inline constexpr unsigned long kUtf8NameFlag = 1 << 11;

// What an entry carries besides its name and content.
struct ZipEntryInfo {
    zip_fileinfo file{};  // date and attributes
    // Whether the name is marked as UTF-8; unset, a name that is not ASCII is. Other programs look a name up in
    // the encoding that the mark gives.
    std::optional<bool> utf8Name;
};

// A zip package being written through minizip, one entry at a time. The bytes go through a WritableFile, so that a
// full disk is asked about below the compressor and a retry goes on with the first byte not yet written.
//
// The package is whole only after `close` has succeeded. Destroying it before lets go of an unfinished file.
class ZipWriter {
public:
    // Null when the file cannot be created. `displayName` is what the out-of-disk question shows.
    static std::unique_ptr<ZipWriter> create(const QString& fileName, const QString& displayName);
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;
    ~ZipWriter();

    // A deflated entry at the compressor's default level. Its content must stay below 4 GiB: a write beyond fails,
    // since the local header has no room for a larger size.
    Status openEntry(const std::string& name, const ZipEntryInfo& info);
    Status write(std::string_view bytes);
    Status closeEntry();
    // Writes an entry whole.
    Status addEntry(const std::string& name, const ZipEntryInfo& info, std::string_view content);
    // Writes the directory and closes the file.
    Status close();

    // Makes a long write fail soon after this answers true: a write is then given to the compressor a piece at a time.
    void stopWhen(std::function<bool()> stopped) { stopped_ = std::move(stopped); }

    // Whether the user was asked about a full disk and said to give up.
    bool userGaveUp() const { return gaveUp_; }
    bool entryTooLarge() const { return entryTooLarge_; }

    // What minizip writes into; only the writer knows it.
    struct Sink;

private:
    ZipWriter() = default;

    std::unique_ptr<Sink> sink_;
    zipFile zip_ = nullptr;
    std::function<bool()> stopped_;
    std::uint64_t entrySize_ = 0;
    bool gaveUp_ = false;
    bool entryTooLarge_ = false;
};

// An entry that is made from scratch has no date and no attributes.
inline const ZipEntryInfo kNewEntryInfo{};

}  // namespace brisvane
