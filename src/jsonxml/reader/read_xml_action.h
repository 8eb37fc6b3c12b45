/*
 * Declares the settings and the action that extract tables from XML and HTML. The settings are
 * loaded once, at construction, and then stay constant, while the chunk size, the source and the
 * parser are prepared again by each init. The base class steers the run through the private
 * overrides, and the parser pulls its text through a byte source chosen for each document.
 */
#pragma once

#include "jsonxml/reader/document_reader.h"
#include "jsonxml/reader/xml_file_source.h"
#include "markup/xml_pull_parser.h"

namespace brisvane {

struct XmlReaderSettings {
    // Compared without regard to case. A byte order mark in the file takes precedence over
    // whatever is named here.
    QString encoding = "Auto";
    QString colXML;
    int fromInputPin = 0;
    // When set, invalid bytes are dropped with a warning; when not, the first one aborts the run.
    bool iconvDiscardUnconvertible = true;
    int bufferSize = 10;  // MiB, the smallest chunk
    int autoFillNRows = 100;
    QString fileName;
    // At 0 the record builder is told to skip clear tags.
    int readClearTags = 0;
    int readHTML = 0;
    bool outputFilenames = false;
    bool outputSubTags = false;
    bool addOnlyText = false;
    // When false, indexes in paths count from 1 and a path holding "[0]" makes buildColumns fail.
    bool zeroBased = true;
    bool outputTagNames = false;
    // Turns read failures and structure errors into warnings and ends only the document concerned.
    bool skipCorruptedFiles = false;
    bool tagNameSummary = true;
    bool ignoreUnknownEntities = false;
    bool ignoreEmptyTag = false;
    bool ignoreInvalidCharInTagName = false;
    bool getTagPresenceFlag = false;
    bool discardNameSpaces = false;
    bool abortIfMissing = true;
    int timeOut = 0;
    bool addColBefore = false;

    // In the order in which they are saved.
    template <class Visitor>
    void visit(Visitor& setting) {
        setting("encoding", encoding);
        setting("colXML", colXML);
        setting("fromInputPin", fromInputPin);
        setting("iconvDiscardUnconvertible", iconvDiscardUnconvertible);
        setting("bufferSize", bufferSize);
        setting("autoFillNRows", autoFillNRows);
        setting.file("fileName", fileName);
        setting("readClearTags", readClearTags);
        setting("readHTML", readHTML);
        setting("outputFilenames", outputFilenames);
        setting("outputSubTags", outputSubTags);
        setting("addOnlyText", addOnlyText);
        setting("zeroBased", zeroBased);
        setting("outputTagNames", outputTagNames);
        setting("skipCorruptedFiles", skipCorruptedFiles);
        setting("tagNameSummary", tagNameSummary);
        setting("ignoreUnknownEntities", ignoreUnknownEntities);
        setting("ignoreEmptyTag", ignoreEmptyTag);
        setting("ignoreInvalidCharInTagName", ignoreInvalidCharInTagName);
        setting("getTagPresenceFlag", getTagPresenceFlag);
        setting("discardNameSpaces", discardNameSpaces);
        setting("abortIfMissing", abortIfMissing);
        setting("timeOut", timeOut);
        setting("addColBefore", addColBefore);
    }
};

// Reads XML and HTML documents into a table through extraction levels.
class ReadXMLAction : public DocumentReader {
public:
    static constexpr char kTag[] = "readXML";

    ReadXMLAction(const XMLNode& node, GlobalParameters* parameters);

    void saveSettings(QTextStream& out, const QString& hostText) const override;
    Status init() override;
    Status close() override;
    StepResult run() { return runDocuments(); }
    float computeCompletion() const override;

private:
    static XmlReaderSettings settingsFrom(const XMLNode& node);

    Status buildColumns() override;
    const QString& fileSpecification() const override { return settings_.fileName; }
    PullParser& parser() override { return parser_; }
    void startDocument() override;
    Step takeRecord(DomNode& record) override;
    Step reportStructure(int code, const ParseResults& results) override;
    Step reportSourceProblem() override;

    const XmlReaderSettings settings_;
    // Stays 0 until init computes it; the file source and the parser buffers are then sized from
    // the same value.
    std::size_t chunk_ = 0;
    XMLFileSource fileSource_;
    // The buffer size given here is only a start, as init resizes the buffers to chunk_.
    XMLPullParser parser_{&fileSource_, 1 << 20};
    // The limit of 50 covers a whole run and not each file, since only init resets it.
    CappedWarnings structureWarnings_{50, CappedWarnings::Notice::InsteadOfNext,
                                      "WARNING: XML structure error: some more warnings are not reported\n"};
};

}  // namespace brisvane
