/*
 * Reads .xlsx workbooks one after another and gives at most one row for each call of run(). For
 * each workbook startFile() loads the shared parts, finds the sheet and moves to the first wanted
 * row; the first workbook also fixes the output columns, into which later ones fit by position or
 * by name. nextRow() then compares currentRow_, the row due next, with rowElementNumber_, the row
 * that the scanner stands on, to choose between an empty row, a filled one and reading on.
 * fillRow() makes the cells through valueCell(). Damage sets failed_, which ends the run.
 */
#include "office/excel_reader/read_excel_action.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

#include "action/settings.h"
#include "common/cells.h"
#include "common/utf.h"
#include "common/wide_double.h"
#include "office/excel_reader/column_letters.h"
#include "office/excel_reader/error_cell.h"
#include "office/excel_reader/merge_by_name.h"
#include "office/excel_reader/name_cells.h"
#include "office/excel_reader/sheet_choice.h"
#include "office/excel_reader/xlsx_texts.h"

namespace brisvane {
namespace {

// A sheet's last column and row.
constexpr int kMostColumns = 16384;
constexpr std::int64_t kMostRows = 1048576;
constexpr std::size_t kMiB = 0x100000;
constexpr std::uint32_t kRowsPerCompletion = 1024;

XlsxReaderSettings defaultsOf(bool newDocument) {
    XlsxReaderSettings defaults;
    defaults.autoDate = newDocument;
    return defaults;
}

int lettersToColumn(const QString& letters) {
    return columnLettersToNumber({QStringView(letters).utf16(), static_cast<std::size_t>(letters.size())});
}

QString qStringOfUtf8(std::string_view text, bool unescape) {
    QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // Unescaping works on the string's own units, and the count that it returns becomes the new
    // length.
    if (unescape)
        string.resize(static_cast<qsizetype>(
            unescapeExcelText(reinterpret_cast<char16_t*>(string.data()), static_cast<std::size_t>(string.size()))));
    return string;
}

}  // namespace

ReadExcelAction::ReadExcelAction(const XMLNode& node, GlobalParameters* parameters)
    : ReaderAction(node, parameters), settings_(loadSettings(node, defaultsOf(documentIsAtLeast(2.81)))) {
    nbInputPins = settings_.fileNameFromPin ? 1 : 0;
}

void ReadExcelAction::saveSettings(QTextStream& out, const QString& hostText) const {
    saveElement(out, hostText, minVersionToSave(settings_), *this, settings_);
}

Status ReadExcelAction::init() {
    (void)close();
    warningFlag = false;
    errorCell_ = errorCellFor(settings_.ecc);
    unsupportedTypes_.reset();
    // The setting is held between 1 and 96 MiB: 0 gives 1 MiB and 500 gives 96.
    package_.setBlockSize(static_cast<std::size_t>(std::clamp(settings_.bufferSize, 1, 96)) * kMiB);
    setCompletion(0);
    return Status::Ok;
}

// Serves both init() and the end of run(). Clearing outputColumns_ matters most: while it is
// empty, the next workbook opened counts as the first one and declares the output columns.
Status ReadExcelAction::close() {
    workbooks_.reset();
    package_.close();
    inFile_ = false;
    haveRowElement_ = false;
    sharedStrings_ = {};
    dateKinds_ = {};
    sharedStringBuffer_.deepReset(0);
    rowBuffer_.deepReset(0);
    outputColumns_.reset();
    mergeMap_ = {};
    dateColumns_ = {};
    firstFileDateColumns_ = {};
    writtenCells_ = {};
    rowCells_ = {};
    text_ = {};
    nameCells_ = {};
    return Status::Ok;
}

// inFile_ carries the state from call to call: while it is set, a call goes straight to the next
// row of the open sheet. A skipped workbook leads on to the next one; a stopped one ends the run.
StepResult ReadExcelAction::run() {
    for (;;) {
        if (!inFile_) {
            // Not at init: an earlier action of the flow may be what writes the files.
            if (!workbooks_) {
                workbooks_ = WorkbookList::make(*this, WorkbookList::sourceOf(settings_));
                if (!workbooks_) break;
            }
            const auto next = workbooks_->openNext(*this, [this](const QString& path) { return package_.open(path); });
            if (next != WorkbookList::Next::Opened) break;
            setCompletion(workbooks_->completion(0));
            const Outcome outcome = startFile();
            if (outcome == Outcome::Stopped) break;
            if (outcome == Outcome::Skipped) continue;
            inFile_ = true;
        }
        if (nextRow()) return StepResult::CallAgain;
        inFile_ = false;
        if (failed_) break;
    }
    (void)close();
    return StepResult::Finished;
}

// Returns Stopped so that a caller can pass it on at once. readRowElement() can only answer false,
// so its callers look at failed_ to tell damage from the end of the sheet.
ReadExcelAction::Outcome ReadExcelAction::structureError(int number) {
    abortRun(
        formatMessage("Excel File '%1':Structure Error (%2). File is corrupted?", workbooks_->currentPath(), number));
    failed_ = true;
    return Outcome::Stopped;
}

ReadExcelAction::Outcome ReadExcelAction::readParts(QString& target) {
    if (const int error =
            package_.readSharedStrings(sharedStringBuffer_, sharedStrings_, [this] { return !isRunning(); }))
        return structureError(error);
    if (!isRunning()) return Outcome::Stopped;
    // A cell's style is an index into this list, so the kinds of the previous workbook must not
    // remain. The result of reading them is ignored: without kinds, numbers simply stay text.
    dateKinds_.clear();
    if (settings_.autoDate) (void)package_.readDateKinds(settings_.allisDT, dateKinds_);

    const SheetChoice choice = SheetChoice::of(*this, settings_, workbooks_->sheetNameFromPin());
    XlsxPackage::Workbook workbook;
    const int parseError = settings_.sheetMode == SheetMode::ByPosition ? 5 : 6;
    const auto isWanted = [&choice](qsizetype index, QStringView name) { return choice.isWanted(index, name); };
    if (const int error = package_.readWorkbook(workbook, parseError, isWanted)) return structureError(error);
    date1904_ = workbook.date1904;
    // A sheet that is not found skips this workbook only, unlike a structure error, which stops
    // the run.
    if (!workbook.chosen || workbook.relationId.isEmpty()) {
        choice.warnNotFound(*this, workbooks_->currentPath(), workbook.sheetNames);
        return Outcome::Skipped;
    }
    sheetName_ = workbook.sheetNames[*workbook.chosen];
    if (const int error = package_.findTarget(workbook.relationId, target)) return structureError(error);
    return Outcome::Rows;
}

// Null means that no start row is set: the range then begins at the first row element of the
// sheet, whatever its number.
std::optional<std::int64_t> ReadExcelAction::startRowOfMode() const {
    // A row above the first is the first.
    const auto firstFrom = [](int row) { return std::max<std::int64_t>(row, 1); };
    switch (settings_.rowMode) {
        case RowMode::From:
            return firstFrom(settings_.rowStart1);
        case RowMode::FromTo:
            return firstFrom(settings_.rowStart2);
        case RowMode::Count:
            return firstFrom(settings_.rowStart3);
        default:  // a mode that has no name reads as the default does
            return std::nullopt;
    }
}

// In these modes nextRow() fills up with empty rows to the end of the range when the sheet has
// fewer, unless empty lines are dropped.
bool ReadExcelAction::rangeGoesOnAfterSheet() const {
    return settings_.rowMode == RowMode::FromTo || settings_.rowMode == RowMode::Count;
}

// endRow_ is the row after the last one, and -1 means no end. Rows 3 to 10 give 11. Ten rows from
// row 5 with a header give 5 + 10 + 1 = 16: row 5 is the header and rows 6 to 15 are data.
void ReadExcelAction::chooseRowRange() {
    const std::optional<std::int64_t> startRow = startRowOfMode();
    currentRow_ = startRow.value_or(rowElementNumber_);
    endRow_ = -1;
    if (settings_.rowMode == RowMode::FromTo) endRow_ = std::int64_t{settings_.rowEnd} + 1;
    if (settings_.rowMode == RowMode::Count)
        endRow_ = currentRow_ + std::max(settings_.rowNumber, 0) + (settings_.firstLineContainsColumnNames ? 1 : 0);
}

ReadExcelAction::Outcome ReadExcelAction::startFile() {
    failed_ = false;
    QString target;
    if (const Outcome outcome = readParts(target); outcome != Outcome::Rows) return outcome;
    if (const int error = package_.openWorksheet(target)) return structureError(error);

    lastElementNumber_ = 0;
    rowsBeyondLastTold_ = false;
    // The number passed appears only in the error message and tells where the damage was met: 10
    // at the first row, 12 after the header, 13 at other rows.
    haveRowElement_ = readRowElement(10);
    const std::optional<std::int64_t> startRow = startRowOfMode();
    while (haveRowElement_ && startRow && rowElementNumber_ < *startRow) haveRowElement_ = readRowElement(13);
    if (failed_) return Outcome::Stopped;
    if (!haveRowElement_) {
        warn(formatMessage("No rows to extract inside file '%1'?", workbooks_->currentPath()));
        return Outcome::Skipped;
    }
    // With start row 5 and a sheet whose next row element is 7, the header row is absent. The
    // columns then get their "C0" names, and row 7 stays data.
    headerInFile_ = settings_.firstLineContainsColumnNames && (!startRow || rowElementNumber_ == *startRow);

    if (!outputColumns_) {
        chooseColumns();
        firstFileFirstColumn_ = firstColumn_;
        declareColumns();
    } else if (settings_.mergeByName && headerInFile_) {
        mergeByName();
    } else {
        mergeMap_.clear();
        dateColumns_ = firstFileDateColumns_;
        // The first workbook fixed the width of the output. A later one may start at another
        // column, as chooseColumns() finds, but its own count is put aside.
        const int count = columnCount_;
        chooseColumns();
        columnCount_ = count;
    }
    if (settings_.outputFilenames) {
        nameCells_.set(workbooks_->currentPath(), sheetName_);
        // Once for the sheet is enough: these columns lie behind the first columnCount_ ones,
        // which are all that fillRow() writes and nextRow() clears. It must follow
        // declareColumns(), which sets every cell to missing.
        nameCells_.putInto(getOutputRowForOutputPin(0), *outputColumns_);
    }

    // Must come before the next row element is read: without a start row, the range begins at the
    // number of the element that the scanner stands on now. The column choice above needs that
    // element too.
    chooseRowRange();
    if (headerInFile_) {
        ++currentRow_;
        haveRowElement_ = readRowElement(12);
        if (failed_) return Outcome::Stopped;
    } else if (settings_.firstLineContainsColumnNames) {
        ++currentRow_;  // the start row is the header, even when the sheet has no such row
    }
    rowsSinceCompletion_ = 0;
    return Outcome::Rows;
}

void ReadExcelAction::chooseColumns() {
    switch (settings_.columnMode) {
        case ColumnMode::FromTo:
            firstColumn_ = lettersToColumn(expandString(settings_.columnStart1));
            columnCount_ = lettersToColumn(expandString(settings_.columnEnd)) - firstColumn_ + 1;
            break;
        case ColumnMode::Count:
            firstColumn_ = lettersToColumn(expandString(settings_.columnStart2));
            columnCount_ = settings_.columnNumber;
            break;
        default: {
            const ColumnRange range = rowColumnRange();
            firstColumn_ = range.first;
            columnCount_ = range.count;
        }
    }
    // An end before the start still gives one column: from D to B is 2 - 4 + 1 = -1, which becomes
    // 1.
    columnCount_ = std::clamp(columnCount_, 1, kMostColumns);
}

void ReadExcelAction::declareColumns() {
    outputColumns_ = columnCount_;
    OneRow& row = getOutputRowForOutputPin(0);
    row.setNumberOfColumns(columnCount_ + (settings_.outputFilenames ? 2 : 0));
    const auto cells = row.getAllColForWrite();
    std::fill(cells.begin(), cells.end(), kMissingTextCell);
    writtenCells_.clear();
    writtenCells_.reserve(static_cast<std::size_t>(columnCount_));
    // The header goes through the same path as data, so that nameColumns() can take the names from
    // the row's cells.
    if (headerInFile_) fillRow();
    nameColumns(row, columnCount_, headerInFile_, settings_.outputFilenames);
    // Removes the header texts again. nextRow() clears only the columns listed in writtenCells_,
    // so a text left here would show up in data rows.
    std::fill(cells.begin(), cells.begin() + columnCount_, kMissingTextCell);
    writtenCells_.clear();

    // Set only after the header was read, so a number in a header cell of a chosen date column
    // keeps its text as the name.
    firstFileDateColumns_.clear();
    if (!settings_.autoDate) {
        for (const QString& letters : settings_.colDates) firstFileDateColumns_.push_back(lettersToColumn(letters));
        // valueCell() searches this list by halves and needs it in order.
        std::ranges::sort(firstFileDateColumns_);
    }
    dateColumns_ = firstFileDateColumns_;
}

void ReadExcelAction::mergeByName() {
    const ColumnRange range = rowColumnRange();  // which reads the cells too
    HeaderNames header;
    const XlsxElementScanner& scanner = package_.scanner();
    for (auto cell = rowCells_.rbegin(); cell != rowCells_.rend(); ++cell) {
        const std::string_view type = cell->type;
        std::optional<QString> text;
        if (type.empty() || type == "n" || type == "str" || type == "b") {
            if (const std::optional<std::string_view> value = childText(*cell->node, "v", false)) {
                text = qStringOfUtf8(*value, false);
            }
        } else if (type == "s") {
            const std::optional<std::string_view> value = childText(*cell->node, "v", true);
            const std::int64_t index = value ? leadingNumber(*value, -1) : -1;
            // A shared text whose index is absent or out of range still adds an empty name,
            // whereas cells of the other types without a value add none.
            text = QString("");
            if (index >= 0 && static_cast<std::size_t>(index) < sharedStrings_.size()) {
                const std::u16string_view units =
                    PackedUtf16String(sharedStrings_[static_cast<std::size_t>(index)]).units();
                text = QString(reinterpret_cast<const QChar*>(units.data()), static_cast<qsizetype>(units.size()));
            }
        } else if (type == "inlineStr") {
            const int item = scanner.childNamed(*cell->node, "is", true);
            text_.clear();
            if (item >= 0 && stringItemText(scanner, scanner.node(item), text_)) text = qStringOfUtf8(text_, true);
        }
        if (text) header.add(cell->column, *text);
    }
    OneRow& row = getOutputRowForOutputPin(0);
    // Leaves out the two extra columns of "outputFilenames", which have no counterpart in the
    // sheet.
    const QStringList outputNames = row.getColNamesDeep().mid(0, *outputColumns_);
    // One more than the last column, since the map is indexed by column number: columns 2 to 5
    // give 2 + 4 = 6. Both parts are at least 1, so the map is not empty, which is how fillRow()
    // knows that it applies.
    const std::int64_t mapSize = std::clamp<std::int64_t>(std::int64_t{range.first} + range.count, 0, kMostColumns + 1);
    mergeMap_ = mergeMapByName(outputNames, header, static_cast<int>(mapSize));
    dateColumns_.clear();
    // Moves the date columns along with their names. If the first workbook began at column 1 and
    // column 3 held dates, that is output 2; where this header has the same name in column 5, 5
    // becomes a date column.
    for (const int column : firstFileDateColumns_) {
        const int output = column - firstFileFirstColumn_;
        if (output < 0 || output >= *outputColumns_) continue;
        if (const std::optional<int> found = header.columnOf(outputNames[output])) dateColumns_.push_back(*found);
    }
    std::ranges::sort(dateColumns_);
    firstColumn_ = 0;
    columnCount_ = *outputColumns_;
}

// The collected cells point into the scanner's current element, so they must be used before the
// next row element is read.
void ReadExcelAction::readCells() {
    const XlsxElementScanner& scanner = package_.scanner();
    rowCells_.clear();
    int column = 0;
    for (int child = scanner.element().firstChild; child >= 0; child = scanner.node(child).nextSibling) {
        const Node& node = scanner.node(child);
        RowCell& cell = rowCells_.emplace_back(RowCell{&node, 0, {}, {}});
        std::string_view reference;
        // One pass over the attributes; of two of one name, the first counts.
        for (int i = node.firstAttribute; i < node.firstAttribute + node.attributeCount; ++i) {
            const XlsxElementScanner::Attribute& attribute = scanner.attribute(i);
            if (attribute.name.size() != 1) continue;
            std::string_view* const wanted = attribute.name[0] == 'r'   ? &reference
                                             : attribute.name[0] == 't' ? &cell.type
                                             : attribute.name[0] == 's' ? &cell.style
                                                                        : nullptr;
            // A null data pointer marks an attribute that was not met yet.
            if (wanted && !wanted->data()) *wanted = attribute.value;
        }
        // A cell without a reference follows the one before it: "C4", none, "F4" give columns 3, 4
        // and 6.
        column = reference.data() ? columnLettersToNumber(reference) : column + 1;
        cell.column = column;
    }
}

// Joins what the "spans" attribute announces with the columns of the cells themselves, as either
// may be wider. Of several spans it takes the outer ends: "1:3 5:8" gives 1 to 8. It also leaves
// the row's cells in rowCells_.
ReadExcelAction::ColumnRange ReadExcelAction::rowColumnRange() {
    std::optional<std::int64_t> spanStart;
    std::optional<std::int64_t> spanEnd;
    const std::string_view text = package_.scanner().attributeValue(package_.scanner().element(), "spans");
    if (const std::size_t first = text.find(':'); first != std::string_view::npos) {
        const auto number = [](std::string_view digits) -> std::optional<std::int64_t> {
            std::int64_t value = 0;
            if (digits.empty()) return std::nullopt;
            for (const char c : digits) {
                if (c < '0' || c > '9') return std::nullopt;
                // The cap just beyond the last column keeps a long run of digits from overflowing.
                value = std::min<std::int64_t>(value * 10 + (c - '0'), kMostColumns + 1);
            }
            return value;
        };
        spanStart = number(text.substr(0, first));
        spanEnd = number(text.substr(text.rfind(':') + 1));
        // If one end is unreadable, neither is used and the cells alone decide.
        if (!spanStart || !spanEnd) spanStart = spanEnd = std::nullopt;
    }
    readCells();
    std::int64_t smallest = spanStart.value_or(std::numeric_limits<std::int64_t>::max());
    std::int64_t largest = spanEnd.value_or(std::numeric_limits<std::int64_t>::min());
    for (const RowCell& cell : rowCells_) {
        smallest = std::min<std::int64_t>(smallest, cell.column);
        largest = std::max<std::int64_t>(largest, cell.column);
    }
    if (smallest > largest) return {1, 1};  // a row without cells: column A alone
    smallest = std::max<std::int64_t>(smallest, 1);
    // Keeps the count between 1 and kMostColumns, even when all columns lie below 1.
    largest = std::clamp<std::int64_t>(largest, smallest, smallest + kMostColumns - 1);
    return {static_cast<int>(smallest), static_cast<int>(largest - smallest + 1)};
}

bool ReadExcelAction::readRowElement(int errorNumber) {
    for (;;) {
        switch (package_.nextRow()) {
            case XlsxElementScanner::Step::Damage:
                (void)structureError(errorNumber);
                return false;
            case XlsxElementScanner::Step::End:
                return false;
            case XlsxElementScanner::Step::Element:
                break;
        }
        const XlsxElementScanner& scanner = package_.scanner();
        std::int64_t number = leadingNumber(scanner.attributeValue(scanner.element(), "r"), -1);
        if (number < 1) number = lastElementNumber_ + 1;  // a row without a number follows the one before it
        // Kept apart from rowElementNumber_, which nextRow() may change when it closes gaps; rows
        // without a number must go on counting from the sheet's own numbers.
        lastElementNumber_ = number;
        if (number <= kMostRows) {
            rowElementNumber_ = number;
            return true;
        }
        // A row beyond a sheet's last has no place in it; nor must it make the empty rows before it endless.
        if (!rowsBeyondLastTold_) {
            rowsBeyondLastTold_ = true;
            warn(
                formatMessage("Warning: The Excel file '%1' holds rows beyond row %2, the last of a sheet: they are "
                              "not read",
                              workbooks_->currentPath(), kMostRows));
        }
    }
}

bool ReadExcelAction::nextRow() {
    OneRow& row = getOutputRowForOutputPin(0);
    const auto cells = row.getAllColForWrite();
    const auto emit = [&] {
        setRowReadyForOutput(0);
        if (++rowsSinceCompletion_ == kRowsPerCompletion) {
            rowsSinceCompletion_ = 0;
            // The size is taken as at least 1, so an empty entry does not divide by zero.
            const auto size = static_cast<double>(std::max<std::uint64_t>(package_.source().entrySize(), 1));
            setCompletion(workbooks_->completion(
                static_cast<float>(std::min(1.0, static_cast<double>(package_.source().position()) / size))));
        }
        return true;
    };
    for (;;) {
        // A range that ends before it starts gives no rows.
        if (endRow_ >= 0 && currentRow_ >= endRow_) return false;
        // writtenCells_ lists the columns that the last row filled, so only these need clearing,
        // not the whole width.
        for (const int column : writtenCells_) cells[static_cast<std::size_t>(column)] = kMissingTextCell;
        writtenCells_.clear();
        if (!haveRowElement_) {
            // Ranges that reach beyond the sheet's rows go on with empty ones.
            if (!rangeGoesOnAfterSheet() || settings_.dropEmptyLine) return false;
            ++currentRow_;
            return emit();
        }
        // The element lies ahead: after row 3, an element for row 6 first gives rows 4 and 5 as
        // empty ones, while the scanner waits.
        if (rowElementNumber_ > currentRow_) {
            if (!settings_.dropEmptyLine) {
                ++currentRow_;
                return emit();
            }
            // Closes the gap by giving the element the number due next, so a range counts row
            // elements instead of sheet rows: with rows 1, 5 and 6, two rows from row 1 are 1 and
            // 5.
            rowElementNumber_ = currentRow_;
        }
        if (rowElementNumber_ == currentRow_) {
            fillRow();
            ++currentRow_;
            if (!settings_.dropEmptyLine || !writtenCells_.empty()) return emit();
        }
        // Reached when the element was given out by the previous call, was dropped as empty, or
        // has a number below currentRow_. Reading on only now keeps the emitted row's element
        // current until the next call.
        haveRowElement_ = readRowElement(13);
        if (failed_) return false;
    }
}

void ReadExcelAction::fillRow() {
    // Gives up the texts of the previous row, so cells made in this buffer hold only until the
    // next row is filled.
    rowBuffer_.reset();
    const auto cells = getOutputRowForOutputPin(0).getAllColForWrite();
    readCells();
    // From the last to the first: of two cells for one column, the first counts.
    for (auto rowCell = rowCells_.rbegin(); rowCell != rowCells_.rend(); ++rowCell) {
        const int column = rowCell->column;
        int index = column - firstColumn_;
        if (!mergeMap_.empty()) {
            if (column < 0 || static_cast<std::size_t>(column) >= mergeMap_.size()) continue;
            index = mergeMap_[static_cast<std::size_t>(column)];
        }
        if (index < 0 || index >= columnCount_) continue;
        bool written = true;
        const Cell cell = valueCell(*rowCell, written);
        // The column keeps what it has, and a row with only such cells counts as empty for
        // "dropEmptyLine".
        if (!written) continue;
        cells[static_cast<std::size_t>(index)] = cell;
        writtenCells_.push_back(index);
    }
}

// The text returned lies in the scanner's data or in text_, which the next call may overwrite, so
// use it before asking for another child. With onlyOne, content that is not plain must be exactly
// one text without sections; otherwise one of either is enough.
std::optional<std::string_view> ReadExcelAction::childText(const Node& cell, std::string_view name, bool onlyOne) {
    const XlsxElementScanner& scanner = package_.scanner();
    const int child = scanner.childNamed(cell, name, true);
    if (child < 0) return std::nullopt;
    const Node& node = scanner.node(child);
    if (const std::string_view plain = XlsxElementScanner::plainContent(node); !plain.empty()) return plain;
    text_.clear();
    XlsxElementScanner::TextShape shape;
    scanner.appendText(node, text_, &shape);
    if (onlyOne ? shape.texts != 1 || shape.sections != 0 : shape.texts + shape.sections == 0) return std::nullopt;
    return text_;
}

// Expects a type that is not empty, which valueCell() ensures. "str" does not arrive here either,
// as its second letter makes it a value type.
Cell ReadExcelAction::typedCell(const RowCell& cell, bool& written) {
    const std::string_view type = cell.type;
    switch (type.front()) {
        case 's': {
            const std::optional<std::string_view> text = childText(*cell.node, "v", true);
            if (!text) {
                written = false;
                return kMissingTextCell;
            }
            const std::int64_t index = leadingNumber(*text, 0);
            // An index out of range gives the missing text but still counts as written, so the row
            // is not dropped as empty.
            return index >= 0 && static_cast<std::size_t>(index) < sharedStrings_.size()
                       ? sharedStrings_[static_cast<std::size_t>(index)]
                       : kMissingTextCell;
        }
        case 'i': {
            const XlsxElementScanner& scanner = package_.scanner();
            const int item = scanner.childNamed(*cell.node, "is", true);
            text_.clear();
            if (item < 0 || !stringItemText(scanner, scanner.node(item), text_)) {
                written = false;
                return kMissingTextCell;
            }
            return utf8TextCell(rowBuffer_, text_, true);
        }
        case 'e':
            // Counts as written even when the setting gives the missing text.
            return errorCell_;
        default:
            unsupportedTypes_.warn(*this, [&] {
                return formatMessage("Unsupported cell type: '%1' on row %2", qStringOfUtf8(type, false),
                                     rowElementNumber_);
            });
            return kMissingTextCell;
    }
}

Cell ReadExcelAction::valueCell(const RowCell& cell, bool& written) {
    const std::string_view type = cell.type;
    const char first = type.empty() ? '\0' : type[0];
    const bool valueType = type.empty() || first == 'n' || first == 'b' || (type.size() > 1 && type[1] == 't');
    if (!valueType) return typedCell(cell, written);
    if (settings_.readFormulas) {
        if (const std::optional<std::string_view> formula = childText(*cell.node, "f", false);
            formula && !formula->empty()) {
            // One unit more for the '='. Valid UTF-8 gives no more UTF-16 units than it has bytes,
            // so "A1+B1" needs at most 5 + 1 units.
            char16_t* const units = reserveUnits(rowBuffer_, formula->size() + 1);
            units[0] = '=';
            bool badByte = false;
            return PackedUtf16String::seal(units,
                                           static_cast<std::size_t>(utf8ToUtf16(*formula, units + 1, badByte) - units));
        }
    }
    const std::optional<std::string_view> text = childText(*cell.node, "v", false);
    if (!text) {
        written = false;
        return kMissingTextCell;
    }
    const Cell textCell = utf8TextCell(rowBuffer_, *text, true);
    // Only numbers become dates.
    if (type.empty() || first == 'n') {
        if (settings_.autoDate) {
            // The style is a position in dateKinds_. No style, style 0, one beyond the list and
            // kind 0 all mean a plain number.
            const std::int64_t style = leadingNumber(cell.style, 0);
            const int kind = style > 0 && static_cast<std::size_t>(style) < dateKinds_.size()
                                 ? dateKinds_[static_cast<std::size_t>(style)]
                                 : 0;
            bool ok = false;
            const double serial = kind != 0 ? parseWideDouble(PackedUtf16String(textCell).units(), ok) : 0;
            if (ok) {
                // A serial that gives no date falls through to the cell's text.
                if (const std::optional<Cell> date = serialDateCell(rowBuffer_, serial, kind, date1904_)) return *date;
            }
        } else if (!dateColumns_.empty() && std::ranges::binary_search(dateColumns_, cell.column)) {
            bool ok = false;
            const double serial = parseWideDouble(PackedUtf16String(textCell).units(), ok);
            const std::optional<std::int64_t> milliseconds =
                ok ? serialToEpochMilliseconds(serial, date1904_) : std::nullopt;
            if (milliseconds) {
                // Formatting in UTC keeps the machine's time zone from shifting the day or hour.
                const QDateTime date = QDateTime::fromMSecsSinceEpoch(*milliseconds, QTimeZone::utc());
                return bytesFromQString(rowBuffer_, date.toString(settings_.dateFormat));
            }
        }
    }
    return textCell;
}

}  // namespace brisvane
