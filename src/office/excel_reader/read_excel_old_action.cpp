/*
 * Emits the rows of XLS sheets one per call, working through a list of workbook and sheet entries
 * as one continuous table. When no sheet is in hand, run() has the next entry opened, its row and
 * column range chosen and its columns fitted to the output, then hands out rows until the row
 * limit. The first sheet to get through this setup fixes the output columns; later sheets are
 * fitted to them by header name or by position. The output row is reused throughout, so cells that
 * a sheet does not fill must be cleared when that sheet starts.
 */
#include "office/excel_reader/read_excel_old_action.h"

#include <algorithm>

#include "action/settings.h"
#include "office/excel_reader/column_letters.h"
#include "office/excel_reader/error_cell.h"
#include "office/excel_reader/merge_by_name.h"
#include "office/excel_reader/name_cells.h"
#include "office/excel_reader/sheet_choice.h"

namespace brisvane {
namespace {

// Bounds the width of a range with a chosen start column, and so lets the 64-bit difference be
// narrowed to int.
constexpr std::int64_t kMostColumns = 65536;

}  // namespace

ReadExcelOldAction::ReadExcelOldAction(const XMLNode& node, GlobalParameters* parameters)
    : ReaderAction(node, parameters), settings_(loadSettings<XlsReaderSettings>(node)) {
    nbInputPins = settings_.fileNameFromPin ? 1 : 0;
}

void ReadExcelOldAction::saveSettings(QTextStream& out, const QString& hostText) const {
    saveElement(out, hostText, 2.74, *this, settings_);
}

// Opens no workbook; it only clears what an earlier run left. The list of workbooks is made on the
// first call of run().
Status ReadExcelOldAction::init() {
    (void)close();
    warningFlag = false;
    errorCell_ = errorCellFor(settings_.ecc);
    setCompletion(0);
    return Status::Ok;
}

Status ReadExcelOldAction::close() {
    workbooks_.reset();
    workbook_.reset();
    workbookPath_.clear();
    inSheet_ = false;
    // Without an output width, the next sheet set up counts as the first and declares the columns
    // anew.
    outputColumnCount_.reset();
    mergeMap_.clear();
    nameCells_ = {};
    rowBuffer_.deepReset(0);
    return Status::Ok;
}

// Skipped sheets are passed over within the same call, so a call ends with either a row or the end
// of the run. An aborted run also leaves through NoneLeft.
StepResult ReadExcelOldAction::run() {
    for (;;) {
        if (!inSheet_) {
            const Sheet sheet = startNextSheet();
            if (sheet == Sheet::NoneLeft) break;
            if (sheet == Sheet::Skipped) continue;
        }
        if (currentRow_ < rowLimit_) {
            fillRow(currentRow_++);
            setRowReadyForOutput(0);
            // currentRow_ has already moved past the emitted row, so the fraction reaches 1 with
            // the last one: row index 3 of 8 gives 4/8.
            setCompletion(workbooks_->completion(static_cast<float>(currentRow_) / static_cast<float>(rowLimit_)));
            return StepResult::CallAgain;
        }
        inSheet_ = false;
    }
    workbook_.reset();  // FreeXL holds the whole workbook
    return StepResult::Finished;
}

ReadExcelOldAction::Sheet ReadExcelOldAction::startNextSheet() {
    // Not at init: an earlier action of the flow may be what writes the files.
    if (!workbooks_) {
        workbooks_ = WorkbookList::make(*this, WorkbookList::sourceOf(settings_));
        if (!workbooks_) return Sheet::NoneLeft;
    }
    const auto next = workbooks_->openNext(*this, [this](const QString& path) { return openWorkbook(path); });
    if (next != WorkbookList::Next::Opened) return Sheet::NoneLeft;
    setCompletion(workbooks_->completion(0));
    // Must come before any use of workbook_, which is null when a refused workbook counts as
    // opened.
    if (!refusal_.isEmpty()) {
        const QString path = workbooks_->currentPath();
        if (settings_.abortIfMissing) {
            abortRun(formatMessage("Error: The Excel file '%1' cannot be read: %2", path, refusal_));
            return Sheet::NoneLeft;
        }
        warn(formatMessage("Warning: The Excel file '%1' cannot be read: %2", path, refusal_));
        return Sheet::Skipped;
    }
    return setUpSheet();
}

// Two entries in a row for the same workbook, with two sheet names, read it once. A sound workbook that cannot be
// read counts as opened, for waiting would not change it; its refusal says why.
bool ReadExcelOldAction::openWorkbook(const QString& path) {
    if (workbook_ && path == workbookPath_) return true;
    // The old workbook goes before the new one is read, so that two are not held in memory at
    // once.
    workbook_.reset();
    workbookPath_.clear();
    workbook_ = XlsWorkbook::open(path, XlsWorkbook::Purpose::Cells, &refusal_);
    if (workbook_) workbookPath_ = path;
    return workbook_ != nullptr || !refusal_.isEmpty();
}

// The rows are chosen before the columns, because the start row can decide which columns are
// taken.
ReadExcelOldAction::Sheet ReadExcelOldAction::setUpSheet() {
    const QStringList names = workbook_->sheetNames().value_or(QStringList());
    const SheetChoice choice = SheetChoice::of(*this, settings_, workbooks_->sheetNameFromPin());
    const std::optional<qsizetype> index = choice.find(names);
    if (!index) {
        choice.warnNotFound(*this, workbooks_->currentPath(), names);
        return Sheet::Skipped;
    }
    sheetName_ = names[*index];
    const auto dimensions = workbook_->selectSheet(static_cast<int>(*index));
    if (!dimensions || dimensions->rows == 0) return Sheet::Skipped;
    rowLimit_ = dimensions->rows;
    sheetColumns_ = dimensions->columns;

    // Only a wish so far: chooseRows turns it off when the chosen start row is blank, and the
    // sheet is then fitted by position.
    bool mergeHeader = settings_.firstLineContainsColumnNames && settings_.mergeByName;
    chooseRows(mergeHeader);
    if (currentRow_ >= rowLimit_ || !chooseColumns(sheetColumns_)) return Sheet::Skipped;

    if (!outputColumnCount_) {
        declareColumns();
    } else if (mergeHeader) {
        if (!mergeByName(sheetColumns_)) return Sheet::Skipped;
    } else {
        keepColumnsOfFirstSheet();
    }
    // Set once per sheet: these cells lie behind the data columns, and clearing for a later sheet
    // stops short of them.
    if (settings_.outputFilenames) {
        nameCells_.set(workbooks_->currentPath(), sheetName_);
        nameCells_.putInto(getOutputRowForOutputPin(0), *outputColumnCount_);
    }
    if (settings_.firstLineContainsColumnNames) ++currentRow_;  // every sheet's header
    inSheet_ = true;
    return Sheet::Started;
}

void ReadExcelOldAction::chooseRows(bool& mergeHeader) {
    const auto startAt = [&](int row) {
        currentRow_ = std::max(row, 0);  // a row above the first is the first
        if (!rowHoldsValues(currentRow_, sheetColumns_)) mergeHeader = false;
    };
    switch (settings_.rowMode) {
        case RowMode::All:
            currentRow_ = 0;
            while (currentRow_ < rowLimit_ && !rowHoldsValues(currentRow_, sheetColumns_)) ++currentRow_;
            return;
        case RowMode::From:
            return startAt(settings_.rowStart1);
        case RowMode::FromTo:  // the end row is only kept
            return startAt(settings_.rowStart2);
        case RowMode::Count:
            startAt(settings_.rowStart3);
            // The header row is one of the counted rows: start 5 and count 3 give the limit 8, so
            // with a header at 5 only rows 6 and 7 are emitted. A count beyond the sheet's end
            // stops at the end.
            rowLimit_ = std::min(rowLimit_, currentRow_ + settings_.rowNumber);
            return;
    }
    currentRow_ = 0;
}

// False when the range starts beyond the sheet's last column.
bool ReadExcelOldAction::chooseColumns(int sheetColumns) {
    const auto startAt = [&](const QString& letters) {
        const QString expanded = expandString(letters);
        firstColumn_ =
            columnLettersToNumber({QStringView(expanded).utf16(), static_cast<std::size_t>(expanded.size())});
        // The start is a column index from 0: start 2 in a sheet of 10 columns leaves 8.
        const std::int64_t count = std::int64_t{sheetColumns} - firstColumn_;
        columnCount_ = static_cast<int>(std::min(count, kMostColumns));
        return count > 0;
    };
    switch (settings_.columnMode) {
        case ColumnMode::AsFound: {
            // A blank start row leaves the columns to the first row below it that holds values.
            std::int64_t row = currentRow_;
            while (row + 1 < rowLimit_ && !rowHoldsValues(row, sheetColumns)) ++row;
            // Values in columns 2 and 5 give first 2 and count 4, the gap included. If every row
            // down to the limit is blank, last is -1 and the count becomes 0.
            const int last = lastColumnWithValue(row, sheetColumns);
            firstColumn_ = last;
            for (int column = 0; column < last; ++column) {
                if (holdsValue(workbook_->type(row, column))) {
                    firstColumn_ = column;
                    break;
                }
            }
            firstColumn_ = std::max(firstColumn_, 0);
            columnCount_ = last - firstColumn_ + 1;
            return true;
        }
        case ColumnMode::FromTo:
            return startAt(settings_.columnStart1);
        case ColumnMode::Count:  // the count is only kept
            return startAt(settings_.columnStart2);
    }
    firstColumn_ = 0;
    columnCount_ = sheetColumns;
    return true;
}

void ReadExcelOldAction::declareColumns() {
    outputColumnCount_ = columnCount_;
    OneRow& row = getOutputRowForOutputPin(0);
    row.setNumberOfColumns(columnCount_ + (settings_.outputFilenames ? 2 : 0));
    const auto cells = row.getAllColForWrite();
    std::fill(cells.begin(), cells.end(), kMissingTextCell);
    // The header passes through the output row so that nameColumns can find it there; the data
    // cells are cleared again afterwards. No merge map exists yet, so it is placed by position.
    if (settings_.firstLineContainsColumnNames) fillRow(currentRow_);
    nameColumns(row, columnCount_, settings_.firstLineContainsColumnNames, settings_.outputFilenames);
    std::fill(cells.begin(), cells.begin() + columnCount_, kMissingTextCell);
}

// A later sheet's columns go to the first sheet's columns of the same names. False for a sheet without columns.
bool ReadExcelOldAction::mergeByName(int sheetColumns) {
    if (sheetColumns <= 0) return false;
    HeaderNames header;
    rowBuffer_.reset();
    for (int column = 0; column < sheetColumns; ++column) {
        if (!holdsValue(workbook_->type(currentRow_, column))) continue;
        header.add(column, qStringFromBytes(workbook_->cell(currentRow_, column, rowBuffer_, errorCell_)));
    }
    OneRow& row = getOutputRowForOutputPin(0);
    const auto cells = row.getAllColForWrite();
    // fillRow writes only mapped columns, so an output column that this sheet lacks would
    // otherwise repeat the previous sheet's last value.
    std::fill(cells.begin(), cells.begin() + *outputColumnCount_, kMissingTextCell);
    const QStringList outputNames = row.getColNamesDeep().mid(0, *outputColumnCount_);
    mergeMap_ = mergeMapByName(outputNames, header, sheetColumns);
    // The map is indexed by sheet column from 0, so the range from chooseColumns is given up here.
    firstColumn_ = 0;
    const auto lastMapped = std::find_if(mergeMap_.rbegin(), mergeMap_.rend(), [](int output) { return output >= 0; });
    // Cuts off the unmapped tail: the map 1, -1, 0, -1 gives 3. With nothing mapped the count is
    // raised to 1, and the rows come out with their data cells missing.
    columnCount_ = static_cast<int>(mergeMap_.rend() - lastMapped);
    columnCount_ = std::max(columnCount_, 1);
    return true;
}

// Fits a later sheet by position. Against 3 output columns, a sheet of 5 is cut to 3, while a
// sheet of 2 has its third cell set to missing for all its rows. The map is cleared because an
// earlier sheet may have left one.
void ReadExcelOldAction::keepColumnsOfFirstSheet() {
    mergeMap_.clear();
    columnCount_ = std::min(columnCount_, *outputColumnCount_);
    const auto cells = getOutputRowForOutputPin(0).getAllColForWrite();
    std::fill(cells.begin() + std::max(columnCount_, 0), cells.begin() + *outputColumnCount_, kMissingTextCell);
}

void ReadExcelOldAction::fillRow(std::int64_t row) {
    rowBuffer_.reset();
    const auto cells = getOutputRowForOutputPin(0).getAllColForWrite();
    // From right to left, so that if two sheet columns map to one output column, the leftmost is
    // written last and stays.
    for (int i = columnCount_ - 1; i >= 0; --i) {
        const int output = mergeMap_.empty() ? i : mergeMap_[static_cast<std::size_t>(i)];
        if (output >= 0)
            cells[static_cast<std::size_t>(output)] = workbook_->cell(row, firstColumn_ + i, rowBuffer_, errorCell_);
    }
}

bool ReadExcelOldAction::rowHoldsValues(std::int64_t row, int sheetColumns) const {
    return lastColumnWithValue(row, sheetColumns) >= 0;
}

// -1 when there is none.
int ReadExcelOldAction::lastColumnWithValue(std::int64_t row, int below) const {
    for (int column = below - 1; column >= 0; --column) {
        if (holdsValue(workbook_->type(row, column))) return column;
    }
    return -1;
}

}  // namespace brisvane
