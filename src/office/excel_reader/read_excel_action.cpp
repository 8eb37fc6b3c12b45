#include "office/excel_reader/read_excel_action.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

#include "action/settings.h"
#include "common/cells.h"
#include "common/wide_double.h"
#include "markup/tree_text.h"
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

std::u16string_view viewOf(const char16_t* treeText) {
    return treeText ? tree_text::view(treeText) : std::u16string_view();
}

// The only text of an element, where it lies in the tree; null when it has none or several pieces.
const char16_t* singleText(DomNode element) {
    const DomNodeData* const data = element.data();
    return data && data->textCount == 1 && data->clearCount == 0 ? data->texts[0] : nullptr;
}

Cell copiedCell(RowBuffer& buffer, std::u16string_view text, bool unescape) {
    char16_t* const units = reserveUnits(buffer, text.size());
    std::copy(text.begin(), text.end(), units);
    return PackedUtf16String::seal(units, unescape ? unescapeExcelText(units, text.size()) : text.size());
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
    package_.setBlockSize(static_cast<std::size_t>(std::clamp(settings_.bufferSize, 1, 96)) * kMiB);
    setCompletion(0);
    return Status::Ok;
}

Status ReadExcelAction::close() {
    workbooks_.reset();
    package_.close();
    inFile_ = false;
    rowElement_ = {};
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
    nameCells_ = {};
    return Status::Ok;
}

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

ReadExcelAction::Outcome ReadExcelAction::structureError(int number) {
    abortRun(
        formatMessage("Excel File '%1':Structure Error (%2). File is corrupted?", workbooks_->currentPath(), number));
    failed_ = true;
    return Outcome::Stopped;
}

ReadExcelAction::Outcome ReadExcelAction::readParts(QString& target) {
    if (const int error = package_.readSharedStrings(sharedStringBuffer_, sharedStrings_)) return structureError(error);
    dateKinds_.clear();
    if (settings_.autoDate) (void)package_.readDateKinds(settings_.allisDT, dateKinds_);

    const SheetChoice choice = SheetChoice::of(*this, settings_, workbooks_->sheetNameFromPin());
    XlsxPackage::Workbook workbook;
    const int parseError = settings_.sheetMode == SheetMode::ByPosition ? 5 : 6;
    if (const int error = package_.readWorkbook(workbook, parseError)) return structureError(error);
    date1904_ = workbook.date1904;
    QStringList names;
    for (const XlsxPackage::Sheet& sheet : workbook.sheets) names << sheet.name;
    const std::optional<qsizetype> index = choice.find(names);
    if (!index || workbook.sheets[static_cast<std::size_t>(*index)].relationId.isEmpty()) {
        choice.warnNotFound(*this, workbooks_->currentPath(), names);
        return Outcome::Skipped;
    }
    const XlsxPackage::Sheet& sheet = workbook.sheets[static_cast<std::size_t>(*index)];
    sheetName_ = sheet.name;
    if (const int error = package_.findTarget(sheet.relationId, target)) return structureError(error);
    return Outcome::Rows;
}

std::optional<std::int64_t> ReadExcelAction::startRowOfMode() const {
    switch (settings_.rowMode) {
        case RowMode::From:
            return settings_.rowStart1;
        case RowMode::FromTo:
            return settings_.rowStart2;
        case RowMode::Count:
            return settings_.rowStart3;
        default:
            return std::nullopt;
    }
}

void ReadExcelAction::chooseRowRange() {
    switch (settings_.rowMode) {
        case RowMode::From:
            currentRow_ = settings_.rowStart1;
            endRow_ = -1;
            break;
        case RowMode::FromTo:
            currentRow_ = settings_.rowStart2;
            endRow_ = std::int64_t{settings_.rowEnd} + 1;
            break;
        case RowMode::Count:
            currentRow_ = settings_.rowStart3;
            endRow_ = currentRow_ + std::max(settings_.rowNumber, 0) + (settings_.firstLineContainsColumnNames ? 1 : 0);
            break;
        default:
            currentRow_ = rowElementNumber_;
            endRow_ = -1;
            break;
    }
}

ReadExcelAction::Outcome ReadExcelAction::startFile() {
    failed_ = false;
    QString target;
    if (const Outcome outcome = readParts(target); outcome != Outcome::Rows) return outcome;
    if (const int error = package_.openWorksheet(target)) return structureError(error);

    lastElementNumber_ = 0;
    haveRowElement_ = readRowElement(10);
    const std::optional<std::int64_t> startRow = startRowOfMode();
    while (haveRowElement_ && startRow && rowElementNumber_ < *startRow) haveRowElement_ = readRowElement(13);
    if (failed_) return Outcome::Stopped;
    if (!haveRowElement_) {
        warn(formatMessage("No rows to extract inside file '%1'?", workbooks_->currentPath()));
        return Outcome::Skipped;
    }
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
        const int count = columnCount_;
        chooseColumns();
        columnCount_ = count;
    }
    if (settings_.outputFilenames) {
        nameCells_.set(workbooks_->currentPath(), sheetName_);
        nameCells_.putInto(getOutputRowForOutputPin(0), *outputColumns_);
    }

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
            const ColumnRange range = rowColumnRange(rowElement_);
            firstColumn_ = range.first;
            columnCount_ = range.count;
        }
    }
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
    if (headerInFile_) fillRow(rowElement_);
    nameColumns(row, columnCount_, headerInFile_, settings_.outputFilenames);
    std::fill(cells.begin(), cells.begin() + columnCount_, kMissingTextCell);
    writtenCells_.clear();

    firstFileDateColumns_.clear();
    if (!settings_.autoDate) {
        for (const QString& letters : settings_.colDates) firstFileDateColumns_.push_back(lettersToColumn(letters));
        std::ranges::sort(firstFileDateColumns_);
    }
    dateColumns_ = firstFileDateColumns_;
}

void ReadExcelAction::mergeByName() {
    const ColumnRange range = rowColumnRange(rowElement_);
    HeaderNames header;
    columnsOfCells(rowElement_, cellColumns_);
    for (int i = rowElement_.nChildNode() - 1; i >= 0; --i) {
        const DomNode cell = rowElement_.getChildNode(i);
        const std::u16string_view type = viewOf(attributeNamed(cell, u"t"));
        std::optional<std::u16string> text;
        if (type.empty() || type == u"n" || type == u"str" || type == u"b") {
            text = joinedText(childNamed(cell, u"v"));
        } else if (type == u"s") {
            const std::int64_t index = leadingNumber(singleText(childNamed(cell, u"v")), -1);
            text = std::u16string();
            if (index >= 0 && static_cast<std::size_t>(index) < sharedStrings_.size()) {
                text = PackedUtf16String(sharedStrings_[static_cast<std::size_t>(index)]).units();
            }
        } else if (type == u"inlineStr") {
            text = stringItemText(childNamed(cell, u"is"));
            if (text) text->resize(unescapeExcelText(text->data(), text->size()));
        }
        if (!text) continue;
        header.add(cellColumns_[static_cast<std::size_t>(i)],
                   QString(reinterpret_cast<const QChar*>(text->data()), static_cast<qsizetype>(text->size())));
    }
    OneRow& row = getOutputRowForOutputPin(0);
    const QStringList outputNames = row.getColNamesDeep().mid(0, *outputColumns_);
    const std::int64_t mapSize = std::clamp<std::int64_t>(std::int64_t{range.first} + range.count, 0, kMostColumns + 1);
    mergeMap_ = mergeMapByName(outputNames, header, static_cast<int>(mapSize));
    dateColumns_.clear();
    for (const int column : firstFileDateColumns_) {
        const int output = column - firstFileFirstColumn_;
        if (output < 0 || output >= *outputColumns_) continue;
        if (const std::optional<int> found = header.columnOf(outputNames[output])) dateColumns_.push_back(*found);
    }
    std::ranges::sort(dateColumns_);
    firstColumn_ = 0;
    columnCount_ = *outputColumns_;
}

void ReadExcelAction::columnsOfCells(DomNode row, std::vector<int>& columns) const {
    columns.resize(static_cast<std::size_t>(row.nChildNode()));
    int column = 0;
    for (int i = 0; i < row.nChildNode(); ++i) {
        const char16_t* const reference = attributeNamed(row.getChildNode(i), u"r");
        column = reference ? columnLettersToNumber(tree_text::view(reference)) : column + 1;
        columns[static_cast<std::size_t>(i)] = column;
    }
}

ReadExcelAction::ColumnRange ReadExcelAction::rowColumnRange(DomNode row) const {
    std::optional<std::int64_t> spanStart;
    std::optional<std::int64_t> spanEnd;
    if (const char16_t* const spans = row.getAttribute(u"spans")) {
        const std::u16string_view text = tree_text::view(spans);
        const std::size_t first = text.find(u':');
        const std::size_t last = text.rfind(u':');
        if (first != std::u16string_view::npos) {
            const auto number = [](std::u16string_view digits) -> std::optional<std::int64_t> {
                std::int64_t value = 0;
                if (digits.empty()) return std::nullopt;
                for (const char16_t c : digits) {
                    if (c < '0' || c > '9') return std::nullopt;
                    value = std::min<std::int64_t>(value * 10 + (c - '0'), kMostColumns + 1);
                }
                return value;
            };
            spanStart = number(text.substr(0, first));
            spanEnd = number(text.substr(last + 1));
            if (!spanStart || !spanEnd) spanStart = spanEnd = std::nullopt;
        }
    }
    std::vector<int> columns;
    columnsOfCells(row, columns);
    std::int64_t smallest = spanStart.value_or(std::numeric_limits<std::int64_t>::max());
    std::int64_t largest = spanEnd.value_or(std::numeric_limits<std::int64_t>::min());
    for (const int column : columns) {
        smallest = std::min<std::int64_t>(smallest, column);
        largest = std::max<std::int64_t>(largest, column);
    }
    if (smallest > largest) return {1, 1};  // a row without cells: column A alone
    smallest = std::max<std::int64_t>(smallest, 1);
    largest = std::clamp<std::int64_t>(largest, smallest, smallest + kMostColumns - 1);
    return {static_cast<int>(smallest), static_cast<int>(largest - smallest + 1)};
}

bool ReadExcelAction::readRowElement(int errorNumber) {
    int status = 0;
    const DomNode node = package_.nextElement(status);
    if (status != 0) {
        (void)structureError(errorNumber);
        return false;
    }
    if (node.isEmpty()) return false;
    rowElement_ = node;
    std::int64_t number = leadingNumber(attributeNamed(node, u"r"), -1);
    if (number < 1) number = lastElementNumber_ + 1;  // a row without a number follows the one before it
    // Only damage numbers a row beyond a sheet's last: it must not make the empty rows before it endless.
    rowElementNumber_ = lastElementNumber_ = std::min(number, kMostRows);
    return true;
}

bool ReadExcelAction::nextRow() {
    OneRow& row = getOutputRowForOutputPin(0);
    const auto cells = row.getAllColForWrite();
    const auto emit = [&] {
        setRowReadyForOutput(0);
        if (++rowsSinceCompletion_ == kRowsPerCompletion) {
            rowsSinceCompletion_ = 0;
            const auto size = static_cast<double>(std::max<std::uint64_t>(package_.source().entrySize(), 1));
            setCompletion(workbooks_->completion(
                static_cast<float>(std::min(1.0, static_cast<double>(package_.source().position()) / size))));
        }
        return true;
    };
    for (;;) {
        // A range that ends before it starts gives no rows.
        if (endRow_ >= 0 && currentRow_ >= endRow_) return false;
        for (const int column : writtenCells_) cells[static_cast<std::size_t>(column)] = kMissingTextCell;
        writtenCells_.clear();
        if (!haveRowElement_) {
            // Ranges that reach beyond the sheet's rows go on with empty ones.
            if (settings_.rowMode == RowMode::All || settings_.rowMode == RowMode::From || settings_.dropEmptyLine) {
                return false;
            }
            ++currentRow_;
            return emit();
        }
        if (rowElementNumber_ > currentRow_) {
            if (!settings_.dropEmptyLine) {
                ++currentRow_;
                return emit();
            }
            rowElementNumber_ = currentRow_;
        }
        if (rowElementNumber_ == currentRow_) {
            fillRow(rowElement_);
            ++currentRow_;
            if (!settings_.dropEmptyLine || !writtenCells_.empty()) return emit();
        }
        haveRowElement_ = readRowElement(13);
        if (failed_) return false;
    }
}

void ReadExcelAction::fillRow(DomNode row) {
    rowBuffer_.reset();
    const auto cells = getOutputRowForOutputPin(0).getAllColForWrite();
    columnsOfCells(row, cellColumns_);
    // From the last to the first: of two cells for one column, the first counts.
    for (int i = row.nChildNode() - 1; i >= 0; --i) {
        const int column = cellColumns_[static_cast<std::size_t>(i)];
        int index = column - firstColumn_;
        if (!mergeMap_.empty()) {
            if (column < 0 || static_cast<std::size_t>(column) >= mergeMap_.size()) continue;
            index = mergeMap_[static_cast<std::size_t>(column)];
        }
        if (index < 0 || index >= columnCount_) continue;
        bool written = true;
        const Cell cell = valueCell(row.getChildNode(i), column, written);
        if (!written) continue;
        cells[static_cast<std::size_t>(index)] = cell;
        writtenCells_.push_back(index);
    }
}

Cell ReadExcelAction::typedCell(DomNode cell, std::u16string_view type, bool& written) {
    switch (type.front()) {
        case 's': {
            const char16_t* const text = singleText(childNamed(cell, u"v"));
            if (!text) {
                written = false;
                return kMissingTextCell;
            }
            const std::int64_t index = leadingNumber(text, 0);
            return index >= 0 && static_cast<std::size_t>(index) < sharedStrings_.size()
                       ? sharedStrings_[static_cast<std::size_t>(index)]
                       : kMissingTextCell;
        }
        case 'i': {
            const DomNode item = childNamed(cell, u"is");
            if (item.nChildNode() == 1 && item.getChildNode(0).name() == u"t") {
                if (const char16_t* const text = singleText(item.getChildNode(0))) return excelCellInPlace(text);
            }
            const std::optional<std::u16string> text = stringItemText(item);
            if (!text) {
                written = false;
                return kMissingTextCell;
            }
            return copiedCell(rowBuffer_, *text, true);
        }
        case 'e':
            return errorCell_;
        default:
            unsupportedTypes_.warn(*this, [&] {
                return formatMessage(
                    "Unsupported cell type: '%1' on row %2",
                    QString(reinterpret_cast<const QChar*>(type.data()), static_cast<qsizetype>(type.size())),
                    rowElementNumber_);
            });
            return kMissingTextCell;
    }
    return kMissingTextCell;
}

Cell ReadExcelAction::valueCell(DomNode cell, int column, bool& written) {
    const char16_t* const typeText = attributeNamed(cell, u"t");
    const std::u16string_view type = viewOf(typeText);
    const char16_t first = type.empty() ? u'\0' : type[0];
    const bool valueType = type.empty() || first == 'n' || first == 'b' || (type.size() > 1 && type[1] == 't');
    if (!valueType) return typedCell(cell, type, written);
    if (settings_.readFormulas) {
        const std::optional<std::u16string> formula = joinedText(childNamed(cell, u"f"));
        if (formula && !formula->empty()) return copiedCell(rowBuffer_, u"=" + *formula, false);
    }
    const DomNode value = childNamed(cell, u"v");
    const char16_t* text = singleText(value);
    std::optional<std::u16string> joined;
    if (!text) {
        joined = joinedText(value);
        if (!joined) {
            written = false;
            return kMissingTextCell;
        }
    }
    const std::u16string_view units = text ? tree_text::view(text) : std::u16string_view(*joined);
    // Only numbers become dates.
    if (type.empty() || first == 'n') {
        if (settings_.autoDate) {
            const std::int64_t style = leadingNumber(attributeNamed(cell, u"s"), 0);
            const int kind = style > 0 && static_cast<std::size_t>(style) < dateKinds_.size()
                                 ? dateKinds_[static_cast<std::size_t>(style)]
                                 : 0;
            bool ok = false;
            const double serial = kind != 0 ? parseWideDouble(units, ok) : 0;
            if (ok) {
                if (const std::optional<Cell> date = serialDateCell(rowBuffer_, serial, kind, date1904_)) return *date;
            }
        } else if (!dateColumns_.empty() && std::ranges::binary_search(dateColumns_, column)) {
            bool ok = false;
            const double serial = parseWideDouble(units, ok);
            const std::optional<std::int64_t> milliseconds =
                ok ? serialToEpochMilliseconds(serial, date1904_) : std::nullopt;
            if (milliseconds) {
                const QDateTime date = QDateTime::fromMSecsSinceEpoch(*milliseconds, QTimeZone::utc());
                return bytesFromQString(rowBuffer_, date.toString(settings_.dateFormat));
            }
        }
    }
    return text ? excelCellInPlace(text) : copiedCell(rowBuffer_, units, true);
}

}  // namespace brisvane
