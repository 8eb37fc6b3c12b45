#include "jsonxml/reader/read_json_action.h"

#include <algorithm>
#include <utility>

#include "action/settings.h"

namespace brisvane {
namespace {

constexpr DocumentReader::Wording kWording{"json", "JSON"};

}  // namespace

namespace {

// UTF-16 by a byte order mark, or by the zero bytes of ASCII characters; big-endian when the zeros come first.
bool wideUnits(std::span<const char> first, bool& bigEndian) {
    const auto at = [&first](std::size_t i) { return i < first.size() ? static_cast<unsigned char>(first[i]) : 0xFFu; };
    bigEndian = (at(0) == 0xFE && at(1) == 0xFF) || (at(0) == 0 && at(1) != 0 && at(2) == 0 && at(3) != 0);
    return bigEndian || (at(0) == 0xFF && at(1) == 0xFE) || (first.size() >= 4 && at(1) == 0 && at(3) == 0);
}

// UTF-32, which is not read, in either order: three zero bytes around an ASCII character, or a byte order mark.
bool utf32Units(std::span<const char> first) {
    if (first.size() < 4) return false;
    const auto at = [&first](std::size_t i) { return static_cast<unsigned char>(first[i]); };
    const bool little = at(1) == 0 && at(2) == 0 && at(3) == 0 && (at(0) != 0 || first.size() == 4);
    const bool big = at(0) == 0 && at(1) == 0 && (at(2) == 0 || (at(2) == 0xFE && at(3) == 0xFF));
    return little || big || (at(0) == 0xFF && at(1) == 0xFE && at(2) == 0 && at(3) == 0);
}

}  // namespace

std::ptrdiff_t JsonFileSource::read(std::span<char> buffer) {
    if (endOfFile_ || !file_) return 0;
    // Whole units only, so that every read starts at a unit.
    if (units_ != Units::Bytes && buffer.size() > 1) buffer = buffer.first(buffer.size() & ~std::size_t{1});
    const auto count = file_->readSome(buffer);
    if (!count) {
        readFailure_ = count.reason();
        return -1;
    }
    std::size_t got = *count;
    // A read of a pipe gives what has come, which may end inside a unit: the unit is completed first.
    while (units_ != Units::Bytes && got % 2 != 0 && got < buffer.size()) {
        const auto more = file_->readSome(buffer.subspan(got, 1));
        if (!more) {
            readFailure_ = more.reason();
            return -1;
        }
        if (*more == 0) break;
        got += *more;
    }
    // The first four bytes tell the width and order of the units, and a pipe may give fewer at first.
    while (units_ == Units::Unknown && got > 0 && got < std::min(kUnitLayoutBytes, buffer.size())) {
        const auto more = file_->readSome(buffer.subspan(got, kUnitLayoutBytes - got));
        if (!more) {
            readFailure_ = more.reason();
            return -1;
        }
        if (*more == 0) break;
        got += *more;
    }
    endOfFile_ = got == 0;
    const std::span<char> bytes = buffer.first(got);
    if (units_ == Units::Unknown) {
        if (utf32Units(bytes)) {
            readFailure_ = "JSON is read in UTF-8 or UTF-16, and the file is UTF-32";
            return -1;
        }
        bool bigEndian = false;
        units_ = !wideUnits(bytes, bigEndian) ? Units::Bytes : bigEndian ? Units::Big : Units::Little;
    }
    if (units_ == Units::Big) {
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
    }
    return static_cast<std::ptrdiff_t>(bytes.size());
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
    if (settings_.oneJSONPerRow && !levels_.empty()) {
        const QString initialPath = expandString(levels_[0].initialPath).trimmed();
        if (!initialPath.isEmpty()) {
            warn(formatMessage("Warning: the initialPath '%1' is not used where each line is a document", initialPath));
        }
    }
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
    sizeBuffers(parser_, chunk);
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
        parser_.setLinesAreDocuments(false);
    } else {
        parser_.setSource(&fileSource_);
        parser_.setAutoDetectEncoding(true);
        fileSource_.setFile(file_ ? &*file_ : nullptr);
        parser_.setLinesAreDocuments(settings_.oneJSONPerRow);
        fileSource_.reset();
    }
    parser_.reset();
    structureErrorSeen_ = false;
    endAfterRow_ = false;
}

DocumentReader::Step ReadJSONAction::takeRecord(DomNode& record) {
    record = parseRecord();
    const int error = builder_.results().error;
    if (error == static_cast<int>(PullParserError::NoTagFound)) {
        reportDataAfterNul();
        return Step::DocumentDone;
    }
    const bool noData = error == static_cast<int>(PullParserError::NoData);
    if (error != 0 && !noData && reportStructure(error, builder_.results()) != Step::Row) return Step::DocumentDone;
    // The record stands; the document ends at the next call, or in JSON Lines the line does, unless it cannot be read.
    const bool unreadable = error == static_cast<int>(PullParserError::ReadFailed);
    endAfterRow_ = noData || (settings_.oneJSONPerRow ? unreadable : structureErrorSeen_);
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
            if (parser_.skipLine() != 0) return builder_.parseAll(parser_);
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

DocumentReader::Step ReadJSONAction::reportStructure(int code, const ParseResults& results) {
    ++records_;
    structureErrorSeen_ = true;
    const QString where =
        formatMessage("'%1' in file '%3' at line %2\n", getPullParserErrorText(code),
                      input_ == DocumentInput::CellTexts ? records_ : results.line, currentFileName());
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
        return Step::DocumentDone;
    }
    if (readFailed) warn("Warning: " + reason);
    structureWarnings_.warn(*this, [&] { return "Warning: JSON structure error " + where; });
    return Step::Row;
}

}  // namespace brisvane
