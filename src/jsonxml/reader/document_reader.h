#pragma once

#include <optional>
#include <vector>

#include "action/action.h"
#include "action/capped_warnings.h"
#include "action/file_list.h"
#include "action/missing_file.h"
#include "common/cells.h"
#include "io/input_file.h"
#include "jsonxml/reader/extraction_level.h"

namespace brisvane {

// Where the documents of a reader come from.
enum class DocumentInput : int { Files = 0, CellTexts = 1, CellFileNames = 2 };

// What the XML and JSON readers share: the documents of files or cells, the levels, and the row cycle.
class DocumentReader : public ReaderAction {
public:
    enum class Step { Row, DocumentDone, Exhausted };

    struct Wording {
        const char* formatName;  // as in "The xml file '...' does not exists"
        const char* upperName;   // as in "ERROR: XML parsing Error"
    };

protected:
    DocumentReader(const XMLNode& node, GlobalParameters* parameters, const Wording& wording);

    StepResult runDocuments();
    // One call of the row cycle: a row, the end of a document, or the end of all input.
    Step readStep();

    // What each format supplies to the row cycle.
    virtual Status buildColumns() = 0;
    virtual const QString& fileSpecification() const = 0;
    virtual PullParser& parser() = 0;
    // Whether a document's records lie below level 0's initial path, which the parser is then positioned at.
    virtual bool findsInitialPath() const { return true; }
    // The next record to give rows, or the step that ends the document instead.
    virtual Step takeRecord(DomNode& record) = 0;
    // A structure error of the parser or the tree: an error that stops the run, or a capped warning. Row when the
    // document goes on.
    virtual Step reportStructure(int code, const ParseResults& results) = 0;
    // What the file source has to say after a read: Row when nothing.
    virtual Step reportSourceProblem() { return Step::Row; }

    // Opens the next document: a row of input pin 0, or the first file; the columns on the first call.
    Step startNextDocument();
    // Reads on to level 0's initial path; says so when the document has none.
    Step findRecords();
    // Where the document ended at a NUL character with more behind it, says that the rest is not read.
    void reportDataAfterNul();

    // The first read step of a run. `firstRow` is the first row of input pin 0 in cell-text mode.
    Status declareColumns(const QStringList& extractionNames, const OneRow* firstRow, bool inputFirst);
    int extractionColumnCount() const;
    // The configured columns of all levels, without repeated paths and subtag columns.
    int effectiveColumnCount() const;
    std::span<Cell> extractionCells();

    // The next row of input pin 0; false at the end of the pin.
    bool takeInputRow();
    // Its document text goes to the memory source, and its cells to the front of the row where asked.
    void applyInputRow();
    // In file-name mode, reads the names from input pin 0 on the first call; false when there are none.
    Step openFirstFile(const QString& specification);
    // The next file of the list, or Exhausted; Skipped files are passed over.
    Step openNextFile();
    std::optional<OpenOutcome> openCurrent();
    QString currentFileName() const;
    // Whether input pin 0 has the document column; reports it when not.
    bool findInputColumn(const OneRow& row);

    // The record's row, and the nested walk's first combination.
    void startRecord(DomNode record);
    // Further rows of the last record; false when it has none.
    bool continueRecord();
    void emitRow() { setRowReadyForOutput(0); }
    void closeDocuments();

    // The parser's buffer, the tree's blocks and the most that a record may take, all from the chunk size.
    void sizeBuffers(PullParser& parser, std::size_t chunk);

    // Called for each new document before it is read.
    virtual void startDocument() = 0;
    virtual float documentProgress() { return file_ ? file_->progress() : 0; }

    // Asking a file how far it has been read takes a system call.
    static constexpr int kRecordsPerCompletion = 1024;

    Wording wording_;
    DocumentInput input_ = DocumentInput::Files;
    QString inputColumnName_;
    bool outputFileNames_ = false;
    MissingFilePolicy missing_;
    bool tagNameSummary_ = true;

    std::vector<ExtractionLevel> levels_;
    FileList files_;
    std::optional<InputFile> file_;
    OwnedTextCell fileNameCell_;
    MemoryByteSource memory_;
    DomBuilder builder_;
    RowBuffer tagTexts_{0x10000};
    int inputColumn_ = -1;
    int inputColumnsFirst_ = 0;
    bool copyInputCells_ = false;
    bool columnsDeclared_ = false;
    bool documentStarted_ = false;
    int nestedLevel_ = 0;
    std::int64_t records_ = 0;  // level-0 records given, and in JSON structure errors met
    bool endAfterRow_ = false;  // the record stands, and its document ends at the next call
    const OneRow* inputRow_ = nullptr;
    std::u16string numberText_;
};

}  // namespace brisvane
