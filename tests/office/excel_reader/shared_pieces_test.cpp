/*
 * Checks small pieces that the Excel readers share: column letters, the texts for error cells, the
 * matching of columns by header name, the choice of a sheet, and the saving of the XLSX reader's
 * settings. Most tests run a table of inputs through one function and compare the results. The
 * sheet choice tests need a fixture with an action, because a choice that finds nothing logs its
 * warning through that action and the test reads the log back.
 */
#include "action/hosted.h"
#include "action/idle_action.h"
#include "action/settings.h"
#include "core/packed_utf16_string.h"
#include "office/excel_reader/column_letters.h"
#include "office/excel_reader/error_cell.h"
#include "office/excel_reader/merge_by_name.h"
#include "office/excel_reader/sheet_choice.h"
#include "support/scratch_test.h"

namespace brisvane {
namespace {

TEST(ExcelColumnLetters, CountFromAAndStopAtTheFirstOtherUnit) {
    // The first unit counts whatever it is, as its code minus 64: 'a' (97) gives 33, '?' (63)
    // gives -1, and an empty text gives -64, as a zero unit would. Later units count only from A
    // to Z: AAB goes 1, 1 * 26 + 1 = 27, 27 * 26 + 2 = 704, while Ab stops at 1.
    const std::pair<std::u16string_view, int> cases[] = {
        {u"A1", 1}, {u"Z9", 26}, {u"AA10", 27}, {u"AA7", 27}, {u"XFD1048576", 16384}, {u"a", 33},        {u"Ab", 1},
        {u"@", 0},  {u"?", -1},  {u"", -64},    {u"B$2", 2},  {u"AAB", 704},          {u"ZZZZ", 475254},
    };
    for (const auto& [reference, number] : cases) {
        EXPECT_EQ(columnLettersToNumber(reference), number) << QStringView(reference).toString().toStdString();
    }
}

TEST(ExcelColumnLetters, LongTextsSaturateInsteadOfOverflowing) {
    // Six Zs make 321272406 and a seventh would pass the range of int, so the value is held at 1
    // << 30.
    EXPECT_EQ(columnLettersToNumber(u"ZZZZZZZZZZZZZZZZZZZZ"), 1 << 30);
    // The '!' starts the number at 33 - 64 = -31, so the letters after it drive it down to the
    // lower limit.
    EXPECT_EQ(columnLettersToNumber(u"!ZZZZZZZZZZZZZ"), -(1 << 30));
    // Only the first 14 units count.
    EXPECT_EQ(columnLettersToNumber(u"AAAAAAAAAAAAAAAAAAAAAAAA"), columnLettersToNumber(u"AAAAAAAAAAAAAA"));
}

TEST(ExcelErrorCells, TheSettingChoosesTheirText) {
    const std::pair<int, const char*> cases[] = {{1, "nan"}, {2, ""}, {3, "0"}, {4, "#N/A"}};
    for (const auto& [choice, text] : cases) {
        EXPECT_EQ(qStringFromBytes(errorCellFor(static_cast<ErrorCellChoice>(choice))), QString(text)) << choice;
    }
    // Numbers on both sides of the range 1 to 4 give a missing value. A QString comparison takes
    // null and empty as equal, so isMissing is asked instead.
    for (const int missing : {0, 5, -1}) {
        EXPECT_TRUE(PackedUtf16String(errorCellFor(static_cast<ErrorCellChoice>(missing))).isMissing()) << missing;
    }
}

TEST(ExcelMergeByName, ColumnsFindTheirNamesInAnyLetterCase) {
    // The names are added out of column order, so that the leftmost column has to win and not the
    // first one added.
    HeaderNames header;
    header.add(4, "Name");
    header.add(0, "ID");
    header.add(2, "NAME");  // left of the other "name", so it counts
    header.add(3, "score");
    header.add(7, "beyond the map");
    // The map has one entry for each of the 6 sheet columns: the index of the output column that
    // it feeds, or -1. Column 0, "ID", feeds output 2; column 2 feeds 0 and column 3 feeds 1.
    // Column 4 stays -1 because column 2 has taken "name", and column 7 lies outside the map.
    EXPECT_THAT(mergeMapByName({"name", "Score", "id", "missing", "beyond the map"}, header, 6),
                ElementsAre(2, -1, 0, 1, -1, -1));
    // Of two output columns with one name, the first takes the sheet's column.
    EXPECT_THAT(mergeMapByName({"x", "id", "Id"}, header, 1), ElementsAre(1));
}

class ExcelSheetChoice : public ScratchTest {
protected:
    // Declared before the action, which is given its address, so that it is made first and
    // destroyed last.
    GlobalParameters parameters;
    Hosted<IdleAction> action{XMLNode::emptyNode(), &parameters};
};

TEST_F(ExcelSheetChoice, ASheetIsChosenByPositionOrExactName) {
    const QStringList names{"Alpha", "Beta", "alpha"};
    // Positions count from 1 and the result from 0, so "2" finds index 1. Spaces around the number
    // do no harm.
    EXPECT_EQ(SheetChoice(SheetMode::ByPosition, "2", {}).find(names), 1);
    EXPECT_EQ(SheetChoice(SheetMode::ByPosition, " 3 ", {}).find(names), 2);
    EXPECT_EQ(SheetChoice(SheetMode::ByName, "2", "alpha").find(names), 2);
    EXPECT_EQ(SheetChoice(SheetMode::ByNameFromPin, "1", "Beta").find(names), 1);
    for (const auto& missing :
         {SheetChoice(SheetMode::ByPosition, "0", {}), SheetChoice(SheetMode::ByPosition, "x", {}),
          SheetChoice(SheetMode::ByPosition, "4", {}), SheetChoice(SheetMode::ByName, "1", "BETA"),
          SheetChoice(static_cast<SheetMode>(3), "1", "Beta")}) {
        EXPECT_EQ(missing.find(names), std::nullopt);
    }
}

TEST_F(ExcelSheetChoice, TheWarningNamesTheSheetsThatThereAre) {
    const std::tuple<SheetChoice, QStringList, std::string> cases[] = {
        {SheetChoice(SheetMode::ByPosition, "3", {}),
         {"Alpha", "Beta"},
         "Could not find the sheet number 3 inside the file 'w%1.xls'. The 2 available sheets have the following "
         "names: 'Alpha', 'Beta'."},
        {SheetChoice(SheetMode::ByName, "1", "Other"),
         {"Data"},
         "Could not find the sheet 'Other' inside the file 'w%1.xls'. The only sheet is named 'Data'."},
        {SheetChoice(SheetMode::ByNameFromPin, "1", "x"),
         {},
         "Could not find the sheet 'x' inside the file 'w%1.xls'. The file has no sheets."},
        {SheetChoice(static_cast<SheetMode>(7), "1", "x"),
         {"a", "b", "c"},
         "Could not find the sheet of the unknown sheet mode 7 inside the file 'w%1.xls'. The 3 available sheets "
         "have the following names: 'a', 'b', 'c'."},
    };
    for (const auto& [choice, names, message] : cases) {
        // The file name holds %1, which QString::arg would take for a place to fill, so the name
        // must come through the making of the message unchanged.
        choice.warnNotFound(action, "w%1.xls", names);
        EXPECT_EQ(takeLog(), "2 " + message + "|");
    }
    EXPECT_TRUE(action.warningFlag && !action.errorFlag);
}

TEST(ExcelReaderSettings, TheXlsxReaderSavesAllOfThemInItsOrder) {
    // autoDate and fileName are written even with their default values; the other settings appear
    // only once they are changed.
    XlsxReaderSettings settings;
    QString text;
    QTextStream out(&text);
    saveAttributes(out, settings, nullptr);
    EXPECT_EQ(text, " autoDate='1' fileName=''");

    settings = loadSettings<XlsxReaderSettings>(XMLNode::emptyNode());
    settings.bufferSize = 2;
    settings.dropEmptyLine = settings.readFormulas = settings.allisDT = settings.fileNameFromPin = true;
    settings.mergeByName = true;
    settings.dateFormat = "yyyy";
    settings.autoDate = false;
    settings.ecc = ErrorCellChoice::Nan;
    settings.colDates = QStringList{"B", "C"};
    text.clear();
    saveAttributes(out, settings, nullptr);
    EXPECT_EQ(text,
              " bufferSize='2' dropEmptyLine='1' mergeByName='1' readFormulas='1' ecc='1' dateFormat='yyyy'"
              " autoDate='0' allisDT='1' fileNameFromPin='1' fileName=''");
    // The list of date columns is no attribute: it is saved as a child element.
    EXPECT_EQ(detail::SettingsTexts(settings, nullptr).lists(), "  <ColDates><c>B</c><c>C</c></ColDates>\n");
}

TEST(ExcelReaderSettings, TheXlsxReaderSavesTheOldestVersionThatKnowsThem) {
    const auto versionWith = [](auto change) {
        XlsxReaderSettings settings;
        // autoDate is on by default and alone asks for 2.81, which would hide the versions of the
        // other settings.
        settings.autoDate = false;
        change(settings);
        return minVersionToSave(settings);
    };
    EXPECT_EQ(versionWith([](auto&) {}), 2.08);
    EXPECT_EQ(versionWith([](auto& s) { s.autoDate = true; }), 2.81);
    EXPECT_EQ(versionWith([](auto& s) { s.allisDT = s.mergeByName = true; }), 2.81);
    EXPECT_EQ(versionWith([](auto& s) {
                  s.colSheet = "S";
                  s.timeOut = 1;
              }),
              2.63);
    EXPECT_EQ(versionWith([](auto& s) { s.sheetMode = SheetMode::ByNameFromPin; }), 2.63);
    EXPECT_EQ(versionWith([](auto& s) {
                  s.abortIfMissing = false;
                  s.readFormulas = true;
              }),
              2.62);
    // The newest version among the changed settings counts: mergeByName alone needs 2.46, but
    // together with readFormulas the answer is 2.58.
    EXPECT_EQ(versionWith([](auto& s) { s.readFormulas = s.mergeByName = true; }), 2.58);
    EXPECT_EQ(versionWith([](auto& s) { s.mergeByName = true; }), 2.46);
}

}  // namespace
}  // namespace brisvane
