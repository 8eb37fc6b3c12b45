#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "action/action.h"
#include "office/excel_reader/excel_reader_settings.h"
#include "office/excel_reader/name_cells.h"
#include "office/excel_reader/workbook_list.h"
#include "office/excel_reader/xls_workbook.h"

namespace brisvane {

// Reads one sheet of each workbook of the older binary format. Unlike the other reader's, its start rows and
// columns count from 0, as saved flows expect.
class ReadExcelOldAction : public ReaderAction {
public:
    static constexpr char kTag[] = "readExcelOld";

    ReadExcelOldAction(const XMLNode& node, GlobalParameters* parameters);

    void saveSettings(QTextStream& out, const QString& hostText) const override;
    Status init() override;
    Status close() override;
    StepResult run();

private:
    enum class Sheet { Started, Skipped, NoneLeft };

    Sheet startNextSheet();
    bool openWorkbook(const QString& path);
    Sheet setUpSheet();
    void chooseRows(bool& mergeHeader);
    bool chooseColumns(int sheetColumns);
    void declareColumns();
    bool mergeByName(int sheetColumns);
    void keepColumnsOfFirstSheet();
    void fillRow(std::int64_t row);

    bool rowHoldsValues(std::int64_t row, int sheetColumns) const;
    int lastColumnWithValue(std::int64_t row, int below) const;

    const XlsReaderSettings settings_;
    Cell errorCell_ = kMissingTextCell;
    RowBuffer rowBuffer_;

    std::optional<WorkbookList> workbooks_;
    std::unique_ptr<XlsWorkbook> workbook_;
    QString workbookPath_;
    QString refusal_;  // why the workbook in hand is not read; empty when it is
    QString sheetName_;
    bool inSheet_ = false;
    std::int64_t currentRow_ = 0;  // from 0
    std::int64_t rowLimit_ = 0;    // the first row not to read
    int sheetColumns_ = 0;
    int firstColumn_ = 0;  // from 0
    int columnCount_ = 0;
    std::optional<int> outputColumnCount_;  // set by the first sheet
    std::vector<int> mergeMap_;             // sheet column - firstColumn_ → output column or -1; empty: the same
    NameCells nameCells_;
};

}  // namespace brisvane
