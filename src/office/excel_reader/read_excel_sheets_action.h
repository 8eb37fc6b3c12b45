#pragma once

#include <optional>

#include "action/action.h"
#include "action/file_list.h"
#include "common/cells.h"
#include "office/excel_reader/xlsx_package.h"

namespace brisvane {

struct ExcelSheetsSettings {
    bool fileNameFromPin = false;
    QString fileName;

    template <class Visitor>
    void visit(Visitor& setting) {
        setting("fileNameFromPin", fileNameFromPin);
        setting.file("fileName", fileName);
    }
};

// Lists the sheets of workbooks, one row for each: the workbook's path and the sheet's name, under the names that the
// Excel readers take them from by default. Files named ".xlsx" are read as XLSX packages, all others as .xls.
class ReadExcelSheetsAction : public ReaderAction {
public:
    static constexpr char kTag[] = "readExcelSheets";

    ReadExcelSheetsAction(const XMLNode& node, GlobalParameters* parameters);

    void saveSettings(QTextStream& out, const QString& hostText) const override;
    Status init() override;
    Status close() override;
    StepResult run();

private:
    // False when the run stopped.
    bool listSheets(const QString& path);

    const ExcelSheetsSettings settings_;
    XlsxPackage package_;
    RowBuffer rowBuffer_;
    std::optional<FileList> files_;
    QStringList sheetNames_;
    qsizetype sheetIndex_ = 0;
    OwnedTextCell pathCell_;
};

}  // namespace brisvane
