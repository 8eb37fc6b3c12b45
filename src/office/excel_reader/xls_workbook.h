#pragma once

#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

#include "core/cell.h"
#include "core/row_buffer.h"
#include "core/status.h"
#include "office/excel_reader/address_map.h"
#include "office/excel_reader/xls_records.h"

namespace brisvane {

// The kinds of cell that FreeXL tells apart, with its numbers. Failed: it could not give the cell.
enum class XlsCellType : int {
    Failed = 0,
    Empty = 101,
    Integer = 102,
    Double = 103,
    Text = 104,
    SharedText = 105,
    Date = 106,
    DateTime = 107,
    Time = 108,
};

// Holds a value (an integer, a double or a text), as FreeXL has it.
constexpr bool holdsValue(XlsCellType type) { return type >= XlsCellType::Integer; }

// A workbook of the older binary format, opened by FreeXL, and the text cells made of it. FreeXL reads the whole
// workbook when it opens it, and gives its texts as UTF-8 that lives until it is closed.
class XlsWorkbook {
public:
    enum class Purpose { Cells, SheetNamesOnly };

    // Nothing when FreeXL cannot read the file: it does not exist, is damaged, encrypted, or holds what FreeXL cannot
    // parse, for which it may answer success without a workbook. `refusal`, when given, is set to why a sound file is
    // not read, and emptied otherwise.
    static std::unique_ptr<XlsWorkbook> open(const QString& path, Purpose purpose = Purpose::Cells,
                                             QString* refusal = nullptr);

    XlsWorkbook(const XlsWorkbook&) = delete;
    XlsWorkbook& operator=(const XlsWorkbook&) = delete;
    ~XlsWorkbook();

    // Empty when FreeXL cannot count them.
    std::optional<int> sheetCount() const;
    // The names of all sheets in workbook order; nothing when one of them cannot be read.
    std::optional<QStringList> sheetNames() const;

    struct Dimensions {
        std::uint32_t rows;
        int columns;
    };
    // Makes the sheet the one whose cells are read, and answers its size.
    std::optional<Dimensions> selectSheet(int index);

    XlsCellType type(std::int64_t row, int column) const;
    // The cell as a text: numbers and cells of the sheet's own texts in `rowBuffer`; shared texts once for the whole
    // workbook, where they live until it is closed. A cell that FreeXL cannot give, or of a kind it does not say,
    // is `errorCell`.
    Cell cell(std::int64_t row, int column, RowBuffer& rowBuffer, Cell errorCell);

private:
    struct Closer {
        void operator()(const void* handle) const;
    };
    using Handle = std::unique_ptr<const void, Closer>;

    XlsWorkbook(Handle handle, XlsRecords records);
    Cell sharedTextCell(const char* text);
    // The cell as the sheet's records give it, where FreeXL reads it wrong; nothing where it does not.
    std::optional<Cell> mendedCell(const XlsRecords::Cell& cell, XlsCellType type, RowBuffer& rowBuffer,
                                   Cell errorCell) const;

    Handle handle_;
    XlsRecords records_;
    RowBuffer sharedTexts_;
    AddressMap sharedTextCells_;  // by the address of FreeXL's text
};

// The names of the sheets of an .xls workbook, in workbook order; none when it cannot be read.
QStringList xlsSheetNames(const QString& path);

}  // namespace brisvane
