/*
 * Builds small .xlsx workbooks, runs the readExcel and readExcelSheets actions on them, and
 * compares the resulting table and log with exact texts. The helpers make sheet XML from cells and
 * rows, XlsxBook or a zip writer turns it into a file, and a flow then reads that file by its
 * relative name. In the expected tables the first line names the columns with their ':U' type,
 * tabs part the cells and \N stands for a missing value. File names are reused within a test, so
 * each write must come before the read that depends on it.
 */
#include <filesystem>
#include <thread>

#include "office/excel_reader/xlsx_builder.h"
#include "support/flow_test.h"
#include "support/memory_limit.h"
#include "support/shell.h"

namespace brisvane {
namespace {

using testing::HasSubstr;

// A cell of a row: its reference, its attributes and its content.
std::string cell(const std::string& reference, const std::string& value, const std::string& attributes = "") {
    // Nothing is escaped here: value goes in as raw XML, so callers write entities themselves. The
    // attributes come without a leading space, because one is added when there are any.
    return "<c r=\"" + reference + "\"" + (attributes.empty() ? "" : " " + attributes) + "><v>" + value + "</v></c>";
}

std::string row(int number, const std::string& cells) {
    return "<row r=\"" + std::to_string(number) + "\">" + cells + "</row>";
}

// Rows of texts in columns A and B, as numbers.
std::string numberedRows(const std::vector<int>& numbers) {
    // Each value is the row number followed by the column's digit, so an expected table shows
    // where a cell came from: row 5 holds 51 and 52, row 1048576 holds 10485761 and 10485762.
    std::string rows;
    for (const int number : numbers) {
        const std::string n = std::to_string(number);
        rows += row(number, cell("A" + n, n + "1") + cell("B" + n, n + "2"));
    }
    return rows;
}

class XlsxWorkbooks : public FlowTest {
protected:
    // Writes the book anew on each call, so a test can change the same XlsxBook between two calls.
    // The settings land inside the tag as attributes; a test that needs a child element such as
    // ColDates has to write the file and call read itself.
    FlowOutcome readBook(const XlsxBook& book, const std::string& settings) {
        book.write("book.xlsx");
        return read("<readExcel fileName='book.xlsx' " + settings + "/>");
    }
};

TEST_F(XlsxWorkbooks, SettingsAreSavedInTheirOrder) {
    // The saved minVersion follows the settings: 2.81 with autoDate on, 2.08 once a document of
    // version 2.80 turns that default off, and 2.46 when mergeByName is added to it.
    EXPECT_EQ(save("<readExcel/>"), "<readExcel minVersion='2.81' autoDate='1' fileName=''/>\n");
    documentVersion = "2.80";
    EXPECT_EQ(save("<readExcel/>"), "<readExcel minVersion='2.08' autoDate='0' fileName=''/>\n");
    EXPECT_EQ(save("<readExcel mergeByName='1'/>"),
              "<readExcel minVersion='2.46' mergeByName='1' autoDate='0' fileName=''/>\n");
    const std::string changed =
        "<readExcel minVersion='2.81' bufferSize='2' firstLineContainsColumnNames='0' dropEmptyLine='1' "
        "readFormulas='1' sheetMode='2' rowMode='3' ecc='4' dateFormat='yyyy' autoDate='0' allisDT='1' "
        "fileNameFromPin='1' fileName='a.xlsx'>\n  <ColDates><c>B</c></ColDates>\n</readExcel>\n";
    // Settings already in the saved order must come back byte for byte, with the ColDates child
    // after the attributes.
    EXPECT_EQ(save(changed), changed);
}

TEST_F(XlsxWorkbooks, AWorkbookThatComesDuringTheWaitIsFoundUnderAWildcard) {
    XlsxBook book;
    book.sheets[0].second = numberedRows({1});
    book.write("ready.xlsx");
    // The directory exists before the read starts, so only the file is missing when the wildcard
    // is first tried.
    std::filesystem::create_directory("w");
    // The workbook is written in full beforehand and only renamed into place, so the reader can't
    // meet a half-written file. The jthread joins when it goes out of scope, so the rename can't
    // outlast the test.
    const std::jthread later([] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        std::filesystem::rename("ready.xlsx", "w/none1.xlsx");
    });
    // The timeOut of 10 leaves ample room after the one second that the thread sleeps. Without the
    // wait, the pattern would match nothing.
    const FlowOutcome outcome =
        read("<readExcel fileName='w/none*.xlsx' timeOut='10' firstLineContainsColumnNames='0'/>");
    EXPECT_TRUE(outcome.succeeded) << outcome.log;
    EXPECT_THAT(outcome.table, HasSubstr("11\t12\n"));
}

TEST_F(XlsxWorkbooks, EveryKindOfCellBecomesAText) {
    XlsxBook book;
    // Cells refer to these by position, from 0. Position 2 has a run without text, which gives the
    // blank in 'one three'; position 3 is empty and reads as \N; position 4 leaves its phonetic
    // text out and gives 'ab'. In position 5, _x000D_ becomes a carriage return, _x005F_ is an
    // escaped underscore that keeps the following x0041_ literal, and a capital X starts no
    // escape.
    book.sharedStrings = {"<t>head</t>",
                          "<t xml:space=\"preserve\">  blanks  </t>",
                          "<r><t>one</t></r><r><rPr/></r><r><t>three</t></r>",
                          "<t/>",
                          "<t>a</t><r><t>b</t></r><rPh><t>phonetic</t></rPh>",
                          "<t>line_x000D_end _x005F_x0041_ _X0041_</t>",
                          "<t><![CDATA[<kept>]]></t>"};
    // H1 points at shared string 99 of a list of seven and must read as \N. In row 2, G2 has no
    // value and H2 has a formula without a cached result, so both are \N too. The blanks before
    // row 3 must not count as content.
    book.sheets[0].second =
        row(1, cell("A1", "0", "t=\"s\"") + cell("B1", "1", "t=\"s\"") + cell("C1", "2", "t=\"s\"") +
                   cell("D1", "3", "t=\"s\"") + cell("E1", "4", "t=\"s\"") + cell("F1", "5", "t=\"s\"") +
                   cell("G1", "6", "t=\"s\"") + cell("H1", "99", "t=\"s\"")) +
        row(2, cell("A2", "-1.5") + cell("B2", "1", "t=\"b\"") + cell("C2", "#DIV/0!", "t=\"e\"") +
                   cell("D2", " formula text ", "t=\"str\"") +
                   "<c r=\"E2\" t=\"inlineStr\"><is><t> in</t><r><t>line</t></r></is></c>" +
                   cell("F2", "2023-01-01", "t=\"d\"") + "<c r=\"G2\" t=\"s\"/><c r=\"H2\"><f>A1</f></c>") +
        "\n  " + row(3, "<c r=\"A3\"><f>SUM(B1:B2)</f><v>6</v></c><c r=\"B3\"><f t=\"shared\" si=\"0\"/><v>7</v></c>");
    const FlowOutcome outcome = readBook(book, "firstLineContainsColumnNames='0' ecc='4'");
    EXPECT_TRUE(outcome.succeeded);
    EXPECT_EQ(outcome.table,
              "C0:U\tC1:U\tC2:U\tC3:U\tC4:U\tC5:U\tC6:U\tC7:U\n"
              "head\t  blanks  \tone three\t\\N\tab\tline\\rend _x0041_ _X0041_\t<kept>\t\\N\n"
              "-1.5\t1\t#N/A\t formula text \t inline\t\\N\t\\N\t\\N\n"
              "6\t7\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\n");
    // The date-typed cell F2 gives \N and a log entry, while the run still succeeds.
    EXPECT_EQ(outcome.log, "2 Unsupported cell type: 'd' on row 2|");
    // With readFormulas, A3 gives its formula with a leading '='. B3 belongs to a shared formula
    // but carries no text of its own, so its cached 7 is given instead.
    EXPECT_THAT(readBook(book, "firstLineContainsColumnNames='0' readFormulas='1' rowMode='1' rowStart1='3'"),
                Gives("C0:U\tC1:U\n=SUM(B1:B2)\t7\n"));
}

TEST_F(XlsxWorkbooks, TextsAreDecodedWhereverTheMarkupPutsThem) {
    XlsxBook book;
    book.sharedStrings = {"<t>x\r\ny&lt;</t>"};
    // B1 shows that a comment inside a value doesn't split it: '1' and '2' join to 12. C1 has a
    // comment after its shared string index and is expected as \N. D1 uses single quotes around
    // its attributes. In E1 the character reference is resolved first, which completes the escape
    // _x0041_ and gives 'A'.
    book.sheets[0].second =
        "<row r=\"1\">\n <c r=\"A1\" t=\"inlineStr\"><is><t>a&amp;b&#x41;&#9;</t></is></c><!-- c -->\n"
        " <c r=\"B1\"><v>1<!-- x -->2</v></c> <c r=\"C1\" t=\"s\"><v>0<!-- x --></v></c>"
        "<c r='D1' t='s'><v>0</v></c><c r=\"E1\"><v>&#x5F;x0041_</v></c></row>";
    // The raw line end \r\n in the shared string arrives as one \n, as XML prescribes. The tab
    // written as &#9; stays in the text and is printed as \t.
    EXPECT_THAT(readBook(book, "firstLineContainsColumnNames='0'"),
                Gives("C0:U\tC1:U\tC2:U\tC3:U\tC4:U\na&bA\\t\t12\t\\N\tx\\ny<\tA\n"));
}

TEST_F(XlsxWorkbooks, AnErrorCellHasTheChosenValue) {
    XlsxBook book;
    book.sheets[0].second =
        row(1, cell("A1", "h") + cell("B1", "h2")) + row(2, cell("A2", "#N/A", "t=\"e\"") + cell("B2", "1"));
    // Pairs of an ecc setting and the text it gives for an error cell. The 9 has no meaning of its
    // own and falls back to what 0 gives.
    const std::pair<const char*, const char*> cases[] = {{"0", "\\N"}, {"1", "nan"},  {"2", ""},
                                                         {"3", "0"},   {"4", "#N/A"}, {"9", "\\N"}};
    for (const auto& [ecc, value] : cases) {
        EXPECT_THAT(readBook(book, std::string("ecc='") + ecc + "'"),
                    Gives(std::string("h:U\th2:U\n") + value + "\t1\n"))
            << ecc;
    }
}

TEST_F(XlsxWorkbooks, NumbersOfDateStylesBecomeDates) {
    XlsxBook book;
    // Styles are picked by their position in cellXfs, 0 to 8. Quoted letters ("days") and
    // bracketed colours ([Red]) don't make a format a date, though both contain a 'd', while
    // [h]:mm counts as a time. The id 14 is redefined as 0.0 here and still reads as a date; 22 is
    // used without any definition.
    book.styles =
        "<numFmts count=\"6\"><numFmt formatCode=\"hh:mm\" numFmtId=\"164\"/>"
        "<numFmt numFmtId=\"165\" formatCode=\"dd/mm/yyyy hh:mm\"/><numFmt numFmtId=\"166\" formatCode=\"mmm\"/>"
        "<numFmt numFmtId=\"167\" formatCode=\"0.00 &quot;days&quot;\"/><numFmt numFmtId=\"168\" "
        "formatCode=\"[Red]0\"/>"
        "<numFmt numFmtId=\"169\" formatCode=\"[h]:mm\"/><numFmt numFmtId=\"14\" formatCode=\"0.0\"/></numFmts>"
        "<cellXfs count=\"9\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/><xf numFmtId=\"166\"/>"
        "<xf numFmtId=\"167\"/><xf numFmtId=\"168\"/><xf numFmtId=\"169\"/><xf numFmtId=\"14\"/><xf numFmtId=\"22\"/>"
        "</cellXfs>";
    const auto values = [](const std::string& value, const std::string& type) {
        std::string cells;
        for (int style = 0; style < 9; ++style) {
            cells += cell(std::string(1, static_cast<char>('A' + style)) + "2", value,
                          "s=\"" + std::to_string(style) + "\"" + type);
        }
        return cells;
    };
    // A shared string that looks like a number. It is text, so no style turns it into a date, as
    // the third row of the table shows.
    book.sharedStrings = {"<t>45000.75</t>"};
    book.sheets[0].second =
        row(1, values("45000.75", "")) + row(2, values("45000.99999999", "")) + row(3, values("0", " t=\"s\""));
    const char* const kinds = "C0:U\tC1:U\tC2:U\tC3:U\tC4:U\tC5:U\tC6:U\tC7:U\tC8:U\n";
    // 45000 is 2023-03-15 and .75 is 18:00. The second row lies less than a millisecond before
    // midnight: forms with a time round to the second and move on to 00:00:00 of the 16th, while
    // forms with only a date keep the 15th.
    EXPECT_THAT(readBook(book, "firstLineContainsColumnNames='0'"),
                Gives(std::string(kinds) +
                      "45000.75\t18:00:00\t20230315 18:00:00\t20230315\t45000.75\t45000.75\t18:00:00\t20230315\t"
                      "20230315 18:00:00\n"
                      "45000.99999999\t00:00:00\t20230316 00:00:00\t20230315\t45000.99999999\t45000.99999999\t"
                      "00:00:00\t20230315\t20230316 00:00:00\n"
                      "45000.75\t45000.75\t45000.75\t45000.75\t45000.75\t45000.75\t45000.75\t45000.75\t45000.75\n"));
    // With allisDT, the time-only and date-only styles give a full date and time as well. The
    // quoted "days" format remains a plain number.
    EXPECT_THAT(readBook(book, "firstLineContainsColumnNames='0' allisDT='1' rowMode='2' rowEnd='1'").table,
                HasSubstr("\t20230315 18:00:00\t20230315 18:00:00\t20230315 18:00:00\t45000.75\t"));
    // Day 0 is now 1904-01-01, so 45000 falls 1462 days later, on 2027-03-16. The property stays
    // set on the book, which is why the named date columns further down also show 2027.
    book.workbookProperties = "date1904=\"1\"";
    EXPECT_THAT(readBook(book, "firstLineContainsColumnNames='0' rowMode='2' rowEnd='1'").table,
                HasSubstr("\t20270316 18:00:00\t20270316\t"));
    // Without automatic dates, the columns named become dates of the chosen form.
    book.write("book.xlsx");
    // Only column B is converted, whatever its style. The time is cut off rather than rounded, so
    // 45000.99999999 gives 23:59 on the same day, and the text in the third row is left as it is.
    EXPECT_THAT(
        read("<readExcel fileName='book.xlsx' firstLineContainsColumnNames='0' autoDate='0' "
             "dateFormat='yyyy-MM-dd hh:mm'><ColDates><c>B</c></ColDates></readExcel>"),
        Gives(std::string(kinds) +
              "45000.75\t2027-03-16 18:00\t45000.75\t45000.75\t45000.75\t45000.75\t45000.75\t45000.75\t45000.75\n"
              "45000.99999999\t2027-03-16 23:59\t45000.99999999\t45000.99999999\t45000.99999999\t45000.99999999\t"
              "45000.99999999\t45000.99999999\t45000.99999999\n"
              "45000.75\t45000.75\t45000.75\t45000.75\t45000.75\t45000.75\t45000.75\t45000.75\t45000.75\n"));
}

TEST_F(XlsxWorkbooks, NamedDateColumnsKeepTheirMilliseconds) {
    // Not rounded to the second: a time just before midnight stays on its day.
    XlsxBook book;
    // The fraction .2500014294 is 06:00 plus 0.1235 seconds, cut to .123. The fraction .99999999
    // is 23:59:59.9991, cut to .999.
    book.sheets[0].second = row(1, cell("A1", "45000.2500014294") + cell("B1", "45000.99999999"));
    book.write("book.xlsx");
    EXPECT_THAT(read("<readExcel fileName='book.xlsx' firstLineContainsColumnNames='0' autoDate='0' "
                     "dateFormat='yyyy-MM-dd hh:mm:ss.zzz'><ColDates><c>A</c><c>B</c></ColDates></readExcel>"),
                Gives("C0:U\tC1:U\n2023-03-15 06:00:00.123\t2023-03-15 23:59:59.999\n"));
}

TEST_F(XlsxWorkbooks, NegativeSerialsKeepTheTimeOfTheirDay) {
    // A time difference below zero, as spreadsheets cache 7:30 minus 9:00: the day before, at 22:30.
    XlsxBook book;
    book.styles =
        "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"[h]:mm\"/></numFmts>"
        "<cellXfs count=\"4\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"22\"/>"
        "<xf numFmtId=\"14\"/></cellXfs>";
    // The day is the floor of the serial and the time is what remains above it: -0.0625 is day -1
    // plus 0.9375, or 22:30, and -1.25 is day -2 plus 0.75, or 18:00. Cutting towards zero would
    // give the wrong day and a negative time.
    book.sheets[0].second = row(1, cell("A1", "-0.0625", "s=\"1\"") + cell("B1", "-0.0625", "s=\"2\"") +
                                       cell("C1", "-0.0625", "s=\"3\"") + cell("D1", "-1.25", "s=\"2\""));
    // Day 0 is 1899-12-30, so day -1 is the 29th and day -2 the 28th.
    EXPECT_THAT(readBook(book, "firstLineContainsColumnNames='0'"),
                Gives("C0:U\tC1:U\tC2:U\tC3:U\n22:30:00\t18991229 22:30:00\t18991229\t18991228 18:00:00\n"));
    // Counted from 1904-01-01, day -1 is 1903-12-31. The time of day doesn't depend on the
    // starting date.
    book.workbookProperties = "date1904=\"1\"";
    EXPECT_THAT(readBook(book, "firstLineContainsColumnNames='0'"),
                Gives("C0:U\tC1:U\tC2:U\tC3:U\n22:30:00\t19031231 22:30:00\t19031231\t19031230 18:00:00\n"));
    book.write("book.xlsx");
    EXPECT_THAT(read("<readExcel fileName='book.xlsx' firstLineContainsColumnNames='0' autoDate='0' "
                     "dateFormat='yyyy-MM-dd hh:mm'><ColDates><c>A</c></ColDates></readExcel>"),
                Gives("C0:U\tC1:U\tC2:U\tC3:U\n1903-12-31 22:30\t-0.0625\t-0.0625\t-1.25\n"));
}

TEST_F(XlsxWorkbooks, RowModesChooseTheRows) {
    XlsxBook book;
    book.sheets[0].second = numberedRows({1, 2, 5});
    // The sheet holds rows 1, 2 and 5. Rows missing inside the range become rows of \N unless
    // dropEmptyLine is set, and an explicit rowEnd of 7 adds rows 6 and 7 after the last one. The
    // row of column names isn't counted in rowNumber: a start of 1 and a number of 2 give rows 2
    // and 3. A start at the missing row 3 takes its names from an empty row, hence C0 and C1.
    const std::pair<std::string, std::string> cases[] = {
        {"", "11:U\t12:U\n21\t22\n\\N\t\\N\n\\N\t\\N\n51\t52\n"},
        {"dropEmptyLine='1'", "11:U\t12:U\n21\t22\n51\t52\n"},
        {"rowMode='2' rowStart2='2' rowEnd='7'", "21:U\t22:U\n\\N\t\\N\n\\N\t\\N\n51\t52\n\\N\t\\N\n\\N\t\\N\n"},
        {"rowMode='2' rowStart2='2' rowEnd='7' dropEmptyLine='1'", "21:U\t22:U\n51\t52\n"},
        {"rowMode='2' rowStart2='5' rowEnd='2'", ""},  // a range that ends before it starts
        {"rowMode='2' rowStart2='5' rowEnd='2' firstLineContainsColumnNames='0'", ""},
        {"rowMode='3' rowStart3='1' rowNumber='2'", "11:U\t12:U\n21\t22\n\\N\t\\N\n"},
        {"rowMode='1' rowStart1='3'", "C0:U\tC1:U\n\\N\t\\N\n51\t52\n"},
        {"rowMode='1' rowStart1='2' firstLineContainsColumnNames='0'",
         "C0:U\tC1:U\n21\t22\n\\N\t\\N\n\\N\t\\N\n51\t52\n"},
        // A mode without a name reads as the default does; a start above the first row starts at the first.
        {"rowMode='4'", "11:U\t12:U\n21\t22\n\\N\t\\N\n\\N\t\\N\n51\t52\n"},
        {"rowMode='-1' dropEmptyLine='1'", "11:U\t12:U\n21\t22\n51\t52\n"},
        {"rowMode='1' rowStart1='-3'", "11:U\t12:U\n21\t22\n\\N\t\\N\n\\N\t\\N\n51\t52\n"},
        {"rowMode='3' rowStart3='-2' rowNumber='1'", "11:U\t12:U\n21\t22\n"},
    };
    for (const auto& [settings, table] : cases) EXPECT_THAT(readBook(book, settings), Gives(table)) << settings;

    // The last row is 5, so a start at 9 finds nothing. That is a warning, and the run still
    // succeeds.
    const FlowOutcome beyond = readBook(book, "rowMode='1' rowStart1='9'");
    EXPECT_TRUE(beyond.succeeded && beyond.warned);
    EXPECT_EQ(beyond.log, "2 No rows to extract inside file 'book.xlsx'?|");
}

TEST_F(XlsxWorkbooks, RowsAndCellsWithoutReferencesFollowThoseBefore) {
    XlsxBook book;
    // Without a reference, a row or cell takes the place after the one before: 'd' follows B3 into
    // column C, and 'e' lands in row 4, after row 3.
    book.sheets[0].second =
        "<row><c><v>a</v></c><c><v>b</v></c></row><row r=\"3\"><c r=\"B3\"><v>c</v></c><c><v>d</v></c></row>"
        "<row><c><v>e</v></c></row>";
    // The first row sets the width at two columns, so 'd' in column C is not in the table. Row 2
    // is absent from the sheet and comes out as \N.
    EXPECT_THAT(readBook(book, "firstLineContainsColumnNames='0'"),
                Gives("C0:U\tC1:U\na\tb\n\\N\t\\N\n\\N\tc\ne\t\\N\n"));
}

TEST_F(XlsxWorkbooks, RowsBeyondTheLastOfASheetAreLeftOutWithOneWarning) {
    XlsxBook book;
    // The last row has no number and follows row 1048577, so it is beyond the limit too. Its
    // cell's reference A1 doesn't move it to row 1.
    book.sheets[0].second = numberedRows({1, 2, 1048576, 1048577}) + "<row><c r=\"A1\"><v>x</v></c></row>";
    // Dropping empty lines matters here: otherwise the gap between rows 2 and 1048576 would fill
    // the table with over a million rows of \N.
    const FlowOutcome outcome = readBook(book, "dropEmptyLine='1'");
    EXPECT_TRUE(outcome.succeeded && outcome.warned);
    EXPECT_EQ(outcome.table, "11:U\t12:U\n21\t22\n10485761\t10485762\n");
    EXPECT_EQ(outcome.log,
              "2 Warning: The Excel file 'book.xlsx' holds rows beyond row 1048576, the last of a sheet: they are not "
              "read|");
}

TEST_F(XlsxWorkbooks, ColumnModesChooseTheColumns) {
    XlsxBook book;
    // Row 1 is absent and nothing asks for it, so the table starts at row 2. That row's cells, C2
    // and D2, also set the default columns, which leaves B3 and E3 outside.
    book.sheets[0].second = row(2, cell("C2", "c") + cell("D2", "d")) + row(3, cell("B3", "b") + cell("E3", "e"));
    // A column range that ends before it starts, D to A, still gives its start column D. This
    // differs from the row ranges, where such a range gives an empty table.
    const std::pair<std::string, std::string> cases[] = {
        {"", "C0:U\tC1:U\nc\td\n\\N\t\\N\n"},
        {"columnMode='1' columnStart1='B' columnEnd='E'", "C0:U\tC1:U\tC2:U\tC3:U\n\\N\tc\td\t\\N\nb\t\\N\t\\N\te\n"},
        {"columnMode='1' columnStart1='D' columnEnd='A'", "C0:U\nd\n\\N\n"},
        {"columnMode='2' columnStart2='D' columnNumber='2'", "C0:U\tC1:U\nd\t\\N\n\\N\te\n"},
    };
    for (const auto& [settings, table] : cases) {
        EXPECT_THAT(readBook(book, "firstLineContainsColumnNames='0' " + settings), Gives(table)) << settings;
    }
    // The only cell of the first row is B1, but its spans attribute covers columns 1 to 3. The
    // table is therefore A to C wide, with C0 and C2 as names for the cells that have none.
    book.sheets[0].second =
        "<row r=\"1\" spans=\"1:3\">" + cell("B1", "b") + "</row>" + row(2, cell("A2", "x") + cell("C2", "z"));
    EXPECT_THAT(readBook(book, ""), Gives("C0:U\tb:U\tC2:U\nx\t\\N\tz\n"));
}

TEST_F(XlsxWorkbooks, ASheetIsChosenByPositionOrName) {
    XlsxBook book;
    book.sheets = {{"Alpha", numberedRows({1, 2})}, {"Beta", numberedRows({1, 3})}};
    // Positions count from 1, so 2 is Beta, whose missing row 2 shows as \N.
    EXPECT_THAT(readBook(book, "sheetIdx='2'"), Gives("11:U\t12:U\n\\N\t\\N\n31\t32\n"));
    EXPECT_THAT(readBook(book, "sheetMode='1' sheetName='Alpha'"), Gives("11:U\t12:U\n21\t22\n"));
    // The message lists the sheets that exist, and changes its wording when there is only one.
    EXPECT_EQ(readBook(book, "sheetIdx='3'").log,
              "2 Could not find the sheet number 3 inside the file 'book.xlsx'. The 2 available sheets have the "
              "following names: 'Alpha', 'Beta'.|");
    // Sheet names are compared with their letter case, unlike the column names used for merging.
    EXPECT_THAT(readBook(book, "sheetMode='1' sheetName='alpha'").log, HasSubstr("Could not find the sheet 'alpha'"));
    book.sheets.pop_back();
    EXPECT_THAT(readBook(book, "sheetMode='1' sheetName='Other'").log, HasSubstr("The only sheet is named 'Alpha'.|"));
}

TEST_F(XlsxWorkbooks, PartsAreFoundWhereOtherProgramsPutThem) {
    // Shared strings in other letter case, entry names with backslashes, an absolute target, prefixed elements.
    writeZip("odd.xlsx",
             {{"xl\\workbook.xml",
               "<x:workbook xmlns:x='m' xmlns:r='r'><x:sheets><x:sheet name='S' r:id='a'/></x:sheets></x:workbook>"},
              {"xl\\_rels\\workbook.xml.rels",
               "<Relationships><Relationship Id='a' Target='/xl/worksheets/s.xml'/></Relationships>"},
              {"xl/SharedStrings.xml", "<x:sst xmlns:x='m'><x:si><x:t>shared</x:t></x:si></x:sst>"},
              {"xl/worksheets/s.xml",
               "<x:worksheet xmlns:x='m'><x:sheetData><x:row r='1'><x:c r='A1' t='s'><x:v>0</x:v></x:c></x:row>"
               "<x:row r='2'><x:c r='A2'><x:v>1</x:v></x:c></x:row></x:sheetData></x:worksheet>"}});
    // The first row refers to a shared string, so the name 'shared' proves that the differently
    // spelled SharedStrings.xml was found as well as the sheet.
    EXPECT_THAT(read("<readExcel fileName='odd.xlsx'/>"), Gives("shared:U\n1\n"));
    EXPECT_THAT(read("<readExcelSheets fileName='odd.xlsx'/>"), Gives("FileNames:U\tSheetNames:U\nodd.xlsx\tS\n"));
}

TEST_F(XlsxWorkbooks, DamageStopsTheRun) {
    XlsxBook book;
    // The closing tags of row 4 are crossed. The three sound rows before it don't save the read:
    // damage fails the run instead of giving a partial table.
    book.sheets[0].second = numberedRows({1, 2, 3}) + "<row r=\"4\"><c r=\"A4\"><v>x</v></row></c>";
    EXPECT_THAT(readBook(book, ""), FailsWith("Excel File 'book.xlsx':Structure Error (13). File is corrupted?"));
    // Parts cut short after a whole row or a whole shared string, inside a sound package.
    const std::vector<std::pair<std::string, std::string>> structure = {
        {"xl/workbook.xml", "<workbook><sheets><sheet name='S' id='a'/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id='a' Target='s.xml'/></Relationships>"}};
    auto entries = structure;
    // The rows are whole, but sheetData and worksheet are never closed. Without a check of the
    // ending, this would pass for a shorter sheet.
    entries.emplace_back("xl/s.xml", "<worksheet><sheetData>" + numberedRows({1, 2, 3}));
    writeZip("cut.xlsx", entries);
    EXPECT_THAT(read("<readExcel fileName='cut.xlsx'/>"),
                FailsWith("Excel File 'cut.xlsx':Structure Error (13). File is corrupted?"));
    entries = structure;
    entries.emplace_back("xl/s.xml", "<worksheet><sheetData>" + numberedRows({1, 2, 3}) + "</sheetData></worksheet>");
    // No cell uses a shared string here, yet the unclosed list must still be reported, with a code
    // of its own.
    entries.emplace_back("xl/sharedStrings.xml", "<sst><si><t>a</t></si>");
    writeZip("cut.xlsx", entries);
    EXPECT_THAT(read("<readExcel fileName='cut.xlsx'/>"),
                FailsWith("Excel File 'cut.xlsx':Structure Error (2). File is corrupted?"));
    // A sound zip package without a workbook part: both actions must report the same error.
    writeZip("bare.xlsx", {{"xl/other.xml", "<a/>"}});
    EXPECT_THAT(read("<readExcel fileName='bare.xlsx'/>"), FailsWith("Structure Error (3)"));
    EXPECT_THAT(read("<readExcelSheets fileName='bare.xlsx'/>"), FailsWith("Structure Error (3)"));

    // An entry whose checksum fails is damaged, however well its XML reads.
    book.sheets[0].second = numberedRows({1, 2, 3});
    book.write("book.xlsx");
    std::string bytes = readFile("book.xlsx");
    // In a zip local header the checksum starts at byte 14 and the entry's name at byte 30, so the
    // checksum begins 16 bytes before the name. Flipping one bit there leaves the data itself
    // intact.
    const std::size_t entry = bytes.find("xl/worksheets/sheet1.xml");
    bytes[entry - 16] = static_cast<char>(bytes[entry - 16] ^ 1);  // the local header's checksum
    writeFile("book.xlsx", bytes);
    EXPECT_THAT(read("<readExcel fileName='book.xlsx'/>"), FailsWith("Structure Error"));
}

// Workbooks of a few megabytes whose parts unpack to hundreds: the host reads them within 512 MB.
TEST_F(XlsxWorkbooks, MemoryFollowsWhatTheRowsNeed) {
    // Sanitizers such as AddressSanitizer reserve far more address space than ulimit -v would
    // allow here, so the program couldn't even start.
    if (kSanitized) GTEST_SKIP() << "no room for a memory limit";
    // Each entry is a name, an opening, a piece, how often the piece is repeated, and an ending.
    // The cases below replace or add entries by position: 0 is the workbook and 2 the sheet.
    const auto workbook = [](const std::string& sheets, const std::string& rows) {
        return std::vector<RepeatedEntry>{
            {"xl/workbook.xml", "<workbook><sheets>", sheets, 1, "</sheets></workbook>"},
            {"xl/_rels/workbook.xml.rels", "", "<Relationships><Relationship Id='a' Target='s.xml'/></Relationships>",
             1, ""},
            {"xl/s.xml", "<worksheet><sheetData>", rows, 1, "</sheetData></worksheet>"}};
    };
    const std::string sheet = "<sheet name='S' id='a'/>";
    const std::string rows = "<row r='1'><c r='A1' s='1'><v>45000</v></c></row>";
    // A row of ten million empty cells.
    auto wide = workbook(sheet, "");
    // The empty cells have no references and so run on after A1, far past the two columns asked
    // for. The value in row 2 shows that reading goes on correctly after them.
    wide[2] = {"xl/s.xml", "<worksheet><sheetData><row r='1'><c r='A1'><v>1</v></c>", "<c/>", 10000000,
               "</row><row r='2'><c r='A2'><v>2</v></c></row></sheetData></worksheet>"};
    writeRepeatedZip("wide.xlsx", wide);
    // Ten million cell styles, and three million sheets before the one read.
    auto styles = workbook(sheet, rows);
    // The cell uses style 1, the first of the repeated ones, so the expected 20230315 shows that
    // the styles were really read.
    styles.push_back({"xl/styles.xml", "<styleSheet><cellXfs><xf numFmtId='0'/>", "<xf numFmtId='14'/>", 10000000,
                      "</cellXfs></styleSheet>"});
    writeRepeatedZip("styles.xlsx", styles);
    auto sheets = workbook("", rows);
    // The wanted sheet comes last and is chosen by name, so the reader has to pass all the others.
    // Their id 'y' has no relationship.
    sheets[0] = {"xl/workbook.xml", "<workbook><sheets>", "<sheet name='x' id='y'/>", 3000000,
                 sheet + "</sheets></workbook>"};
    writeRepeatedZip("sheets.xlsx", sheets);

    const std::pair<std::string, std::string> cases[] = {
        {"<readExcel fileName='wide.xlsx' columnMode='2' columnNumber='2'/>", "1\tC1\n2\t\\N\n"},
        {"<readExcel fileName='styles.xlsx' firstLineContainsColumnNames='0'/>", "C0\n20230315\n"},
        {"<readExcel fileName='sheets.xlsx' sheetMode='1' sheetName='S' firstLineContainsColumnNames='0'/>",
         "C0\n45000\n"},
    };
    for (const auto& [settings, table] : cases) {
        // The first 10 characters are '<readExcel', so the idx attribute is inserted right after
        // the tag's name. printTable then takes its rows from that action.
        writeFile("flow.xml", "<flow>" + settings.substr(0, 10) + " idx='1'" + settings.substr(10) +
                                  "<printTable idx='2' from='1'/></flow>");
        // ulimit -v counts in kilobytes, so 524288 is 512 MB. It is set in the shell that starts
        // the program and so doesn't bind the test itself. sed removes the ':U' types to keep the
        // expected tables short.
        const ShellOutcome outcome = runShell("ulimit -v 524288; brisvane-run flow.xml | sed 's/:U//g'");
        EXPECT_EQ(outcome.out, table) << settings << outcome.err;
    }

    // An inline text of more units than a cell holds is refused once it passes them, not read whole. The buffer that
    // holds it and the one it grows from take more than the limit above for a moment.
    auto text = workbook(sheet, "");
    // 300 << 16 is 19,660,800 pieces of 16 characters, which makes a text of 300 MB.
    text[2] = {"xl/s.xml", "<worksheet><sheetData><row r='1'><c r='A1' t='inlineStr'><is><t>", "0123456789abcdef",
               std::size_t{300} << 16, "</t></is></c></row></sheetData></worksheet>"};
    writeRepeatedZip("text.xlsx", text);
    writeFile("flow.xml", "<flow><readExcel idx='1' fileName='text.xlsx'/></flow>");
    // The exact message matters: it shows that the length check stopped the read, and not a failed
    // allocation under the limit of 768 MB.
    EXPECT_EQ(runShell("ulimit -v 786432; brisvane-run flow.xml").err,
              "ERROR in the 'readExcel' Action: a text is too long for a cell\n");
}

TEST_F(XlsxWorkbooks, MissingWorkbooksAreSkippedOrStopTheRun) {
    XlsxBook book;
    book.sheets[0].second = numberedRows({1, 2});
    book.write("b.xlsx");
    // A missing workbook stops the run by default; abortIfMissing='0' turns that into a warning
    // and goes on to the next name.
    EXPECT_THAT(read("<readExcel fileName='a.xlsx'/>"), FailsWith("Error: The Excel file 'a.xlsx' does not exists"));
    const FlowOutcome skipped =
        feed("f:U\na.xlsx\nb.xlsx\n", "<readExcel fileNameFromPin='1' abortIfMissing='0' outputFilenames='1'/>");
    EXPECT_TRUE(skipped.succeeded && skipped.warned);
    // The added columns name the workbook and the sheet of each row. Only b.xlsx appears, as the
    // skipped file gives no row.
    EXPECT_EQ(skipped.table, "11:U\t12:U\t_FileNames:U\t_SheetNames:U\n21\t22\tb.xlsx\tSheet1\n");
    EXPECT_EQ(skipped.log, "2 Warning: The Excel file 'a.xlsx' does not exists|");
}

TEST_F(XlsxWorkbooks, LaterWorkbooksCanBeMergedByTheirColumnNames) {
    XlsxBook first;
    first.sheets[0].second =
        row(1, cell("A1", "Name") + cell("B1", "Day")) + row(2, cell("A2", "a") + cell("B2", "45000"));
    first.write("1.xlsx");
    XlsxBook second;
    second.sharedStrings = {"<t>DAY</t>"};
    // The second workbook has an extra column first and the other two in reverse order and in
    // capitals, one of them as a shared string. Merging has to match the names without regard to
    // case and leave 'extra' out.
    second.sheets[0].second = row(1, cell("B1", "extra") + cell("C1", "0", "t=\"s\"") + cell("D1", "NAME")) +
                              row(2, cell("B2", "x") + cell("C2", "45001") + cell("D2", "b"));
    second.write("2.xlsx");
    // ColDates names column B of the first workbook. In the second the days are in column C, yet
    // 45001 still becomes a date, so the conversion follows the merged column and not the letter.
    EXPECT_THAT(
        read("<readExcel fileName='?.xlsx' mergeByName='1' autoDate='0'><ColDates><c>B</c></ColDates></readExcel>"),
        Gives("Name:U\tDay:U\na\t20230315 00:00:00\nb\t20230316 00:00:00\n"));
    // Without merging, the second keeps its own order.
    EXPECT_THAT(read("<readExcel fileName='?.xlsx'/>"), Gives("Name:U\tDay:U\na\t45000\nx\t45001\n"));
}

class ExcelSheetLists : public FlowTest {};

TEST_F(ExcelSheetLists, EverySheetGivesARowThatTheReadersTake) {
    XlsxBook book;
    book.sheets = {{"One", numberedRows({1, 2})}, {"Two", numberedRows({1, 3})}, {"Three", ""}};
    book.write("book.xlsx");
    book.write("upper.XLSX");
    EXPECT_THAT(read("<readExcelSheets fileName='book.xlsx'/>"),
                Gives("FileNames:U\tSheetNames:U\nbook.xlsx\tOne\nbook.xlsx\tTwo\nbook.xlsx\tThree\n"));
    // The same workbook under an upper-case extension gives an empty table here, not a failure.
    EXPECT_THAT(read("<readExcelSheets fileName='upper.XLSX'/>"), Gives(""));
    EXPECT_EQ(save("<readExcelSheets fileNameFromPin='1' fileName='x'/>"),
              "<readExcelSheets minVersion='2.35' fileNameFromPin='1' fileName='x'/>\n");

    // A workbook that can't be opened is logged and passed over, and the sheets of the next one
    // are still listed.
    const FlowOutcome missing = feed("f:U\nnone.xlsx\nbook.xlsx\n", "<readExcelSheets fileNameFromPin='1'/>");
    EXPECT_EQ(missing.log, "2 Could not open file 'none.xlsx'.|");
    EXPECT_EQ(missing.table, "FileNames:U\tSheetNames:U\nbook.xlsx\tOne\nbook.xlsx\tTwo\nbook.xlsx\tThree\n");
    EXPECT_THAT(feed("f:U\n", "<readExcelSheets fileNameFromPin='1'/>"), Gives(""));

    // The list feeds the reader: each sheet in turn, with the names of the first.
    const FlowOutcome all = run(chain({"<readExcelSheets fileName='book.xlsx'/>",
                                       "<readExcel fileNameFromPin='1' sheetMode='2' abortIfMissing='0'/>"}));
    // Each sheet's first row is taken as column names, but only those of One are kept. The row of
    // \N is the missing row 2 of Two.
    EXPECT_EQ(all.table, "11:U\t12:U\n21\t22\n\\N\t\\N\n31\t32\n");
    // This entry comes from sheet Three, which has no rows. The log names the workbook, not the
    // sheet.
    EXPECT_EQ(all.log, "2 No rows to extract inside file 'book.xlsx'?|");
}

TEST_F(ExcelSheetLists, ChartAndDialogSheetsAreSheetsWithoutRows) {
    // As spreadsheet programs write them: a chart sheet first, a dialog sheet, then the sheet of the data.
    writeZip("charts.xlsx",
             {{"xl/workbook.xml",
               "<workbook xmlns:r='r'><sheets><sheet name='Chart' sheetId='1' r:id='rId1'/>"
               "<sheet name='Dialog' sheetId='2' r:id='rId2'/><sheet name='Data' sheetId='3' r:id='rId3'/>"
               "</sheets></workbook>"},
              {"xl/_rels/workbook.xml.rels",
               "<Relationships><Relationship Id='rId1' Target='/xl/chartsheets/sheet1.xml'/>"
               "<Relationship Id='rId2' Target='dialogsheets/sheet1.xml'/>"
               "<Relationship Id='rId3' Target='/xl/worksheets/sheet1.xml'/></Relationships>"},
              {"xl/chartsheets/sheet1.xml",
               "<chartsheet xmlns='m' xmlns:r='r'><sheetViews><sheetView workbookViewId='0'/></sheetViews>"
               "<drawing r:id='rId1'/></chartsheet>"},
              {"xl/dialogsheets/sheet1.xml", "<dialogsheet xmlns='m'><sheetViews/><pageMargins/></dialogsheet>"},
              {"xl/worksheets/sheet1.xml",
               "<worksheet><sheetData>" + numberedRows({1, 2, 3}) + "</sheetData></worksheet>"}});
    const FlowOutcome all =
        run(chain({"<readExcelSheets fileName='charts.xlsx'/>", "<readExcel fileNameFromPin='1' sheetMode='2'/>"}));
    EXPECT_TRUE(all.succeeded && all.warned);
    // The first two sheets give no rows and no names, so the columns take their names from Data,
    // the first sheet that has any.
    EXPECT_EQ(all.table, "11:U\t12:U\n21\t22\n31\t32\n");
    // One entry for the chart sheet and one for the dialog sheet. Neither counts as damage,
    // although they have no sheetData element.
    EXPECT_EQ(all.log,
              "2 No rows to extract inside file 'charts.xlsx'?|2 No rows to extract inside file 'charts.xlsx'?|");
    // With no sheet chosen, the first one is read, which is the chart: an empty table and a
    // warning, but no failure.
    const FlowOutcome chart = read("<readExcel fileName='charts.xlsx'/>");
    EXPECT_TRUE(chart.succeeded && chart.warned);
    EXPECT_EQ(chart.table, "");
}

}  // namespace
}  // namespace brisvane
