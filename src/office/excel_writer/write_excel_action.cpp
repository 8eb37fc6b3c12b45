#include "office/excel_writer/write_excel_action.h"

#include <QLocale>
#include <QSet>

#include <cmath>
#include <limits>

#include "action/column_choice.h"
#include "action/settings.h"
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

constexpr std::int64_t kLastExcelRow = 1048576;

ExcelWriterSettings defaultsFor(const GlobalParameters* parameters) {
    ExcelWriterSettings defaults;
    defaults.nrIncludeTitleRow = parameters && parameters->documentVersion <= 2.56;
    return defaults;
}

bool updatesInPlace(ExcelWriterSettings::Mode mode) {
    return mode == ExcelWriterSettings::Mode::AddSheet || mode == ExcelWriterSettings::Mode::RewriteSheet;
}

bool addsSheet(ExcelWriterSettings::Mode mode) {
    return mode == ExcelWriterSettings::Mode::AddSheet || mode == ExcelWriterSettings::Mode::AddSheetToCopy;
}

QString dateFormatOf(int type, const QString& own) {
    const QLocale system = QLocale::system();
    switch (type) {
        case 0:
            return own;
        case 1:
            return system.dateFormat(QLocale::ShortFormat);
        case 2:
            return system.dateFormat(QLocale::LongFormat);
        case 3:
            return system.timeFormat(QLocale::ShortFormat);
        case 4:
            return system.timeFormat(QLocale::LongFormat);
        case 5:
            return system.dateTimeFormat(QLocale::ShortFormat);
        case 6:
            return system.dateTimeFormat(QLocale::LongFormat);
        default:
            return {};
    }
}

// The whole part of a number, 0 for what is none; as a double read it, cut toward zero.
std::int64_t wholeNumberOf(const QString& text) {
    const double number = text.toDouble();
    constexpr double kLargest = 1e18;
    return std::isfinite(number) && std::abs(number) < kLargest ? static_cast<std::int64_t>(number) : 0;
}

}  // namespace

WriteExcelAction::WriteExcelAction(const XMLNode& node, GlobalParameters* parameters)
    : RowWriterAction(node, parameters), settings_(loadSettings(node, defaultsFor(parameters))) {}

void WriteExcelAction::saveSettings(QTextStream& out, const QString& hostText) const {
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
    const auto floatFormat = FloatFormat::parse(settings_.floatToString);
    // A number stands as it is inside the markup.
    if (!floatFormat || settings_.floatToString.contains('<') || settings_.floatToString.contains('&')) {
        return fail(formatMessage("%1: floatToString '%2' must hold exactly one conversion of a double\n", errorHead(),
                                  settings_.floatToString));
    }
    if (settings_.dateFormatExcel < 0 || settings_.dateFormatExcel >= std::ssize(kDateFormatIds)) {
        return fail(formatMessage("%1: dateFormatExcel must lie from 0 to 11, not %2\n", errorHead(),
                                  settings_.dateFormatExcel));
    }
    const QString ownFormat = expandString(settings_.dateFormat);
    CellFormats formats{.floatFormat = *floatFormat,
                        .noNans = settings_.noNans,
                        .textsAreFormulas = settings_.equalisFormula,
                        .dateFormat = dateFormatOf(settings_.dateFormatType, ownFormat)};
    sheet_.emplace(std::move(formats), [this](std::string_view bytes) { return zip_->write(bytes); });
    return Status::Ok;
}

Status WriteExcelAction::begin(const OneRow& row) {
    if (settings_.writeAllColumns) {
        columns_.clear();
    } else if (settings_.toWrite.isEmpty()) {
        return fail(formatMessage("%1: no column to write?\n", errorHead()));
    } else if (auto chosen = requireColumns(*this, row, settings_.toWrite, errorHead())) {
        columns_ = std::move(*chosen);
    } else {
        return Status::Failed;
    }
    if (failed(
            doCheckNameCollision(row, settings_.checkNameCollision, *this, columns_, settings_.fileNameDestination))) {
        return Status::Failed;
    }
    auto kinds = cellKinds(row);
    if (!kinds) return Status::Failed;
    columnCount_ = std::ssize(*kinds);

    rowCounter_ = 1;
    rangeFirstRow_ = 1;
    if (failed(settings_.mode == Mode::NewWorkbook ? createPackage() : updateWorkbook())) return Status::Failed;

    if (settings_.firstLineContainsColumnNames) {
        QStringList names = row.getColNamesDeep();
        if (!columns_.empty()) {
            QStringList chosen;
            for (const int column : columns_) chosen << names[column];
            names = chosen;
        }
        if (failed(check(sheet_->writeTitleRow(rowCounter_, names)))) return Status::Failed;
        ++rowCounter_;
    }
    sheet_->setColumns(std::move(*kinds));
    return Status::Ok;
}

std::optional<std::vector<CellKind>> WriteExcelAction::cellKinds(const OneRow& row) {
    const std::size_t count = columns_.empty() ? row.numberOfColumns() : columns_.size();
    std::vector<CellKind> kinds(count);
    bool wrong = false;
    for (std::size_t position = count; position-- > 0;) {
        const int column = columns_.empty() ? static_cast<int>(position) : columns_[position];
        const QString& name = row.colName(column);
        const MetaType type = row.getMetaType(column);
        if (settings_.toDate.contains(name)) {
            kinds[position] = CellKind::Date;
        } else if (settings_.toFormula.contains(name)) {
            kinds[position] = CellKind::Formula;
            if (type == MetaType::Key || type == MetaType::Double) {
                abortRun(formatMessage("ERROR writing to Excel file '%1': type of column '%2' is not string/unknown.\n",
                                       destination(), name));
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
    if (rowCounter_ == kLastExcelRow + 1) {
        warn(
            formatMessage("Warning: You won't be able to open the Excel file '%1' inside MS-Excel because it's too "
                          "large (nRows>1048576). However, you can still use the file with Brisvane.\n",
                          destination()));
    }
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
    if (zip_ && zip_->entryTooLarge()) {
        return fail(
            formatMessage("\nERROR writing to XLSX file '%1': the sheet would be larger than 4 GiB\n", destination()));
    }
    return fail(formatMessage("\nERROR: cannot write to XLSX file '%1'\n", destination()));
}

Status WriteExcelAction::openOutput(const QString& destination) {
    const QString temporary = formatMessage("%1_tmp_%2_%3", destination, getIdx(), MainUI::getNearUniqueRandomID());
    pending_.emplace(destination, temporary);
    zip_ = ZipWriter::create(temporary, destination);
    return okIf(zip_ != nullptr);
}

Status WriteExcelAction::createPackage() {
    workbookEnd_ = WorkbookEnd::New;
    const QString name = destination();
    if (settings_.createDir) createParentFolders(name);
    if (failed(openOutput(name))) return failToUpdate();
    const std::string styles = newStyles(kDateFormatIds[settings_.dateFormatExcel]);
    const bool written =
        !failed(zip_->addEntry(kContentTypesPart, kNewEntryInfo, newContentTypes())) &&
        !failed(zip_->addEntry("_rels/.rels", kNewEntryInfo, newPackageRelationships())) &&
        !failed(zip_->addEntry(kWorkbookRelationshipsPart, kNewEntryInfo, newWorkbookRelationships())) &&
        !failed(zip_->addEntry("xl/styles.xml", kNewEntryInfo, styles)) &&
        !failed(zip_->openEntry(kNewSheetPart, kNewEntryInfo)) && !failed(zip_->write(freshSheetHead()));
    return written ? Status::Ok : failToUpdate();
}

Status WriteExcelAction::updateWorkbook() {
    const bool inPlace = updatesInPlace(settings_.mode);
    const QString sourceName = inPlace ? destination()
                               : settings_.mode == Mode::AddSheetToCopy || settings_.mode == Mode::RewriteSheetOfCopy
                                   ? expandFile(settings_.fileNameSource)
                                   : QString();
    auto source = ZipReader::open(sourceName);
    if (!source) {
        // A workbook that is there is never replaced because it cannot be read.
        if (settings_.createIfNotExists && !(inPlace && fileExists(sourceName))) {
            warn(formatMessage("\nWarning Cannot read Excel file '%1'\n", sourceName));
            return createPackage();
        }
        return fail(formatMessage("\nERROR Reading Excel file '%1'\n", sourceName));
    }
    if (!inPlace && settings_.createDir) createParentFolders(destination());
    if (failed(openOutput(destination()))) return failToUpdate();

    bool found = false;
    if (!addsSheet(settings_.mode) && failed(findSheet(*source, sourceName, found))) return Status::Failed;
    if (!found) {
        rowCounter_ = rangeFirstRow_ = 1;
        if (failed(addSheetParts(*source))) return Status::Failed;
    }
    if (failed(copyOtherEntries(*source, sourceName, found ? sheetPart_ : std::string()))) return Status::Failed;
    if (failed(zip_->openEntry(sheetPart_, kNewEntryInfo))) return failToUpdate();
    if (rowCounter_ != 1) return beginOldSheet(*source);
    return check(sheet_->writeRaw(freshSheetHead()));
}

// Reads and writes again the parts that list the sheets, with a new one.
Status WriteExcelAction::addSheetParts(ZipReader& source) {
    workbookEnd_ = WorkbookEnd::AddedSheet;
    const auto relationships = readZipEntry(source, kWorkbookRelationshipsPart);
    const auto contentTypes = readZipEntry(source, kContentTypesPart);
    const auto workbook = readZipEntry(source, kWorkbookPart);
    if (!relationships || !*relationships || !contentTypes || !*contentTypes || !workbook || !*workbook) {
        return failToUpdate();
    }
    // A part that is there, or that the content types name, is taken even if no relationship targets it.
    QSet<QString> taken;
    auto entry = source.goToFirstEntry();
    for (; entry && *entry; entry = source.goToNextEntry())
        taken << QString::fromStdString(source.entry().name).toLower();
    if (!entry) return failToUpdate();
    const QString namedParts = QString::fromStdString(**contentTypes).toLower();
    const auto isPartTaken = [&](const std::string& name) {
        const QString part = QString::fromStdString(name).toLower();
        return taken.contains(part) || namedParts.contains("\"/" + part + "\"");
    };
    const auto added = addSheetRelationship(**relationships, isPartTaken);
    if (!added) return failToUpdate();
    const auto types = addSheetContentType(**contentTypes, added->partName);
    if (!types || !listSheets(**workbook)) return failToUpdate();
    if (failed(zip_->addEntry(kWorkbookRelationshipsPart, kNewEntryInfo, added->relationships)) ||
        failed(zip_->addEntry(kContentTypesPart, kNewEntryInfo, *types))) {
        return failToUpdate();
    }
    newSheetRelationship_ = added->relationshipNumber;
    sheetPart_ = added->partName;
    workbookXml_ = **workbook;
    return Status::Ok;
}

Status WriteExcelAction::findSheet(ZipReader& source, const QString& sourceName, bool& found) {
    const std::int64_t startRow = wholeNumberOf(expandString(settings_.startRow));
    rowCounter_ = rangeFirstRow_ = startRow;
    auto workbook = readZipEntry(source, kWorkbookPart);
    if (!workbook || !*workbook) return failToUpdate();
    const auto listing = listSheets(**workbook);
    if (!listing) return failToUpdate();

    using SheetMode = ExcelWriterSettings::SheetMode;
    const SheetListing::Sheet* sheet = nullptr;
    if (settings_.sheetMode == SheetMode::ByName) {
        const QString wanted = expandString(settings_.sheetName);
        for (const auto& candidate : listing->sheets) {
            if (!sheet && candidate.name == wanted) sheet = &candidate;
        }
        if (!sheet && !settings_.createIfNotExists) {
            QString names;
            if (listing->sheets.size() == 1) {
                names = formatMessage("only sheet is named '%1'.", listing->sheets.front().name);
            } else {
                names = formatMessage("%1 available sheets have the following names: ", std::ssize(listing->sheets));
                for (std::size_t i = 0; i < listing->sheets.size(); ++i) {
                    names += (i == 0 ? "'" : ", '") + listing->sheets[i].name + "'";
                }
                names += ".";
            }
            return fail(formatMessage("ExcelWriter: Could not find sheet named '%1' inside the file '%2'. The %3",
                                      wanted, sourceName, names));
        }
    } else if (settings_.sheetMode == SheetMode::ByNumber) {
        const QString number = expandString(settings_.sheetIdx);
        const long long wanted = number.toLongLong();
        long long largest = 0;
        for (const auto& candidate : listing->sheets) {
            if (!sheet && candidate.sheetId == wanted) sheet = &candidate;
            largest = std::max(largest, candidate.sheetId.value_or(0));
        }
        if (!sheet && !settings_.createIfNotExists) {
            const QString range = largest < 2
                                      ? QString("only sheet has the index '1').")
                                      : formatMessage("valid range of sheet indexes is from 1 to %1).", largest);
            return fail(formatMessage("ExcelWriter: Could not find sheet number '%1' inside the file '%2' (The %3",
                                      wanted, sourceName, range));
        }
    }
    if (!sheet) return Status::Ok;

    found = true;
    workbookEnd_ = WorkbookEnd::RewrittenSheet;
    definedSheetName_ = sheet->name;
    const auto relationships = readZipEntry(source, kWorkbookRelationshipsPart);
    const auto contentTypes = readZipEntry(source, kContentTypesPart);
    if (!relationships || !*relationships || !contentTypes || !*contentTypes) return failToUpdate();
    const auto target = relationshipTarget(**relationships, sheet->relationshipId);
    if (!target) return failToUpdate();
    sheetPart_ = *target;
    if (failed(zip_->addEntry(kContentTypesPart, kNewEntryInfo, **contentTypes)) ||
        failed(zip_->addEntry(kWorkbookRelationshipsPart, kNewEntryInfo, **relationships))) {
        return failToUpdate();
    }
    workbookXml_ = std::move(**workbook);
    return Status::Ok;
}

Status WriteExcelAction::copyOtherEntries(ZipReader& source, const QString& sourceName,
                                          const std::string& skippedSheet) {
    auto entry = source.goToFirstEntry();
    if (!entry) return fail(formatMessage("\nERROR: cannot decompress file '%1'.\n", sourceName));
    for (; entry && *entry; entry = source.goToNextEntry()) {
        const std::string& name = source.entry().name;
        if (name == kContentTypesPart || name == kWorkbookPart || name == kWorkbookRelationshipsPart ||
            (!skippedSheet.empty() && name == skippedSheet)) {
            continue;
        }
        switch (copyZipEntry(*zip_, source)) {
            case CopyResult::Copied:
                break;
            case CopyResult::ReadFailed:
                return fail(formatMessage("\nERROR: cannot open file '%1' in the zipfile for read",
                                          QString::fromStdString(name)));
            case CopyResult::WriteFailed:
                return fail(formatMessage("\nERROR: cannot open file '%1' in the zipfile for write",
                                          QString::fromStdString(name)));
        }
    }
    if (!entry) return fail(formatMessage("\nERROR: cannot decompress file '%1'.\n", sourceName));
    return Status::Ok;
}

// Keeps the old rows before the start row, or all of them when rows are appended.
Status WriteExcelAction::beginOldSheet(ZipReader& source) {
    const auto old = readZipEntry(source, sheetPart_);
    if (!old) {
        return fail(formatMessage("\nERROR: cannot open file '%1' in the zipfile for read",
                                  QString::fromStdString(sheetPart_)));
    }
    const auto cut = *old ? cutSheet(**old, rowCounter_) : std::optional<SheetCut>();
    if (!cut) return failToUpdate();
    if (!*cut) {
        if (rowCounter_ < 1) rowCounter_ = rangeFirstRow_ = 1;
        return check(sheet_->writeRaw(freshSheetHead()));
    }
    rowCounter_ = rangeFirstRow_ = (*cut)->nextRow;
    if ((*cut)->emptySheetData) {
        sheetTail_ = "</sheetData>" + std::string((*cut)->tail);
        if (failed(check(sheet_->writeRaw((*cut)->head)))) return Status::Failed;
        return check(sheet_->writeRaw("<sheetData>"));
    }
    sheetTail_ = (*cut)->tail;
    return check(sheet_->writeRaw((*cut)->head));
}

Status WriteExcelAction::finish() {
    if (!zip_) return Status::Ok;
    const std::string_view tail = sheetTail_.empty() ? defaultSheetTail() : std::string_view(sheetTail_);
    if (failed(check(sheet_->writeRaw(tail)))) return Status::Failed;
    if (failed(zip_->closeEntry())) return check(SheetText::Outcome::WriteFailed);
    if (failed(finishWorkbook()) || failed(zip_->close())) {
        return fail(formatMessage("\nERROR: cannot finalize XLSX file '%1'\n", destination()));
    }
    if (failed(pending_->commit(*globalParameters(), 0))) return failToUpdate();
    return settings_.runExcel ? runFinaliser() : Status::Ok;
}

QString WriteExcelAction::cutSheetName(QString name) {
    if (name.size() <= kLongestSheetName) return name;
    warn(formatMessage("WARNING: in the Excelfile '%1' the SheetName '%2' is too long: truncating at 31 chars.",
                       destination(), name));
    return uniqueSheetName(name, {}, [] {});
}

std::string WriteExcelAction::escapedName(const QString& text) {
    bool replaced = false;
    std::string escaped = escapeXmlAmpQuote(text, replaced);
    if (replaced && !std::exchange(replacedCharacter_, true)) {
        warn(formatMessage("WARNING: in the Excelfile '%1' a character that XML cannot hold was replaced by U+FFFD",
                           destination()));
    }
    return escaped;
}

std::string WriteExcelAction::definedNameElement() {
    if (settings_.namedRange.isEmpty()) return {};
    const std::int64_t first =
        rangeFirstRow_ + (!settings_.nrIncludeTitleRow && settings_.firstLineContainsColumnNames ? 1 : 0);
    QString reference = definedSheetName_;
    reference.replace('\'', "''");
    return "<definedName name=\"" + escapedName(expandString(settings_.namedRange)) + "\">'" + escapedName(reference) +
           "'!$A$" + std::to_string(first) + ":$" +
           columnLetters(static_cast<int>(std::max<std::int64_t>(columnCount_ - 1, 0))) + "$" +
           std::to_string(rowCounter_ - 1) + "</definedName>";
}

Status WriteExcelAction::finishWorkbook() {
    std::string workbook;
    if (workbookEnd_ == WorkbookEnd::New) {
        definedSheetName_ = cutSheetName(expandString(settings_.sheetName));
        workbook = newWorkbook(escapedName(definedSheetName_), definedNameElement());
    } else {
        WorkbookChanges changes;
        if (workbookEnd_ == WorkbookEnd::AddedSheet) {
            const auto listing = listSheets(workbookXml_);
            if (!listing) return Status::Failed;
            QStringList names;
            for (const auto& sheet : listing->sheets) names << sheet.name;
            const QString wanted = expandString(settings_.sheetName);
            bool warned = false;
            definedSheetName_ = uniqueSheetName(wanted, names, [&] {
                if (!std::exchange(warned, true)) {
                    warn(formatMessage(
                        "WARNING: in the Excelfile '%1' the SheetName '%2' is too long: truncating at 31 chars.",
                        destination(), wanted));
                }
            });
            changes.newSheetElement = sheetElement(workbookXml_, escapedName(definedSheetName_), nextSheetId(*listing),
                                                   newSheetRelationship_);
        }
        if (!settings_.namedRange.isEmpty()) {
            changes.definedName = definedNameElement();
            changes.definedNameText = expandString(settings_.namedRange);
        }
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
        warn(formatMessage("Warning: cannot run MS-Excel to finalize XLSX file '%1'\n", destination()));
    }
    return Status::Ok;
}

void WriteExcelAction::release() {
    sheet_.reset();
    zip_.reset();
    pending_.reset();
    workbookXml_.clear();
    sheetTail_.clear();
    sheetPart_.clear();
    columns_.clear();
    definedSheetName_.clear();
    newSheetRelationship_ = 0;
    replacedCharacter_ = false;
}

}  // namespace brisvane
