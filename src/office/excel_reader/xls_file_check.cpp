#include "office/excel_reader/xls_file_check.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/byte_order.h"
#include "io/readable_file.h"

namespace brisvane {
namespace {

using Bytes = std::span<const unsigned char>;

std::uint16_t u16(Bytes bytes, std::size_t at) { return loadLittle<std::uint16_t>(&bytes[at]); }
std::uint32_t u32(Bytes bytes, std::size_t at) { return loadLittle<std::uint32_t>(&bytes[at]); }

// The container of the workbook: sectors chained by a FAT, and small streams in 64-byte sectors of their own.
class CompoundFile {
public:
    static constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;

    // Nothing when the file is not one in a form that FreeXL reads.
    static std::optional<CompoundFile> of(Bytes file) {
        constexpr std::array<unsigned char, 8> kSignature{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        if (file.size() < 512 || !std::equal(kSignature.begin(), kSignature.end(), file.begin())) return std::nullopt;
        const std::uint16_t shift = u16(file, 0x1E);
        if (shift != 9 && shift != 12) return std::nullopt;
        // The header fills the whole first sector, which a file of 4096-byte sectors may not even hold.
        const std::size_t sectorSize = std::size_t{1} << shift;
        if (file.size() < sectorSize) return std::nullopt;
        return CompoundFile(file, sectorSize);
    }

    // The sectors of a chain, or nothing when it leaves the file or loops.
    std::optional<std::vector<Bytes>> chain(std::uint32_t first) const {
        std::vector<Bytes> sectors;
        for (std::uint32_t sector = first; sector != kEndOfChain;) {
            const auto bytes = this->sector(sector);
            const auto next = fatEntry(sector);
            if (!bytes || !next || sectors.size() >= sectorCount()) return std::nullopt;
            sectors.push_back(*bytes);
            sector = *next;
        }
        return sectors;
    }

    std::optional<std::vector<Bytes>> directory() const { return chain(u32(file_, 0x30)); }

    // A stream's bytes, from the sectors of its size.
    std::optional<std::string> stream(Bytes entry, Bytes rootEntry) const {
        const std::uint32_t size = u32(entry, 120);
        if (size >= u32(file_, 0x38)) return gather(chain(u32(entry, 116)), sectorSize_, size);
        // A small stream lies in the root entry's stream, in sectors that the mini FAT chains.
        const auto miniStream = gather(chain(u32(rootEntry, 116)), sectorSize_, u32(rootEntry, 120));
        const auto miniFat = gather(chain(u32(file_, 0x3C)), sectorSize_, 0);
        if (!miniStream || !miniFat) return std::nullopt;
        constexpr std::size_t kMiniSector = 64;
        std::string bytes;
        for (std::uint32_t sector = u32(entry, 116); sector != kEndOfChain && bytes.size() < size;) {
            if ((std::size_t{sector} + 1) * kMiniSector > miniStream->size() ||
                4 * (std::size_t{sector} + 1) > miniFat->size()) {
                return std::nullopt;
            }
            bytes.append(*miniStream, sector * kMiniSector, kMiniSector);
            sector = loadLittle<std::uint32_t>(miniFat->data() + 4 * std::size_t{sector});
        }
        if (bytes.size() < size) return std::nullopt;
        bytes.resize(size);
        return bytes;
    }

private:
    CompoundFile(Bytes file, std::size_t sectorSize) : file_(file), sectorSize_(sectorSize) {}

    std::size_t sectorCount() const { return file_.size() / sectorSize_ - 1; }  // the header takes the first

    std::optional<Bytes> sector(std::uint32_t number) const {
        if (number >= sectorCount()) return std::nullopt;
        return file_.subspan((std::size_t{number} + 1) * sectorSize_, sectorSize_);
    }

    std::optional<std::uint32_t> fatEntry(std::uint32_t sector) const {
        const std::size_t perSector = sectorSize_ / 4;
        const auto fatSector = this->sector(fatSectorNumber(sector / perSector).value_or(kEndOfChain));
        if (!fatSector) return std::nullopt;
        return u32(*fatSector, sector % perSector * 4);
    }

    // The FAT's sectors are listed in the header, then in a chain of DIFAT sectors whose last entries link them.
    std::optional<std::uint32_t> fatSectorNumber(std::size_t index) const {
        constexpr std::size_t kInHeader = 109;
        if (index < kInHeader) return u32(file_, 0x4C + 4 * index);
        const std::size_t perSector = sectorSize_ / 4 - 1;
        index -= kInHeader;
        std::uint32_t difat = u32(file_, 0x44);
        for (std::size_t step = 0; step < sectorCount(); ++step) {
            const auto bytes = sector(difat);
            if (!bytes) return std::nullopt;
            if (index < perSector) return u32(*bytes, 4 * index);
            index -= perSector;
            difat = u32(*bytes, 4 * perSector);
        }
        return std::nullopt;
    }

    // The sectors' bytes, cut to `size` unless it is 0.
    static std::optional<std::string> gather(const std::optional<std::vector<Bytes>>& sectors, std::size_t sectorSize,
                                             std::size_t size) {
        if (!sectors || (size > 0 && size > sectors->size() * sectorSize)) return std::nullopt;
        std::string bytes;
        for (const Bytes sector : *sectors) bytes.append(reinterpret_cast<const char*>(sector.data()), sector.size());
        if (size > 0) bytes.resize(size);
        return bytes;
    }

    Bytes file_;
    std::size_t sectorSize_;
};

constexpr std::size_t kEntrySize = 128;
constexpr std::uint16_t kLongestName = 64;  // bytes of UTF-16, the terminator included

bool isNamed(Bytes entry, std::u16string_view name) {
    if (u16(entry, 64) != 2 * (name.size() + 1)) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (u16(entry, 2 * i) != name[i]) return false;
    }
    return true;
}

// The texts of the shared-strings table, which continue from its record into the CONTINUE records after it.
class SharedStrings {
public:
    void add(Bytes segment) { segments_.push_back(segment); }
    bool empty() const { return segments_.empty(); }

    // False when a text claims more bytes than the records hold.
    bool fit() {
        if (segments_.front().size() < 8) return false;
        const std::uint32_t unique = u32(segments_.front(), 4);
        offset_ = 8;
        for (std::uint32_t i = 0; i < unique; ++i) {
            if (atEnd()) return true;  // fewer texts than said, which FreeXL sees for itself
            const auto header = take(3);
            if (!header) return false;
            const std::uint16_t count = u16(*header, 0);
            const std::uint8_t flags = (*header)[2];
            std::uint32_t extra = 0;
            if (flags & 0x08) {
                const auto runs = take(2);
                if (!runs) return false;
                extra += 4 * std::uint32_t{u16(*runs, 0)};
            }
            if (flags & 0x04) {
                const auto size = take(4);
                if (!size) return false;
                extra += u32(*size, 0);
            }
            if (!skipCharacters(count, (flags & 0x01) != 0) || !skip(extra)) return false;
        }
        return true;
    }

private:
    bool atEnd() {
        while (segment_ < segments_.size() && offset_ == segments_[segment_].size()) nextSegment();
        return segment_ == segments_.size();
    }

    void nextSegment() {
        ++segment_;
        offset_ = 0;
    }

    // Bytes that lie in one segment.
    std::optional<Bytes> take(std::size_t count) {
        if (atEnd() || segments_[segment_].size() - offset_ < count) return std::nullopt;
        const Bytes bytes = segments_[segment_].subspan(offset_, count);
        offset_ += count;
        return bytes;
    }

    bool skip(std::uint64_t count) {
        while (count > 0) {
            if (atEnd()) return false;
            const std::size_t step = std::min<std::uint64_t>(count, segments_[segment_].size() - offset_);
            offset_ += step;
            count -= step;
        }
        return true;
    }

public:
    // A text whose characters lie in three records or more, which FreeXL cuts or cannot read.
    bool spreadsOverThree() const { return spreadsOverThree_; }

private:
    // Characters go on in the next record after a byte that gives their width anew.
    bool skipCharacters(std::uint32_t count, bool wide) {
        int crossings = 0;
        for (const std::uint32_t all = count; count > 0;) {
            if (offset_ == segments_[segment_].size()) {
                if (count < all && ++crossings == 2) spreadsOverThree_ = true;
                nextSegment();
                const auto flags = take(1);
                if (!flags) return false;
                wide = ((*flags)[0] & 0x01) != 0;
            }
            const std::size_t width = wide ? 2 : 1;
            const std::size_t step = std::min<std::size_t>(count, (segments_[segment_].size() - offset_) / width);
            if (step == 0) return false;
            offset_ += step * width;
            count -= static_cast<std::uint32_t>(step);
        }
        return true;
    }

    std::vector<Bytes> segments_;
    std::size_t segment_ = 0;
    std::size_t offset_ = 0;
    bool spreadsOverThree_ = false;
};

// The versions of the record formats that FreeXL reads, as the BOF record gives them.
enum class Biff { V2to4, V5, V8 };

// A text of a record: its count of `countBytes` at `at`, then in BIFF8 a byte of flags (bit 0: two bytes a
// character), then its characters. It must lie within the record.
bool textFits(Bytes record, std::size_t at, std::size_t countBytes, Biff biff) {
    if (record.size() < at + countBytes) return false;
    const std::size_t count = countBytes == 1 ? record[at] : u16(record, at);
    std::size_t start = at + countBytes;
    std::size_t width = 1;
    if (biff == Biff::V8) {
        if (record.size() < start + 1) return false;
        width = (record[start] & 0x01) ? 2 : 1;
        ++start;
    }
    return start + count * width <= record.size();
}

// A row of cells with one value each, from a first to a last column that ends the record, 6 bytes a cell for numbers
// (MULRK) and 2 for blanks (MULBLANK).
bool cellRunFits(Bytes record, std::size_t bytesPerCell) {
    if (record.size() < 6) return false;
    const std::uint16_t first = u16(record, 2);
    const std::uint16_t last = u16(record, record.size() - 2);
    return last >= first && 4 + (std::size_t{last} - first + 1) * bytesPerCell + 2 <= record.size();
}

// The cells that FreeXL takes room for by a sheet's dimensions: every row and column from the first to those claimed
// last; nothing when the record is too short to claim them.
std::optional<std::uint64_t> claimedCells(Bytes record, Biff biff) {
    if (biff == Biff::V8) {
        if (record.size() < 12) return std::nullopt;
        return std::uint64_t{u32(record, 4)} * u16(record, 10);
    }
    if (record.size() < 8) return std::nullopt;
    return std::uint64_t{u16(record, 2)} * u16(record, 6);
}

// FreeXL's reckoning of that room overflows beyond 2^28 cells: sixteen times what the format can hold.
bool dimensionsFit(Bytes record, Biff biff) {
    constexpr std::uint64_t kMostCells = std::uint64_t{1} << 28;
    const std::optional<std::uint64_t> cells = claimedCells(record, biff);
    return cells && *cells <= kMostCells;
}

// Every record of a cell, or of a run of cells, starts with its row and its first column.
bool isCellRecord(std::uint16_t type, Biff biff) {
    switch (type) {
        case 0x0203:  // NUMBER
        case 0x027E:  // RK
        case 0x00BD:  // MULRK
        case 0x00BE:  // MULBLANK
        case 0x0201:  // BLANK
        case 0x0205:  // BOOLERR
        case 0x0204:  // LABEL
        case 0x00FD:  // LABELSST
        case 0x00D6:  // RSTRING
        case 0x0006:
        case 0x0206:
        case 0x0406:  // FORMULA
        case 0x007E:  // the RK of BIFF5
            return true;
        case 0x0001:
        case 0x0002:
        case 0x0003:
        case 0x0004:
        case 0x0005:  // BLANK, INTEGER, NUMBER, LABEL and BOOLERR of the oldest versions
            return biff == Biff::V2to4;
        default:
            return false;
    }
}

// The room that the dimensions of a workbook's sheets claim beyond the cells that their records reach. FreeXL takes
// it for every sheet when it opens the workbook, so a claim far beyond the cells makes memory follow the claim
// rather than the data. A range from the first cell to a far one is real: only what lies beyond the last row and
// column that a record reaches is counted.
class ClaimedRoom {
public:
    // A claim beyond the cells of as much as a whole sheet of the latest version, 65536 rows of 256 columns, passes.
    static constexpr std::uint64_t kMostBeyondCells = std::uint64_t{1} << 24;

    void startPart() {
        settle();
        claim_ = 0;
        rows_ = columns_ = 0;
    }
    void claim(std::uint64_t cells) { claim_ = std::max(claim_, cells); }
    // A cell, or a run of them, that ends in that row and column (from 0); a ROW record's formatted row counts too.
    void reach(std::uint64_t row, std::uint64_t lastColumn) {
        rows_ = std::max(rows_, row + 1);
        columns_ = std::max(columns_, lastColumn + 1);
    }
    bool beyondCells() {
        settle();
        return beyondCells_ > kMostBeyondCells;
    }

private:
    void settle() {
        const std::uint64_t reached = rows_ * columns_;
        if (claim_ > reached) beyondCells_ += claim_ - reached;
        claim_ = 0;
    }

    std::uint64_t claim_ = 0;
    std::uint64_t rows_ = 0;
    std::uint64_t columns_ = 0;
    std::uint64_t beyondCells_ = 0;
};

// The row and last column of a cell record, or of the cells of a ROW record.
void reachOfRecord(std::uint16_t type, Bytes record, Biff biff, ClaimedRoom& room) {
    constexpr std::uint16_t kMulRk = 0x00BD, kMulBlank = 0x00BE, kRow = 0x0208;
    if (type == kRow && record.size() >= 6) {
        room.reach(u16(record, 0), std::max<std::uint16_t>(u16(record, 4), 1) - 1u);
        return;
    }
    if (!isCellRecord(type, biff) || record.size() < 4) return;
    const bool run = (type == kMulRk || type == kMulBlank) && record.size() >= 6;
    room.reach(u16(record, 0), run ? u16(record, record.size() - 2) : u16(record, 2));
}

// Whether FreeXL finds every field of the record, and every text, within it. Kinds that it does not read pass.
bool recordFits(std::uint16_t type, Bytes record, Biff biff) {
    const bool v8 = biff == Biff::V8;
    // The kinds of the oldest versions have small numbers, which later ones use for nothing; some writers pad their
    // streams with zeros.
    if (type < 0x0009 && biff != Biff::V2to4 && type != 0x0006) return true;
    switch (type) {
        case 0x0009:
        case 0x0209:
        case 0x0409:
        case 0x0809:  // BOF
            return record.size() >= 4;
        case 0x0022:
        case 0x0042:  // DATEMODE, CODEPAGE
            return record.size() >= 2;
        case 0x0085:  // BOUNDSHEET: the stream position of the sheet, its state and kind, its name
            return textFits(record, 6, 1, biff);
        case 0x041E:  // FORMAT: its number, then its code
            return textFits(record, 2, v8 ? 2 : 1, biff);
        case 0x001E:  // the FORMAT of the oldest versions: the code alone
            return textFits(record, 0, 1, Biff::V2to4);
        case 0x00E0:
        case 0x0043:
        case 0x0243:
        case 0x0443:  // XF: its font, then its number format
            return record.size() >= 4;
        case 0x0000:
        case 0x0200:  // DIMENSION
            return dimensionsFit(record, type == 0x0000 ? Biff::V2to4 : biff);
        case 0x0204:
        case 0x00D6:  // LABEL, RSTRING: row, column, style, text
            return textFits(record, 6, 2, biff);
        case 0x0004:  // the LABEL of the oldest versions: row, column, three bytes of attributes, text
            return textFits(record, 7, 1, Biff::V2to4);
        case 0x00FD:  // LABELSST
            return record.size() >= 10;
        case 0x0203:  // NUMBER
            return record.size() >= 14;
        case 0x0003:  // the NUMBER of the oldest versions
            return record.size() >= 15;
        case 0x027E:
        case 0x007E:  // RK
            return record.size() >= 10;
        case 0x00BD:  // MULRK
            return cellRunFits(record, 6);
        case 0x00BE:  // MULBLANK
            return cellRunFits(record, 2);
        case 0x0201:  // BLANK
            return record.size() >= 6;
        case 0x0205:  // BOOLERR
            return record.size() >= 8;
        case 0x0005:
        case 0x0002:  // the BOOLERR and INTEGER of the oldest versions
            return record.size() >= 9;
        case 0x0006:
        case 0x0206:
        case 0x0406:  // FORMULA: row, column, style and the value it gives
            return record.size() >= 14;
        default:
            return true;
    }
}

XlsFileCheck::Verdict checkRecords(const std::string& stream) {
    using Verdict = XlsFileCheck::Verdict;
    constexpr std::uint16_t kBof = 0x0809, kEof = 0x000A, kSst = 0x00FC, kContinue = 0x003C, kDimensions = 0x0200;
    const Bytes bytes(reinterpret_cast<const unsigned char*>(stream.data()), stream.size());
    std::optional<Biff> biff;  // as the workbook's first record says: writers may give their sheets another version
    SharedStrings sharedStrings;
    bool inSharedStrings = false;
    int dimensionsInPart = 0;  // of the sheet or the workbook part in hand
    ClaimedRoom room;
    for (std::size_t at = 0; at + 4 <= bytes.size();) {
        const std::uint16_t type = u16(bytes, at);
        const std::size_t length = std::min<std::size_t>(u16(bytes, at + 2), bytes.size() - at - 4);
        const Bytes record = bytes.subspan(at + 4, length);
        at += 4 + length;
        if (inSharedStrings && type == kContinue) {
            sharedStrings.add(record);
            continue;
        }
        if (inSharedStrings && !sharedStrings.fit()) return Verdict::Damaged;
        inSharedStrings = false;
        if (type == kBof && record.size() >= 2 && !biff) {
            const std::uint16_t version = u16(record, 0);
            biff = version == 0x0600 ? Biff::V8 : version == 0x0500 ? Biff::V5 : Biff::V2to4;
        }
        const Biff version = biff.value_or(Biff::V5);
        if (!recordFits(type, record, version)) return Verdict::Damaged;
        if ((type & 0x00FF) == 0x0009 || type == kEof) {
            dimensionsInPart = 0;
            room.startPart();
        }
        // FreeXL sizes a sheet's cells by its first dimensions and frees them by its last.
        const bool dimensions = type == kDimensions || (type == 0x0000 && biff == Biff::V2to4);
        if (dimensions && ++dimensionsInPart > 1) return Verdict::Damaged;
        if (dimensions) room.claim(claimedCells(record, type == 0x0000 ? Biff::V2to4 : version).value_or(0));
        reachOfRecord(type, record, version, room);
        if (type == kSst && biff == Biff::V8 && sharedStrings.empty()) {
            sharedStrings.add(record);
            inSharedStrings = true;
        }
    }
    if (inSharedStrings && !sharedStrings.fit()) return Verdict::Damaged;
    if (room.beyondCells()) return Verdict::ClaimsBeyondCells;
    return sharedStrings.spreadsOverThree() ? Verdict::LongText : Verdict::Sound;
}

XlsFileCheck check(Bytes file) {
    using Verdict = XlsFileCheck::Verdict;
    const auto container = CompoundFile::of(file);
    if (!container) return {};
    const auto directory = container->directory();
    if (!directory) return {Verdict::Damaged, {}};
    std::optional<Bytes> root;
    std::optional<Bytes> workbook;
    for (const Bytes sector : *directory) {
        for (std::size_t at = 0; at + kEntrySize <= sector.size(); at += kEntrySize) {
            const Bytes entry = sector.subspan(at, kEntrySize);
            if (u16(entry, 64) > kLongestName) return {Verdict::Damaged, {}};
            if (!root) root = entry;
            if (!workbook && (isNamed(entry, u"Workbook") || isNamed(entry, u"Book"))) workbook = entry;
        }
    }
    if (!root || !workbook) return {};
    std::optional<std::string> stream = container->stream(*workbook, *root);
    if (!stream) return {Verdict::Damaged, {}};
    const Verdict verdict = checkRecords(*stream);
    return {verdict, std::move(*stream)};
}

}  // namespace

XlsFileCheck checkXlsFile(const QString& path) {
    ReadableFileHandle handle;
    if (failed(handle.open(path, ReadableFileHandle::Access::Sequential))) return {};
    const std::int64_t size = handle->size();
    if (size < 0) return {.verdict = XlsFileCheck::Verdict::NotAFile, .stream = {}};
    std::string file(static_cast<std::size_t>(size), '\0');
    const auto read = handle->read(file);
    if (!read) return {};
    file.resize(*read);
    return check({reinterpret_cast<const unsigned char*>(file.data()), file.size()});
}

}  // namespace brisvane
