/*
 * Walks the raw workbook stream record by record and keeps what is needed to correct FreeXL's
 * cells. The constructor reads the workbook part once, for the version, the date system, the date
 * kind of each cell style and the list of sheets. selectSheet() then walks the records of one
 * sheet and fills `cells_`, in which cellAt() looks a cell up. The order matters: a number is kept
 * only when its style shows a date or time, so the styles must be known before a sheet is read. A
 * stream that is empty or of another version leaves the lists empty, and then no cell is found.
 */
#include "office/excel_reader/xls_records.h"

#include <bit>
#include <span>

#include "common/byte_order.h"
#include "office/excel_reader/xlsx_texts.h"

namespace brisvane {
namespace {

using Bytes = std::span<const unsigned char>;

constexpr std::uint16_t kBof = 0x0809, kEof = 0x000A, kDateMode = 0x0022, kFormat = 0x041E, kStyle = 0x00E0,
                        kSheet = 0x0085, kNumber = 0x0203, kRk = 0x027E, kMultipleRk = 0x00BD, kBoolOrError = 0x0205;

// Neither this nor u32 checks the range, so each caller first makes sure that the record is long
// enough.
std::uint16_t u16(Bytes bytes, std::size_t at) { return loadLittle<std::uint16_t>(&bytes[at]); }
std::uint32_t u32(Bytes bytes, std::size_t at) { return loadLittle<std::uint32_t>(&bytes[at]); }

// Calls `visit` (type, record) for each record from `at` on, until it answers false or the stream ends.
template <class Visit>
void forEachRecord(const std::string& stream, std::size_t at, Visit visit) {
    const Bytes bytes(reinterpret_cast<const unsigned char*>(stream.data()), stream.size());
    while (at + 4 <= bytes.size()) {
        const std::uint16_t type = u16(bytes, at);
        // A record that claims more than is left is cut at the end of the stream: at 100 in a
        // stream of 110 bytes, a length of 20 becomes 6. The visitors therefore test the size of a
        // record before they read its fields.
        const std::size_t length = std::min<std::size_t>(u16(bytes, at + 2), bytes.size() - at - 4);
        if (!visit(type, bytes.subspan(at + 4, length))) return;
        at += 4 + length;
    }
}

// A number packed in 30 bits: an integer or the high bits of a double, possibly to be divided by 100.
double rkValue(std::uint32_t rk) {
    // Bit 1 marks an integer, whose signed shift keeps negative numbers negative; bit 0 asks for
    // the division. So 0x1EF is 123 with both bits set, which gives 1.23, and 0x3FF00000 is the
    // double 1.0.
    const double value = (rk & 0x02) != 0 ? static_cast<double>(static_cast<std::int32_t>(rk) >> 2)
                                          : std::bit_cast<double>(std::uint64_t{rk & 0xFFFFFFFCu} << 32);
    return (rk & 0x01) != 0 ? value / 100 : value;
}

// The code of a FORMAT record, as UTF-16: the letters that matter are ASCII in every code page.
std::u16string formatCode(Bytes record, bool biff8) {
    std::u16string code;
    if (biff8) {
        if (record.size() < 5) return code;
        const std::size_t count = u16(record, 2);
        const bool wide = (record[4] & 0x01) != 0;
        // The count is the record's own claim, so the size bounds it too: a wide code of 3 letters
        // in a record of 9 bytes gives the 2 that are there.
        for (std::size_t i = 0; i < count && 5 + (i + 1) * (wide ? 2 : 1) <= record.size(); ++i) {
            code += wide ? static_cast<char16_t>(u16(record, 5 + 2 * i)) : static_cast<char16_t>(record[5 + i]);
        }
    } else if (record.size() >= 3) {
        for (std::size_t i = 0; i < record[2] && 3 + i < record.size(); ++i)
            code += static_cast<char16_t>(record[3 + i]);
    }
    return code;
}

// The column takes the low 16 bits, so row 2, column 3 has the key 131075. A column outside 0 to
// 65535 would fall on the key of another one; the caller has to keep it in range.
std::uint64_t cellKey(std::int64_t row, int column) {
    return static_cast<std::uint64_t>(row) << 16 | static_cast<std::uint16_t>(column);
}

}  // namespace

// The stream is kept for the life of the object, since selectSheet() reads its cells from it
// later.
XlsRecords::XlsRecords(std::string stream) : stream_(std::move(stream)) { readWorkbookPart(); }

void XlsRecords::readWorkbookPart() {
    bool first = true;
    // One place for each 16-bit number, so a format number from any record is a valid index.
    std::vector<int> formatKinds(65536, -1);  // -1: the built-in kind
    std::vector<std::uint16_t> styleFormats;
    forEachRecord(stream_, 0, [&](std::uint16_t type, Bytes record) {
        if (first) {
            first = false;
            if (type != kBof || record.size() < 2) return false;
            biff8_ = u16(record, 0) == 0x0600;
            return biff8_ || u16(record, 0) == 0x0500;
        }
        switch (type) {
            case kEof:
                return false;
            case kDateMode:
                if (record.size() >= 2) date1904_ = u16(record, 0) != 0;
                break;
            case kFormat:
                // As in the XLSX reader: a code without date letters keeps the built-in kind of its number.
                if (record.size() >= 2) {
                    if (const int kind = dateKindOfFormat(formatCode(record, biff8_)); kind != 0)
                        formatKinds[u16(record, 0)] = kind;
                }
                break;
            case kStyle:
                // A cell names its style by the position of the style's record, so the order of
                // the records is kept.
                if (record.size() >= 4) styleFormats.push_back(u16(record, 2));
                break;
            case kSheet:
                if (record.size() >= 6) sheets_.push_back({u32(record, 0), (record[5] & 0x0F) == 0});
                break;
            default:
                break;
        }
        return true;
    });
    styleDateKinds_.reserve(styleFormats.size());
    // Resolved only after the walk, so it does not matter whether a style's record comes before or
    // after that of its format.
    for (const std::uint16_t format : styleFormats) {
        const int kind = formatKinds[format];
        styleDateKinds_.push_back(static_cast<std::uint8_t>(kind >= 0 ? kind : dateKindOfBuiltInFormat(format)));
    }
}

void XlsRecords::selectSheet(int index, int sheetCount) {
    // Cleared before any return, so that a sheet that cannot be matched does not show the cells of
    // the one before it.
    cells_.clear();
    if (styleDateKinds_.empty() && sheets_.empty()) return;
    // FreeXL lists either every sheet or the worksheets alone; a count that fits neither mends nothing.
    std::vector<std::uint32_t> offsets;
    // With three sheets, one of them a chart, a `sheetCount` of 3 takes all offsets, 2 takes the
    // worksheets alone, and 4 reads nothing.
    for (const Sheet& sheet : sheets_) offsets.push_back(sheet.offset);
    if (static_cast<int>(offsets.size()) != sheetCount) {
        offsets.clear();
        for (const Sheet& sheet : sheets_) {
            if (sheet.isWorksheet) offsets.push_back(sheet.offset);
        }
    }
    if (static_cast<int>(offsets.size()) != sheetCount || index < 0 || index >= sheetCount) return;
    readSheet(offsets[static_cast<std::size_t>(index)]);
}

void XlsRecords::readSheet(std::uint32_t offset) {
    int depth = 0;  // of the parts within the sheet's, such as charts
    bool first = true;
    forEachRecord(stream_, offset, [&](std::uint16_t type, Bytes record) {
        if (first) {
            first = false;
            return type == kBof;
        }
        if (type == kBof) ++depth;
        // An end record within a nested part only closes that part; at depth 0 it ends the sheet
        // and the walk.
        if (type == kEof) return depth-- > 0;
        if (depth > 0) return true;
        switch (type) {
            case kNumber:
                if (record.size() >= 14) {
                    addNumber(u16(record, 0), u16(record, 2), u16(record, 4), loadLittle<double>(&record[6]));
                }
                break;
            case kRk:
                if (record.size() >= 10)
                    addNumber(u16(record, 0), u16(record, 2), u16(record, 4), rkValue(u32(record, 6)));
                break;
            case kMultipleRk:
                // After the row and the first column come groups of 6 bytes, a style and a packed
                // number, and 2 last bytes that belong to no group. A record of 18 bytes thus
                // holds two cells, at 4 and at 10; with a first column of 5 they are columns 5 and
                // 6.
                for (std::size_t at = 4; at + 6 + 2 <= record.size(); at += 6) {
                    const auto column = static_cast<std::uint16_t>(u16(record, 2) + (at - 4) / 6);
                    addNumber(u16(record, 0), column, u16(record, at), rkValue(u32(record, at + 2)));
                }
                break;
            case kBoolOrError:
                // Byte 7 tells an error from a boolean. Booleans are not kept, so FreeXL's value
                // stands for them.
                if (record.size() >= 8 && record[7] != 0) {
                    cells_[cellKey(u16(record, 0), u16(record, 2))] = {.error = true, .dateKind = 0, .serial = 0};
                }
                break;
            default:
                break;
        }
        return true;
    });
}

// Numbers of an unknown style or a style without a date are left to FreeXL, which keeps the map
// small. When a cell comes twice, the later record wins.
void XlsRecords::addNumber(std::uint16_t row, std::uint16_t column, std::uint16_t style, double value) {
    if (style >= styleDateKinds_.size() || styleDateKinds_[style] == 0) return;
    cells_[cellKey(row, column)] = {.error = false, .dateKind = styleDateKinds_[style], .serial = value};
}

// The pointer holds only until the next selectSheet(), which clears the map.
const XlsRecords::Cell* XlsRecords::cellAt(std::int64_t row, int column) const {
    if (cells_.empty()) return nullptr;
    const auto found = cells_.find(cellKey(row, column));
    return found == cells_.end() ? nullptr : &found->second;
}

}  // namespace brisvane
