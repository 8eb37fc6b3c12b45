#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "action/row_filter.h"
#include "action/row_writer_action.h"
#include "io/pending_file.h"
#include "io/zip_reader.h"
#include "office/excel_writer/sheet_text.h"
#include "office/zip/zip_copy.h"
#include "office/zip/zip_writer.h"

namespace brisvane {

struct ExcelWriterSettings {
    enum class Mode : int {
        NewWorkbook = 0,
        AddSheet = 1,
        RewriteSheet = 2,
        AddSheetToCopy = 3,
        RewriteSheetOfCopy = 4
    };
    enum class SheetMode : int { ByNumber = 0, ByName = 1 };  // any other value adds a sheet

    Mode mode = Mode::NewWorkbook;
    QString fileNameSource;
    QString fileNameDestination;
    bool createIfNotExists = true;
    bool checkNameCollision = true;
    bool firstLineContainsColumnNames = true;
    bool forceRecompute = true;
    bool writeAllColumns = true;
    bool writeAllRows = true;
    bool createDir = false;
    QString testCol;
    QString testValue;
    bool useComma = false;  // only kept and saved
    bool noNans = true;
    QString floatToString = "%.16g";
    SheetMode sheetMode = SheetMode::ByName;
    QString sheetIdx = "1";
    QString sheetName = "Sheet1";
    QString startRow = "1";
    QString namedRange;
    bool nrIncludeTitleRow = false;  // true for documents of 2.56 and older
    bool equalisFormula = false;
    bool runExcel = false;
    int dateFormatType = 0;
    QString dateFormat;
    int dateFormatExcel = 0;
    QStringList toWrite;
    QStringList toDate;
    QStringList toFormula;

    template <class Visitor>
    void visit(Visitor& setting) {
        setting("mode", mode);
        setting.optionalFile("fileNameSource", fileNameSource);
        setting.file("fileNameDestination", fileNameDestination);
        setting("createIfNotExists", createIfNotExists);
        setting("checkNameCollision", checkNameCollision);
        setting("firstLineContainsColumnNames", firstLineContainsColumnNames);
        setting("forceRecompute", forceRecompute);
        setting("writeAllColumns", writeAllColumns);
        setting("writeAllRows", writeAllRows);
        setting("createDir", createDir);
        setting("testCol", testCol);
        setting("testValue", testValue);
        setting("useComma", useComma);
        setting("noNans", noNans);
        setting("floatToString", floatToString);
        setting("sheetMode", sheetMode);
        setting("sheetIdx", sheetIdx);
        setting("sheetName", sheetName);
        setting("startRow", startRow);
        setting("namedRange", namedRange);
        setting("nrIncludeTitleRow", nrIncludeTitleRow);
        setting("equalisFormula", equalisFormula);
        setting("runExcel", runExcel);
        setting("dateFormatType", dateFormatType);
        setting("dateFormat", dateFormat);
        setting("dateFormatExcel", dateFormatExcel);
        setting.list("ToWrite", toWrite);
        setting.list("ToDate", toDate);
        setting.list("ToFormula", toFormula);
    }
};

// Streams its rows into one worksheet of an XLSX workbook: a new workbook, a sheet added to one, or a sheet of one
// that is rewritten, replaced from a row on, or appended to. Every package is written under a temporary name and
// moved into place when it is complete, so that a failed run leaves the old workbook as it was.
class WriteExcelAction : public RowWriterAction {
public:
    static constexpr char kTag[] = "writeExcel";

    WriteExcelAction(const XMLNode& node, GlobalParameters* parameters);

    void saveSettings(QTextStream& out, const QString& hostText) const override;

private:
    using Mode = ExcelWriterSettings::Mode;
    // How close completes the workbook part.
    enum class WorkbookEnd { New, AddedSheet, RewrittenSheet };

    RowFilterSettings filterSettings() const override;
    QString errorHead() const override;
    Status prepare() override;
    Status begin(const OneRow& row) override;
    Status write(const OneRow& row) override;
    Status finish() override;
    void release() override;

    std::optional<std::vector<CellKind>> cellKinds(const OneRow& row);
    Status openOutput(const QString& destination);
    Status createPackage();
    // Updating a workbook that is there: these are defined in workbook_update.cpp.
    Status updateWorkbook();
    Status addSheetParts(ZipReader& source, const QString& sourceName);
    Status findSheet(ZipReader& source, const QString& sourceName, bool& found);
    Status copyOtherEntries(ZipReader& source, const QString& sourceName, const std::string& skippedSheet);
    Status beginOldSheet(ZipReader& source, const QString& sourceName);
    Status finishWorkbook();
    Status runFinaliser();

    QString destination() const { return expandFile(settings_.fileNameDestination); }
    const QString& sheetName();
    QString newSheetName(const QStringList& existing);
    std::string escapedName(const QString& text);
    std::string definedNameElement();
    Status check(SheetText::Outcome outcome);
    Status failToUpdate() { return fail(formatMessage("\nERROR writing to Excel file '%1'\n", destination())); }
    Status failToCopy(CopyResult result, const std::string& entry);
    // A part of the workbook being updated that cannot be had or understood.
    Status failToRead(const QString& sourceName, const std::string& part, const Failure& reason);

    const ExcelWriterSettings settings_;

    std::optional<SheetText> sheet_;
    std::vector<int> columns_;  // empty for all, in the row's order
    std::int64_t rowCounter_ = 1;
    std::int64_t rangeFirstRow_ = 1;
    std::int64_t columnCount_ = 0;

    std::optional<PendingFile> pending_;
    std::unique_ptr<ZipWriter> zip_;  // let go of before `pending_`
    WorkbookEnd workbookEnd_ = WorkbookEnd::New;
    std::string workbookXml_;
    std::string sheetPart_;
    std::string sheetTail_;
    long long newSheetRelationship_ = 0;
    QString definedSheetName_;
    std::optional<QString> sheetName_;
    bool cutSaid_ = false;
    bool replacedCharacter_ = false;
};

}  // namespace brisvane
