/*
 * Runs small flows in which a tab-separated table passes through a writeExcel element, then
 * examines the out.xlsx that this leaves behind. The workbook is read at several depths: as zip
 * entries, as raw sheet XML, as a text dump of its cells, and as what LibreOffice makes of it.
 * Tests often write several times, and each look at out.xlsx sees the state left by the latest
 * write. Failing runs are judged by their log and by the files that remain.
 */
#include <gmock/gmock.h>

#include "action/settings.h"
#include "support/flow_test.h"
#include "support/full_disk.h"
#include "support/shell.h"
#include "support/xlsx_support.h"

namespace brisvane {
namespace {

// Lets a name holding quotes, ampersands or angle brackets stand inside a single-quoted attribute
// of the settings.
std::string settingsText(const std::string& text) {
    return settingsEscaped(QString::fromStdString(text)).toStdString();
}

// Rows whose texts do not compress.
std::string scatteredTable(int rows) {
    std::string table = "a:U\n";
    // Unsigned products wrap modulo 2^32, which scatters the digits: i = 2 gives 5308871522 -
    // 4294967296 = 1013904226, followed by 81006. The cast matters because signed overflow would
    // be undefined.
    for (unsigned i = 1; i <= static_cast<unsigned>(rows); ++i)
        table += std::to_string(i * 2654435761U) + std::to_string(i * 40503U) + "\n";
    return table;
}

// Four data rows under a header of name:type pairs. The gaps are of different kinds: \N, nan, the
// key 4294967294 and a day that is no date. With dates converted, all of them end as empty cells.
const std::string kTable =
    "id:K\tprice:F\tname:U\tday:U\n"
    "1\t2.5\tAnn & <Bob>\t2000-01-01\n"
    "4294967294\t\\N\t\\N\t1900-03-01\n"
    "3\t1e+20\t=SUM(A2:A4)\tno date\n"
    "\\N\tnan\t pad \t\n";

class NewWorkbooks : public FlowTest {
protected:
    // The element is left open here, so the settings must finish it: either "/>", or further
    // attributes and ">" with child lists and the closing tag.
    FlowOutcome write(const std::string& settings, const std::string& table = kTable) {
        return feed(table, "<writeExcel fileNameDestination='out.xlsx' " + settings);
    }
    // The raw XML shows what a text dump hides: style numbers, cell types, spans and which cells
    // are absent. It needs a workbook from an earlier write.
    static std::string sheet() { return outputOf("unzip -p out.xlsx xl/worksheets/sheet1.xml"); }
};

TEST_F(NewWorkbooks, HoldSixEntriesThatOtherProgramsRead) {
    // The table leaves the step as it came in; the conversion of day to dates shows only in the
    // workbook.
    EXPECT_THAT(write("dateFormat='yyyy-MM-dd'><ToDate><c>day</c></ToDate></writeExcel>"), Gives(kTable));
    // The order of the entries is compared too, so writing the same parts in another sequence
    // fails here.
    EXPECT_EQ(zipListing("out.xlsx"),
              "[Content_Types].xml 1980-01-00 8\n_rels/.rels 1980-01-00 8\nxl/_rels/workbook.xml.rels 1980-01-00 8\n"
              "xl/styles.xml 1980-01-00 8\nxl/worksheets/sheet1.xml 1980-01-00 8\nxl/workbook.xml 1980-01-00 8\n");
    EXPECT_EQ(workbookAsText("out.xlsx"),
              "== Sheet1\n"
              "id\tprice\tname\tday\n"
              "1\t2.5\tAnn & <Bob>\t2000-01-01T00:00:00\n"
              "\t\t\t1900-03-01T00:00:00\n"
              "3\t1e+20\t=SUM(A2:A4)\t\n"
              "\t\t pad \t\n");
    // LibreOffice evaluates the formula. The header takes row 1, so A2:A4 holds 1, an empty cell
    // and 3, and the sum is 4.
    EXPECT_EQ(libreOfficeSheets("out.xlsx"),
              "== Sheet1.csv\nid,price,name,day\n1,2.5,Ann & <Bob>,01/01/2000\n,,,03/01/1900\n"
              "3,1E+020,4,\n,, pad ,\n");
    EXPECT_THAT(sheet(), HasSubstr("<c r=\"D2\" s=\"1\"><v>36526</v></c>"));
    // Excel's day numbers include a 29 February 1900 that never existed: 31 days of January, 28 of
    // February and that extra day make 60, so 1 March is 61.
    EXPECT_THAT(sheet(), HasSubstr("<c r=\"D3\" s=\"1\"><v>61</v></c>"));
    // Empty cells are left out altogether, while spans still names all four columns. Without
    // xml:space a reader may drop the blanks around the text.
    EXPECT_THAT(sheet(), HasSubstr("<row r=\"5\" spans=\"1:4\"><c r=\"C5\" t=\"inlineStr\"><is><t "
                                   "xml:space=\"preserve\"> pad </t></is></c></row>"));
}

TEST_F(NewWorkbooks, CellsByKindAndSettings) {
    const std::string table = "a:U\tn:F\tk:K\nabc\tinf\t7\n=1+1\t-inf\t4294967295\nx<y\tnan\t0\n";
    // With noNans off, inf and nan become inline texts; the key 4294967295 still gets no cell. As
    // there is no title row, data starts in row 1. 0.125 is an exact tie in binary and rounds to
    // the even digit, 0.12. A formula loses its leading "=", and the literal _x0041_ has its
    // underscore escaped so that it isn't read back as "A".
    EXPECT_TRUE(write("noNans='0' equalisFormula='1' firstLineContainsColumnNames='0' floatToString='%.2f'/>",
                      "a:U\tn:F\tk:K\nabc\t0.125\t7\n=1+1\tinf\t4294967295\nx_x0041_\tnan\t0\n")
                    .succeeded);
    EXPECT_EQ(sheet().substr(sheet().find("<sheetData>")),
              "<sheetData><row r=\"1\" spans=\"1:3\"><c r=\"A1\"><f>abc</f></c><c r=\"B1\"><v>0.12</v></c>"
              "<c r=\"C1\"><v>7</v></c></row><row r=\"2\" spans=\"1:3\"><c r=\"A2\"><f>1+1</f></c>"
              "<c r=\"B2\" t=\"inlineStr\"><is><t>inf</t></is></c></row><row r=\"3\" spans=\"1:3\"><c r=\"A3\">"
              "<f>x_x005F_x0041_</f></c><c r=\"B3\" t=\"inlineStr\"><is><t>nan</t></is></c><c r=\"C3\"><v>0</v></c>"
              "</row></sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
              "footer=\"0.3\"/></worksheet>");

    // Written columns by name, in the list's order; a formula column of text.
    EXPECT_TRUE(write("writeAllColumns='0'><ToWrite><c>k</c><c>a</c></ToWrite><ToFormula><c>a</c></ToFormula>"
                      "</writeExcel>",
                      table)
                    .succeeded);
    // k comes before a because the list says so, although the table has them the other way round.
    // "=1+1" doesn't gain a second "=".
    EXPECT_EQ(workbookAsText("out.xlsx"), "== Sheet1\nk\ta\n7\t=abc\n\t=1+1\n0\t=x<y\n");
}

TEST_F(NewWorkbooks, DatesWithAZoneKeepTheirDateAndTime) {
    // The first four rows share a clock time but not a zone. Brought to UTC, the first would be
    // 10:30 and the second 17:30. The fifth has no zone, so it doesn't fit the format's "t" and
    // its cell stays empty.
    const std::string table =
        "n:K\tday:U\n1\t2021-03-28 12:30 +02:00\n2\t2021-03-28 12:30 UTC-05:00\n"
        "3\t2021-03-28 12:30 CET\n4\t2021-03-28 12:30 Z\n5\t2021-03-28 12:30\n";
    EXPECT_THAT(
        write("dateFormat='yyyy-MM-dd hh:mm t' dateFormatExcel='1'><ToDate><c>day</c></ToDate></writeExcel>", table),
        Gives(table));
    EXPECT_EQ(workbookAsText("out.xlsx"),
              "== Sheet1\nn\tday\n1\t2021-03-28T12:30:00\n2\t2021-03-28T12:30:00\n3\t2021-03-28T12:30:00\n"
              "4\t2021-03-28T12:30:00\n5\t\n");
}

TEST_F(NewWorkbooks, EveryAcceptedNumberFormatWritesNumbers) {
    // Each format is paired with the values read back. "%#.0f" prints "2." and "-2.", and
    // "%010.3lf" prints "000001.500"; signs, padding and exponents must all still read as numbers.
    const std::pair<std::string, std::string> cases[] = {
        {"%10.2f", "1.5\t-2.25"}, {"% g", "1.5\t-2.25"},   {"%+.3E", "1.5\t-2.25"},
        {"%#.0f", "2.0\t-2.0"},   {"%-8g ", "1.5\t-2.25"}, {"%010.3lf", "1.5\t-2.25"},
    };
    for (const auto& [format, numbers] : cases) {
        EXPECT_THAT(
            write("firstLineContainsColumnNames='0' floatToString='" + format + "'/>", "a:F\tb:F\n1.5\t-2.25\n"),
            Gives("a:F\tb:F\n1.5\t-2.25\n"));
        EXPECT_EQ(workbookValuesAsText("out.xlsx"), "== Sheet1\n" + numbers + "\n") << format;
    }
}

TEST_F(NewWorkbooks, TheSheetNameAndTheDefinedName) {
    // 12 characters and 30 x make 42, so the cut at 31 leaves 19 x. The limit counts the plain
    // characters, not their escaped form in the settings or the XML.
    const std::string name = "It's \"A&B\" <" + std::string(30, 'x');
    const FlowOutcome outcome =
        write("sheetName='" + settingsText(name) + "' namedRange='R&amp;1' dateFormatExcel='3'/>");
    EXPECT_TRUE(outcome.succeeded && outcome.warned);
    EXPECT_EQ(outcome.log, "2 WARNING: in the Excelfile 'out.xlsx' the SheetName '" + name +
                               "' is too long: truncating at 31 chars.|");
    const std::string cut = name.substr(0, 31);
    EXPECT_THAT(workbookAsText("out.xlsx"), testing::StartsWith("== " + cut + "\n"));
    // Inside the quoted sheet name an apostrophe is doubled. The range covers the four data rows,
    // 2 to 5; nrIncludeTitleRow moves its start to row 1.
    EXPECT_THAT(workbookAsText("out.xlsx"),
                testing::EndsWith("\nR&1='It''s \"A&B\" <" + std::string(19, 'x') + "'!$A$2:$D$5\n"));
    EXPECT_THAT(outputOf("unzip -p out.xlsx xl/styles.xml"), HasSubstr("<x:xf numFmtId=\"22\" fontId"));

    EXPECT_TRUE(write("namedRange='R' nrIncludeTitleRow='1'/>").succeeded);
    EXPECT_THAT(workbookAsText("out.xlsx"), testing::EndsWith("\nR='Sheet1'!$A$1:$D$5\n"));
    // Removed first, so that a workbook found afterwards could only come from the table without
    // rows.
    std::filesystem::remove("out.xlsx");
    EXPECT_TRUE(write("namedRange='R'/>", "a:U\tb:U\n").succeeded);
    EXPECT_THAT(filesIn(), IsEmpty());  // no row, no workbook
}

TEST_F(NewWorkbooks, WrongSettingsAndColumnsStopTheRun) {
    // The messages are whole logs or telling fragments. "&lt;%g" is reported as "<%g", so entities
    // are decoded before the format is checked. With two unsuitable formula columns, both are
    // reported.
    const std::pair<std::string, std::string> cases[] = {
        {"floatToString='%d'/>",
         "1 \nERROR writing to Excel file 'out.xlsx': floatToString '%d' must hold exactly "
         "one conversion of a double\n|"},
        {"floatToString='&lt;%g'/>", "floatToString '<%g'"},
        {"floatToString='%a'/>",
         "1 \nERROR writing to Excel file 'out.xlsx': floatToString '%a' must write a decimal number: a conversion e, "
         "f or g, and nothing but blanks around it\n|"},
        {"floatToString='%.16g%%'/>", "floatToString '%.16g%%' must write a decimal number"},
        {"floatToString='x%g'/>", "floatToString 'x%g' must write a decimal number"},
        {"dateFormatExcel='12'/>", "dateFormatExcel must lie from 0 to 11, not 12"},
        {"writeAllColumns='0'/>", "1 \nERROR writing to Excel file 'out.xlsx': no column to write?\n|"},
        {"writeAllColumns='0'><ToWrite><c>x</c><c>id</c></ToWrite></writeExcel>",
         "1 \nERROR writing to Excel file 'out.xlsx': cannot find column 'x' to write\n|"},
        {"><ToFormula><c>id</c><c>price</c></ToFormula></writeExcel>",
         "1 ERROR writing to Excel file 'out.xlsx': type of column 'price' is not string/unknown.\n|1 ERROR writing "
         "to Excel file 'out.xlsx': type of column 'id' is not string/unknown.\n|"},
        {"writeAllRows='0' testCol='absent'/>",
         "1 \nERROR writing to Excel file 'out.xlsx': cannot find column 'absent' to test\n|"},
    };
    for (const auto& [settings, message] : cases) {
        EXPECT_THAT(write(settings), FailsWith(message)) << settings;
        // The cases share one directory, so a file left by one would also fail those after it.
        EXPECT_THAT(filesIn(), IsEmpty());
    }
}

TEST_F(NewWorkbooks, AFailedRunLeavesTheOldWorkbook) {
    writeFile("out.xlsx", "old");
    EXPECT_THAT(write("/>", kTable + "not a row\n"), FailsWith("line 6"));
    EXPECT_THAT(write("/>", "a:U\n" + std::string(70000, 'x') + "\n"), Gives("a:U\n" + std::string(70000, 'x') + "\n"));
    // "PK" opens every zip file with entries, so the successful run has replaced the old content,
    // even with a text longer than the 32767 characters Excel allows in a cell.
    EXPECT_EQ(readFile("out.xlsx").substr(0, 2), "PK");
    writeFile("out.xlsx", "old");
    // The input lies outside the working directory, which keeps it out of the final file list, and
    // it is written before the disk is limited.
    const QTemporaryDir elsewhere;
    const std::string input = elsewhere.filePath("t.tsv").toStdString();
    writeFile(input, scatteredTable(5000));
    {
        // The inner block ends the life of disk before the files are checked.
        const FullDisk disk(20000);
        const FlowOutcome outcome =
            run(chain({"<readTable file='" + input + "'/>", "<writeExcel fileNameDestination='out.xlsx'/>"}));
        EXPECT_FALSE(outcome.succeeded);
        EXPECT_THAT(outcome.log, HasSubstr("1 \nERROR: cannot write to XLSX file 'out.xlsx'\n|"));
    }
    EXPECT_EQ(readFile("out.xlsx"), "old");
    // The old workbook is the only file, so the failed run left no partial one beside it.
    EXPECT_THAT(filesIn(), ElementsAre("out.xlsx"));
}

TEST_F(NewWorkbooks, RowsGoOnBeyondWhatExcelOpens) {
    std::string table = "k:K\n";
    // Excel stops at 1048576 rows. These 1048577 rows and the title row end at row 1048578, which
    // is written nonetheless, with a warning.
    for (int row = 0; row < 1048577; ++row) table += "1\n";
    const FlowOutcome outcome = write("/>", table);
    EXPECT_TRUE(outcome.succeeded && outcome.warned);
    EXPECT_EQ(outcome.log,
              "2 Warning: You won't be able to open the Excel file 'out.xlsx' inside MS-Excel because it's too large "
              "(nRows>1048576). However, you can still use the file with Brisvane.\n|");
    EXPECT_THAT(sheet(),
                HasSubstr("<row r=\"1048578\" spans=\"1:1\"><c r=\"A1048578\"><v>1</v></c></row></sheetData>"));
}

TEST_F(NewWorkbooks, SettingsAreSavedAsBefore) {
    // Settings that are absent stay absent, except for the version and the destination, which is
    // saved even when empty.
    EXPECT_EQ(save("<writeExcel idx='1'/>"), "<writeExcel idx='1' minVersion='2.58' fileNameDestination=''/>\n");
    const std::string all =
        "<writeExcel idx='1' minVersion='2.7' mode='4' fileNameSource='a.xlsx' fileNameDestination='b.xlsx' "
        "createIfNotExists='0' checkNameCollision='0' firstLineContainsColumnNames='0' forceRecompute='0' "
        "writeAllColumns='0' writeAllRows='0' createDir='1' testCol='t' testValue='v' useComma='1' noNans='0' "
        "floatToString='%.3f' sheetMode='0' sheetIdx='2' sheetName='S' startRow='0' namedRange='N' "
        "nrIncludeTitleRow='1' equalisFormula='1' runExcel='1' dateFormatType='1' dateFormat='d' "
        "dateFormatExcel='2'>\n  <ToWrite><c>a</c></ToWrite>\n  <ToDate><c>b</c></ToDate>\n"
        "  <ToFormula><c>c</c></ToFormula>\n</writeExcel>\n";
    EXPECT_EQ(save(all), all);
    // Changes how later save calls treat their settings, so it comes last. For this version
    // nrIncludeTitleRow='1' is written out although the input lacks it.
    documentVersion = "2.56";
    EXPECT_EQ(save("<writeExcel idx='1' startRow='3'/>"),
              "<writeExcel idx='1' minVersion='2.27' fileNameDestination='' startRow='3' nrIncludeTitleRow='1'/>\n");
}

}  // namespace
}  // namespace brisvane
