/*
 * Walks the directory chain of a compound file and tests the name length in each entry.
 * CompoundFile reads single sectors on demand; readHeader() must succeed first, since it sets the
 * sector size and count that the other methods rely on. For each directory sector the walk tests
 * the entries, then asks the FAT, found through the header or the DIFAT sectors, for the sector
 * that follows. A broken chain gives false, while a file without a usable header gives true.
 */
#include "office/excel_reader/compound_file_check.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/byte_order.h"
#include "io/readable_file.h"

namespace brisvane {
namespace {

constexpr std::array<unsigned char, 8> kSignature{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::size_t kHeaderSize = 512;
constexpr std::size_t kHeaderDifatOffset = 0x4C;
constexpr std::uint32_t kHeaderDifatEntries = 109;
constexpr std::uint32_t kLastRegularSector = 0xFFFFFFF9;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::size_t kEntrySize = 128;
constexpr std::size_t kNameLengthOffset = 64;
constexpr std::uint16_t kLongestName = 64;  // bytes of UTF-16, the terminator included

class CompoundFile {
public:
    explicit CompoundFile(ReadableFileHandle file) : file_(std::move(file)) {}

    // False when the file is not one, in a form that FreeXL reads.
    bool readHeader() {
        if (!readAt(0, header_) || !std::equal(kSignature.begin(), kSignature.end(), header_.begin())) return false;
        const auto shift = loadLittle<std::uint16_t>(&header_[0x1E]);
        // Sectors have 1 << 9 = 512 or 1 << 12 = 4096 bytes. Refusing other values also keeps the
        // shift below in range.
        if (shift != 9 && shift != 12) return false;
        sectorSize_ = std::size_t{1} << shift;
        const std::int64_t size = file_->size();
        if (size < 0) return false;
        sectorCount_ = static_cast<std::uint64_t>(size) / sectorSize_;  // the header counts as one
        return true;
    }

    std::uint32_t firstDirectorySector() const { return loadLittle<std::uint32_t>(&header_[0x30]); }
    // The header takes the place of one sector, so sector n starts at (n + 1) * sectorSize_: a
    // file ten sectors long holds sectors 0 to 8. The first test keeps out the special marks and
    // stops sector + 1 from wrapping to zero.
    bool isSector(std::uint32_t sector) const { return sector <= kLastRegularSector && sector + 1 < sectorCount_; }
    std::uint64_t sectorCount() const { return sectorCount_; }

    std::optional<std::vector<unsigned char>> sector(std::uint32_t number) {
        std::vector<unsigned char> bytes(sectorSize_);
        if (!isSector(number) || !readAt((std::int64_t{number} + 1) * static_cast<std::int64_t>(sectorSize_), bytes)) {
            return std::nullopt;
        }
        return bytes;
    }

    // The sector that follows this one in its chain.
    std::optional<std::uint32_t> next(std::uint32_t sector) {
        // A FAT entry has 4 bytes. With 512-byte sectors, sector 200 has its entry in FAT sector
        // 200 / 128 = 1, at byte 200 % 128 * 4 = 288.
        const std::size_t perSector = sectorSize_ / 4;
        const std::optional<std::uint32_t> fatSector = fatSectorOf(sector / perSector);
        if (!fatSector) return std::nullopt;
        const auto bytes = this->sector(*fatSector);
        if (!bytes) return std::nullopt;
        return loadLittle<std::uint32_t>(&(*bytes)[sector % perSector * 4]);
    }

private:
    // The number of the FAT's sector of this index, from the header or from the DIFAT sectors after it.
    std::optional<std::uint32_t> fatSectorOf(std::uint64_t index) {
        if (index < kHeaderDifatEntries) return loadLittle<std::uint32_t>(&header_[kHeaderDifatOffset + 4 * index]);
        // With 512-byte sectors that leaves 127 numbers. Index 240 becomes 131 after the header's
        // 109, passes the first DIFAT sector and is entry 4 of the second.
        const std::size_t perSector = sectorSize_ / 4 - 1;  // the last entry leads to the next DIFAT sector
        std::uint32_t difat = loadLittle<std::uint32_t>(&header_[0x44]);
        index -= kHeaderDifatEntries;
        // The bound ends a DIFAT chain that loops.
        for (std::uint64_t step = 0; step < sectorCount_; ++step) {
            const auto bytes = sector(difat);
            if (!bytes) return std::nullopt;
            if (index < perSector) return loadLittle<std::uint32_t>(&(*bytes)[4 * index]);
            index -= perSector;
            difat = loadLittle<std::uint32_t>(&(*bytes)[4 * perSector]);
        }
        return std::nullopt;
    }

    bool readAt(std::int64_t position, std::span<unsigned char> bytes) {
        if (failed(file_.seek(position))) return false;
        // A short read counts as a failure, so no caller works on a half-filled buffer.
        const auto read = file_->read({reinterpret_cast<char*>(bytes.data()), bytes.size()});
        return read && *read == bytes.size();
    }

    ReadableFileHandle file_;
    std::array<unsigned char, kHeaderSize> header_{};
    std::size_t sectorSize_ = 0;
    std::uint64_t sectorCount_ = 0;
};

}  // namespace

bool hasSoundDirectoryNames(const QString& path) {
    ReadableFileHandle handle;
    if (failed(handle.open(path, ReadableFileHandle::Access::Random))) return true;
    CompoundFile file(std::move(handle));
    if (!file.readHeader()) return true;

    std::uint32_t sector = file.firstDirectorySector();
    // A chain visits each sector once at most; a longer one loops.
    for (std::uint64_t step = 0; sector != kEndOfChain; ++step) {
        if (step >= file.sectorCount()) return false;
        const auto bytes = file.sector(sector);
        if (!bytes) return false;
        for (std::size_t entry = 0; entry + kEntrySize <= bytes->size(); entry += kEntrySize) {
            // The length is tested whatever the type of the entry; 64, which is 31 UTF-16 units
            // and the terminator, still passes.
            if (loadLittle<std::uint16_t>(&(*bytes)[entry + kNameLengthOffset]) > kLongestName) return false;
        }
        const std::optional<std::uint32_t> next = file.next(sector);
        if (!next) return false;
        sector = *next;
    }
    return true;
}

}  // namespace brisvane
