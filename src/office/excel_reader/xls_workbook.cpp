/*
 * Opens an .xls file with FreeXL and turns its cells into packed UTF-16 texts. open() lets
 * checkXlsFile() judge the file before FreeXL touches it, and hands the workbook stream from that
 * check to XlsRecords. selectSheet() moves FreeXL and the records to the same sheet, and must come
 * before cells are read. cell() takes FreeXL's value, lets mendedCell() replace it where the
 * records know better, and otherwise formats it by its type. Row texts go to the caller's buffer,
 * while shared texts go to a buffer of the workbook's own.
 */
#include "office/excel_reader/xls_workbook.h"

#include <freexl.h>

#include <QDate>

#include <charconv>
#include <string_view>

#include "common/cells.h"
#include "common/utf.h"
#include "core/file_name_codec.h"
#include "office/excel_reader/xls_file_check.h"
#include "office/excel_reader/xlsx_texts.h"

namespace brisvane {
namespace {

constexpr int kMostColumns = 65536;  // FreeXL counts columns and sheets in 16 bits
constexpr unsigned kMostSheets = 65536;

// Must hold before the casts to FreeXL's narrower types: column 65536 would otherwise wrap round
// to column 0 and give the wrong cell.
bool isCellAddress(std::int64_t row, int column) {
    return row >= 0 && row <= std::int64_t{UINT32_MAX} && column >= 0 && column < kMostColumns;
}

Cell asciiCell(RowBuffer& buffer, std::string_view text) {
    char16_t* const units = reserveUnits(buffer, text.size());
    latin1ToUtf16(text, units);
    return PackedUtf16String::seal(units, text.size());
}

template <class Number>
Cell numberCell(RowBuffer& buffer, Number number, auto... format) {
    // std::to_chars does not depend on the locale, so the decimal sign is a point everywhere. With
    // the 16 digits that cell() asks for, 0.1 + 0.2 comes out as 0.3 and not as
    // 0.30000000000000004.
    std::array<char, 32> digits;  // the longest double under %.16g takes 23
    const char* const end = std::to_chars(digits.begin(), digits.end(), number, format...).ptr;
    return asciiCell(buffer, {digits.data(), static_cast<std::size_t>(end - digits.data())});
}

Cell utf8Cell(RowBuffer& buffer, std::string_view text) {
    bool badByte = false;  // FreeXL has converted the text, so its UTF-8 is sound
    // One unit for each byte is enough room, since UTF-8 takes at least as many bytes as UTF-16
    // takes units.
    return utf8ToPackedUtf16(text, reserveUnits(buffer, text.size()), badByte);
}

// FreeXL rounds a time to the second but does not carry a rounded 24:00:00 into the next day.
Cell dateTimeCell(RowBuffer& buffer, std::string_view text) {
    constexpr std::string_view kMidnight = " 24:00:00";
    // Only a text of exactly 10 characters of date and this time is changed: "2024-02-28 24:00:00"
    // becomes "2024-02-29 00:00:00".
    if (!text.ends_with(kMidnight) || text.size() != 10 + kMidnight.size()) return asciiCell(buffer, text);
    const QDate day = QDate::fromString(QString::fromLatin1(text.data(), 10), Qt::ISODate);
    // A day that the calendar has not, such as 1900-02-29, cannot be counted on from, so its text
    // stays as it is.
    if (!day.isValid()) return asciiCell(buffer, text);
    return bytesFromQString(buffer, day.addDays(1).toString(Qt::ISODate) + " 00:00:00");
}

Cell timeCell(RowBuffer& buffer, std::string_view text) {
    // A time alone has no day to carry into, so the rounded midnight just wraps round.
    return asciiCell(buffer, text == "24:00:00" ? "00:00:00" : text);
}

}  // namespace

void XlsWorkbook::Closer::operator()(const void* handle) const { freexl_close(handle); }

XlsWorkbook::XlsWorkbook(Handle handle, XlsRecords records)
    : handle_(std::move(handle)), records_(std::move(records)) {}

XlsWorkbook::~XlsWorkbook() = default;

std::unique_ptr<XlsWorkbook> XlsWorkbook::open(const QString& path, Purpose purpose, QString* refusal) {
    // Emptied first, so that a failure without a reason of its own does not leave the text of an
    // earlier call.
    if (refusal) refusal->clear();
    // Has to come before the file is opened below, because the damage it looks for would make
    // FreeXL read beyond its buffers.
    XlsFileCheck check = checkXlsFile(path);
    switch (check.verdict) {
        case XlsFileCheck::Verdict::Sound:
            break;
        case XlsFileCheck::Verdict::Damaged:
        case XlsFileCheck::Verdict::NotAFile:
            return nullptr;
        case XlsFileCheck::Verdict::LongText:
            if (refusal) *refusal = "a text of its shared texts spreads over more than two records";
            return nullptr;
        case XlsFileCheck::Verdict::ClaimsBeyondCells:
            if (refusal) *refusal = "the dimensions of its sheets claim far more cells than their records hold";
            return nullptr;
    }
    const std::string name = encodeFileName(path);
    const void* opened = nullptr;
    const int status =
        purpose == Purpose::Cells ? freexl_open(name.c_str(), &opened) : freexl_open_info(name.c_str(), &opened);
    Handle handle(opened);  // FreeXL wants its handle closed also after a failure
    // It also answers success without a handle, for files that it cannot read after all.
    if (status != FREEXL_OK || !handle) return nullptr;
    // The sheet names need no mending.
    if (purpose == Purpose::SheetNamesOnly) check.stream.clear();
    // The constructor is private, which std::make_unique could not call. With an emptied stream
    // the records find no cells, so nothing is mended.
    return std::unique_ptr<XlsWorkbook>(new XlsWorkbook(std::move(handle), XlsRecords(std::move(check.stream))));
}

std::optional<int> XlsWorkbook::sheetCount() const {
    unsigned int count = 0;
    if (freexl_get_info(handle_.get(), FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) return std::nullopt;
    // The cap keeps every index below the count within 16 bits, so the cast in sheetNames() cannot
    // wrap.
    return static_cast<int>(std::min(count, kMostSheets));
}

std::optional<QStringList> XlsWorkbook::sheetNames() const {
    const std::optional<int> count = sheetCount();
    if (!count) return std::nullopt;
    QStringList names;
    for (int i = 0; i < *count; ++i) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(handle_.get(), static_cast<unsigned short>(i), &name) != FREEXL_OK) {
            return std::nullopt;
        }
        // A missing name becomes an empty one and keeps its place, so that positions in the list
        // still match sheet indexes.
        names << QString::fromUtf8(name ? name : "");
    }
    return names;
}

std::optional<XlsWorkbook::Dimensions> XlsWorkbook::selectSheet(int index) {
    if (index < 0 || index >= static_cast<int>(kMostSheets)) return std::nullopt;
    if (freexl_select_active_worksheet(handle_.get(), static_cast<unsigned short>(index)) != FREEXL_OK) {
        return std::nullopt;
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_worksheet_dimensions(handle_.get(), &rows, &columns) != FREEXL_OK) return std::nullopt;
    // The records get the same index as FreeXL, and its count of sheets, by which they tell how it
    // numbers them. A count that is not known is passed as 0, for which they hold no cells.
    records_.selectSheet(index, sheetCount().value_or(0));
    return Dimensions{rows, columns};
}

// This is the type as FreeXL gives it, before any mending: an error cell that it takes for the
// integer 1 is an Integer here, though cell() answers `errorCell` for it.
XlsCellType XlsWorkbook::type(std::int64_t row, int column) const {
    FreeXL_CellValue value;
    if (!isCellAddress(row, column) ||
        freexl_get_cell_value(handle_.get(), static_cast<unsigned>(row), static_cast<unsigned short>(column), &value) !=
            FREEXL_OK) {
        return XlsCellType::Failed;
    }
    return static_cast<XlsCellType>(value.type);
}

Cell XlsWorkbook::cell(std::int64_t row, int column, RowBuffer& rowBuffer, Cell errorCell) {
    FreeXL_CellValue value;
    if (!isCellAddress(row, column) ||
        freexl_get_cell_value(handle_.get(), static_cast<unsigned>(row), static_cast<unsigned short>(column), &value) !=
            FREEXL_OK) {
        return errorCell;
    }
    const auto type = static_cast<XlsCellType>(value.type);
    // The records are asked first, but mendedCell() may still decline, and then FreeXL's value is
    // formatted as usual.
    if (const XlsRecords::Cell* own = records_.cellAt(row, column)) {
        if (const std::optional<Cell> mended = mendedCell(*own, type, rowBuffer, errorCell)) return *mended;
    }
    const auto text = [&value] { return std::string_view(value.value.text_value ? value.value.text_value : ""); };
    switch (type) {
        case XlsCellType::Empty:
            return kMissingTextCell;
        case XlsCellType::Integer:
            return numberCell(rowBuffer, value.value.int_value);
        case XlsCellType::Double:
            return numberCell(rowBuffer, value.value.double_value, std::chars_format::general, 16);
        case XlsCellType::SharedText:
            return sharedTextCell(value.value.text_value);
        case XlsCellType::Text:
            return utf8Cell(rowBuffer, text());
        case XlsCellType::Date:
            return asciiCell(rowBuffer, text());
        case XlsCellType::DateTime:
            return dateTimeCell(rowBuffer, text());
        case XlsCellType::Time:
            return timeCell(rowBuffer, text());
        case XlsCellType::Failed:
            break;
    }
    // Reached for Failed and also for a type number that the enum does not list.
    return errorCell;
}

std::optional<Cell> XlsWorkbook::mendedCell(const XlsRecords::Cell& cell, XlsCellType type, RowBuffer& rowBuffer,
                                            Cell errorCell) const {
    // An error is mended only where FreeXL shows it in its usual way, as an integer; with any
    // other type its own value stays.
    if (cell.error) return type == XlsCellType::Integer ? std::optional(errorCell) : std::nullopt;
    // Before 1 March 1900 FreeXL counts the day that the 1900 date system has and the calendar has not; the time of
    // day it gets right.
    const bool calendarDiffers = records_.date1904() ? cell.serial >= 0 : cell.serial >= 61;
    // In the 1900 system serial 61 is 1 March 1900: a date of serial 60 stays as FreeXL gave it,
    // and one of 61 is made anew from its serial. In the 1904 system this holds from serial 0 on.
    int kind = cell.dateKind;
    switch (type) {
        case XlsCellType::Integer:
        case XlsCellType::Double:
            break;  // a format that FreeXL does not see as a date's
        // For the two types with a day, what FreeXL recognised decides the form of the text, not
        // the kind found from the format.
        case XlsCellType::Date:
            if (!calendarDiffers) return std::nullopt;
            kind = 1;
            break;
        case XlsCellType::DateTime:
            if (!calendarDiffers) return std::nullopt;
            kind = 3;
            break;
        // Times, texts and empty cells stay as FreeXL gives them.
        default:
            return std::nullopt;
    }
    return serialDateCell(rowBuffer, cell.serial, kind, records_.date1904(), DateTextForm::Iso);
}

// A shared text stands in many cells, and its text only once in FreeXL's table, so it is converted once.
Cell XlsWorkbook::sharedTextCell(const char* text) {
    if (!text) return kEmptyTextCell;
    // The address can serve as the key because FreeXL's texts stay in place until the workbook is
    // closed. The text goes to `sharedTexts_` and not to a row's buffer, since later rows use the
    // same cell.
    return sharedTextCells_.findOrAdd(text, [&] { return utf8Cell(sharedTexts_, text); });
}

QStringList xlsSheetNames(const QString& path) {
    const std::unique_ptr<XlsWorkbook> workbook = XlsWorkbook::open(path, XlsWorkbook::Purpose::SheetNamesOnly);
    if (!workbook) return {};
    // A workbook that opens but has an unreadable sheet name gives an empty list too, the same as
    // one that does not open.
    return workbook->sheetNames().value_or(QStringList());
}

}  // namespace brisvane
