#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"

// The changes that the workbook writer makes to the parts of a workbook that it updates, as texts. The parts are cut
// at the start tags that these find and are otherwise left as they are.
namespace brisvane {

inline constexpr char kWorkbookPart[] = "xl/workbook.xml";
inline constexpr char kWorkbookRelationshipsPart[] = "xl/_rels/workbook.xml.rels";
inline constexpr char kContentTypesPart[] = "[Content_Types].xml";
inline constexpr int kLongestSheetName = 31;

struct SheetListing {
    struct Sheet {
        QString name;
        std::optional<long long> sheetId;
        std::string relationshipId;
    };

    std::size_t end;  // where "</sheets>" begins
    std::vector<Sheet> sheets;
};

// The sheets of "xl/workbook.xml" in their order.
Result<SheetListing> listSheets(std::string_view workbook);

// The part that a relationship of "xl/_rels/workbook.xml.rels" targets, as a name in the package.
Result<std::string> relationshipTarget(std::string_view relationships, std::string_view id);

struct AddedSheet {
    std::string relationships;  // the new text of the part
    long long relationshipNumber;
    std::string partName;  // "xl/worksheets/sheet3.xml"
};

// A relationship to a new worksheet part whose name the package does not have yet.
Result<AddedSheet> addSheetRelationship(std::string_view relationships,
                                        const std::function<bool(const std::string&)>& isPartTaken);

Result<std::string> addSheetContentType(std::string_view contentTypes, const std::string& partName);

// A sheet name that Excel takes, but for its length: each character that Excel forbids (: \ / ? * [ ]), an
// apostrophe at either end and a control character or one that XML cannot hold become "_", and an empty name is
// "Sheet". `replaced` tells whether anything changed.
QString sheetNameExcelTakes(const QString& wanted, bool& replaced);

// The name for a sheet that is added: cut to 31 characters and made to differ from the others in any letter case.
// `onCut` is called once when the name had to be cut. With no other names, it is the name that Excel keeps.
QString uniqueSheetName(QString wanted, const QStringList& existing, const std::function<void()>& onCut);

struct WorkbookChanges {
    // The new sheet's element, added at the end of the sheets; nothing when the sheet is there already.
    std::optional<std::string> newSheetElement;
    // The element of a defined name without the sheet: "<definedName name=...>...</definedName>".
    std::optional<std::string> definedName;
    QString definedNameText;  // its name, for finding an old definition
    bool forceRecompute = false;
};

// The sheet element for an added sheet. It binds the relationships prefix itself when the workbook does not.
std::string sheetElement(std::string_view workbook, const std::string& escapedName, long long sheetId,
                         long long relationshipNumber);
long long nextSheetId(const SheetListing& listing);

Result<std::string> changeWorkbook(std::string_view workbook, const WorkbookChanges& changes);

// What stays of an old sheet part when its rows are replaced from a row on, or appended to.
struct SheetCut {
    std::string_view head;  // up to the first row that is replaced, or to the end of the rows
    std::string_view tail;  // from "</sheetData>" to the end
    std::int64_t nextRow;
    bool emptySheetData = false;  // the sheet had "<sheetData/>": the head lacks the start tag, the tail its end
};

// `startRow` above 1 replaces from that row; 0 or below appends. A sheet without its rows whole, or cut short
// behind them, is a failure: its rows would be lost.
Result<SheetCut> cutSheet(std::string_view sheet, std::int64_t startRow);

}  // namespace brisvane
