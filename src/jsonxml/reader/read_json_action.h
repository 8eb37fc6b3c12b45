/*
 * Turns JSON documents into table rows on top of a shared document reader. The base class's
 * runDocuments drives the work and calls back into the private overrides for the file name, the
 * columns, the parser and the next record. Bytes go from an input file through the byte source to
 * the pull parser, which holds a pointer to that source. The settings are fixed once the action is
 * constructed.
 */
#pragma once

#include "jsonxml/reader/document_reader.h"
#include "markup/json_pull_parser.h"

namespace brisvane {

struct JsonReaderSettings {
    QString colJSON;
    int fromInputPin = 0;
    int autoFillNRows = 100;
    QString fileName;
    bool outputFilenames = false;
    bool appendToRow = false;
    bool outputSubTags = false;
    bool oneJSONPerRow = false;
    bool readTagsFromInPin = false;
    bool abortIfMissing = true;
    int timeOut = 0;
    bool permissiveNumbers = true;
    bool ignoreErrors = false;

    // In the order in which they are saved.
    template <class Visitor>
    void visit(Visitor& setting) {
        setting("colJSON", colJSON);
        setting("fromInputPin", fromInputPin);
        setting("autoFillNRows", autoFillNRows);
        // A visitor must offer a file() member besides its call operator, because the file name
        // goes through a separate path from the plain values. A new field needs its own line here,
        // or visitors will not see it.
        setting.file("fileName", fileName);
        setting("outputFilenames", outputFilenames);
        setting("appendToRow", appendToRow);
        setting("outputSubTags", outputSubTags);
        setting("oneJSONPerRow", oneJSONPerRow);
        setting("readTagsFromInPin", readTagsFromInPin);
        setting("abortIfMissing", abortIfMissing);
        setting("timeOut", timeOut);
        setting("permissiveNumbers", permissiveNumbers);
        setting("ignoreErrors", ignoreErrors);
    }
};

// The bytes of a JSON file, with UTF-16 units in little-endian order.
class JsonFileSource final : public ByteSource {
public:
    void setFile(InputFile* file) { file_ = file; }

    std::ptrdiff_t read(std::span<char> buffer) override;
    // Clears the end mark and the unit layout, so that both are worked out afresh for the next
    // document. The file pointer and the text of the last read failure stay as they are.
    void reset() override {
        endOfFile_ = false;
        units_ = Units::Unknown;
    }
    const QString& readFailure() const { return readFailure_; }

private:
    // How the file stores its characters, as its first bytes tell.
    enum class Units { Unknown, Bytes, Little, Big };

    // Borrowed: setFile stores the bare pointer, so the file must outlive its use here.
    InputFile* file_ = nullptr;
    bool endOfFile_ = false;
    Units units_ = Units::Unknown;
    QString readFailure_;
};

// Reads JSON documents into a table through extraction levels: members are elements named by their keys, array items
// elements with the empty name.
class ReadJSONAction : public DocumentReader {
public:
    static constexpr char kTag[] = "readJSON";

    ReadJSONAction(const XMLNode& node, GlobalParameters* parameters);

    void saveSettings(QTextStream& out, const QString& hostText) const override;
    Status init() override;
    Status close() override;
    StepResult run() { return runDocuments(); }

private:
    Status buildColumns() override;
    const QString& fileSpecification() const override { return settings_.fileName; }
    PullParser& parser() override { return parser_; }
    // Gives the same answer for the whole life of the action, since settings_ is const.
    bool findsInitialPath() const override { return !settings_.oneJSONPerRow; }
    void startDocument() override;
    Step takeRecord(DomNode& record) override;
    DomNode parseRecord();
    Step reportStructure(int code, const ParseResults& results) override;

    const JsonReaderSettings settings_;
    JsonFileSource fileSource_;
    // Stands after fileSource_ because it takes that member's address: the source is then
    // constructed before the parser and destroyed after it.
    JSONPullParser parser_{&fileSource_, 1 << 20};
    CappedWarnings structureWarnings_{50, CappedWarnings::Notice::AfterLast, "More JSON Errors won't be reported"};
    bool structureErrorSeen_ = false;
};

}  // namespace brisvane
