#include "jsonxml/reader/read_json_action.h"

#include <algorithm>
#include <cstring>

#include "action/settings.h"

namespace brisvane {
namespace {

constexpr DocumentReader::Wording kWording{"json", "JSON"};

}  // namespace

std::ptrdiff_t JsonFileSource::read(std::span<char> buffer) {
    if (endOfFile_ || !file_) return 0;
    const auto count = file_->readSome(buffer);
    if (!count) {
        readFailure_ = count.reason();
        return -1;
    }
    if (lines_) {
        char* const end = buffer.data() + *count;
        for (char* p = buffer.data(); (p = static_cast<char*>(std::memchr(p, '\n', end - p))); ++p) *p = '\0';
    }
    endOfFile_ = *count == 0;
    return static_cast<std::ptrdiff_t>(*count);
}

ReadJSONAction::ReadJSONAction(const XMLNode& node, GlobalParameters* parameters)
    : DocumentReader(node, parameters, kWording), settings_(loadSettings<JsonReaderSettings>(node)) {
    input_ = static_cast<DocumentInput>(std::clamp(settings_.fromInputPin, 0, 2));
    nbInputPins = settings_.readTagsFromInPin ? 2 : settings_.fromInputPin > 0 ? 1 : 0;
    inputColumnName_ = settings_.colJSON;
    outputFileNames_ = settings_.outputFilenames;
    missing_ = {.formatName = "json", .abortIfMissing = settings_.abortIfMissing, .timeOut = settings_.timeOut};
    parser_.setArrayItemName(u"");
}

void ReadJSONAction::saveSettings(QTextStream& out, const QString& hostText) const {
    const double version = !settings_.abortIfMissing || settings_.timeOut != 0 ? 2.62 : 2.08;
    QString levels;
    QTextStream levelText(&levels);
    for (const ExtractionLevel& level : levels_) level.writeSettings(levelText);
    levelText.flush();
    saveElement(out, hostText, version, *this, settings_, levels);
}

Status ReadJSONAction::init() {
    setCompletion(0);
    structureWarnings_.reset();
    records_ = 0;
    nestedLevel_ = 0;
    inputColumn_ = -1;
    documentStarted_ = false;
    endAfterRow_ = false;
    return Status::Ok;
}

Status ReadJSONAction::close() {
    closeDocuments();
    parser_.freeBuffers();
    fileSource_.setFile(nullptr);
    return Status::Ok;
}

Status ReadJSONAction::buildColumns() {
    rebuildLevelColumns(levels_);
    if (settings_.readTagsFromInPin) {
        while (const OneRow* row = getNextRowFromInPin(1)) {
            if (row->numberOfColumns() == 0) continue;
            const QString first = row->col(0);
            levels_[0].addColumn(row->numberOfColumns() >= 2 ? ExtractionColumn(first, row->col(1))
                                                             : ExtractionColumn(first, first));
        }
    }
    const int columns = effectiveColumnCount();
    if (columns == 0) return fail("ReadJson error: nothing to extract");
    const std::size_t mib = std::size_t{1} << 20;
    const std::size_t chunk = std::max(mib, std::min(static_cast<std::size_t>(10 * columns), 96 * mib));
    parser_.reset();
    parser_.freeBuffers();
    (void)parser_.setBufferSize(3 * chunk);
    builder_.setBlockSize(chunk);
    parser_.permissiveNumbers = settings_.permissiveNumbers;
    tagNameSummary_ = true;

    QStringList names;
    for (std::size_t i = 0; i < levels_.size(); ++i) {
        ExtractionLevel& level = levels_[i];
        level.zeroBased = true;
        level.outputSubTags = settings_.outputSubTags;
        if (level.outputSubTags) names << formatMessage("Level %1 Subtag", static_cast<int>(i + 1));
        level.resolvedInitialPath = expandString(level.initialPath).trimmed().toStdU16String();
        for (ExtractionColumn& column : level.columns) {
            column.resolve(expandString(column.path).trimmed().toStdU16String());
            names << expandString(column.name).trimmed();
        }
        level.markRepeatedNames();
    }
    return declareColumns(names, inputRow_, settings_.appendToRow);
}

void ReadJSONAction::startDocument() {
    if (input_ == DocumentInput::CellTexts) {
        parser_.setSource(&memory_);
        parser_.setAutoDetectEncoding(false);
        (void)parser_.setCharEncoding(CharEncoding::Utf16);
    } else {
        parser_.setSource(&fileSource_);
        parser_.setAutoDetectEncoding(true);
        fileSource_.setFile(file_ ? &*file_ : nullptr);
        fileSource_.setLinesAreDocuments(settings_.oneJSONPerRow);
        fileSource_.reset();
    }
    parser_.reset();
    structureErrorSeen_ = false;
    endAfterRow_ = false;
}

DocumentReader::Step ReadJSONAction::startNextDocument() {
    documentStarted_ = true;
    if (input_ == DocumentInput::CellTexts) {
        if (!takeInputRow()) {
            (void)close();
            return Step::Exhausted;
        }
        if (!columnsDeclared_ && (failed(buildColumns()) || !findInputColumn(*inputRow_))) return Step::Exhausted;
        applyInputRow();
        startDocument();
        return Step::Row;
    }
    if (!columnsDeclared_ && failed(buildColumns())) return Step::Exhausted;
    if (files_.isEmpty()) return openFirstFile(settings_.fileName);
    return Step::Row;
}

DocumentReader::Step ReadJSONAction::readStep() {
    if (continueRecord()) return Step::Row;
    if (endAfterRow_) {
        endAfterRow_ = false;
        return Step::DocumentDone;
    }
    if (!documentStarted_) {
        const Step started = startNextDocument();
        if (started != Step::Row) return started;
        if (!settings_.oneJSONPerRow) {
            ParseResults results;
            if (!parser_.findPath(levels_[0].resolvedInitialPath, '/', true, &results)) {
                if (results.error != 0 && reportStructure(results.error, results.line) == Step::Exhausted) {
                    return Step::DocumentDone;
                }
                inform(formatMessage("Warning: can't find path '%1' inside file '%2'\n",
                                     expandString(levels_[0].initialPath), currentFileName()));
                warningFlag = true;
                return Step::DocumentDone;
            }
        }
    }
    const DomNode record = parseRecord();
    const int error = builder_.results().error;
    if (error == static_cast<int>(PullParserError::NoTagFound)) return Step::DocumentDone;
    const bool noData = error == static_cast<int>(PullParserError::NoData);
    if (error != 0 && !noData && reportStructure(error, builder_.results().line) == Step::Exhausted) {
        return Step::DocumentDone;
    }
    if (input_ != DocumentInput::CellTexts && records_ % kRecordsPerCompletion == 0) {
        setCompletion(files_.completion(documentProgress()));
    }
    startRecord(record);
    ++records_;
    // The row stands; the document ends at the next call.
    endAfterRow_ = structureErrorSeen_ || noData;
    return Step::Row;
}

// The next record: an element of the document, or in a JSON Lines file the next line that holds something.
DomNode ReadJSONAction::parseRecord() {
    levels_[0].fallback = {};
    if (!settings_.oneJSONPerRow) {
        DomNode record = builder_.parseNextElement(parser_);
        if (!record.getName() && record.nChildNode() == 1) record = record.getChildNode(0);
        return record;
    }
    for (;;) {
        if (parser_.getTokenType() != PullToken::None) {
            // At the end of the file, or on a failed read, this build only gives the results.
            if (parser_.skipOneChar() != 0) return builder_.parseAll(parser_);
        }
        DomNode line = builder_.parseAll(parser_);
        if (builder_.results().error == static_cast<int>(PullParserError::NoTagFound) &&
            parser_.getTokenType() == PullToken::EndOfData) {
            continue;  // a blank line
        }
        // A line of a single member answers that member; its paths may start at the line.
        if (line.getName() && line.parent().data() && !line.parent().getName()) levels_[0].fallback = line.parent();
        return line;
    }
}

DocumentReader::Step ReadJSONAction::reportStructure(int code, std::int64_t line) {
    ++records_;
    structureErrorSeen_ = true;
    const QString where = formatMessage("'%1' in file '%3' at line %2\n", getPullParserErrorText(code),
                                        input_ == DocumentInput::CellTexts ? records_ : line, currentFileName());
    // A failed read says why, in a line of its own.
    const bool readFailed =
        code == static_cast<int>(PullParserError::ReadFailed) && !fileSource_.readFailure().isEmpty();
    // A read that the run's stop cut off is no fault of the file.
    if (readFailed && !isRunning()) return Step::Exhausted;
    const QString reason =
        readFailed ? formatMessage("cannot read JSON file '%1': %2\n", currentFileName(), fileSource_.readFailure())
                   : QString();
    if (!settings_.ignoreErrors) {
        if (readFailed) abortRun("ERROR: " + reason);
        abortRun("ERROR: JSON structure error " + where);
        return Step::Exhausted;
    }
    if (readFailed) warn("Warning: " + reason);
    structureWarnings_.warn(*this, [&] { return "Warning: JSON structure error " + where; });
    return Step::Row;
}

}  // namespace brisvane
