/*
 * Runs the row cycle that the XML and JSON readers share: it picks the next document from files or
 * input cells, finds its records and turns a record into one or more output rows. runDocuments
 * gives one row per call through readStep, which first hands out the nested rows left from the
 * last record and then parses another. When a document ends, runDocuments clears documentStarted_,
 * so that the next readStep starts a new one. The columns are declared before the first file is
 * opened, because opening a file writes its name into the row's last cell.
 */
#include "jsonxml/reader/document_reader.h"

#include <algorithm>
#include <utility>

namespace brisvane {
namespace {

constexpr std::size_t kLargestKeptTagTexts = std::size_t{64} << 20;
// A record's tree may take this many chunks, and never less than the floor; its longest text a unit for every eight
// bytes of that, so that the parser's buffer for it stays within a quarter.
constexpr std::size_t kRecordChunks = 16;
constexpr std::size_t kRecordMemoryFloor = std::size_t{256} << 20;

}  // namespace

DocumentReader::DocumentReader(const XMLNode& node, GlobalParameters* parameters, const Wording& wording)
    : ReaderAction(node, parameters), wording_(wording), levels_(ExtractionLevel::fromSettings(node)) {}

void DocumentReader::sizeBuffers(PullParser& parser, std::size_t chunk) {
    parser.reset();
    parser.freeBuffers();
    (void)parser.setBufferSize(3 * chunk);
    builder_.setBlockSize(chunk);
    // With a chunk of 1 MiB, 16 chunks stay below the floor, so the limit is 256 MiB and the
    // longest token at most 32 Mi units, which take 64 MiB. Above 16 MiB the chunk decides: 96 MiB
    // gives a limit of 1536 MiB.
    const std::size_t limit = std::max(kRecordMemoryFloor, kRecordChunks * chunk);
    builder_.setMemoryLimit(limit);
    parser.setLongestToken(std::min(PullParser::kLongestCellText, limit / 8));
}

int DocumentReader::extractionColumnCount() const {
    int count = 0;
    for (const ExtractionLevel& level : levels_) count += level.cellCount();
    return count;
}

int DocumentReader::effectiveColumnCount() const {
    int count = 0;
    for (const ExtractionLevel& level : levels_) count += static_cast<int>(level.columns.size());
    return count;
}

// The span starts behind the copied input columns and stops before the file name, so a level's
// firstCell counts from here and not from the row's start.
std::span<Cell> DocumentReader::extractionCells() {
    return getOutputRowForOutputPin(0).getAllColForWrite().subspan(inputColumnsFirst_, extractionColumnCount());
}

// Lays the row out as input columns, then extraction columns level by level, then the file name.
// With 3 input columns and levels of 2 and 4 cells, firstCell is 0 and 2, and the levels fill row
// cells 3 to 4 and 5 to 8.
Status DocumentReader::declareColumns(const QStringList& extractionNames, const OneRow* firstRow, bool inputFirst) {
    OneRow& row = getOutputRowForOutputPin(0);
    QStringList names;
    std::vector<MetaInfo> metas;
    inputColumnsFirst_ = 0;
    copyInputCells_ = inputFirst && firstRow && input_ == DocumentInput::CellTexts;
    if (copyInputCells_) {
        names = firstRow->getColNamesDeep();
        metas = firstRow->getMetaDataDeep();
        inputColumnsFirst_ = firstRow->numberOfColumns();
    }
    names << extractionNames;
    // Extraction columns get default meta data, so that names and metas stay equally long.
    metas.resize(names.size());
    const bool withFileNames = outputFileNames_ && input_ != DocumentInput::CellTexts;
    if (withFileNames) {
        names << "_FileNames";
        metas.emplace_back();
    }
    row.setNumberOfColumns(static_cast<int>(names.size()));
    row.setColName(names);
    row.setMetaData(metas);
    for (Cell& cell : row.getAllColForWrite()) cell = kMissingTextCell;
    int first = 0;
    for (ExtractionLevel& level : levels_) {
        level.firstCell = first;
        first += level.cellCount();
    }
    columnsDeclared_ = true;
    return Status::Ok;
}

bool DocumentReader::findInputColumn(const OneRow& row) {
    inputColumn_ = row.getIndexOfColumn(inputColumnName_);
    if (inputColumn_ >= 0) return true;
    abortRun(formatMessage("ERROR: %1 parsing Error: Cannot find column '%2'", wording_.upperName, inputColumnName_));
    return false;
}

bool DocumentReader::takeInputRow() {
    inputRow_ = getNextRowFromInPin(0);
    return inputRow_ != nullptr;
}

void DocumentReader::applyInputRow() {
    // The old range goes first: a row too short to have the document column then reads as an empty
    // document, not as the previous row's text.
    memory_.setRange(nullptr, 0);
    if (inputColumn_ >= 0 && inputColumn_ < inputRow_->numberOfColumns()) {
        OneRow::NumberText scratch;
        const auto text = inputRow_->col(inputColumn_, scratch);
        if (text && text->data() == scratch.data()) {
            // A number's text lies in the scratch: keep it where it survives this call.
            numberText_.assign(*text);
            memory_.setRange(numberText_.data(), numberText_.size());
        } else {
            // The source reads the text where it lies in the input row, so that row has to stay in
            // place while its document is parsed.
            memory_.setRange(text ? text->data() : nullptr, text ? text->size() : 0);
        }
    }
    if (copyInputCells_) {
        const auto from = inputRow_->cells();
        auto to = getOutputRowForOutputPin(0).getAllColForWrite();
        // The smaller count keeps a row with more cells than the first one from running into the
        // extraction cells.
        std::copy_n(from.begin(), std::min<std::size_t>(from.size(), inputColumnsFirst_), to.begin());
    }
}

QString DocumentReader::currentFileName() const {
    return input_ == DocumentInput::CellTexts || files_.isEmpty() || files_.index() < 0 ? QString("-")
                                                                                        : files_.currentPath();
}

std::optional<OpenOutcome> DocumentReader::openCurrent() {
    // file_ holds a value after this only when the file did open; a failed attempt is cleared
    // before the policy for missing files decides what happens.
    const OpenOutcome outcome = openOrWait(*this, files_, missing_, [&](const QString& path) {
        file_.emplace(path, globalParameters());
        if (file_->isOpen()) return true;
        file_.reset();
        return false;
    });
    if (outcome == OpenOutcome::Opened) {
        setCompletion(files_.completion(0));
        if (outputFileNames_) {
            fileNameCell_ = OwnedTextCell(files_.currentPath());
            auto cells = getOutputRowForOutputPin(0).getAllColForWrite();
            // declareColumns puts the file name column last, and this relies on it.
            cells[cells.size() - 1] = fileNameCell_.cell();
        }
    }
    return outcome;
}

DocumentReader::Step DocumentReader::openFirstFile(const QString& specification) {
    if (input_ == DocumentInput::CellFileNames) {
        const OneRow* const first = getNextRowFromInPin(0);
        if (!first) {
            (void)close();
            return Step::Exhausted;
        }
        if (!findInputColumn(*first)) return Step::DocumentDone;
        // The first row was already taken from the pin to find the column, so it is passed along
        // and its file name is not lost.
        files_ = FileList::named(*this, readColumnTexts(*this, 0, first, inputColumn_));
    } else {
        files_ = FileList::matching(*this, specification);
    }
    if (!files_.advance()) return Step::Exhausted;
    const auto outcome = openCurrent();
    // A skipped first file ends only its own document: runDocuments then goes on with the rest of
    // the list.
    if (*outcome != OpenOutcome::Opened) return outcome == OpenOutcome::Stopped ? Step::Exhausted : Step::DocumentDone;
    startDocument();
    return Step::Row;
}

DocumentReader::Step DocumentReader::openNextFile() {
    file_.reset();
    if (!files_.advance()) return Step::Exhausted;
    const auto outcome = openCurrent();
    if (*outcome == OpenOutcome::Stopped) return Step::Exhausted;
    if (*outcome == OpenOutcome::Skipped) return Step::DocumentDone;
    return Step::Row;
}

void DocumentReader::startRecord(DomNode record) {
    // Tag texts are dropped per record and not per row, since further rows of the same record
    // still show the cells of its upper levels. One huge record does not hold its memory for the
    // rest of the run: above 64 MiB the buffer starts over at 64 KiB.
    if (tagTexts_.totalSizeAllocated() <= kLargestKeptTagTexts) {
        tagTexts_.reset();
    } else {
        tagTexts_.deepReset(0x10000);
    }
    const std::span<Cell> cells = extractionCells();
    const TagNameOutput tagNames{&tagTexts_, tagNameSummary_};
    levels_[0].extractColumns(record, cells, tagNames);
    nestedLevel_ = 0;
    if (levels_.size() > 1) {
        nestedLevel_ = 1;
        enterNestedLevels(record, cells, levels_, nestedLevel_, tagNames);
    }
    // The row goes out even when no nested level holds a record; the cells of those levels are
    // then missing.
    emitRow();
}

bool DocumentReader::continueRecord() {
    if (nestedLevel_ == 0) return false;
    if (!advanceNestedLevels(extractionCells(), levels_, nestedLevel_, {&tagTexts_, tagNameSummary_})) return false;
    emitRow();
    return true;
}

DocumentReader::Step DocumentReader::readStep() {
    // This has to come before the test of endAfterRow_, or the last record of a document would
    // lose its remaining nested rows.
    if (continueRecord()) return Step::Row;
    // The exchange clears the flag as it is read, so it cannot end the next document too.
    if (std::exchange(endAfterRow_, false)) return Step::DocumentDone;
    if (!documentStarted_) {
        if (const Step started = startNextDocument(); started != Step::Row) return started;
        if (const Step found = findRecords(); found != Step::Row) return found;
    }
    DomNode record;
    if (const Step taken = takeRecord(record); taken != Step::Row) return taken;
    // The first record reports as well, since 0 % 1024 is 0.
    if (input_ != DocumentInput::CellTexts && records_ % kRecordsPerCompletion == 0) {
        setCompletion(files_.completion(documentProgress()));
    }
    startRecord(record);
    ++records_;
    return Step::Row;
}

DocumentReader::Step DocumentReader::startNextDocument() {
    documentStarted_ = true;
    if (input_ == DocumentInput::CellTexts) {
        if (!takeInputRow()) {
            (void)close();
            return Step::Exhausted;
        }
        // The columns need the first input row, whose names and cell count may go to the front of
        // the output row. applyInputRow in turn needs the column index and the copy flag that are
        // set here.
        if (!columnsDeclared_ && (failed(buildColumns()) || !findInputColumn(*inputRow_))) return Step::Exhausted;
        applyInputRow();
        startDocument();
        return Step::Row;
    }
    if (!columnsDeclared_ && failed(buildColumns())) return Step::Exhausted;
    // An empty list means that no file was opened yet. Later files are opened by runDocuments
    // before it calls readStep, so there is nothing left to do for them here.
    if (files_.isEmpty()) return openFirstFile(fileSpecification());
    return Step::Row;
}

DocumentReader::Step DocumentReader::findRecords() {
    // Clears what the last document left in the extraction cells, while input cells and the file
    // name stay.
    for (ExtractionLevel& level : levels_) level.setMissing(extractionCells());
    if (!findsInitialPath()) return Step::Row;
    ParseResults results;
    if (parser().findPath(levels_[0].resolvedInitialPath, '/', levels_[0].zeroBased, &results)) return Step::Row;
    // A failed read or a broken structure can also be why the path was not found, so these are
    // reported before the path is blamed.
    if (const Step problem = reportSourceProblem(); problem != Step::Row) return problem;
    if (results.error != 0) {
        if (const Step reported = reportStructure(results.error, results); reported != Step::Row) return reported;
    }
    inform(formatMessage("Warning: can't find path '%1' inside file '%2'\n", expandString(levels_[0].initialPath),
                         currentFileName()));
    warningFlag = true;
    return Step::DocumentDone;
}

void DocumentReader::reportDataAfterNul() {
    if (!parser().dataFollowsNul()) return;
    warn(formatMessage("Warning: the %1 file '%2' holds a NUL character at line %3; what follows it is not read",
                       wording_.formatName, currentFileName(), parser().line()));
}

StepResult DocumentReader::runDocuments() {
    Step step = readStep();
    if (step == Step::Row) return StepResult::CallAgain;
    if (input_ == DocumentInput::CellTexts) {
        // Documents without a row are passed over within one call, until a row comes, the pin ends
        // or the run stops.
        while (step == Step::DocumentDone && inputColumn_ >= 0 && isRunning()) {
            documentStarted_ = false;
            step = readStep();
            if (step == Step::Row) return StepResult::CallAgain;
        }
        return StepResult::Finished;
    }
    while (isRunning() && !files_.isEmpty()) {
        step = openNextFile();
        if (step == Step::Exhausted) break;
        if (step == Step::DocumentDone) continue;
        startDocument();
        // startDocument has prepared the parser for the file just opened; clearing the flag makes
        // readStep look for the initial path again.
        documentStarted_ = false;
        if (readStep() == Step::Row) return StepResult::CallAgain;
    }
    return StepResult::Finished;
}

void DocumentReader::closeDocuments() {
    file_.reset();
    fileNameCell_ = {};
    builder_.release();
    files_ = {};
    tagTexts_.deepReset(0x10000);
    // Only the working columns go. The configured ones remain, and the next run rebuilds the list
    // from them.
    for (ExtractionLevel& level : levels_) level.columns.clear();
    columnsDeclared_ = false;
    documentStarted_ = false;
    nestedLevel_ = 0;
    inputColumn_ = -1;
    inputRow_ = nullptr;
}

}  // namespace brisvane
