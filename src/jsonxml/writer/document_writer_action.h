#pragma once

#include <deque>
#include <memory>
#include <optional>

#include "action/row_writer_action.h"
#include "action/settings.h"
#include "io/pending_file.h"
#include "io/writable_file.h"
#include "jsonxml/writer/level_engine.h"
#include "jsonxml/writer/value_format.h"

namespace brisvane {

// The settings that the JSON and the XML writer share. Each saves them in an order of its own.
struct DocumentSettings {
    enum class FileMode : int { Replace = 0, Append = 1 };  // any other value opens no file

    QString fileName;
    FileMode fileMode = FileMode::Replace;
    bool checkNameCollision = true;
    bool createDir = false;
    RowFilterSettings filter;
    ValueRules values;
    QString floatToString = "%g";

    template <class Visitor>
    void visitFile(Visitor& setting) {
        setting.file("fileName", fileName);
        setting("fileMode", fileMode);
        setting("checkNameCollision", checkNameCollision);
        setting("createDir", createDir);
        filter.visit(setting);
    }

    template <class Visitor>
    void visitValues(Visitor& setting) {
        setting("nullString", values.nullString);
        setting("nullNumber", values.nullNumber);
        setting("nan", values.nan);
        setting("floatToString", floatToString);
    }
};

// What tells one kind of document from the other in messages and defaults.
struct DocumentKind {
    const char* name;  // "JSON"
    const char* lead;  // in front of each error message
    const char* defaultPrefix;
    const char* defaultSuffix;
    DefaultLevel defaultLevel;
    const char* notInNumbers;  // characters that a formatted number may not hold here
};

// A writer of nested text documents. The text of a run is composed by the level engine into a staging area, and is
// written to the file when the area is full and at the end. The file is opened by the first text, or by the first
// flush when the document is wanted even without rows, and it is closed with the Suffix. A new file is written under
// a temporary name, and every file of the run is moved into place once the run has succeeded; an append that does
// not succeed is cut back, so that a run that fails leaves the files as they were.
class DocumentWriterAction : public RowWriterAction, private StagedText::Flusher {
protected:
    DocumentWriterAction(const XMLNode& node, GlobalParameters* parameters, const DocumentKind& kind);

    virtual const DocumentSettings& document() const = 0;
    // Made at init, for the run.
    virtual ValueFormat& makeFormat(FloatFormat floats) = 0;
    // The file that the next flush opens.
    virtual QString outputName() const { return expandFile(document().fileName); }
    // What a new file begins with, before the Prefix.
    virtual std::string_view header() const { return {}; }
    virtual bool opensWithoutText() const { return false; }
    virtual void opened(const QString& /*name*/) {}

    RowFilterSettings filterSettings() const override { return document().filter; }
    QString errorHead() const override;
    Status prepare() override;
    Status begin(const OneRow& row) override;
    Status write(const OneRow& row) override;
    Status finish() override;
    void release() override;

    StagedText& stagedText() { return stage_; }
    Status finishOpenRecords() { return engine_.finishOpenRecords(); }
    void restartDocument() { engine_.restartDocument(); }
    Status flushStaged() override;
    Status closeFile();

    // The whole element: the attributes, a file mode other than 0 saved as 1, then the Prefix, the Suffix and the
    // levels as its children. `withSeparators` saves the levels' "commaSeparated".
    template <class Settings>
    void saveDocument(QTextStream& out, const QString& hostText, double version, Settings settings,
                      bool withSeparators) const {
        saveAI(out, hostText, version);
        auto& fileMode = settings.document.fileMode;
        if (fileMode != DocumentSettings::FileMode::Replace) fileMode = DocumentSettings::FileMode::Append;
        saveAttributes(out, settings, globalParameters());
        out << ">\n";
        saveChildren(out, withSeparators);
        out << "</" << getTagName() << ">\n";
    }

private:
    void saveChildren(QTextStream& out, bool withSeparators) const;
    void reportTooLong() override;
    // Before the staged text is written: a value that could not be written as it was is said once a run.
    void reviewText();
    Status openOutput();
    Status writeOut(std::string_view bytes);
    Status failToWrite();
    Status putFilesInPlace();

    const DocumentKind& kind_;
    QString prefix_;
    QString suffix_;
    LevelEngine engine_;
    StagedText stage_{*this};
    ValueFormat* itemFormat_ = nullptr;  // made by the derived class at init
    bool toldOfReplacements_ = false;
    std::unique_ptr<WritableFile> file_;
    std::deque<PendingFile> newFiles_;  // of the run, in the order of opening
    std::deque<PendingAppend> appendedFiles_;
    bool writeFailed_ = false;  // nothing more goes into the file
};

}  // namespace brisvane
