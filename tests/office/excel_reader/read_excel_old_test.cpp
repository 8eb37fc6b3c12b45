/*
 * Runs the readExcelOld step and the listing of sheet names on real and on deliberately damaged
 * workbooks. The helpers at the top change a few bytes of a workbook's content in memory; a test
 * writes the result beside the good copy and reads it through a flow. Results are compared as
 * text, where the first line holds the column names with their types and \N is a null, along with
 * the log and the success of the run. Byte patterns are searched for rather than placed by fixed
 * offsets, and most helpers throw when theirs is absent.
 */
#include <cstring>
#include <filesystem>

#include "office/excel_reader/xls_workbook.h"
#include "support/flow_test.h"
#include "support/memory_limit.h"
#include "support/shell.h"

namespace brisvane {
namespace {

const std::filesystem::path kFixtures = EXCEL_FIXTURES;

// The first record of the workbook stream, which FreeXL opens with success and no workbook once it is damaged.
std::string withoutFirstRecord(std::string workbook) {
    // The s suffix makes a std::string of the full eight bytes. A plain literal would be cut at
    // its first zero byte, and the search would match far too early.
    const std::size_t start = workbook.find("\x09\x08\x10\x00\x00\x06\x05\x00"s);
    if (start == std::string::npos) throw std::runtime_error("no workbook stream");
    workbook[start] = '\xF6';
    return workbook;
}

// The container's first 3,000 bytes, said to be of 4096-byte sectors: the header's sector is not even whole.
std::string withLargeSectorsCutShort(std::string workbook) {
    workbook.resize(3000);
    // The byte holds the sector size as a power of two: 0x0C is 12, and 2^12 is 4096, more than
    // the 3000 bytes that are left.
    workbook.at(0x1E) = '\x0C';
    return workbook;
}

// The first entry of the container's directory, with a name longer than an entry can hold.
std::string withOverlongDirectoryName(std::string workbook) {
    // Taken as unsigned, so that a large byte cannot turn into a negative shift.
    const auto sectorShift = static_cast<unsigned char>(workbook.at(0x1E));
    std::uint32_t directorySector = 0;
    std::memcpy(&directorySector, workbook.data() + 0x30, sizeof directorySector);
    // The header fills the place of one sector, so sector n starts at (n + 1) << shift. With a
    // shift of 9 and sector 2, that is 1536, and the length of the name lies 64 bytes further, at
    // 1600.
    const std::size_t nameLength = ((std::size_t{directorySector} + 1) << sectorShift) + 64;
    // This is the high byte of a little-endian length, so the name is now said to have at least
    // 0x7F00, or 32512, bytes.
    workbook.at(nameLength + 1) = '\x7F';
    return workbook;
}

// The last shared text of the table's first record, with a flag that says that further data follow: their size then
// comes from its letters, and lies far beyond the table. FreeXL reads there when the table continues in more records.
std::string withOverlongSharedText(std::string workbook) {
    const std::size_t table = workbook.find("\xFC\x00\x20\x20"s);  // a full record of shared texts
    // Searches backwards from 80 bytes before the end of the record, whose body of 0x2020 bytes
    // follows a header of 4. The text found thus starts inside the first record, near its end.
    const std::size_t text = workbook.rfind("Text number", table + 4 + 0x2020 - 80);
    // A missing table makes the start of the search above meaningless, but its result is thrown
    // away here. The last condition refuses a match that lies before the table.
    if (table == std::string::npos || text == std::string::npos || text < table) throw std::runtime_error("no texts");
    // The flags are the single byte in front of the letters. With this one set, the first letters
    // are taken for the size of further data.
    workbook[text - 1] = '\x04';
    return workbook;
}

// The first number cell of the first sheet, a record of 18 bytes, replaced by the records that `replacement` makes of
// it.
template <class Replacement>
std::string withFirstNumberReplaced(std::string workbook, Replacement replacement) {
    const std::size_t dimensions = workbook.find("\x00\x02\x0e\x00"s);
    // Starting at the first dimensions record keeps the search out of the workbook's general part,
    // so the match belongs to a sheet. If there is no such record, this search fails as well, and
    // both cases throw below.
    const std::size_t number = workbook.find("\x03\x02\x0e\x00"s, dimensions);
    if (dimensions == std::string::npos || number == std::string::npos) throw std::runtime_error("no such records");
    // A record is a type of two bytes, a size of two bytes and then the body. The pattern ends in
    // the size 0x0E, so the whole record is 4 + 14 = 18 bytes.
    const std::string records = replacement(workbook.substr(number, 18));
    // The replacement must fill exactly the same room. One byte more or less would shift
    // everything behind it, and the positions stored elsewhere in the file would no longer fit.
    if (records.size() != 18) throw std::logic_error("records of another size");
    return workbook.replace(number, 18, records);
}

// A second dimensions record, of 2^26 rows of nine columns.
std::string withHugeDimensions(const std::string& workbook) {
    return withFirstNumberReplaced(workbook, [](const std::string&) {
        // The end of the rows is the little-endian 00 00 00 04, which is 0x04000000 or 2^26, and
        // the end of the columns is 09 00.
        return "\x00\x02\x0e\x00\x00\x00\x00\x00\x00\x00\x00\x04\x00\x00\x09\x00\x00\x00"s;
    });
}

// Every sheet's dimensions record claiming 65536 rows of 256 columns, far beyond its cells.
std::string withFullSheetDimensions(std::string workbook) {
    const std::string dimensions = "\x00\x02\x0e\x00"s;
    // Twelve of the body's 14 bytes are written: rows from 0 to 00 00 01 00, which is 65536, and
    // columns from 0 to 00 01, which is 256. The last two bytes stay as they were.
    const std::string claim = "\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x01"s;
    int count = 0;
    // Goes on 18 bytes after each match, behind the whole record, so the bytes just written are
    // not searched again.
    for (std::size_t at = workbook.find(dimensions); at != std::string::npos; at = workbook.find(dimensions, at + 18)) {
        workbook.replace(at + 4, claim.size(), claim);
        ++count;
    }
    if (count < 4) throw std::runtime_error("fewer dimensions records than sheets");
    return workbook;
}

// An error cell (#DIV/0!) in the number's place, followed by an empty record of another kind.
std::string withErrorCell(const std::string& workbook) {
    return withFirstNumberReplaced(workbook, [](const std::string& number) {
        // Bytes 4 to 9 of the number are kept, so the error stands in the same cell with the same
        // format. The sizes add up to 18: a header of 4, a body of 6 + 2, and a filler record of 4
        // + 2.
        return "\x05\x02\x08\x00"s + number.substr(4, 6) + "\x07\x01\xef\x00\x02\x00\x00\x00"s;
    });
}

// A second dimensions record, too short to hold its columns, and an empty record of another kind: FreeXL takes room
// by the first and frees it by the second.
std::string withSecondSmallerDimensions(const std::string& workbook) {
    return withFirstNumberReplaced(workbook, [](const std::string&) {
        // The size 0x0A leaves a body of 10 bytes, which ends before the last column. With its
        // header that is 14 bytes, and the empty record of 4 fills the rest of the 18.
        return "\x00\x02\x0a\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\xef\x00\x00\x00"s;
    });
}

// The first dimensions record cut to 10 bytes; its last four become an empty record of another kind.
std::string withShortDimensions(std::string workbook) {
    const std::size_t dimensions = workbook.find("\x00\x02\x0e\x00"s);
    if (dimensions == std::string::npos) throw std::runtime_error("no dimensions");
    // Only the size changes, from 14 to 10. The reader then looks for the next header four bytes
    // early, inside the old body.
    workbook[dimensions + 2] = '\x0a';
    return workbook;
}

// The first number format's code, said to be far longer than its record.
std::string withOverlongFormat(std::string workbook) {
    const std::size_t format = workbook.find("\x1e\x04"s);
    if (format == std::string::npos) throw std::runtime_error("no format");
    // After the header of 4 bytes and an index of 2 comes the length of the code. Both of its
    // bytes become 0x7F, which claims 0x7F7F, or 32639, letters.
    workbook[format + 6] = workbook[format + 7] = '\x7f';
    return workbook;
}

// Gives each test its own book.xls, with the sheets Kinds, Layout, First, Second and Texts in this
// order. Tests read it through readBook, which names the file in the settings, or through
// readSheets, which feeds file and sheet names on the input pin.
class XlsWorkbooks : public FlowTest {
protected:
    // The copy throws if book.xls is already there, so every test has to start in a directory
    // without it.
    XlsWorkbooks() { std::filesystem::copy_file(kFixtures / "book.xls", "book.xls"); }

    FlowOutcome readBook(const std::string& settings) {
        return read("<readExcelOld fileName='book.xls' " + settings + "/>");
    }

    // Reads the sheets that a table of file and sheet names gives.
    FlowOutcome readSheets(const std::string& names, const std::string& settings) {
        // The header line names the two columns to which colFile and colSheet refer below; callers
        // pass only the rows, each ended by a line feed.
        return feed(
            "file:U\tsheet:U\n" + names,
            "<readExcelOld fileNameFromPin='1' colFile='file' colSheet='sheet' sheetMode='2' " + settings + "/>");
    }
};

TEST_F(XlsWorkbooks, SettingsAreSavedInTheirOrder) {
    // Settings that have their default value are left out when saved, except for the version and
    // the file name.
    EXPECT_EQ(save("<readExcelOld/>"), "<readExcelOld minVersion='2.74' fileName=''/>\n");
    const std::string changed =
        "<readExcelOld minVersion='2.74' firstLineContainsColumnNames='0' outputFilenames='1' mergeByName='1' "
        "abortIfMissing='0' timeOut='3' colFile='f' colSheet='s' sheetMode='2' columnMode='1' rowMode='3' "
        "sheetIdx='${i}' sheetName='S' columnStart1='B' columnStart2='C' columnEnd='D' columnNumber='5' rowStart1='0' "
        "rowStart2='2' rowStart3='3' rowEnd='4' rowNumber='6' ecc='4' fileNameFromPin='1' fileName='a.xls'/>\n";
    // Each value here differs from its default, so the text must come back unchanged. A setting
    // that was lost, renamed or moved would show.
    EXPECT_EQ(save(changed), changed);
    // Those of the other Excel reader are not its own.
    EXPECT_EQ(save("<readExcelOld bufferSize='3' dropEmptyLine='1' autoDate='0' dateFormat='yyyy'/>"),
              "<readExcelOld minVersion='2.74' fileName=''/>\n");
}

TEST_F(XlsWorkbooks, EveryKindOfCellBecomesAText) {
    // An empty row inside the sheet stays as a row of nulls. Formula cells come out as null, a
    // date without a time has no clock part, and blanks around a text are kept.
    EXPECT_THAT(readBook(""),
                Gives("int:U\tdouble:U\tthird:U\ttext:U\tdate:U\tdate time:U\ttime:U\tformula:U\tboolean:U\n"
                      "42\t0.1\t0.3333333333333333\tZoë 東京\t2023-03-15\t2023-03-15 18:00:00\t12:00:00\t\\N\t1\n"
                      "\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\t\\N\n"
                      "-7\t1e+20\t\\N\t blanks kept \t1900-03-01\t2023-03-16 00:00:00\t00:00:00\t\\N\t0\n"));
}

TEST_F(XlsWorkbooks, DatesErrorsAndFormatsAreTakenFromTheSheetsOwnRecords) {
    // Days after 2100-02-28 up to the last of 9999; formats of one field of a date or a time; a text of two records.
    std::filesystem::copy_file(kFixtures / "records.xls", "records.xls");
    std::string table =
        "2100:U\t9999:U\t2100 time:U\tmmm:U\tdd:U\tyyyy:U\tss:U\t[s]:U\th:U\tlong:U\n"
        "2100-03-01\t9999-12-31\t2100-03-01 12:00:00\t2023-03-15\t2023-03-15\t2023-03-15\t"
        "18:00:00\t18:00:00\t18:00:00\t";
    // The text has 5000 letters, or 10000 bytes at two bytes each. That is more than one record of
    // at most 8224 bytes can hold, but fits into two.
    for (int i = 0; i < 2500; ++i) table += "東京";
    EXPECT_THAT(read("<readExcelOld fileName='records.xls'/>"), Gives(table + "\n"));

    // The replaced number is the third cell of the row: 42 and 0.1 before it are still read. The
    // setting ecc='4' shows the error as #N/A, and without it the cell becomes null.
    writeFile("error.xls", withErrorCell(readFile("book.xls")));
    EXPECT_THAT(read("<readExcelOld fileName='error.xls' ecc='4' rowMode='3' rowStart3='0' rowNumber='2'/>").table,
                HasSubstr("\n42\t0.1\t#N/A\tZo"));
    EXPECT_THAT(read("<readExcelOld fileName='error.xls' rowMode='3' rowStart3='0' rowNumber='2'/>").table,
                HasSubstr("\n42\t0.1\t\\N\tZo"));
}

TEST_F(XlsWorkbooks, AWorkbookWithATextOfMoreThanTwoRecordsIsRefusedWithItsReason) {
    std::filesystem::copy_file(kFixtures / "long-text.xls", "long-text.xls");
    // Although timeOut allows for waiting, the log has no message about another attempt. A
    // workbook refused for its content fails at once, unlike a missing one.
    EXPECT_THAT(read("<readExcelOld fileName='long-text.xls' timeOut='5'/>"),
                FailsWith("1 Error: The Excel file 'long-text.xls' cannot be read: a text of its shared texts spreads "
                          "over more than two records|"));
    // With abortIfMissing='0' the same reason becomes a warning, and the reading goes on with the
    // next workbook of the pin.
    const FlowOutcome skipped = readSheets("long-text.xls\tLong\nbook.xls\tFirst\n", "abortIfMissing='0'");
    EXPECT_TRUE(skipped.succeeded && skipped.warned);
    EXPECT_EQ(skipped.table, "name:U\tScore:U\tid:U\nn1\t1\t10\nn2\t2\t20\n");
    EXPECT_EQ(skipped.log,
              "2 Warning: The Excel file 'long-text.xls' cannot be read: a text of its shared texts spreads over more "
              "than two records|");
}

// FreeXL takes room for every cell that a sheet's dimensions claim, for every sheet, as it opens a workbook.
TEST_F(XlsWorkbooks, MemoryFollowsTheCellsAndNotWhatTheDimensionsClaim) {
    // Sanitizers reserve far more address space than the limit below allows, so the program could
    // not even start under it.
    if (kSanitized) GTEST_SKIP() << "no room for a memory limit";
    writeFile("claims.xls", withFullSheetDimensions(readFile("book.xls")));
    // A value in the first cell and one in the last that the format has: the whole range is real.
    std::filesystem::copy_file(kFixtures / "sparse.xls", "sparse.xls");
    const std::pair<std::string, ShellOutcome> cases[] = {
        {"<readExcelOld fileName='claims.xls'/>",
         {1, "",
          "Error: The Excel file 'claims.xls' cannot be read: the dimensions of its sheets claim far more cells "
          "than their records hold\n"}},
        {"<readExcelSheets fileName='claims.xls'/>", {0, "", ""}},
        {"<readExcelOld fileName='sparse.xls' firstLineContainsColumnNames='0' rowMode='1' rowStart1='65535' "
         "columnMode='1' columnStart1='IU'/>",
         {0, "C0:U\n2\n", ""}},
        {"<readExcelOld fileName='sparse.xls' rowMode='3' rowStart3='0' rowNumber='2'/>", {0, "first:U\n\\N\n", ""}},
        {"<readExcelSheets fileName='sparse.xls'/>", {0, "FileNames:U\tSheetNames:U\nsparse.xls\tCorners\n", ""}},
    };
    for (const auto& [settings, wanted] : cases) {
        // Puts the idx attribute directly behind the element's name, at the first blank, so that
        // the printing step can refer to the reader by its number.
        writeFile("flow.xml", "<flow>" + settings.substr(0, settings.find(' ')) + " idx='1'" +
                                  settings.substr(settings.find(' ')) + "<printTable idx='2' from='1'/></flow>");
        // The limit is in KiB and gives 512 MiB of address space. The claimed 65536 * 256 cells
        // for each of five sheets would take 640 MiB even at 8 bytes a cell. The limit holds only
        // in this shell, not in the test itself.
        const ShellOutcome outcome = runShell("ulimit -v 524288; brisvane-run flow.xml");
        EXPECT_EQ(outcome.status, wanted.status) << settings;
        EXPECT_EQ(outcome.out, wanted.out) << settings;
        EXPECT_EQ(outcome.err, wanted.err) << settings;
    }
}

// The sheet Layout has two empty rows and one empty column in front of its values, so h1 stands in
// row 2 and column 1. Column letters give the same numbers: A is 1, and the character before it,
// @, is 0 and reaches the empty column. Unless told otherwise, the first row of the range becomes
// the column names.
TEST_F(XlsWorkbooks, RowsAndColumnsCountFromZero) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "h1:U\th2:U\th3:U\th4:U\na1\ta2\ta3\ta4\n\\N\t\\N\t\\N\t\\N\nc1\tc2\tc3\tc4\nd1\td2\t\\N\td4\n"},
        {"rowMode='1' rowStart1='3'", "a1:U\ta2:U\ta3:U\ta4:U\n\\N\t\\N\t\\N\t\\N\nc1\tc2\tc3\tc4\nd1\td2\t\\N\td4\n"},
        {"rowMode='1' rowStart1='4' columnMode='1' columnStart1='D'", "C0:U\nc4\nd4\n"},
        {"rowMode='1' rowStart1='0' columnMode='1' columnStart1='@'",
         "C0:U\tC1:U\tC2:U\tC3:U\tC4:U\n\\N\t\\N\t\\N\t\\N\t\\N\n\\N\th1\th2\th3\th4\n\\N\ta1\ta2\ta3\ta4\n"
         "\\N\t\\N\t\\N\t\\N\t\\N\n\\N\tc1\tc2\tc3\tc4\n\\N\td1\td2\t\\N\td4\n"},
        {"rowMode='3' rowStart3='2' rowNumber='3' columnMode='1' columnStart1='A'",
         "h1:U\th2:U\th3:U\th4:U\na1\ta2\ta3\ta4\n\\N\t\\N\t\\N\t\\N\n"},
        {"rowMode='2' rowStart2='5' rowEnd='5' firstLineContainsColumnNames='0'",
         "C0:U\tC1:U\tC2:U\tC3:U\nc1\tc2\tc3\tc4\nd1\td2\t\\N\td4\n"},
        {"rowMode='3' rowStart3='5' rowNumber='9' columnMode='2' columnStart2='B' columnNumber='1'",
         "c2:U\tc3:U\tc4:U\nd2\t\\N\td4\n"},
        {"rowMode='3' rowStart3='-2' rowNumber='3' firstLineContainsColumnNames='0' columnMode='1' columnStart1='@'",
         "C0:U\tC1:U\tC2:U\tC3:U\tC4:U\n\\N\t\\N\t\\N\t\\N\t\\N\n\\N\t\\N\t\\N\t\\N\t\\N\n\\N\th1\th2\th3\th4\n"},
        // A blank start row: the columns are those of the first row that holds values.
        {"rowMode='1' rowStart1='0'",
         "C0:U\tC1:U\tC2:U\tC3:"
         "U\n\\N\t\\N\t\\N\t\\N\nh1\th2\th3\th4\na1\ta2\ta3\ta4\n\\N\t\\N\t\\N\t\\N\nc1\tc2\tc3\tc4\n"
         "d1\td2\t\\N\td4\n"},
        {"rowMode='1' rowStart1='7'", ""},
        {"columnMode='1' columnStart1='E'", ""},
    };
    // A start behind the last row or column gives an empty table and still counts as a success. A
    // negative start row is taken as 0, and a number of rows that passes the end stops at the last
    // row.
    for (const auto& [settings, table] : cases) {
        EXPECT_THAT(readBook("sheetIdx='2' " + settings), Gives(table)) << settings;
    }
}

TEST_F(XlsWorkbooks, ASheetIsChosenByPositionOrName) {
    EXPECT_THAT(readBook("sheetMode='1' sheetName='First'"), Gives("name:U\tScore:U\tid:U\nn1\t1\t10\nn2\t2\t20\n"));
    // The variable is set after loading, so the sheet number must be worked out when the flow
    // runs. Sheets count from one: 3 is First, behind Kinds and Layout.
    const auto flow = load(chain({"<readExcelOld fileName='book.xls' sheetIdx='${n}'/>"}));
    flow->parameters().variables["n"] = "3";
    EXPECT_THAT(run(*flow), Gives("name:U\tScore:U\tid:U\nn1\t1\t10\nn2\t2\t20\n"));

    // A sheet number that is no number counts as 0, and no sheet has that position.
    EXPECT_THAT(readBook("sheetIdx='x'").log, HasSubstr("Could not find the sheet number 0 inside"));
    // Sheet names are compared with their case, so first does not find First. The run still
    // succeeds, with an empty table and a warning that lists the names to choose from.
    const FlowOutcome outcome = readBook("sheetMode='1' sheetName='first'");
    EXPECT_TRUE(outcome.succeeded && outcome.warned);
    EXPECT_EQ(outcome.table, "");
    EXPECT_EQ(outcome.log,
              "2 Could not find the sheet 'first' inside the file 'book.xls'. The 5 available sheets have the "
              "following names: 'Kinds', 'Layout', 'First', 'Second', 'Texts'.|");
}

TEST_F(XlsWorkbooks, SheetsNamedOnAPinAreReadInTurn) {
    // Without merging by name, the second sheet's values follow by position. They stand under the
    // first sheet's column names even where they mean something else, as 30 does under name, and
    // its columns past the third are dropped.
    EXPECT_THAT(readSheets("book.xls\tFirst\nbook.xls\tSecond\n", "outputFilenames='1'"),
                Gives("name:U\tScore:U\tid:U\t_FileNames:U\t_SheetNames:U\n"
                      "n1\t1\t10\tbook.xls\tFirst\nn2\t2\t20\tbook.xls\tFirst\n30\tx\tn3\tbook.xls\tSecond\n"));
}

TEST_F(XlsWorkbooks, LaterSheetsCanBeMergedByTheirColumnNames) {
    const std::string names = "book.xls\tFirst\nbook.xls\tSecond\nbook.xls\tLayout\n";
    // Names are matched without case: NAME, score and ID of the second sheet fill the three
    // columns. Of NAME and Name the first wins, so n3 is kept. Layout has none of the names, yet
    // its four rows still appear, filled with nulls.
    EXPECT_THAT(readSheets(names, "mergeByName='1'"),
                Gives("name:U\tScore:U\tid:U\nn1\t1\t10\nn2\t2\t20\nn3\t3\t30\n"
                      "\\N\t\\N\t\\N\n\\N\t\\N\t\\N\n\\N\t\\N\t\\N\n\\N\t\\N\t\\N\n"));
    // Without names, a later sheet keeps its own order, and what does not fit is dropped.
    EXPECT_THAT(readSheets(names, "mergeByName='1' firstLineContainsColumnNames='0'"),
                Gives("C0:U\tC1:U\tC2:U\nname\tScore\tid\nn1\t1\t10\nn2\t2\t20\nID\textra\tNAME\n30\tx\tn3\n"
                      "h1\th2\th3\na1\ta2\ta3\n\\N\t\\N\t\\N\nc1\tc2\tc3\nd1\td2\t\\N\n"));
}

TEST_F(XlsWorkbooks, ACellThatCannotBeReadHasTheErrorValue) {
    // A range that starts before the first column asks for cells that are not there.
    EXPECT_THAT(readBook("sheetIdx='3' columnMode='1' columnStart1='?' ecc='4'"),
                Gives("#N/A:U\tname:U\tScore:U\tid:U\n#N/A\tn1\t1\t10\n#N/A\tn2\t2\t20\n"));
    // With ecc='2' the error value is an empty text and not a null, hence the row that begins with
    // a tab.
    EXPECT_THAT(readBook("sheetIdx='3' columnMode='1' columnStart1='?' ecc='2' firstLineContainsColumnNames='0' "
                         "rowMode='3' rowStart3='1' rowNumber='1'"),
                Gives("C0:U\tC1:U\tC2:U\tC3:U\n\tn1\t1\t10\n"));
}

TEST_F(XlsWorkbooks, AWorkbookThatDoesNotOpenIsSkippedOrStopsTheRun) {
    writeFile("unreadable.xls", withoutFirstRecord(readFile("book.xls")));
    writeFile("overlong.xls", withOverlongDirectoryName(readFile("book.xls")));
    writeFile("texts.xls", withOverlongSharedText(readFile("book.xls")));
    writeFile("dimensions.xls", withHugeDimensions(readFile("book.xls")));
    writeFile("second.xls", withSecondSmallerDimensions(readFile("book.xls")));
    writeFile("short.xls", withShortDimensions(readFile("book.xls")));
    writeFile("format.xls", withOverlongFormat(readFile("book.xls")));
    writeFile("sectors.xls", withLargeSectorsCutShort(readFile("book.xls")));
    writeFile("text.xls", "id,name\n1,a\n");
    writeFile("claims.xls", withFullSheetDimensions(readFile("book.xls")));
    // Readable sheets stand first and last, with all the failing files between them. The table
    // shows that no failure loses earlier rows or keeps later ones from being read.
    const std::string names =
        "book.xls\tFirst\nmissing.xls\tFirst\nunreadable.xls\tFirst\noverlong.xls\tFirst\ntexts.xls\tFirst\n"
        "dimensions.xls\tFirst\nsecond.xls\tFirst\nshort.xls\tFirst\nformat.xls\tFirst\nsectors.xls\tFirst\n"
        "text.xls\tFirst\nclaims.xls\tFirst\n"
        "book.xls\tSecond\n";
    const FlowOutcome skipped = readSheets(names, "abortIfMissing='0'");
    EXPECT_TRUE(skipped.succeeded && skipped.warned);
    EXPECT_EQ(skipped.table, "name:U\tScore:U\tid:U\nn1\t1\t10\nn2\t2\t20\n30\tx\tn3\n");
    // Except for the excessive dimensions, a workbook that doesn't open gets the same message as
    // one that isn't there.
    EXPECT_EQ(skipped.log,
              "2 Warning: The Excel file 'missing.xls' does not exists|"
              "2 Warning: The Excel file 'unreadable.xls' does not exists|"
              "2 Warning: The Excel file 'overlong.xls' does not exists|"
              "2 Warning: The Excel file 'texts.xls' does not exists|"
              "2 Warning: The Excel file 'dimensions.xls' does not exists|"
              "2 Warning: The Excel file 'second.xls' does not exists|"
              "2 Warning: The Excel file 'short.xls' does not exists|"
              "2 Warning: The Excel file 'format.xls' does not exists|"
              "2 Warning: The Excel file 'sectors.xls' does not exists|"
              "2 Warning: The Excel file 'text.xls' does not exists|"
              "2 Warning: The Excel file 'claims.xls' cannot be read: the dimensions of its sheets claim far more "
              "cells than their records hold|");

    // By default a missing workbook stops the run. With a timeOut of 1 there is a warning and
    // another attempt first, then the error. The later names are never reached.
    const FlowOutcome stopped = readSheets(names, "timeOut='1'");
    EXPECT_THAT(stopped, FailsWith("2 Warning: cannot read file 'missing.xls': Attempting again...|"
                                   "1 Error: The Excel file 'missing.xls' does not exists|"));
    // The rows read before the failure have already been passed on and stay in the output.
    EXPECT_EQ(stopped.table, "name:U\tScore:U\tid:U\nn1\t1\t10\nn2\t2\t20\n");
}

TEST_F(XlsWorkbooks, AnInputPinMustNameTheWorkbooks) {
    EXPECT_THAT(feed("file:U\n", "<readExcelOld fileNameFromPin='1'/>"),
                FailsWith("1 ERROR: Cannot read the name of the Excel file on input pin??|"));
    // An input without rows is an error by default, and only a warning once abortIfMissing is 0.
    const FlowOutcome empty = feed("file:U\n", "<readExcelOld fileNameFromPin='1' abortIfMissing='0'/>");
    EXPECT_TRUE(empty.succeeded && empty.warned);
    EXPECT_EQ(empty.log, "2 Warning: empty input pin??|");

    // Column names on the pin are compared with their case, so File does not match file.
    EXPECT_THAT(feed("file:U\tsheet:U\nbook.xls\tFirst\n", "<readExcelOld fileNameFromPin='1' colFile='File'/>"),
                FailsWith("1 ERROR: Column 'File' not found on input pin??|"));
    // The pin's sheet column is called SheetNames unless colSheet says otherwise, and it is
    // required only in sheetMode 2.
    EXPECT_THAT(feed("file:U\tsheet:U\nbook.xls\tFirst\n", "<readExcelOld fileNameFromPin='1' sheetMode='2'/>"),
                FailsWith("1 ERROR: Column 'SheetNames' not found on input pin??|"));
    // Without "colFile", the first column names the workbooks; "colSheet" matters only for names from the pin.
    EXPECT_THAT(feed("file:U\tsheet:U\nbook.xls\tx\n",
                     "<readExcelOld fileNameFromPin='1' colSheet='none' sheetIdx='3' rowMode='3' rowNumber='2'/>"),
                Gives("n1:U\t1:U\t10:U\nn2\t2\t20\n"));
}

TEST_F(XlsWorkbooks, AWildcardReadsEveryWorkbook) {
    std::filesystem::create_directory("in");
    std::filesystem::copy_file("book.xls", "in/a.xls");
    std::filesystem::copy_file("book.xls", "in/b.xls");
    const auto flow =
        load(chain({"<readExcelOld fileName='in/*.xls' sheetMode='1' sheetName='Second' "
                    "outputFilenames='1' firstLineContainsColumnNames='0'/>"}));
    const std::string in = std::filesystem::current_path() / "in/";
    // The files come in the order of their names, and the file column holds the full path although
    // the pattern was relative. Without a line of names, the sheet's own header appears as a row
    // for each file.
    EXPECT_THAT(run(*flow), Gives("C0:U\tC1:U\tC2:U\tC3:U\tC4:U\t_FileNames:U\t_SheetNames:U\n"
                                  "ID\textra\tNAME\tscore\tName\t" +
                                  in +
                                  "a.xls\tSecond\n"
                                  "30\tx\tn3\t3\tnot this\t" +
                                  in +
                                  "a.xls\tSecond\n"
                                  "ID\textra\tNAME\tscore\tName\t" +
                                  in +
                                  "b.xls\tSecond\n"
                                  "30\tx\tn3\t3\tnot this\t" +
                                  in + "b.xls\tSecond\n"));
    EXPECT_EQ(flow->completion(), 1);
    // The flow is run twice more, and both runs must give the same table. A reader that kept its
    // place in the list of files would return nothing here.
    EXPECT_THAT(run(*flow), Gives(run(*flow).table)) << "on the second run";
}

TEST_F(XlsWorkbooks, TheSheetNamesAreListedInWorkbookOrder) {
    EXPECT_THAT(xlsSheetNames("book.xls"), ElementsAre("Kinds", "Layout", "First", "Second", "Texts"));
    writeFile("unreadable.xls", withoutFirstRecord(readFile("book.xls")));
    // Damaged and missing workbooks both give an empty list, with no exception to tell them apart.
    for (const QString name : {"unreadable.xls", "missing.xls"}) EXPECT_THAT(xlsSheetNames(name), IsEmpty());
}

}  // namespace
}  // namespace brisvane
