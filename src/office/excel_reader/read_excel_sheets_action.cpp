/*
 * Outputs one row for each call of run(): a workbook's path and the name of one of its sheets. The
 * file list is made on the first call, and files_ being set then marks a run under way, while
 * sheetNames_ and sheetIndex_ hold what is left of the workbook in hand. Once its names are used
 * up, the next file is listed; at the end of the files or on an error, close() clears this state.
 */
#include "office/excel_reader/read_excel_sheets_action.h"

#include "action/settings.h"
#include "office/excel_reader/xls_workbook.h"

namespace brisvane {

ReadExcelSheetsAction::ReadExcelSheetsAction(const XMLNode& node, GlobalParameters* parameters)
    : ReaderAction(node, parameters), settings_(loadSettings<ExcelSheetsSettings>(node)) {
    nbInputPins = settings_.fileNameFromPin ? 1 : 0;
}

void ReadExcelSheetsAction::saveSettings(QTextStream& out, const QString& hostText) const {
    saveElement(out, hostText, 2.35, *this, settings_);
}

Status ReadExcelSheetsAction::init() {
    (void)close();
    warningFlag = false;
    setCompletion(0);
    return Status::Ok;
}

Status ReadExcelSheetsAction::close() {
    files_.reset();
    package_.close();
    sheetNames_.clear();
    sheetIndex_ = 0;
    pathCell_ = {};
    rowBuffer_.deepReset(0);
    return Status::Ok;
}

StepResult ReadExcelSheetsAction::run() {
    if (!files_) {
        // Not at init: an earlier action of the flow may be what writes the files.
        if (settings_.fileNameFromPin) {
            const OneRow* const first = getNextRowFromInPin(0);
            if (!first) {
                (void)close();
                return StepResult::Finished;
            }
            files_ = FileList::named(*this, readColumnTexts(*this, 0, first));
        } else {
            files_ = FileList::matching(*this, settings_.fileName);
        }
        OneRow& row = getOutputRowForOutputPin(0);
        row.setNumberOfColumns(2);
        row.setColName({"FileNames", "SheetNames"});
    }
    // A loop rather than a single test: a workbook that did not open, or that gave no names,
    // leaves the list empty, and the next file is tried. On the first call both sides are 0, so
    // this also steps to the first file.
    while (sheetIndex_ >= sheetNames_.size()) {
        if (!files_->advance()) {
            (void)close();
            return StepResult::Finished;
        }
        if (!listSheets(files_->currentPath())) {
            (void)close();
            return StepResult::Finished;
        }
    }
    OneRow& row = getOutputRowForOutputPin(0);
    rowBuffer_.reset();
    row.setCol(0, pathCell_.cell());
    row.setCol(1, bytesFromQString(rowBuffer_, sheetNames_[sheetIndex_]));
    ++sheetIndex_;
    // The index is already past the sheet just output: the third of 4 sheets gives 3 / 4 = 0.75 of
    // this file, the last 1.
    setCompletion(files_->completion(static_cast<float>(sheetIndex_) / static_cast<float>(sheetNames_.size())));
    setRowReadyForOutput(0);
    return StepResult::CallAgain;
}

bool ReadExcelSheetsAction::listSheets(const QString& path) {
    sheetNames_.clear();
    sheetIndex_ = 0;
    if (path.endsWith(".xlsx")) {
        if (!package_.open(path)) {
            warn(formatMessage("Could not open file '%1'.", path));
            // The name list is still empty here, so run() outputs nothing for this file and goes
            // on to the next.
            return true;
        }
        const int error = xlsxSheetNames(package_, sheetNames_);
        package_.close();
        if (error != 0) {
            abortRun(formatMessage("Excel File '%1':Structure Error (%2). File is corrupted?", path, error));
            return false;
        }
    } else {
        sheetNames_ = xlsSheetNames(path);
    }
    // Made once for each workbook and used by run() for the rows of all its sheets.
    pathCell_ = OwnedTextCell(path);
    return true;
}

}  // namespace brisvane
