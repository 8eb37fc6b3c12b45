#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "action/action.h"
#include "action/capped_warnings.h"
#include "office/excel_reader/excel_reader_settings.h"
#include "office/excel_reader/name_cells.h"
#include "office/excel_reader/workbook_list.h"
#include "office/excel_reader/xlsx_package.h"

namespace brisvane {

// Reads one sheet of each XLSX workbook, one row element at a time, straight out of the zip package. Memory grows
// with the shared strings and the widest row, never with the number of rows.
class ReadExcelAction : public ReaderAction {
public:
    static constexpr char kTag[] = "readExcel";

    ReadExcelAction(const XMLNode& node, GlobalParameters* parameters);

    void saveSettings(QTextStream& out, const QString& hostText) const override;
    Status init() override;
    Status close() override;
    StepResult run();

private:
    enum class Outcome { Rows, Skipped, Stopped };

    Outcome startFile();
    // The row at which the row mode starts; none for all rows.
    std::optional<std::int64_t> startRowOfMode() const;
    // Whether the row mode emits empty rows after the sheet's last, up to the end of its range.
    bool rangeGoesOnAfterSheet() const;
    void chooseRowRange();
    Outcome readParts(QString& target);
    Outcome structureError(int number);
    void chooseColumns();
    void declareColumns();
    void mergeByName();
    // Emits the next row of the sheet; false at the end of the sheet or on an error.
    bool nextRow();
    // The next row element into the scanner; false at the end of the sheet data.
    bool readRowElement(int errorNumber);
    // The row element that the scanner holds, into the output row.
    void fillRow();
    using Node = XlsxElementScanner::Node;
    // A child of the row element, with what its attributes say.
    struct RowCell {
        const Node* node;
        int column;
        std::string_view type;   // "t"
        std::string_view style;  // "s"
    };
    Cell valueCell(const RowCell& cell, bool& written);
    // A cell of a type that is no value: a shared or inline string, an error, or one that is not supported.
    Cell typedCell(const RowCell& cell, bool& written);
    // The text of the cell's child of that name ("v", "f"): all its texts joined, or with `onlyOne` its only text.
    // Nothing when there is no such child or text. The view lasts until the next call.
    std::optional<std::string_view> childText(const Node& cell, std::string_view name, bool onlyOne);

    struct ColumnRange {
        int first;
        int count;
    };
    // The columns of the row element: its "spans" and its cells' columns (read into rowCells_).
    ColumnRange rowColumnRange();
    // The children of the row element into rowCells_, in document order. A cell's column is that of its reference,
    // else the one after the child before.
    void readCells();

    const XlsxReaderSettings settings_;
    Cell errorCell_ = kMissingTextCell;
    XlsxPackage package_;
    RowBuffer sharedStringBuffer_;
    RowBuffer rowBuffer_;
    std::vector<Cell> sharedStrings_;
    std::vector<std::uint8_t> dateKinds_;  // of each cell style
    bool date1904_ = false;
    CappedWarnings unsupportedTypes_{100, CappedWarnings::Notice::InsteadOfNext,
                                     "Some more Unsupported cell type error not reported"};

    std::optional<WorkbookList> workbooks_;
    bool inFile_ = false;
    QString sheetName_;
    NameCells nameCells_;

    bool haveRowElement_ = false;
    std::int64_t rowElementNumber_ = 0;
    std::int64_t lastElementNumber_ = 0;  // as the element said, or as it followed the one before it
    bool rowsBeyondLastTold_ = false;     // of the workbook in hand
    std::int64_t currentRow_ = 0;
    std::int64_t endRow_ = -1;  // excluded; -1: no limit
    bool headerInFile_ = false;
    bool failed_ = false;  // the run stopped
    std::uint32_t rowsSinceCompletion_ = 0;

    std::optional<int> outputColumns_;  // set by the first workbook
    int firstColumn_ = 1;
    int firstFileFirstColumn_ = 1;
    int columnCount_ = 1;
    std::vector<int> mergeMap_;  // sheet column → output column or -1; empty: by position
    std::vector<int> dateColumns_;
    std::vector<int> firstFileDateColumns_;
    std::vector<int> writtenCells_;
    std::vector<RowCell> rowCells_;
    std::string text_;
};

}  // namespace brisvane
