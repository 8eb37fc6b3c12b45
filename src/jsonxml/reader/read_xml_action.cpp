/*
 * Reads XML and HTML into table rows, one record element at a time. The init step sizes the
 * buffers, buildColumns resolves the extraction paths and declares the output columns, and
 * startDocument connects the parser to a cell's text or to a file. After that takeRecord pulls
 * elements until no tag is left. Trouble in the byte source is looked at before the parser's own
 * errors, and both kinds end in either a capped warning or an aborted run.
 */
#include "jsonxml/reader/read_xml_action.h"

#include <QRegularExpression>

#include <algorithm>

#include "action/settings.h"

namespace brisvane {
namespace {

constexpr DocumentReader::Wording kWording{"xml", "XML"};

// A path that leaves out tbody finds the same rows as one that names it.
QString withoutTbody(QString path) {
    // This turns "table/tbody/tr" into "table/tr". A step with an index, such as "tbody[1]", does
    // not match and stays.
    path.replace(QRegularExpression("/tbody/", QRegularExpression::CaseInsensitiveOption), "/");
    // The replacement above needs a slash on both sides, so the two ends are handled apart:
    // "table/tbody" becomes "table" and "tbody/tr" becomes "tr". A path that is just "tbody" is
    // kept.
    if (path.endsWith("/tbody", Qt::CaseInsensitive)) path.chop(6);
    if (path.startsWith("tbody/", Qt::CaseInsensitive)) path.remove(0, 6);
    return path;
}

std::u16string utf16Of(const QString& text) { return text.toStdU16String(); }

}  // namespace

// Static because the constructor calls it while settings_ is still being initialised. The file
// name is read ahead of the other settings, since it decides the defaults that loadSettings starts
// from.
XmlReaderSettings ReadXMLAction::settingsFrom(const XMLNode& node) {
    XmlReaderSettings defaults;
    const QString name = xmltoa(node.getAttribute("fileName"), "");
    if (isNewFile(node) && (name.endsWith(".html") || name.endsWith(".htm"))) {
        defaults.readHTML = 1;
        defaults.zeroBased = false;
        defaults.ignoreUnknownEntities = true;
        defaults.ignoreInvalidCharInTagName = true;
        defaults.ignoreEmptyTag = true;
    }
    return loadSettings(node, defaults);
}

ReadXMLAction::ReadXMLAction(const XMLNode& node, GlobalParameters* parameters)
    : DocumentReader(node, parameters, kWording), settings_(settingsFrom(node)) {
    // The clamp keeps the cast within 0 to 2: a stored 7 becomes 2 and a stored -1 becomes 0.
    input_ = static_cast<DocumentInput>(std::clamp(settings_.fromInputPin, 0, 2));
    nbInputPins = settings_.fromInputPin > 0 ? 1 : 0;
    inputColumnName_ = settings_.colXML;
    outputFileNames_ = settings_.outputFilenames;
    tagNameSummary_ = settings_.tagNameSummary;
    missing_ = {.formatName = "xml", .abortIfMissing = settings_.abortIfMissing, .timeOut = settings_.timeOut};
}

void ReadXMLAction::saveSettings(QTextStream& out, const QString& hostText) const {
    // The tests run in rising order and the last match wins, so addColBefore together with
    // getTagPresenceFlag gives 2.93. A new test must keep that order.
    double version = 2.08;
    if (settings_.getTagPresenceFlag) version = 2.41;
    if (!settings_.abortIfMissing || settings_.timeOut != 0) version = 2.62;
    if (settings_.addColBefore) version = 2.93;
    QString levels;
    QTextStream levelText(&levels);
    for (const ExtractionLevel& level : levels_) level.writeSettings(levelText);
    levelText.flush();
    saveElement(out, hostText, version, *this, settings_, levels);
}

float ReadXMLAction::computeCompletion() const {
    return input_ == DocumentInput::Files ? ReaderAction::computeCompletion() : ActionItem::computeCompletion();
}

Status ReadXMLAction::init() {
    setCompletion(0);
    structureWarnings_.reset();
    records_ = 0;
    endAfterRow_ = false;
    // Must come before the count below, which depends on the rebuilt columns.
    rebuildLevelColumns(levels_);
    const int columns = effectiveColumnCount();
    if (columns == 0) return fail("ReadXML error: nothing to extract");
    const std::size_t mib = std::size_t{1} << 20;
    // With bufferSize 10 the chunk is 10,485,760 bytes. The column term is in bytes and stops at 6
    // MiB, so it can raise the chunk only when bufferSize is below 6.
    chunk_ = std::max(static_cast<std::size_t>(std::clamp(settings_.bufferSize, 1, 1024)) * mib,
                      std::min(static_cast<std::size_t>(10 * columns), 6 * mib));
    fileSource_.setOptions({settings_.encoding, settings_.iconvDiscardUnconvertible, chunk_});
    sizeBuffers(parser_, chunk_);
    builder_.setSkipClears(settings_.readClearTags == 0);
    return Status::Ok;
}

Status ReadXMLAction::close() {
    closeDocuments();
    parser_.freeBuffers();
    // The source holds just a pointer to the file that startDocument gave it, so it is detached
    // here and cannot reach a closed file later.
    fileSource_.setFile(nullptr);
    return Status::Ok;
}

Status ReadXMLAction::buildColumns() {
    rebuildLevelColumns(levels_);
    QStringList names;
    for (std::size_t i = 0; i < levels_.size(); ++i) {
        ExtractionLevel& level = levels_[i];
        level.zeroBased = settings_.zeroBased;
        level.outputSubTags = settings_.outputSubTags;
        // Each level puts its subtag column ahead of its own columns, and the number in the name
        // counts from 1.
        if (level.outputSubTags) names << formatMessage("Level %1 Subtag", static_cast<int>(i + 1));
        // Trimming comes first, because a trailing blank would hide a "/tbody" at the end of the
        // path.
        const QString initial = withoutTbody(expandString(level.initialPath).trimmed());
        level.resolvedInitialPath = utf16Of(initial);
        // With 1-based indexes "tr[0]/td" is refused, while "tr[10]/td" passes because the
        // brackets are part of the search. The failure is returned before any column is declared.
        bool forbidden = !settings_.zeroBased && initial.contains("[0]");
        for (ExtractionColumn& column : level.columns) {
            const QString path = withoutTbody(expandString(column.path).trimmed());
            forbidden = forbidden || (!settings_.zeroBased && path.contains("[0]"));
            column.resolve(utf16Of(path));
            names << expandString(column.name).trimmed();
        }
        level.markRepeatedNames();
        if (forbidden) return fail("ReadXML error: [0] indexes are forbidden when using 1-based-indexes");
    }
    return declareColumns(names, inputRow_, settings_.addColBefore);
}

void ReadXMLAction::startDocument() {
    // Cell texts are read from memory_; the other inputs go through the file source, which
    // converts to UTF-16.
    parser_.setSource(input_ == DocumentInput::CellTexts ? static_cast<ByteSource*>(&memory_) : &fileSource_);
    parser_.setHtmlMode(settings_.readHTML != 0);
    parser_.ignoreUnknownEntities = settings_.ignoreUnknownEntities;
    parser_.ignoreEmptyTag = settings_.ignoreEmptyTag;
    parser_.discardNameSpaces = settings_.discardNameSpaces;
    parser_.ignoreInvalidCharInTagName = settings_.ignoreInvalidCharInTagName;
    // The parser receives UTF-16 units whatever the document declares, so its own detection must
    // stay off or it could decode them a second time.
    parser_.setAutoDetectEncoding(false);
    (void)parser_.setCharEncoding(CharEncoding::Utf16);
    if (input_ != DocumentInput::CellTexts) {
        // The file is set and the source's old state cleared before the parser is reset, so that
        // nothing from the previous document is carried over.
        fileSource_.setFile(file_ ? &*file_ : nullptr);
        fileSource_.reset();
    }
    parser_.reset();
}

DocumentReader::Step ReadXMLAction::takeRecord(DomNode& record) {
    for (;;) {
        record = builder_.parseNextElement(parser_);
        // Asked first, so that a failed read is reported as such and not as the structure error it
        // may leave in the builder's results. Row stands for "no problem" here.
        if (const Step problem = reportSourceProblem(); problem != Step::Row) return problem;
        const int error = builder_.results().error;
        if (error == static_cast<int>(PullParserError::NoTagFound)) {
            reportDataAfterNul();
            return Step::DocumentDone;
        }
        // An unmatched end tag brings only a warning. The returned step is dropped on purpose and
        // the record is still used.
        if (error == static_cast<int>(PullParserError::UnmatchedEndTag)) {
            (void)reportStructure(error, builder_.results());
        } else if (error != 0) {
            return reportStructure(error, builder_.results());
        }
        // Text or a comment between records stands beside the record at the root.
        if (!record.getName() && record.nChildNode() == 1) record = record.getChildNode(0);
        const QString& subtag = levels_[0].subtagName;
        // An empty subtag accepts any record. Otherwise a record with another name is dropped and
        // the loop parses the next one.
        if (subtag.isEmpty() ||
            record.name() == std::u16string_view(reinterpret_cast<const char16_t*>(subtag.utf16()), subtag.size())) {
            return Step::Row;
        }
    }
}

// A bad encoding name or an invalid byte is said once, in the source's own words.
DocumentReader::Step ReadXMLAction::reportSourceProblem() {
    switch (fileSource_.takeProblem()) {
        case XMLFileSource::Problem::BadEncoding:
            abortRun(formatMessage("Invalid character encoding (%1) for file '%2'.",
                                   QString::fromLatin1(fileSource_.encodingName()), currentFileName()));
            return Step::DocumentDone;
        case XMLFileSource::Problem::InvalidByte:
            abortRun(formatMessage("invalid character found in file '%1': aborting", currentFileName()));
            return Step::DocumentDone;
        case XMLFileSource::Problem::ReadFailed: {
            // A read that the run's stop cut off is no fault of the file.
            if (!isRunning()) return Step::DocumentDone;
            // A file that cannot be read whole is a corrupted file like any other.
            const QString why =
                formatMessage("cannot read XML file '%1': %2\n", currentFileName(), fileSource_.readFailure());
            // Shares its warning limit with the structure errors. Either way this document ends;
            // only the second branch aborts the run.
            if (settings_.skipCorruptedFiles) {
                structureWarnings_.warn(*this, [&] { return "WARNING: " + why; });
            } else {
                abortRun("ERROR: " + why);
            }
            return Step::DocumentDone;
        }
        case XMLFileSource::Problem::None:
            break;
    }
    // Dropped bytes do not stop the document: after the warning the record goes on as usual.
    if (fileSource_.takeDroppedWarning())
        warn(formatMessage("invalid character found in file '%1'", currentFileName()));
    return Step::Row;
}

DocumentReader::Step ReadXMLAction::reportStructure(int code, const ParseResults& results) {
    // The placeholders are numbered by argument, not by place in the text: the file name is the
    // fourth argument but appears second.
    const QString where = formatMessage("'%1' in file '%4' at line %2, column %3\n", getPullParserErrorText(code),
                                        results.line, results.column, currentFileName());
    // Unmatched end tags take the warning branch even when skipCorruptedFiles is off.
    if (!settings_.skipCorruptedFiles && code != static_cast<int>(PullParserError::UnmatchedEndTag)) {
        abortRun("ERROR: XML structure error " + where);
    } else {
        structureWarnings_.warn(*this, [&] { return "WARNING: XML structure error " + where; });
    }
    return Step::DocumentDone;
}

}  // namespace brisvane
