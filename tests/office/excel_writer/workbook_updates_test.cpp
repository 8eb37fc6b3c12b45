/*
 * Runs whole flows that write a small table into an existing XLSX workbook, then checks the
 * workbook, the log and the files in the folder. The fixture's update chains a table reader to the
 * writer with the settings under test. Mode 1 adds a sheet, mode 2 writes into a sheet of the
 * workbook, and modes 3 and 4 do the same to a copy of a source workbook. Results are read back as
 * text and in places through LibreOffice. The failure tests compare the workbook's bytes with
 * those from before the run.
 */
#include <gmock/gmock.h>

#include <QCoreApplication>

#include "support/flow_test.h"
#include "support/full_disk.h"
#include "support/shell.h"
#include "support/xlsx_support.h"

namespace brisvane {
namespace {

// The part after each colon does not reach the workbook, where the titles are id and name.
const std::string kRows = "id:K\tname:U\n7\tseven\n8\teight\n";

class WorkbookUpdates : public FlowTest {
protected:
    WorkbookUpdates() { writeFile(input_, kRows); }

    // The table stands elsewhere, so that the folder holds only workbooks and a full disk spares it.
    FlowOutcome update(const std::string& settings) {
        // The writer passes its rows on, so a run that succeeds gives the input table back, which
        // the tests check with Gives(kRows).
        return run(chain({"<readTable file='" + input_ + "'/>", "<writeExcel " + settings + "/>"}));
    }

    // Adds a sheet, appends to one with a defined name, and replaces the rows of a copy from row 3.
    void updateInThreeWays(const std::string& existing, const std::string& appended) {
        // Callers pass a name that differs from a present sheet only in letter case, so the new
        // sheet must get a number.
        EXPECT_THAT(update("mode='1' fileNameDestination='book.xlsx' sheetName='" + existing + "'"), Gives(kRows));
        // Start row 0 appends below the last row. The range name items differs only in case from
        // the workbook's own Items and takes its place.
        EXPECT_THAT(update("mode='2' fileNameDestination='book.xlsx' sheetName='" + appended +
                           "' startRow='0' namedRange='items'"),
                    Gives(kRows));
        // The copy starts from the workbook as the two updates above left it. From row 3 on, the
        // bolt row and the appended titles and rows give way to the two new rows, written without
        // titles.
        EXPECT_THAT(update("mode='4' fileNameSource='book.xlsx' fileNameDestination='copy.xlsx' sheetMode='0' "
                           "sheetIdx='1' startRow='3' firstLineContainsColumnNames='0'"),
                    Gives(kRows));
    }

private:
    // Declared before input_, whose initialiser asks it for a path. The constructor's body then
    // writes the table there.
    const QTemporaryDir elsewhere_;
    const std::string input_ = elsewhere_.filePath("rows.tsv").toStdString();
};

std::string afterUpdates(const std::string& addedSheet) {
    // Data had 3 rows, so the appended titles are row 4 and the values rows 5 and 6. The named
    // range covers the values without the titles, hence $A$5:$B$6.
    return "== Data\nitem\tcount\nnut\t4\nbolt\t2\nid\tname\n7\tseven\n8\teight\n== Other\nother\n== " + addedSheet +
           "\nid\tname\n7\tseven\n8\teight\nitems='Data'!$A$5:$B$6\n";
}
// Only the beginning of the copy, as its other sheets follow.
const std::string kCopy = "== Data\nitem\tcount\nnut\t4\n7\tseven\n8\teight\n";

TEST_F(WorkbookUpdates, OfAWorkbookFromOpenpyxl) {
    makeOpenpyxlWorkbook("book.xlsx");
    updateInThreeWays("data", "Data");
    EXPECT_EQ(workbookAsText("book.xlsx"), afterUpdates("data_2"));
    EXPECT_THAT(workbookAsText("copy.xlsx"), testing::StartsWith(kCopy));
    // Opening the result in a second program shows that more than the tests' own reader accepts
    // it.
    EXPECT_THAT(libreOfficeSheets("book.xlsx"), HasSubstr("== data_2.csv\nid,name\n7,seven\n8,eight\n"));

    // A copy that is the source itself is read whole before it is replaced.
    EXPECT_THAT(update("mode='4' fileNameSource='book.xlsx' fileNameDestination='book.xlsx' sheetName='Other'"),
                Gives(kRows));
    // Without a start row the old content of the sheet, the single row "other", is replaced from
    // the top.
    EXPECT_THAT(workbookAsText("book.xlsx"), HasSubstr("== Other\nid\tname\n7\tseven\n8\teight\n== data_2\n"));
    // No temporary file may remain beside the workbooks.
    EXPECT_THAT(filesIn(), ElementsAre("book.xlsx", "copy.xlsx"));
}

TEST_F(WorkbookUpdates, OfAWorkbookFromLibreOffice) {
    makeLibreOfficeWorkbook("book.xlsx");
    updateInThreeWays("DATA", "Data");
    // The added sheet keeps the letter case that was asked for, although the clash was with Data.
    EXPECT_EQ(workbookAsText("book.xlsx"), afterUpdates("DATA_2"));
    EXPECT_THAT(workbookAsText("copy.xlsx"), testing::StartsWith(kCopy));
    EXPECT_THAT(libreOfficeSheets("copy.xlsx"), HasSubstr("== Data.csv\nitem,count\nnut,4\n7,seven\n8,eight\n"));
}

TEST_F(WorkbookUpdates, OfAWorkbookLaidOutAsExcelDoes) {
    makeExcelWorkbook("book.xlsx");
    EXPECT_THAT(update("mode='1' fileNameDestination='book.xlsx' sheetName='uses'"), Gives(kRows));
    // Position 3 turns out to be Defines, the second sheet in the text below: positions count a
    // sheet that the text does not show. Defines has 2 rows, so the titles go to row 3 and the
    // values to rows 4 and 5. With nrIncludeTitleRow the range begins at the titles, $A$3:$B$5.
    EXPECT_THAT(update("mode='2' fileNameDestination='book.xlsx' sheetMode='0' sheetIdx='3' startRow='0' "
                       "namedRange='Global' nrIncludeTitleRow='1'"),
                Gives(kRows));
    // The formula in row 1 stands above the start row and stays, while the one in row 5 is
    // replaced along with its row.
    EXPECT_THAT(update("mode='4' fileNameSource='book.xlsx' fileNameDestination='copy.xlsx' sheetName='Uses' "
                       "startRow='3' firstLineContainsColumnNames='0'"),
                Gives(kRows));
    EXPECT_EQ(workbookAsText("book.xlsx"),
              "== Uses\nuses\t=Defines!B2\n\t\n3\t\n\t\n5\t=Global*2\n"
              "== Defines\ndefined\t\n\t42\nid\tname\n7\tseven\n8\teight\n"
              "== uses_2\nid\tname\n7\tseven\n8\teight\n"
              "Global='Defines'!$A$3:$B$5\nLocal=Defines!$A$1@1\n");
    EXPECT_THAT(workbookAsText("copy.xlsx"), testing::StartsWith("== Uses\nuses\t=Defines!B2\n\t\n7\tseven\n8\teight\n"
                                                                 "== Defines\n"));
    // Formulas may depend on the replaced cells, so the copy asks the program that opens it to
    // calculate everything afresh.
    EXPECT_THAT(outputOf("unzip -p copy.xlsx xl/workbook.xml"),
                HasSubstr("<calcPr calcId=\"0\" fullCalcOnLoad=\"1\"/>"));
    // The other parts are copied with their dates.
    EXPECT_THAT(zipListing("copy.xlsx"), HasSubstr("xl/calcChain.xml 2010-05-06 8\n"));
    EXPECT_THAT(libreOfficeSheets("book.xlsx"), HasSubstr("== Defines.csv\ndefined,\n,42\nid,name\n7,seven\n"));

    // The destination folder is not there yet, and createDir makes it. The new sheet comes after
    // those of the source, uses_2 included.
    EXPECT_THAT(update("mode='3' fileNameSource='copy.xlsx' fileNameDestination='more/added.xlsx' createDir='1' "
                       "sheetName='New'"),
                Gives(kRows));
    EXPECT_THAT(workbookAsText("more/added.xlsx"),
                HasSubstr("== uses_2\nid\tname\n7\tseven\n8\teight\n== New\nid\tname\n7\tseven\n8\teight\nGlobal="));
}

TEST_F(WorkbookUpdates, AWorkbookThatCannotBeUpdatedStaysAsItWas) {
    makeOpenpyxlWorkbook("book.xlsx");
    const std::string before = readFile("book.xlsx");
    // The first two cases find no sheet and may not create one. The third has its sheet but fails
    // over a number format, with one file as both source and destination.
    const std::pair<std::string, std::string> cases[] = {
        {"mode='2' fileNameDestination='book.xlsx' sheetName='Absent' createIfNotExists='0'",
         "1 ExcelWriter: Could not find sheet named 'Absent' inside the file 'book.xlsx'. The 2 available sheets have "
         "the following names: 'Data', 'Other'.|"},
        {"mode='2' fileNameDestination='book.xlsx' sheetMode='0' sheetIdx='3' createIfNotExists='0'",
         "1 ExcelWriter: Could not find sheet number '3' inside the file 'book.xlsx' (The valid range of sheet indexes "
         "is from 1 to 2).|"},
        {"mode='4' fileNameSource='book.xlsx' fileNameDestination='book.xlsx' sheetName='Data' startRow='2' "
         "floatToString='%s'",
         "floatToString '%s'"},
    };
    for (const auto& [settings, message] : cases) {
        EXPECT_THAT(update(settings), FailsWith(message)) << settings;
        // The workbook is made once for all three cases, which works only because each failure
        // leaves it unchanged.
        EXPECT_EQ(readFile("book.xlsx"), before);
        EXPECT_THAT(filesIn(), ElementsAre("book.xlsx"));
    }

    // A file that is there but is no workbook is never replaced.
    writeFile("book.xlsx", "not a workbook");
    // createIfNotExists is not set to 0 here, and still the file is refused and not written over.
    EXPECT_THAT(update("mode='2' fileNameDestination='book.xlsx'"),
                FailsWith("1 \nERROR Reading Excel file 'book.xlsx'\n|"));
    EXPECT_EQ(readFile("book.xlsx"), "not a workbook");
    // Where there is none, one is made.
    const FlowOutcome outcome = update("mode='1' fileNameDestination='new.xlsx'");
    // A destination that does not exist yet is only a warning, and the flow succeeds. Without a
    // sheet name the new sheet is called Sheet1.
    EXPECT_TRUE(outcome.succeeded);
    EXPECT_EQ(outcome.log, "2 \nWarning Cannot read Excel file 'new.xlsx'\n|");
    EXPECT_EQ(workbookAsText("new.xlsx"), "== Sheet1\nid\tname\n7\tseven\n8\teight\n");
}

// A part cut short inside a sound package is named as the cause, and the workbook stays as it was: rows are never
// dropped for want of the end of a sheet.
TEST_F(WorkbookUpdates, AWorkbookWhosePartsAreCutShortIsNamedAsTheCause) {
    // The slices keep the beginning of a part. Adding 6, the length of </row>, ends the sheet
    // right after its first row, so only the absent end shows that more rows followed; adding 12
    // does the same for </sheetData>. Adding 20 to the start of a Relationship tag stops inside
    // that tag.
    const struct {
        std::string part;
        std::string cut;  // a Python expression of the part's bytes `d`
        std::string settings;
        std::string reason;
    } cases[] = {
        {"xl/workbook.xml", "d[:d.index(b'</sheets>')]", "mode='2' sheetName='Data'",
         "its part 'xl/workbook.xml' cannot be used: it is damaged or not laid out as expected"},
        {"xl/workbook.xml", "d[:d.index(b'</sheets>')]", "mode='1'",
         "its part 'xl/workbook.xml' cannot be used: it is damaged or not laid out as expected"},
        {"xl/_rels/workbook.xml.rels", "d[:d.rindex(b'<Relationship ') + 20]", "mode='1'",
         "its part 'xl/_rels/workbook.xml.rels' cannot be used: a start tag is not closed"},
        {"xl/_rels/workbook.xml.rels", "d[:d.index(b'<Relationship ') + 20]", "mode='2' sheetName='Data'",
         "its part 'xl/_rels/workbook.xml.rels' cannot be used: a start tag is not closed"},
        {"xl/worksheets/sheet1.xml", "d[:d.index(b'</row>') + 6]", "mode='2' sheetName='Data' startRow='0'",
         "its part 'xl/worksheets/sheet1.xml' cannot be used: its rows are cut short"},
        {"xl/worksheets/sheet1.xml", "d[:d.index(b'</row>') + 6]", "mode='2' sheetName='Data' startRow='3'",
         "its part 'xl/worksheets/sheet1.xml' cannot be used: its rows are cut short"},
        {"xl/worksheets/sheet1.xml", "d[:d.index(b'</sheetData>') + 12]",
         "mode='4' fileNameSource='book.xlsx' sheetName='Data' startRow='0'",
         "its part 'xl/worksheets/sheet1.xml' cannot be used: it is cut short"},
    };
    for (const auto& c : cases) {
        makeOpenpyxlWorkbook("book.xlsx");
        // The dash makes Python read its program from standard input, which is the text in the
        // second argument. All entries are read before the same file is opened for writing.
        // Writing the package anew gives it correct sizes and checksums, so that the damage lies
        // in the one part and not in the zip.
        outputOf(
            "/usr/bin/python3 - book.xlsx '" + c.part + "' \"" + c.cut + "\"",
            "import sys, zipfile\n"
            "with zipfile.ZipFile(sys.argv[1]) as z: entries = [(i, z.read(i)) for i in z.infolist()]\n"
            "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
            "    for info, d in entries: z.writestr(info, eval(sys.argv[3]) if info.filename == sys.argv[2] else d)\n");
        // Read after the cut, because the damaged workbook is what has to survive the run.
        const std::string before = readFile("book.xlsx");
        EXPECT_THAT(update(c.settings + " fileNameDestination='book.xlsx'"),
                    FailsWith("1 \nERROR Reading Excel file 'book.xlsx': " + c.reason + "\n|"))
            << c.part << " " << c.settings;
        EXPECT_EQ(readFile("book.xlsx"), before);
        EXPECT_THAT(filesIn(), ElementsAre("book.xlsx"));
    }
}

// The start row is a number cut toward zero, and a text that is none appends; any other sheet mode adds a sheet.
TEST_F(WorkbookUpdates, TheStartRowAndTheSheetModeAsTheyAreWritten) {
    // Data has 3 rows. 'abc' is no number, so the rows go below them; 2.9 becomes 2, so only the
    // title row stays. Sheet mode 2 selects neither by position nor by name, and the new sheet
    // becomes Data_2 because Data is taken.
    const std::pair<std::string, std::string> cases[] = {
        {"startRow='abc'", "== Data\nitem\tcount\nnut\t4\nbolt\t2\n7\tseven\n8\teight\n== Other\nother\n"},
        {"startRow='2.9'", "== Data\nitem\tcount\n7\tseven\n8\teight\n== Other\nother\n"},
        {"sheetMode='2' startRow='2'",
         "== Data\nitem\tcount\nnut\t4\nbolt\t2\n== Other\nother\n== Data_2\n7\tseven\n8\teight\n"},
    };
    for (const auto& [settings, sheets] : cases) {
        makeOpenpyxlWorkbook("book.xlsx");
        EXPECT_THAT(
            update("mode='2' fileNameDestination='book.xlsx' sheetName='Data' firstLineContainsColumnNames='0' " +
                   settings),
            Gives(kRows));
        // No range name is given in these runs, so the workbook's own Items is kept as it was.
        EXPECT_EQ(workbookAsText("book.xlsx"), sheets + "Items=Data!$A$1:$B$3\n") << settings;
    }
}

// A name of 31 characters is as long as Excel takes; the second such sheet is cut to make room for its number.
TEST_F(WorkbookUpdates, AnAddedSheetThatMustBeCutIsSaidOnce) {
    makeOpenpyxlWorkbook("book.xlsx");
    const std::string name(31, 'n');
    const std::string settings = "mode='1' fileNameDestination='book.xlsx' sheetName='" + name + "'";
    FlowOutcome outcome = update(settings);
    // The first run finds the name free and exactly 31 characters long, so nothing is cut and
    // nothing is logged.
    EXPECT_TRUE(outcome.succeeded);
    EXPECT_EQ(outcome.log, "");
    outcome = update(settings);
    EXPECT_TRUE(outcome.succeeded);
    EXPECT_EQ(outcome.log, "2 WARNING: in the Excelfile 'book.xlsx' the SheetName '" + name +
                               "' is too long: truncating at 31 chars.|");
    // 29 characters of the name and the two of "_2" make 31 again.
    EXPECT_THAT(workbookAsText("book.xlsx"),
                HasSubstr("== " + name + "\nid\tname\n7\tseven\n8\teight\n== " + name.substr(0, 29) + "_2\n"));
}

// The sheet that a run made is the one that the next run finds, however its name had to change; the defined name
// points at it.
TEST_F(WorkbookUpdates, ASheetNameIsOneThatExcelTakesAndIsFoundAgain) {
    const std::string longName(40, 'n');
    const std::string cut = longName.substr(0, 31);
    // Each case holds the name asked for, the name of the sheet that is used, and the log expected
    // from each run. DATA matches the present sheet Data in another letter case, so it needs no
    // change and gives no warning.
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {longName, cut,
         "2 WARNING: in the Excelfile 'book.xlsx' the SheetName '" + longName +
             "' is too long: truncating at 31 chars.|"},
        {"a/b:c?[d]*", "a_b_c__d__",
         "2 WARNING: in the Excelfile 'book.xlsx' the SheetName 'a/b:c?[d]*' is not one that Excel takes: writing "
         "'a_b_c__d__' instead.|"},
        {"", "Sheet",
         "2 WARNING: in the Excelfile 'book.xlsx' the SheetName '' is not one that Excel takes: writing 'Sheet' "
         "instead.|"},
        {"DATA", "Data", ""},
    };
    for (const auto& [wanted, name, log] : cases) {
        makeOpenpyxlWorkbook("book.xlsx");
        const std::string settings =
            "mode='2' fileNameDestination='book.xlsx' startRow='0' namedRange='R' sheetName='" + wanted + "'";
        // The second run has the same settings and must arrive at the same changed name, so that
        // it appends to the sheet of the first run instead of adding another.
        for (int run = 0; run < 2; ++run) {
            const FlowOutcome outcome = update(settings);
            EXPECT_TRUE(outcome.succeeded) << wanted;
            EXPECT_EQ(outcome.log, log) << wanted;
        }
        const std::string rows = "id\tname\n7\tseven\n8\teight\n";
        const std::string sheets = workbookAsText("book.xlsx");
        // The range covers the values of the second run. Below the 3 rows of Data, the first run
        // fills rows 4 to 6 and the second 7 to 9, with its titles in row 7, which gives
        // $A$8:$B$9. In a new sheet the second run fills rows 4 to 6, which gives $A$5:$B$6.
        if (name == "Data") {
            EXPECT_EQ(sheets, "== Data\nitem\tcount\nnut\t4\nbolt\t2\n" + rows + rows +
                                  "== Other\nother\nItems=Data!$A$1:$B$3\nR='Data'!$A$8:$B$9\n");
        } else {
            EXPECT_EQ(sheets, "== Data\nitem\tcount\nnut\t4\nbolt\t2\n== Other\nother\n== " + name + "\n" + rows +
                                  rows + "Items=Data!$A$1:$B$3\nR='" + name + "'!$A$5:$B$6\n")
                << wanted;
        }
    }
    // This opens the workbook that the last case, DATA, leaves behind.
    EXPECT_THAT(libreOfficeSheets("book.xlsx"), HasSubstr("== Data.csv\nitem,count\nnut,4\nbolt,2\nid,name\n"));
}

TEST_F(WorkbookUpdates, OnlyTheOnlySheetIsNamed) {
    makeExcelWorkbook("book.xlsx");
    EXPECT_THAT(update("mode='2' fileNameDestination='book.xlsx' sheetName='x' createIfNotExists='0'"),
                FailsWith("The 2 available sheets have the following names: 'Uses', 'Defines'."));
    // Only the sheet's part is removed; the workbook still lists the sheet, so it can be found by
    // name and keeps its position.
    outputOf("zip -q -d book.xlsx xl/worksheets/sheet1.xml");
    // The range goes up to 3 although two names are listed above, since positions also count the
    // sheet that is left out of the names.
    EXPECT_THAT(update("mode='2' fileNameDestination='book.xlsx' sheetMode='0' sheetIdx='7' createIfNotExists='0'"),
                FailsWith("(The valid range of sheet indexes is from 1 to 3)."));
    // The sheet's part is missing: it is written afresh from the start row on.
    EXPECT_THAT(update("mode='2' fileNameDestination='book.xlsx' sheetName='Uses' startRow='0'"), Gives(kRows));
    EXPECT_THAT(workbookAsText("book.xlsx"), testing::StartsWith("== Uses\nid\tname\n7\tseven\n8\teight\n"));
}

TEST_F(WorkbookUpdates, TheNthWriteFailingLeavesTheOldWorkbook) {
    makeOpenpyxlWorkbook("book.xlsx");
    const std::string before = readFile("book.xlsx");
    const std::string settings = "mode='2' fileNameDestination='book.xlsx' sheetName='Data' startRow='0'";
    // The number of bytes that the disk takes before it is full.
    std::size_t room = 0;
    // Each round allows one byte more, so that the writing breaks off at every possible place in
    // turn. The loop ends with the first run that succeeds.
    for (;; ++room) {
        FlowOutcome outcome;
        {
            // The inner block ends the full disk before the checks below read the folder.
            const FullDisk disk(room);
            outcome = update(settings);
        }
        if (outcome.succeeded) break;
        // ASSERT stops at the first room that goes wrong, where EXPECT would go on through the
        // remaining rounds with a changed workbook.
        ASSERT_THAT(outcome.log, HasSubstr("1 ")) << room;
        ASSERT_EQ(readFile("book.xlsx"), before) << room;
        ASSERT_THAT(filesIn(), ElementsAre("book.xlsx")) << room;
    }
    // The least room that suffices is the size of the finished workbook: the update succeeds only
    // once its last byte fits, and it needs no further space.
    EXPECT_EQ(room, readFile("book.xlsx").size());
    EXPECT_THAT(workbookAsText("book.xlsx"), HasSubstr("bolt\t2\nid\tname\n7\tseven\n8\teight\n"));
}

TEST_F(WorkbookUpdates, TheSpreadsheetProgramRecalculatesOnRequest) {
    // The test program's own folder comes first, so that a program found there is taken before one
    // from the system.
    const ScopedVariable path("PATH", QCoreApplication::applicationDirPath().toStdString() + ":/usr/bin:/bin");
    const std::string table = "a:K\tf:U\n2\t=A2*21\n";
    EXPECT_THAT(feed(table, "<writeExcel fileNameDestination='out.xlsx' runExcel='1'/>"), Gives(table));
    // The values stored in the file are read here and not the formulas, so 42 = 2 * 21 shows that
    // the recalculated result was saved.
    EXPECT_EQ(workbookValuesAsText("out.xlsx"), "== Sheet1\na\tf\n2\t42\n");
    EXPECT_THAT(readFile("brisvane_xlsx_update.vbs"), HasSubstr("CreateObject(\"Excel.Application\")"));

    // A script of that name is used as it is, and a finaliser that fails is a warning.
    writeFile("brisvane_xlsx_update.vbs", "mine");
    // Stands in for the script host and does nothing but end with status 3, which counts as a
    // failure.
    writeFile("fake/cscript", "#!/bin/sh\nexit 3\n");
    outputOf("chmod +x fake/cscript");
    // Hides the earlier PATH until the test ends; the two variables are then restored in reverse
    // order. The path is absolute so that the lookup does not depend on the current folder.
    const ScopedVariable failing("PATH", std::filesystem::absolute("fake").string() + ":/usr/bin:/bin");
    const FlowOutcome outcome = feed(table, "<writeExcel fileNameDestination='out.xlsx' runExcel='1'/>");
    // The workbook was already written when the recalculation failed, so the flow still succeeds
    // and only warns.
    EXPECT_TRUE(outcome.succeeded && outcome.warned);
    EXPECT_EQ(outcome.log, "2 Warning: cannot run MS-Excel to finalize XLSX file 'out.xlsx'\n|");
    EXPECT_EQ(readFile("brisvane_xlsx_update.vbs"), "mine");
}

}  // namespace
}  // namespace brisvane
