/*
 * Checks the functions that read and change the parts of an XLSX package as text: they find tags
 * and attributes, list sheets, follow and add relationships, choose sheet names, change the
 * workbook part and cut a worksheet at a row. The inputs are short pieces of markup with
 * attributes, quotes and letter case in varying forms. Many results are compared as whole texts,
 * because whatever a change does not concern has to come through as it was. A function that fails
 * gives a result that is false, in several cases with a reason.
 */
#include "office/excel_writer/workbook_parts.h"

#include <gmock/gmock.h>

#include "office/excel_writer/markup_search.h"

namespace brisvane {
namespace {

using namespace std::string_literals;

// Binds the prefix r, which the r:id attributes of sheets need, and is left open so that each test
// can add its own content and end tag.
constexpr std::string_view kRoot =
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";

TEST(WorkbookParts, StartTagsAndAttributesWhereverTheyStand) {
    // The names sheets and sheetX only begin like the one that is sought, and the > inside the
    // quoted value does not end the tag.
    const std::string_view text = "<sheets><sheetX/><sheet a='1>2' name = \"N\" r:id='rId3'/></sheets>";
    const auto tag = findStartTag(text, "sheet", 0);
    // The result has two layers: the outer one tells whether the search went through, the inner
    // one holds the tag. A tag that is not closed, as at the end of this test, fails in the outer
    // layer.
    ASSERT_TRUE(tag && *tag);
    EXPECT_EQ((*tag)->text, "<sheet a='1>2' name = \"N\" r:id='rId3'/>");
    EXPECT_TRUE((*tag)->isEmptyElement());
    EXPECT_EQ(attributeValue(**tag, "name"), "N");
    EXPECT_EQ(attributeValue(**tag, "r:id"), "rId3");
    // The prefix is part of an attribute's name, so r:id does not answer for id.
    EXPECT_EQ(attributeValue(**tag, "id"), std::nullopt);
    EXPECT_FALSE(findStartTag("<sheet name='open", "sheet", 0));
}

TEST(WorkbookParts, SheetsAndTheirParts) {
    const std::string workbook = std::string(kRoot) +
                                 "<sheets><sheet name=\"Sums &amp; rates\" sheetId=\"3\" r:id=\"rId2\"/>"
                                 "<sheet state=\"visible\" r:id=\"x7\" sheetId=\"9\" name=\"B\"/></sheets></workbook>";
    const auto listing = listSheets(workbook);
    ASSERT_TRUE(listing);
    ASSERT_EQ(listing->sheets.size(), 2U);
    EXPECT_EQ(listing->sheets[0].name, "Sums & rates");
    EXPECT_EQ(listing->sheets[1].relationshipId, "x7");
    EXPECT_EQ(listing->sheets[1].sheetId, 9);
    // One more than the largest id, 9, and not the number of sheets plus one.
    EXPECT_EQ(nextSheetId(*listing), 10);
    // A sheet with neither a name nor an r:id makes the whole listing fail instead of being passed
    // over.
    EXPECT_FALSE(listSheets("<workbook><sheets><sheet sheetId='1'/></sheets></workbook>"));

    // A target that begins with a slash starts at the root of the package, any other at the folder
    // xl. Steps such as ".." are resolved, so both forms give a plain entry name.
    const std::string relationships =
        "<Relationships><Relationship Type=\"t\" Target=\"/xl/worksheets/sheet1.xml\" Id=\"x7\"/>"
        "<Relationship Id=\"rId2\" Type=\"t\" Target=\"worksheets/../worksheets/sheet2.xml\"/></Relationships>";
    EXPECT_EQ(*relationshipTarget(relationships, "x7"), "xl/worksheets/sheet1.xml");
    EXPECT_EQ(*relationshipTarget(relationships, "rId2"), "xl/worksheets/sheet2.xml");
    EXPECT_FALSE(relationshipTarget(relationships, "rId1"));
}

TEST(WorkbookParts, AnAddedSheetTakesNoIdOrPartThatIsThere) {
    // As openpyxl writes them: the Id last, the targets absolute.
    const std::string relationships =
        "<Relationships><Relationship Type=\"w\" Target=\"/xl/worksheets/sheet1.xml\" Id=\"rId1\"/>"
        "<Relationship Type=\"w\" Target=\"/xl/worksheets/sheet2.xml\" Id=\"rId4\"/></Relationships>";
    // The relationship and the part are numbered apart. The largest id, rId4, leads to 5; sheet1
    // and sheet2 are targets already and the callback reports sheet3 as present, which leaves
    // sheet4.
    const auto added = addSheetRelationship(relationships, [](const std::string& name) {
        return name == "xl/worksheets/sheet3.xml";  // a part that no relationship targets
    });
    ASSERT_TRUE(added);
    EXPECT_EQ(added->relationshipNumber, 5);
    EXPECT_EQ(added->partName, "xl/worksheets/sheet4.xml");
    EXPECT_THAT(added->relationships, testing::EndsWith("Id=\"rId4\"/><Relationship Id=\"rId5\" Type=\"http://"
                                                        "schemas.openxmlformats.org/officeDocument/2006/relationships/"
                                                        "worksheet\" Target=\"worksheets/sheet4.xml\"/>"
                                                        "</Relationships>"));
    // The new entry goes in before the end tag, which an element written as <Relationships/> does
    // not have.
    EXPECT_FALSE(addSheetRelationship("<Relationships/>", [](const std::string&) { return false; }));
}

TEST(WorkbookParts, SheetNamesThatExcelTakes) {
    // Each unit that cannot stay becomes one underscore, so the length is kept. Apostrophes are
    // replaced only at the ends of a name, and a surrogate pair stays whole while a lone surrogate
    // is replaced. An empty name becomes "Sheet".
    const std::tuple<QString, QString, bool> cases[] = {
        {"Sales 2024", "Sales 2024", false},
        {"a:b\\c/d?e*f[g]", "a_b_c_d_e_f_g_", true},
        {"", "Sheet", true},
        {"'quoted'", "_quoted_", true},
        {"it's", "it's", false},
        {QString("tab\there") + QChar(0xFFFE), "tab_here_", true},
        {QString::fromUtf16(u"\U0001F600") + QChar(0xD800) + "x", QString::fromUtf16(u"\U0001F600_x"), true},
    };
    for (const auto& [wanted, taken, replaced] : cases) {
        bool changed = false;
        EXPECT_EQ(sheetNameExcelTakes(wanted, changed), taken) << wanted.toStdString();
        EXPECT_EQ(changed, replaced) << wanted.toStdString();
    }
}

TEST(WorkbookParts, AddedSheetNames) {
    int cuts = 0;
    const auto onCut = [&] { ++cuts; };
    const QString long31(31, 'x');
    // Names clash in any letter case: Sheet1 meets sheet1, and Sheet1_2 is taken too, so the
    // number goes on to 3.
    EXPECT_EQ(uniqueSheetName("Sheet1", {"sheet1", "Sheet1_2"}, onCut), "Sheet1_3");
    EXPECT_EQ(uniqueSheetName("Other", {"Sheet1"}, onCut), "Other");
    EXPECT_EQ(cuts, 0);
    // The number has to fit within 31 units, so the name is cut to 29 before the two units of "_2"
    // are added.
    EXPECT_EQ(uniqueSheetName(long31, {long31}, onCut), QString(29, 'x') + "_2");
    EXPECT_EQ(uniqueSheetName(QString(40, 'y'), {}, onCut), QString(31, 'y'));
    // Once for the name shortened to make room for its number and once for the name of 40 units.
    EXPECT_EQ(cuts, 2);

    const std::string bound = std::string(kRoot) + "</workbook>";
    EXPECT_EQ(sheetElement(bound, "A&amp;B", 4, 7), "<sheet name=\"A&amp;B\" sheetId=\"4\" r:id=\"rId7\"/>");
    // This root does not bind the prefix r, so the sheet element has to bring the binding along.
    EXPECT_THAT(sheetElement("<workbook xmlns='m'>", "A", 1, 2),
                testing::StartsWith("<sheet xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                                    "relationships\" name=\"A\""));
}

TEST(WorkbookParts, DefinedNamesAndCalculation) {
    const std::string name = "<definedName name=\"R\">'S'!$A$1:$B$2</definedName>";
    const auto change = [&](const std::string& workbook, bool recompute = false) {
        WorkbookChanges changes;
        changes.definedName = name;
        changes.definedNameText = "R";
        changes.forceRecompute = recompute;
        const auto changed = changeWorkbook(workbook, changes);
        // A failure becomes a text too, so that one table can hold both outcomes.
        return changed ? *changed : "failed: " + changed.reason().toStdString();
    };
    // The schema fixes the order of the workbook's children: a definedNames element that has to be
    // made goes after sheets and externalReferences and before calcPr. An empty <definedNames/> is
    // opened to take the name.
    const std::pair<std::string, std::string> cases[] = {
        // replaced in place, found in any letter case and with the name not first; a sheet's own name stays
        {"<sheets></sheets><definedNames><definedName name=\"A\">1</definedName><definedName hidden=\"0\" "
         "name=\"r\">2</definedName><definedName name=\"R\" localSheetId=\"0\">3</definedName></definedNames>",
         "<sheets></sheets><definedNames><definedName name=\"A\">1</definedName>" + name +
             "<definedName name=\"R\" localSheetId=\"0\">3</definedName></definedNames>"},
        {"<sheets></sheets><definedNames><definedName name=\"A\">1</definedName></definedNames>",
         "<sheets></sheets><definedNames><definedName name=\"A\">1</definedName>" + name + "</definedNames>"},
        {"<sheets></sheets><calcPr/>", "<sheets></sheets><definedNames>" + name + "</definedNames><calcPr/>"},
        {"<sheets></sheets><externalReferences></externalReferences><definedNames/>",
         "<sheets></sheets><externalReferences></externalReferences><definedNames>" + name + "</definedNames>"},
        {"<sheets></sheets><definedNames><definedName name=\"R\">open",
         "failed: it is damaged or not laid out as expected"},
        {"<sheetz/>", "failed: it is damaged or not laid out as expected"},
    };
    for (const auto& [workbook, changed] : cases) EXPECT_EQ(change(workbook), changed) << workbook;

    WorkbookChanges recompute;
    recompute.forceRecompute = true;
    // With a calcId present, it becomes 0 and fullCalcOnLoad is set to 1; an earlier
    // fullCalcOnLoad and concurrentCalc are dropped and iterate stays. An element without a calcId
    // is left as it is.
    const std::pair<std::string, std::string> calculations[] = {
        {"<calcPr calcId=\"145621\"/>", "<calcPr calcId=\"0\" fullCalcOnLoad=\"1\"/>"},
        {"<calcPr fullCalcOnLoad='1' iterate='1' calcId='1' concurrentCalc='0'/>",
         "<calcPr iterate='1' calcId=\"0\" fullCalcOnLoad=\"1\"/>"},
        {"<calcPr iterate=\"false\"/>", "<calcPr iterate=\"false\"/>"},
    };
    for (const auto& [before, after] : calculations) EXPECT_EQ(*changeWorkbook(before, recompute), after);
}

TEST(WorkbookParts, OldSheetsAreCutAtTheirRows) {
    const std::string head = "<worksheet><dimension ref=\"A1\"/><sheetData>";
    const std::string tail = "</sheetData><mergeCells/></worksheet>";
    // These are rows 1, 4, 5 and 9: a row without a number follows the one before it.
    const std::string rows = "<row r=\"1\" spans=\"1:2\"><c r=\"A1\"/></row><row r=\"4\"/><row/><row r='9'/>";
    const std::string sheet = head + rows + tail;
    const auto cut = [&](std::int64_t startRow) {
        const auto result = cutSheet(sheet, startRow);
        EXPECT_TRUE(result);
        const SheetCut& kept = *result;
        EXPECT_EQ(kept.tail, tail);
        // The fixed beginning is taken off, which leaves the rows that were kept and the number of
        // the next row to write.
        return std::pair(std::string(kept.head.substr(head.size())), kept.nextRow);
    };
    // Start row 0 appends: every row is kept and writing goes on at 10, after row 9.
    EXPECT_EQ(cut(0), std::pair(rows, std::int64_t{10}));
    EXPECT_EQ(cut(4), std::pair("<row r=\"1\" spans=\"1:2\"><c r=\"A1\"/></row>"s, std::int64_t{4}));
    // The row without a number is row 5.
    EXPECT_EQ(cut(5), std::pair("<row r=\"1\" spans=\"1:2\"><c r=\"A1\"/></row><row r=\"4\"/>"s, std::int64_t{5}));
    EXPECT_EQ(cut(6),
              std::pair("<row r=\"1\" spans=\"1:2\"><c r=\"A1\"/></row><row r=\"4\"/><row/>"s, std::int64_t{6}));
    // A start row past the end keeps every row and leaves a gap from 10 to 19.
    EXPECT_EQ(cut(20), std::pair(rows, std::int64_t{20}));

    const auto empty = cutSheet("<worksheet><sheetData/><pageMargins/></worksheet>", 0);
    ASSERT_TRUE(empty);
    // The head ends before the empty sheetData element and the tail begins after it, so neither
    // holds the element and whoever joins them has to write it.
    EXPECT_TRUE(empty->emptySheetData);
    EXPECT_EQ(empty->head, "<worksheet>");
    EXPECT_EQ(empty->tail, "<pageMargins/></worksheet>");
    EXPECT_EQ(empty->nextRow, 1);
    // Rows that would be lost.
    const std::pair<std::string, std::string> damaged[] = {
        {"<worksheet><sheetData><row r=\"1\"/></worksheet>", "its rows are cut short"},
        {"<worksheet><sheetData><row r=\"1\"/></sheetData><pageMargins", "it is cut short"},
        {"<worksheet><cols/></worksheet>", "it has no sheetData element"},
    };
    for (const auto& [part, reason] : damaged) {
        // Start row 0 would keep every row, yet the cut still fails when the end of the rows or of
        // the sheet is not there.
        const auto result = cutSheet(part, 0);
        EXPECT_TRUE(!result && result.failure().reason == QString::fromStdString(reason)) << part;
    }
}

}  // namespace
}  // namespace brisvane
