/*
 * Checks the settings, turns rows into the cells of a worksheet and completes the XLSX package
 * around them. prepare builds the sheet writer, begin settles the columns and opens the package
 * with the sheet's entry, write adds a row at a time, and finish closes that entry, adds the
 * workbook part and commits the file. The sheet writer sends its bytes through zip_, so a package
 * must be open before anything is written to the sheet. rowCounter_ holds the next free row
 * throughout, and with rangeFirstRow_ it gives the extent of the named range. The workbook part
 * comes last because that extent is known only after the last row.
 */
#include "office/excel_writer/write_excel_action.h"

#include <QRegularExpression>

#include "action/column_choice.h"
#include "action/settings.h"
#include "common/date_format.h"
#include "core/main_ui.h"
#include "core/name_collision.h"
#include "io/file_system.h"
#include "office/excel_writer/excel_finaliser.h"
#include "office/excel_writer/new_package.h"
#include "office/excel_writer/workbook_parts.h"
#include "office/excel_writer/xlsx_text.h"
#include "office/zip/zip_copy.h"

namespace brisvane {
namespace {

// Only the warning in write depends on this limit; rows past it are still written.
constexpr std::int64_t kLastExcelRow = 1048576;

// A cell's value must read as a number: %a writes hexadecimal, and text around the conversion is not a number.
// Blanks are read past.
bool writesDecimalNumbers(const QString& format) {
    // The anchors make the whole text match: "%.16g" and " %+8.2lf " pass, while "%a", "%f EUR"
    // and "%d" do not.
    static const QRegularExpression kDecimal(R"(\A *%[-+ #0]*\d*(?:\.\d*)?l?[eEfFgG] *\z)");
    return kDecimal.match(format).hasMatch();
}

ExcelWriterSettings defaultsFor(const GlobalParameters* parameters) {
    ExcelWriterSettings defaults;
    // Only this default depends on the document's version. Without parameters it stays false, and
    // a named range then leaves out the title row.
    defaults.nrIncludeTitleRow = parameters && parameters->documentVersion <= 2.56;
    return defaults;
}

}  // namespace

WriteExcelAction::WriteExcelAction(const XMLNode& node, GlobalParameters* parameters)
    : RowWriterAction(node, parameters), settings_(loadSettings(node, defaultsFor(parameters))) {}

void WriteExcelAction::saveSettings(QTextStream& out, const QString& hostText) const {
    // The tests run from the highest number down and the first that holds decides. With the title
    // row included, a named range and a start row of "5" give 2.38, not 2.27. With the title row
    // left out, the lower numbers are never reached.
    const double version = settings_.runExcel ? 2.7
                           : !settings_.nrIncludeTitleRow || settings_.equalisFormula || !settings_.toFormula.isEmpty()
                               ? 2.58
                           : !settings_.namedRange.isEmpty() ? 2.38
                           : settings_.startRow != "1"       ? 2.27
                                                             : 2.08;
    saveElement(out, hostText, version, *this, settings_);
}

RowFilterSettings WriteExcelAction::filterSettings() const {
    return {.writeAllRows = settings_.writeAllRows, .testCol = settings_.testCol, .testValue = settings_.testValue};
}

QString WriteExcelAction::errorHead() const {
    return formatMessage("\nERROR writing to Excel file '%1'", destination());
}

Status WriteExcelAction::prepare() {
    if (failed(requireFileName(settings_.fileNameDestination, "fileNameDestination"))) return Status::Failed;
    const auto floatFormat = FloatFormat::parse(settings_.floatToString);
    if (!floatFormat) {
        return fail(formatMessage("%1: floatToString '%2' must hold exactly one conversion of a double\n", errorHead(),
                                  settings_.floatToString));
    }
    // A format can hold exactly one conversion of a double and still write something that a cell
    // cannot take as a number, so this second check is needed.
    if (!writesDecimalNumbers(settings_.floatToString)) {
        return fail(
            formatMessage("%1: floatToString '%2' must write a decimal number: a conversion e, f or g, and "
                          "nothing but blanks around it\n",
                          errorHead(), settings_.floatToString));
    }
    // createPackage uses this value as an index into kDateFormatIds without a check of its own, so
    // it must be in range before the run goes on.
    if (settings_.dateFormatExcel < 0 || settings_.dateFormatExcel >= std::ssize(kDateFormatIds)) {
        return fail(formatMessage("%1: dateFormatExcel must lie from 0 to 11, not %2\n", errorHead(),
                                  settings_.dateFormatExcel));
    }
    const QString ownFormat = expandString(settings_.dateFormat);
    CellFormats formats{.floatFormat = *floatFormat,
                        .noNans = settings_.noNans,
                        .textsAreFormulas = settings_.equalisFormula,
                        .dateFormat = chosenDateFormat(settings_.dateFormatType, ownFormat)};
    // The callback looks up zip_ at each call, not now: the package does not exist yet and is
    // created by openOutput, called from begin.
    sheet_.emplace(std::move(formats), [this](std::string_view bytes) { return zip_->write(bytes); });
    return Status::Ok;
}

Status WriteExcelAction::begin(const OneRow& row) {
    // An empty columns_ stands for all columns. An empty choice must therefore fail below, or it
    // would write every column instead of none.
    if (settings_.writeAllColumns) {
        columns_.clear();
    } else if (settings_.toWrite.isEmpty()) {
        return fail(formatMessage("%1: no column to write?\n", errorHead()));
    } else if (auto chosen = requireColumns(*this, row, settings_.toWrite, errorHead())) {
        columns_ = std::move(*chosen);
    } else {
        return Status::Failed;
    }
    // The name check and the cell kinds come before the package is opened, so a refusal here
    // leaves no output begun.
    if (failed(doCheckNameCollision(row, settings_.checkNameCollision, *this, columns_, destination()))) {
        return Status::Failed;
    }
    auto kinds = cellKinds(row);
    if (!kinds) return Status::Failed;
    columnCount_ = std::ssize(*kinds);

    // createPackage relies on these values, while updateWorkbook may replace them with the row at
    // which an old sheet goes on.
    rowCounter_ = 1;
    rangeFirstRow_ = 1;
    // After this call the sheet's entry is open, its head is written and rowCounter_ is the first
    // row to fill.
    if (failed(settings_.mode == Mode::NewWorkbook ? createPackage() : updateWorkbook())) return Status::Failed;

    if (settings_.firstLineContainsColumnNames) {
        QStringList names = row.getColNamesDeep();
        if (!columns_.empty()) {
            QStringList chosen;
            for (const int column : columns_) chosen << names[column];
            names = chosen;
        }
        if (failed(check(sheet_->writeTitleRow(rowCounter_, names)))) return Status::Failed;
        // The title takes a row of its own, but rangeFirstRow_ still points at it;
        // definedNameElement decides whether the range steps over it.
        ++rowCounter_;
    }
    sheet_->setColumns(std::move(*kinds));
    return Status::Ok;
}

std::optional<std::vector<CellKind>> WriteExcelAction::cellKinds(const OneRow& row) {
    const std::size_t count = columns_.empty() ? row.numberOfColumns() : columns_.size();
    std::vector<CellKind> kinds(count);
    bool wrong = false;
    // The test reads the position before lowering it, so an unsigned counter can run down to 0: a
    // count of 3 visits 2, 1 and 0, and a count of 0 visits nothing.
    for (std::size_t position = count; position-- > 0;) {
        const int column = columns_.empty() ? static_cast<int>(position) : columns_[position];
        const QString& name = row.colName(column);
        const MetaType type = row.getMetaType(column);
        // A column listed both as date and as formula becomes a date, and its type is then not
        // checked.
        if (settings_.toDate.contains(name)) {
            kinds[position] = CellKind::Date;
        } else if (settings_.toFormula.contains(name)) {
            kinds[position] = CellKind::Formula;
            if (type == MetaType::Key || type == MetaType::Double) {
                abortRun(formatMessage("ERROR writing to Excel file '%1': type of column '%2' is not string/unknown.\n",
                                       destination(), name));
                // The loop goes on after a wrong column, and the empty result is returned only at
                // the end.
                wrong = true;
            }
        } else {
            kinds[position] = type == MetaType::Key      ? CellKind::Key
                              : type == MetaType::Double ? CellKind::Double
                                                         : CellKind::Text;
        }
    }
    if (wrong) return std::nullopt;
    return kinds;
}

Status WriteExcelAction::write(const OneRow& row) {
    // The counter only grows by one here, so it meets this value at most once and the warning is
    // not repeated for later rows.
    if (rowCounter_ == kLastExcelRow + 1) {
        warn(
            formatMessage("Warning: You won't be able to open the Excel file '%1' inside MS-Excel because it's too "
                          "large (nRows>1048576). However, you can still use the file with Brisvane.\n",
                          destination()));
    }
    // The counter ends one past the last row written, which is why definedNameElement subtracts 1.
    return check(sheet_->writeRow(rowCounter_++, row, columns_));
}

Status WriteExcelAction::check(SheetText::Outcome outcome) {
    switch (outcome) {
        case SheetText::Outcome::Ok:
            return Status::Ok;
        case SheetText::Outcome::TooLarge:
            return fail(formatMessage("\nERROR writing to XLSX file '%1': output buffer too small\n", destination()));
        case SheetText::Outcome::WriteFailed:
            break;
    }
    // The sheet writer reports only that a write failed; the package knows whether the size of the
    // entry was the cause. finish sends a failed closeEntry through here to get the same
    // distinction.
    if (zip_ && zip_->entryTooLarge()) {
        return fail(
            formatMessage("\nERROR writing to XLSX file '%1': the sheet would be larger than 4 GiB\n", destination()));
    }
    return fail(formatMessage("\nERROR: cannot write to XLSX file '%1'\n", destination()));
}

Status WriteExcelAction::openOutput(const QString& destination) {
    // The action's index and a nearly unique number go into the temporary name, to keep outputs
    // being written at the same time apart.
    const QString suffix = formatMessage("_tmp_%1_%2", getIdx(), MainUI::getNearUniqueRandomID());
    zip_ = ZipWriter::create(pending_.emplace(*globalParameters(), destination, suffix).temporaryName(), destination);
    return okIf(zip_ != nullptr);
}

Status WriteExcelAction::createPackage() {
    workbookEnd_ = WorkbookEnd::New;
    const QString name = destination();
    if (settings_.createDir) createParentFolders(name);
    if (failed(openOutput(name))) return failToUpdate();
    const std::string styles = newStyles(kDateFormatIds[settings_.dateFormatExcel]);
    // The chain stops at the first failure. The sheet's entry must be last, since it stays open
    // for the rows; the workbook part is missing here on purpose and is added by finishWorkbook.
    const bool written =
        !failed(zip_->addEntry(kContentTypesPart, kNewEntryInfo, newContentTypes())) &&
        !failed(zip_->addEntry("_rels/.rels", kNewEntryInfo, newPackageRelationships())) &&
        !failed(zip_->addEntry(kWorkbookRelationshipsPart, kNewEntryInfo, newWorkbookRelationships())) &&
        !failed(zip_->addEntry("xl/styles.xml", kNewEntryInfo, styles)) &&
        !failed(zip_->openEntry(kNewSheetPart, kNewEntryInfo)) && !failed(zip_->write(freshSheetHead()));
    return written ? Status::Ok : failToUpdate();
}

Status WriteExcelAction::finish() {
    // If no package was opened, there is nothing to complete or commit.
    if (!zip_) return Status::Ok;
    // Only beginOldSheet stores a tail, taken from the old sheet. A sheet begun with the fresh
    // head ends with the default one.
    const std::string_view tail = sheetTail_.empty() ? defaultSheetTail() : std::string_view(sheetTail_);
    if (failed(check(sheet_->writeRaw(tail)))) return Status::Failed;
    if (failed(zip_->closeEntry())) return check(SheetText::Outcome::WriteFailed);
    if (failed(finishWorkbook()) || failed(zip_->close())) {
        return fail(formatMessage("\nERROR: cannot finalize XLSX file '%1'\n", destination()));
    }
    // The commit must follow the closing of the package, which completes the file. The finaliser
    // comes after it because it is given the destination's name.
    if (failed(pending_->commit(0))) return failToUpdate();
    return settings_.runExcel ? runFinaliser() : Status::Ok;
}

// The expanded "sheetName" with what Excel forbids replaced, said once a run.
const QString& WriteExcelAction::sheetName() {
    // The name is worked out once and kept until release, so repeated calls neither expand the
    // setting again nor repeat the warning.
    if (!sheetName_) {
        const QString wanted = expandString(settings_.sheetName);
        bool replaced = false;
        sheetName_ = sheetNameExcelTakes(wanted, replaced);
        if (replaced) {
            warn(
                formatMessage("WARNING: in the Excelfile '%1' the SheetName '%2' is not one that Excel takes: "
                              "writing '%3' instead.",
                              destination(), wanted, *sheetName_));
        }
    }
    return *sheetName_;
}

// The sheet's name, cut to what Excel takes, and made to differ from the names the workbook has. Without names, it
// is the name under which a later run finds the sheet.
QString WriteExcelAction::newSheetName(const QStringList& existing) {
    return uniqueSheetName(sheetName(), existing, [&] {
        // A run can ask for the name twice, in findSheet and again in finishWorkbook; the exchange
        // lets only the first cut warn.
        if (std::exchange(cutSaid_, true)) return;
        warn(formatMessage("WARNING: in the Excelfile '%1' the SheetName '%2' is too long: truncating at 31 chars.",
                           destination(), sheetName()));
    });
}

std::string WriteExcelAction::escapedName(const QString& text) {
    bool replaced = false;
    std::string escaped = escapeXmlAmpQuote(text, replaced);
    // The flag is set only when a character was in fact replaced, and all names of the run share
    // it.
    if (replaced && !std::exchange(replacedCharacter_, true)) {
        warn(formatMessage("WARNING: in the Excelfile '%1' a character that XML cannot hold was replaced by U+FFFD",
                           destination()));
    }
    return escaped;
}

std::string WriteExcelAction::definedNameElement() {
    if (settings_.namedRange.isEmpty()) return {};
    // With a title in row 1, three data rows and two columns, rowCounter_ ends at 5. The range is
    // then $A$2:$B$4, or $A$1:$B$4 when the title row is included.
    const std::int64_t first =
        rangeFirstRow_ + (!settings_.nrIncludeTitleRow && settings_.firstLineContainsColumnNames ? 1 : 0);
    QString reference = definedSheetName_;
    // Within a quoted sheet name an apostrophe is doubled, so Q1's becomes 'Q1''s'. This is done
    // before the XML escaping, which could otherwise have changed the character.
    reference.replace('\'', "''");
    return "<definedName name=\"" + escapedName(expandString(settings_.namedRange)) + "\">'" + escapedName(reference) +
           "'!$A$" + std::to_string(first) + ":$" +
           columnLetters(static_cast<int>(std::max<std::int64_t>(columnCount_ - 1, 0))) + "$" +
           std::to_string(rowCounter_ - 1) + "</definedName>";
}

Status WriteExcelAction::finishWorkbook() {
    std::string workbook;
    if (workbookEnd_ == WorkbookEnd::New) {
        // The name must be stored before definedNameElement runs, since the reference is built
        // from it. For a rewritten sheet, findSheet has already stored it.
        definedSheetName_ = newSheetName({});
        workbook = newWorkbook(escapedName(definedSheetName_), definedNameElement());
    } else {
        WorkbookChanges changes;
        if (workbookEnd_ == WorkbookEnd::AddedSheet) {
            const auto listing = listSheets(workbookXml_);
            if (!listing) return Status::Failed;
            QStringList names;
            for (const auto& sheet : listing->sheets) names << sheet.name;
            // The names already in the workbook are passed, so the new sheet gets one that differs
            // from them, and the range refers to that final name.
            definedSheetName_ = newSheetName(names);
            changes.newSheetElement = sheetElement(workbookXml_, escapedName(definedSheetName_), nextSheetId(*listing),
                                                   newSheetRelationship_);
        }
        if (!settings_.namedRange.isEmpty()) {
            changes.definedName = definedNameElement();
            changes.definedNameText = expandString(settings_.namedRange);
        }
        // Running the finaliser forces the recompute even where the setting is off.
        changes.forceRecompute = settings_.forceRecompute || settings_.runExcel;
        auto changed = changeWorkbook(workbookXml_, changes);
        if (!changed) return Status::Failed;
        workbook = std::move(*changed);
    }
    return zip_->addEntry(kWorkbookPart, kNewEntryInfo, workbook);
}

Status WriteExcelAction::runFinaliser() {
    const QString folder = globalParameters()->workingDir.isEmpty() ? "." : globalParameters()->workingDir;
    if (failed(finaliseWithExcel(folder, destination()))) {
        // A failure here only warns, because the workbook is already complete and in place.
        warn(formatMessage("Warning: cannot run MS-Excel to finalize XLSX file '%1'\n", destination()));
    }
    return Status::Ok;
}

void WriteExcelAction::release() {
    // The sheet writer goes first because it writes through zip_, and the package goes before the
    // pending file whose temporary name it writes to.
    sheet_.reset();
    zip_.reset();
    pending_.reset();
    workbookXml_.clear();
    sheetTail_.clear();
    sheetPart_.clear();
    columns_.clear();
    definedSheetName_.clear();
    sheetName_.reset();
    // With this flag and replacedCharacter_ cleared, a later run of the same action warns again.
    // The row counters need no reset, since begin sets them.
    cutSaid_ = false;
    newSheetRelationship_ = 0;
    replacedCharacter_ = false;
}

}  // namespace brisvane
