// How the workbook writer updates a workbook that is there: it copies the package, rewrites the parts that list
// the sheets, and leaves the sheet that it writes open for the rows.

#include <QSet>

#include <cmath>

#include "common/message.h"
#include "io/file_system.h"
#include "io/run_outputs.h"
#include "office/excel_writer/new_package.h"
#include "office/excel_writer/workbook_parts.h"
#include "office/excel_writer/write_excel_action.h"
#include "office/zip/zip_copy.h"

namespace brisvane {
namespace {

// In these two modes the source is the destination itself. Reading and writing can overlap because
// the output grows under a temporary name until finish commits it.
bool updatesInPlace(ExcelWriterSettings::Mode mode) {
    return mode == ExcelWriterSettings::Mode::AddSheet || mode == ExcelWriterSettings::Mode::RewriteSheet;
}

// True for the modes that add a sheet without looking for one first. The rewriting modes can still
// end up adding one, when findSheet returns with `found` false.
bool addsSheet(ExcelWriterSettings::Mode mode) {
    return mode == ExcelWriterSettings::Mode::AddSheet || mode == ExcelWriterSettings::Mode::AddSheetToCopy;
}

// The whole part of a number, 0 for what is none; as a double read it, cut toward zero.
std::int64_t wholeNumberOf(const QString& text) {
    const double number = text.toDouble();
    constexpr double kLargest = 1e18;
    return std::isfinite(number) && std::abs(number) < kLargest ? static_cast<std::int64_t>(number) : 0;
}

// A part that the update needs; without it, the update cannot be made.
Result<std::string> readPart(ZipReader& source, const std::string& name) {
    // There are two layers: the outer result fails when the entry cannot be read, and the inner
    // optional is empty when the package has no such entry. Each gets its own reason, which
    // failToRead puts at the end of its message.
    auto content = readZipEntry(source, name);
    if (!content) return Failure{"it is damaged: " + content.failure().reason};
    if (!*content) return Failure{"the workbook has no such part"};
    return std::move(**content);
}

// Both branches supply the end of the sentence that starts with "The". A listing with no sheets
// takes the second branch and gives a count of 0 and no names.
QString missingNamedSheet(const QString& wanted, const QString& sourceName, const SheetListing& listing) {
    QString names;
    if (listing.sheets.size() == 1) {
        names = formatMessage("only sheet is named '%1'.", listing.sheets.front().name);
    } else {
        names = formatMessage("%1 available sheets have the following names: ", std::ssize(listing.sheets));
        for (std::size_t i = 0; i < listing.sheets.size(); ++i) {
            names += (i == 0 ? "'" : ", '") + listing.sheets[i].name + "'";
        }
        names += ".";
    }
    return formatMessage("ExcelWriter: Could not find sheet named '%1' inside the file '%2'. The %3", wanted,
                         sourceName, names);
}

// The closing bracket comes with `range`, since the message opens it before "The". A largest id of
// 0 or 1 takes the singular text; 4 gives "from 1 to 4".
QString missingNumberedSheet(long long wanted, const QString& sourceName, long long largest) {
    const QString range = largest < 2 ? QString("only sheet has the index '1').")
                                      : formatMessage("valid range of sheet indexes is from 1 to %1).", largest);
    return formatMessage("ExcelWriter: Could not find sheet number '%1' inside the file '%2' (The %3", wanted,
                         sourceName, range);
}

}  // namespace

Status WriteExcelAction::updateWorkbook() {
    const bool inPlace = updatesInPlace(settings_.mode);
    const QString sourceName = inPlace ? destination()
                               : settings_.mode == Mode::AddSheetToCopy || settings_.mode == Mode::RewriteSheetOfCopy
                                   ? expandFile(settings_.fileNameSource)
                                   : QString();
    // A pipe or a device holds no workbook that could be read and written again.
    if (inPlace && isSpecialFile(sourceName)) {
        return fail(formatMessage("\nERROR Reading Excel file '%1': it is no file that can be updated\n", sourceName));
    }
    // Read now, the workbook would lack what the other writer puts in it, and one of the two would be lost.
    if (RunOutputs::isBeingWritten(*globalParameters(), sourceName)) {
        return fail(
            formatMessage("\nERROR Reading Excel file '%1': another action of the run writes it and has not "
                          "finished\n",
                          sourceName));
    }
    auto source = ZipReader::open(sourceName);
    if (!source) {
        // A workbook that is there is never replaced because it cannot be read.
        if (settings_.createIfNotExists && !(inPlace && fileExists(sourceName))) {
            // createPackage opens the output itself and writes the head of the sheet, so begin can
            // go on as after an update, with the rows starting at 1.
            warn(formatMessage("\nWarning Cannot read Excel file '%1'\n", sourceName));
            return createPackage();
        }
        return fail(formatMessage("\nERROR Reading Excel file '%1'\n", sourceName));
    }
    if (!inPlace && settings_.createDir) createParentFolders(destination());
    if (failed(openOutput(destination()))) return failToUpdate();

    bool found = false;
    // A missing sheet is reported through `found`, not through the status: Ok with `found` false
    // means that a sheet is to be added.
    if (!addsSheet(settings_.mode) && failed(findSheet(*source, sourceName, found))) return Status::Failed;
    if (!found) {
        // findSheet may have left the wanted start row in both counters. A new sheet has no older
        // rows, so a start row of 5 goes back to 1, which also keeps the test below from treating
        // the sheet as an old one.
        rowCounter_ = rangeFirstRow_ = 1;
        if (failed(addSheetParts(*source, sourceName))) return Status::Failed;
    }
    if (failed(copyOtherEntries(*source, sourceName, found ? sheetPart_ : std::string()))) return Status::Failed;
    // This entry comes after the copied ones because it stays open while the rows stream into it;
    // finish closes it before the workbook part is added.
    if (failed(zip_->openEntry(sheetPart_, kNewEntryInfo))) return failToUpdate();
    // A start row of 1 keeps nothing of an old sheet, so its part is not read and the sheet begins
    // like a new one. Any other value, 0 and negative ones included, needs the old content.
    if (rowCounter_ != 1) return beginOldSheet(*source, sourceName);
    return check(sheet_->writeRaw(freshSheetHead()));
}

// Reads and writes again the parts that list the sheets, with a new one.
Status WriteExcelAction::addSheetParts(ZipReader& source, const QString& sourceName) {
    workbookEnd_ = WorkbookEnd::AddedSheet;
    const auto relationships = readPart(source, kWorkbookRelationshipsPart);
    if (!relationships) return failToRead(sourceName, kWorkbookRelationshipsPart, relationships.failure());
    const auto contentTypes = readPart(source, kContentTypesPart);
    if (!contentTypes) return failToRead(sourceName, kContentTypesPart, contentTypes.failure());
    auto workbook = readPart(source, kWorkbookPart);
    if (!workbook) return failToRead(sourceName, kWorkbookPart, workbook.failure());
    // A part that is there, or that the content types name, is taken even if no relationship targets it.
    QSet<QString> taken;
    auto entry = source.goToFirstEntry();
    // The loop ends both after the last entry and on a failed step; the check after it tells the
    // two apart. Names are kept in lower case, so "Sheet2.xml" and "sheet2.xml" count as one.
    for (; entry && *entry; entry = source.goToNextEntry())
        taken << QString::fromStdString(source.entry().name).toLower();
    if (!entry) return fail(formatMessage("\nERROR: cannot decompress file '%1'.\n", sourceName));
    const QString namedParts = QString::fromStdString(*contentTypes).toLower();
    const auto isPartTaken = [&](const std::string& name) {
        const QString part = QString::fromStdString(name).toLower();
        // The search includes the quotes and the leading slash, so "/xl/sheet1.xml" is not found
        // inside a longer name such as "/old/xl/sheet1.xml".
        return taken.contains(part) || namedParts.contains("\"/" + part + "\"");
    };
    const auto added = addSheetRelationship(*relationships, isPartTaken);
    if (!added) return failToRead(sourceName, kWorkbookRelationshipsPart, added.failure());
    const auto types = addSheetContentType(*contentTypes, added->partName);
    if (!types) return failToRead(sourceName, kContentTypesPart, types.failure());
    // The listing is only tested here; finishWorkbook parses the same text again for the names. An
    // unusable workbook part thus stops the run before any row is written, with its reason in the
    // message.
    if (const auto listing = listSheets(*workbook); !listing)
        return failToRead(sourceName, kWorkbookPart, listing.failure());
    // The workbook part is not written with these two: it waits in workbookXml_ for
    // finishWorkbook, because a named range needs the last row.
    if (failed(zip_->addEntry(kWorkbookRelationshipsPart, kNewEntryInfo, added->relationships)) ||
        failed(zip_->addEntry(kContentTypesPart, kNewEntryInfo, *types))) {
        return failToUpdate();
    }
    newSheetRelationship_ = added->relationshipNumber;
    sheetPart_ = added->partName;
    workbookXml_ = std::move(*workbook);
    return Status::Ok;
}

Status WriteExcelAction::findSheet(ZipReader& source, const QString& sourceName, bool& found) {
    const std::int64_t startRow = wholeNumberOf(expandString(settings_.startRow));
    // Both counters take the start row before the sheet is looked up. A value below 1, which text
    // that is no number also gives, asks to append; beginOldSheet then puts the real row in its
    // place.
    rowCounter_ = rangeFirstRow_ = startRow;
    auto workbook = readPart(source, kWorkbookPart);
    if (!workbook) return failToRead(sourceName, kWorkbookPart, workbook.failure());
    const auto listing = listSheets(*workbook);
    if (!listing) return failToRead(sourceName, kWorkbookPart, listing.failure());

    using SheetMode = ExcelWriterSettings::SheetMode;
    const SheetListing::Sheet* sheet = nullptr;
    if (settings_.sheetMode == SheetMode::ByName) {
        // The name as this writer would have written it. Excel takes no two names that differ only in case, so a
        // name in another case is the same sheet.
        const QString wanted = newSheetName({});
        // An exact match goes before one that differs in case, wherever it stands: with "DATA" and
        // "Data" listed and "Data" wanted, this pass takes the second, and the next pass changes
        // nothing.
        for (const auto& candidate : listing->sheets) {
            if (!sheet && candidate.name == wanted) sheet = &candidate;
        }
        for (const auto& candidate : listing->sheets) {
            if (!sheet && candidate.name.compare(wanted, Qt::CaseInsensitive) == 0) sheet = &candidate;
        }
        if (!sheet && !settings_.createIfNotExists) return fail(missingNamedSheet(wanted, sourceName, *listing));
    } else if (settings_.sheetMode == SheetMode::ByNumber) {
        const long long wanted = expandString(settings_.sheetIdx).toLongLong();
        long long largest = 0;
        for (const auto& candidate : listing->sheets) {
            // The number is compared with the id that the sheet carries, not with its place in the
            // list. A sheet without an id matches no number and counts as 0 for the largest.
            if (!sheet && candidate.sheetId == wanted) sheet = &candidate;
            largest = std::max(largest, candidate.sheetId.value_or(0));
        }
        if (!sheet && !settings_.createIfNotExists) return fail(missingNumberedSheet(wanted, sourceName, largest));
    }
    // A sheet mode that is neither by name nor by number also arrives here without a sheet,
    // whatever createIfNotExists says, and so leads to an added one.
    if (!sheet) return Status::Ok;

    found = true;
    workbookEnd_ = WorkbookEnd::RewrittenSheet;
    // This is the name as the workbook spells it, which can differ in case from the setting;
    // definedNameElement refers to it.
    definedSheetName_ = sheet->name;
    const auto relationships = readPart(source, kWorkbookRelationshipsPart);
    if (!relationships) return failToRead(sourceName, kWorkbookRelationshipsPart, relationships.failure());
    const auto contentTypes = readPart(source, kContentTypesPart);
    if (!contentTypes) return failToRead(sourceName, kContentTypesPart, contentTypes.failure());
    const auto target = relationshipTarget(*relationships, sheet->relationshipId);
    if (!target) return failToRead(sourceName, kWorkbookRelationshipsPart, target.failure());
    sheetPart_ = *target;
    // Both parts go out unchanged, since the sheet keeps its part and its relationship. They must
    // be written here because copyOtherEntries passes over them.
    if (failed(zip_->addEntry(kContentTypesPart, kNewEntryInfo, *contentTypes)) ||
        failed(zip_->addEntry(kWorkbookRelationshipsPart, kNewEntryInfo, *relationships))) {
        return failToUpdate();
    }
    workbookXml_ = std::move(*workbook);
    return Status::Ok;
}

Status WriteExcelAction::copyOtherEntries(ZipReader& source, const QString& sourceName,
                                          const std::string& skippedSheet) {
    auto entry = source.goToFirstEntry();
    if (!entry) return fail(formatMessage("\nERROR: cannot decompress file '%1'.\n", sourceName));
    for (; entry && *entry; entry = source.goToNextEntry()) {
        const std::string& name = source.entry().name;
        // These three parts are written by findSheet or addSheetParts and by finishWorkbook;
        // copying them too would put each name into the package twice.
        if (name == kContentTypesPart || name == kWorkbookPart || name == kWorkbookRelationshipsPart ||
            (!skippedSheet.empty() && name == skippedSheet)) {
            continue;
        }
        const CopyResult result = copyZipEntry(*zip_, source);
        if (result != CopyResult::Copied) return failToCopy(result, name);
    }
    if (!entry) return fail(formatMessage("\nERROR: cannot decompress file '%1'.\n", sourceName));
    return Status::Ok;
}

// Keeps the old rows before the start row, or all of them when rows are appended. A sheet whose part is missing
// has no rows to keep; one whose part is damaged stops the update, which would lose them.
Status WriteExcelAction::beginOldSheet(ZipReader& source, const QString& sourceName) {
    const auto old = readZipEntry(source, sheetPart_);
    if (!old) return failToCopy(CopyResult::ReadFailed, sheetPart_);
    if (!*old) {
        // Appending to nothing starts at row 1, while a start row of 5 stays 5 even though no rows
        // stand before it.
        if (rowCounter_ < 1) rowCounter_ = rangeFirstRow_ = 1;
        return check(sheet_->writeRaw(freshSheetHead()));
    }
    const auto cut = cutSheet(**old, rowCounter_);
    if (!cut) return failToRead(sourceName, sheetPart_, cut.failure());
    // The cut decides where the new rows begin. The range follows it, so a named range covers the
    // rows of this run and not the kept ones.
    rowCounter_ = rangeFirstRow_ = cut->nextRow;
    if (cut->emptySheetData) {
        // In this case the head leaves no sheetData element open for the rows. It is opened by
        // hand after the head, and its end tag goes in front of the tail that finish writes.
        sheetTail_ = "</sheetData>" + std::string(cut->tail);
        if (failed(check(sheet_->writeRaw(cut->head)))) return Status::Failed;
        return check(sheet_->writeRaw("<sheetData>"));
    }
    // The tail is stored in a member because finish needs it after the old sheet's text, local to
    // this method, is gone.
    sheetTail_ = cut->tail;
    return check(sheet_->writeRaw(cut->head));
}

Status WriteExcelAction::failToRead(const QString& sourceName, const std::string& part, const Failure& reason) {
    return fail(formatMessage("\nERROR Reading Excel file '%1': its part '%2' cannot be used: %3\n", sourceName,
                              QString::fromStdString(part), reason.reason));
}

Status WriteExcelAction::failToCopy(CopyResult result, const std::string& entry) {
    const char* const text = result == CopyResult::WriteFailed
                                 ? "\nERROR: cannot open file '%1' in the zipfile for write"
                                 : "\nERROR: cannot open file '%1' in the zipfile for read";
    return fail(formatMessage(text, QString::fromStdString(entry)));
}

}  // namespace brisvane
