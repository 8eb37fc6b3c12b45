/*
 * Edits the XML of a workbook by finding tags and copying the text around them, without building a
 * tree. Nothing is kept between calls: texts go in, and new texts, views or failures come out. For
 * an added sheet, listSheets and nextSheetId give the sheet number, addSheetRelationship gives the
 * relationship and part name, and sheetElement makes the element that changeWorkbook puts in.
 * changeWorkbook passes over the text once from front to back. cutSheet splits an old sheet around
 * the place for new rows.
 */
#include "office/excel_writer/workbook_parts.h"

#include <QStringList>

#include <algorithm>
#include <string_view>

#include "office/excel_writer/markup_search.h"
#include "office/excel_writer/xlsx_text.h"

namespace brisvane {
namespace {

constexpr char kRelationshipsNamespace[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr char kWorksheetPrefix[] = "xl/worksheets/sheet";

const Failure kNotUnderstood{"it is damaged or not laid out as expected"};

// Calls `take` with each start tag of the element in [from, to) until it answers true.
template <class Take>
Result<> forEachTag(std::string_view text, std::string_view name, std::size_t from, std::size_t to, Take take) {
    // Success also covers the case that no tag was found, so callers keep their own record of what
    // they saw. The search goes on right behind the start tag, so nested elements are visited too.
    for (;;) {
        const auto tag = findStartTag(text, name, from, to);
        if (!tag) return tag.failure();
        if (!*tag || take(**tag)) return {};
        from = (*tag)->end;
    }
}

// A target is relative to the folder of the workbook part, unless it begins with a slash.
std::string partNameOf(std::string_view target) {
    // worksheets/sheet1.xml and /xl/worksheets/sheet1.xml both give xl/worksheets/sheet1.xml, and
    // ../a.xml gives a.xml. A step up from the top is ignored.
    std::string path = target.starts_with('/') ? std::string(target.substr(1)) : "xl/" + std::string(target);
    QStringList resolved;
    for (const QString& segment : QString::fromStdString(path).split('/')) {
        if (segment == "..") {
            if (!resolved.isEmpty()) resolved.removeLast();
        } else if (segment != "." && !segment.isEmpty()) {
            resolved << segment;
        }
    }
    return resolved.join('/').toStdString();
}

// The number of "xl/worksheets/sheet12.xml".
std::optional<long long> worksheetNumber(std::string_view partName) {
    if (!partName.starts_with(kWorksheetPrefix) || !partName.ends_with(".xml")) return std::nullopt;
    // std::size counts the array's terminating zero, hence one less.
    partName.remove_prefix(std::size(kWorksheetPrefix) - 1);
    partName.remove_suffix(4);
    return decimalNumber(partName);
}

std::string worksheetPartName(long long number) { return kWorksheetPrefix + std::to_string(number) + ".xml"; }

// Takes the last occurrence, so the insertion becomes the last child of the root. A root written
// as an empty element has no closing tag and is a failure.
Result<std::string> insertBefore(std::string_view text, std::string_view closing, std::string_view insertion) {
    const std::size_t at = text.rfind(closing);
    if (at == std::string_view::npos) return kNotUnderstood;
    return std::string(text.substr(0, at)).append(insertion).append(text.substr(at));
}

struct Span {
    std::size_t begin;
    std::size_t end;
};

// The old definition of a global name, if the definitions between `from` and `to` hold one.
Result<std::optional<Span>> findDefinedName(std::string_view workbook, std::size_t from, std::size_t to,
                                            const QString& name) {
    std::optional<StartTag> found;
    // A name with localSheetId belongs to one sheet and may exist beside a global one of the same
    // name, so it is passed over. Names match in any letter case, as in Excel.
    const auto walked = forEachTag(workbook, "definedName", from, to, [&](const StartTag& tag) {
        const auto value = attributeValue(tag, "name");
        if (value && !attributeValue(tag, "localSheetId") &&
            unescapeXmlEntities(*value).compare(name, Qt::CaseInsensitive) == 0) {
            found = tag;
        }
        return found.has_value();
    });
    if (!walked) return walked.failure();
    if (!found) return std::optional<Span>();
    if (found->isEmptyElement()) return std::optional(Span{found->begin, found->end});
    constexpr std::string_view kEnd = "</definedName>";
    const std::size_t end = workbook.find(kEnd, found->end);
    // This catches npos, the largest value there is, as well as an end tag that lies behind the
    // list.
    if (end >= to) return kNotUnderstood;
    return std::optional(Span{found->begin, end + kEnd.size()});
}

// Writes the defined name into the workbook text from `from`, and answers where the copy goes on.
Result<std::size_t> putDefinedName(std::string& out, std::string_view workbook, std::size_t from,
                                   const WorkbookChanges& changes) {
    // The order of elements in a workbook puts defined names behind the sheets and the external
    // references, so a new list goes behind the latter if they are there, else behind the sheets.
    const std::size_t references = workbook.find("</externalReferences>", from);
    const std::size_t sheets = workbook.find("</sheets>", from);
    const std::size_t start = references != std::string_view::npos ? references + std::size("</externalReferences>") - 1
                              : sheets != std::string_view::npos   ? sheets + std::size("</sheets>") - 1
                                                                   : std::string_view::npos;
    if (start == std::string_view::npos) return kNotUnderstood;
    const std::string wrapped = "<definedNames>" + *changes.definedName + "</definedNames>";

    const auto list = findStartTag(workbook, "definedNames", start);
    if (!list) return list.failure();
    // An empty list element has no end tag to insert before, so a full list takes its place.
    if (*list && (*list)->isEmptyElement()) {
        out.append(workbook.substr(from, (*list)->begin - from)).append(wrapped);
        return (*list)->end;
    }
    const std::size_t listEnd = workbook.find("</definedNames>", start);
    if (*list && listEnd == std::string_view::npos) return kNotUnderstood;
    if (!*list) {
        out.append(workbook.substr(from, start - from)).append(wrapped);
        return start;
    }
    const auto old = findDefinedName(workbook, (*list)->end, listEnd, changes.definedNameText);
    if (!old) return old.failure();
    // Without an old definition the span is empty and lies just before the list's end tag, so the
    // same copy either replaces or inserts.
    const Span replaced = old->value_or(Span{listEnd, listEnd});
    out.append(workbook.substr(from, replaced.begin - from)).append(*changes.definedName);
    return replaced.end;
}

// Asks for a full calculation on loading. As before, a workbook without calcId is left as it is.
Result<std::size_t> putFullCalculation(std::string& out, std::string_view workbook, std::size_t from) {
    const auto tag = findStartTag(workbook, "calcPr", from);
    if (!tag) return tag.failure();
    if (!*tag) return from;
    const auto calcId = attributeSpan(**tag, "calcId");
    if (!calcId) return from;
    // Only the tag's text before calcId is kept. A fullCalcOnLoad in it is cut out, as an
    // attribute given twice would make the XML malformed. These positions count from the start of
    // the tag, not of the workbook.
    std::string_view kept = (*tag)->text.substr(0, calcId->begin);
    out.append(workbook.substr(from, (*tag)->begin - from));
    if (const auto full = attributeSpan(**tag, "fullCalcOnLoad"); full && full->end <= calcId->begin) {
        out.append(kept.substr(0, full->begin)).append(kept.substr(full->end));
    } else {
        out.append(kept);
    }
    out.append(" calcId=\"0\" fullCalcOnLoad=\"1\"").append((*tag)->isEmptyElement() ? "/>" : ">");
    return (*tag)->end;
}

}  // namespace

Result<SheetListing> listSheets(std::string_view workbook) {
    const auto sheets = findStartTag(workbook, "sheets", 0);
    if (!sheets) return sheets.failure();
    if (!*sheets || (*sheets)->isEmptyElement()) return kNotUnderstood;
    SheetListing listing{.end = workbook.find("</sheets>", (*sheets)->end), .sheets = {}};
    if (listing.end == std::string_view::npos) return kNotUnderstood;

    // The callback can stop the walk but not fail it, so a sheet without a name or r:id is noted
    // here and becomes a failure afterwards. A missing sheetId is accepted.
    bool understood = true;
    const auto walked = forEachTag(workbook, "sheet", (*sheets)->end, listing.end, [&](const StartTag& tag) {
        const auto name = attributeValue(tag, "name");
        const auto sheetId = attributeValue(tag, "sheetId");
        const auto id = attributeValue(tag, "r:id");
        understood = name && id;
        if (understood) {
            listing.sheets.push_back({.name = unescapeXmlEntities(*name),
                                      .sheetId = sheetId ? decimalNumber(*sheetId) : std::nullopt,
                                      .relationshipId = std::string(*id)});
        }
        return !understood;
    });
    if (!walked) return walked.failure();
    if (!understood) return kNotUnderstood;
    return listing;
}

Result<std::string> relationshipTarget(std::string_view relationships, std::string_view id) {
    std::optional<std::string> target;
    const auto walked = forEachTag(relationships, "Relationship", 0, std::string_view::npos, [&](const StartTag& tag) {
        // The first relationship with the id decides. If it is external or has no target, `target`
        // stays unset and the call fails below. An absent TargetMode means Internal.
        if (attributeValue(tag, "Id") != id) return false;
        const auto value = attributeValue(tag, "Target");
        if (value && attributeValue(tag, "TargetMode").value_or("Internal") == "Internal") target = partNameOf(*value);
        return true;
    });
    if (!walked) return walked.failure();
    if (!target || target->empty()) return kNotUnderstood;
    return *target;
}

Result<AddedSheet> addSheetRelationship(std::string_view relationships,
                                        const std::function<bool(const std::string&)>& isPartTaken) {
    // Both start at 1, so the lowest new numbers are rId2 and sheet2. They are counted apart: rId1
    // and rId7 with sheet1 and sheet3 give rId8 and sheet4.
    long long largestId = 1;
    long long largestSheet = 1;
    const auto walked = forEachTag(relationships, "Relationship", 0, std::string_view::npos, [&](const StartTag& tag) {
        const std::string_view id = attributeValue(tag, "Id").value_or("");
        if (id.starts_with("rId")) largestId = std::max(largestId, decimalNumber(id.substr(3)).value_or(0));
        const auto target = attributeValue(tag, "Target");
        if (target) largestSheet = std::max(largestSheet, worksheetNumber(partNameOf(*target)).value_or(0));
        return false;
    });
    if (!walked) return walked.failure();

    AddedSheet added{.relationships = {}, .relationshipNumber = largestId + 1, .partName = {}};
    // The package may hold a part that no relationship names, so the number rises until the name
    // is free.
    long long sheet = largestSheet + 1;
    while (isPartTaken(worksheetPartName(sheet))) ++sheet;
    added.partName = worksheetPartName(sheet);
    const std::string element = "<Relationship Id=\"rId" + std::to_string(added.relationshipNumber) + "\" Type=\"" +
                                kRelationshipsNamespace + "/worksheet\" Target=\"worksheets/sheet" +
                                std::to_string(sheet) + ".xml\"/>";
    auto text = insertBefore(relationships, "</Relationships>", element);
    if (!text) return text.failure();
    added.relationships = std::move(*text);
    return added;
}

Result<std::string> addSheetContentType(std::string_view contentTypes, const std::string& partName) {
    // Content types name a part with a slash in front, the package without one. No Override of the
    // same part is looked for, so the name must be new.
    return insertBefore(contentTypes, "</Types>",
                        "<Override PartName=\"/" + partName +
                            "\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml."
                            "worksheet+xml\"/>");
}

// Each bad UTF-16 unit becomes one underscore, so the length stays: A/B? becomes A_B_. Different
// names can become equal here, so this belongs before uniqueSheetName.
QString sheetNameExcelTakes(const QString& wanted, bool& replaced) {
    replaced = wanted.isEmpty();
    if (replaced) return QStringLiteral("Sheet");
    QString name = wanted;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        // A surrogate is kept only as half of a pair, which the loop then steps over as one.
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < name.size() && name[i + 1].isLowSurrogate();
        // A tab or a line end in an attribute would be read back as a blank.
        const bool fits = pair || (c >= 0x20 && c != 0xFFFE && c != 0xFFFF && !QChar::isSurrogate(c));
        const bool apostropheAtEnd = c == u'\'' && (i == 0 || i + 1 == name.size());
        if (!fits || apostropheAtEnd || std::u16string_view(u":\\/?*[]").find(c) != std::u16string_view::npos) {
            name[i] = u'_';
            replaced = true;
        }
        if (pair) ++i;
    }
    return name;
}

QString uniqueSheetName(QString wanted, const QStringList& existing, const std::function<void()>& onCut) {
    bool cut = false;
    // std::exchange lets onCut run at the first cut only, whether the limit or a suffix caused it.
    const auto cutTo = [&](QString& name, qsizetype length) {
        if (name.size() <= length) return;
        if (!std::exchange(cut, true)) onCut();
        // A character outside the BMP is not split.
        name.truncate(name.at(length - 1).isHighSurrogate() ? length - 1 : length);
    };
    const auto taken = [&](const QString& name) { return existing.contains(name, Qt::CaseInsensitive); };
    cutTo(wanted, kLongestSheetName);
    if (!taken(wanted)) return wanted;
    // Each try starts again from `wanted`, so suffixes do not pile up. A name of 31 units is cut
    // to 29 for _2 and to 28 for _10, which keeps the result within the limit.
    for (int number = 2;; ++number) {
        const QString suffix = "_" + QString::number(number);
        QString stem = wanted;
        cutTo(stem, kLongestSheetName - suffix.size());
        if (!taken(stem + suffix)) return stem + suffix;
    }
}

std::string sheetElement(std::string_view workbook, const std::string& escapedName, long long sheetId,
                         long long relationshipNumber) {
    // Without a binding for its prefix, r:id would make the XML invalid. If the root element
    // cannot be read, the prefix counts as unbound. The name is put in as it is, so it must be
    // escaped already.
    const auto root = findStartTag(workbook, "workbook", 0);
    const bool bound = root && *root && attributeValue(**root, "xmlns:r") == kRelationshipsNamespace;
    return std::string("<sheet ") + (bound ? "" : "xmlns:r=\"" + std::string(kRelationshipsNamespace) + "\" ") +
           "name=\"" + escapedName + "\" sheetId=\"" + std::to_string(sheetId) + "\" r:id=\"rId" +
           std::to_string(relationshipNumber) + "\"/>";
}

long long nextSheetId(const SheetListing& listing) {
    // Starting at 1 makes 2 the lowest answer. Ids 1 and 5 give 6: gaps are not filled, and a
    // sheet without an id counts as 0.
    long long largest = 1;
    for (const auto& sheet : listing.sheets) largest = std::max(largest, sheet.sheetId.value_or(0));
    return largest + 1;
}

Result<std::string> changeWorkbook(std::string_view workbook, const WorkbookChanges& changes) {
    std::string out;
    out.reserve(workbook.size() + 1024);
    // After each step `out` holds the finished copy of the text before `from`. The steps must
    // follow the order of the elements, sheets, defined names, calcPr, since `from` never goes
    // back and a tag before it would not be found.
    std::size_t from = 0;
    if (changes.newSheetElement) {
        const auto listing = listSheets(workbook);
        if (!listing) return listing.failure();
        out.append(workbook.substr(0, listing->end)).append(*changes.newSheetElement);
        // The closing sheets tag is not copied yet, because putDefinedName may have to find it
        // from here.
        from = listing->end;
    }
    if (changes.definedName) {
        const auto next = putDefinedName(out, workbook, from, changes);
        if (!next) return next.failure();
        from = *next;
    }
    if (changes.forceRecompute) {
        const auto next = putFullCalculation(out, workbook, from);
        if (!next) return next.failure();
        from = *next;
    }
    return out.append(workbook.substr(from));
}

// The head and tail are views into `sheet`, so its text must outlive them.
Result<SheetCut> cutSheet(std::string_view sheet, std::int64_t startRow) {
    const auto data = findStartTag(sheet, "sheetData", 0);
    if (!data) return data.failure();
    if (!*data) return Failure{"it has no sheetData element"};
    const std::size_t end = (*data)->isEmptyElement() ? (*data)->end : sheet.find("</sheetData>", (*data)->end);
    if (end == std::string_view::npos) return Failure{"its rows are cut short"};
    // What stands behind the rows is written as it is, so it must end the sheet.
    const std::size_t last = sheet.find_last_not_of(" \t\r\n");
    // Only the end of the closing tag is compared, so one with a namespace prefix passes too.
    if (!sheet.substr(0, last + 1).ends_with("worksheet>")) return Failure{"it is cut short"};
    if ((*data)->isEmptyElement()) {
        return SheetCut{.head = sheet.substr(0, (*data)->begin),
                        .tail = sheet.substr((*data)->end),
                        .nextRow = std::max<std::int64_t>(startRow, 1),
                        .emptySheetData = true};
    }

    // A row without a number follows the one before it.
    std::int64_t number = 0;
    std::int64_t largest = 0;
    std::size_t exact = end;
    std::size_t later = end;
    // Rows numbered 3, none and 7 count as 3, 4 and 7. The largest number is kept rather than the
    // last, so that appended rows get higher numbers even when the old ones are out of order.
    const auto walked = forEachTag(sheet, "row", (*data)->end, end, [&](const StartTag& row) {
        const auto r = attributeValue(row, "r");
        number = r ? decimalNumber(*r).value_or(number + 1) : number + 1;
        largest = std::max(largest, number);
        if (startRow > 1 && number == startRow && exact == end) exact = row.begin;
        if (startRow > 1 && number >= startRow && later == end) later = row.begin;
        return false;
    });
    if (!walked) return walked.failure();
    if (startRow > 1) {
        // With rows 3, 4 and 7 and a start of 5, none matches exactly, so the cut falls before row
        // 7: 3 and 4 stay, 7 goes. A start beyond the last row keeps them all.
        const std::size_t cut = exact != end ? exact : later;
        return SheetCut{.head = sheet.substr(0, cut), .tail = sheet.substr(end), .nextRow = startRow};
    }
    // A start of 1 or below appends here; with no rows at all, nextRow is 1.
    return SheetCut{.head = sheet.substr(0, end), .tail = sheet.substr(end), .nextRow = largest + 1};
}

}  // namespace brisvane
