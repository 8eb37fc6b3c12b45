/*
 * Tests the writeSAS and writeSASXPT actions from end to end, and the number, record and text
 * helpers beneath them directly. A typical test feeds a typed table through an action, checks the
 * outcome and its log, and then has haven or pandas read the file back, so that the result is
 * judged by independent readers. Where a reader would hide the layout, the bytes are compared at
 * fixed offsets. The failure tests also list the directory, since a refused run must leave neither
 * a new file nor a changed old one.
 */
#include <ctime>

#include "datasets/stat/string_widths.h"
#include "datasets/stat/xpt_records.h"
#include "support/flow_test.h"
#include "support/full_disk.h"
#include "support/shell.h"

namespace brisvane {
namespace {

// What R's haven finds in a file: a table of texts, dates and date-times in UTC, tagged missing values as NA(a).
std::string havenReads(const std::string& reader, const std::string& file) {
    // The labels are taken before the columns are turned into texts, because that conversion drops
    // attributes. Assigning to x[] keeps the data frame and its names. The output is a line of
    // names, then the rows, then one line for each label; cat puts a blank before the line end,
    // which is why expected lines read "label c " with a trailing blank.
    return outputOf(
        "Rscript -e 'suppressMessages(library(haven)); x <- " + reader + "(\"" + file +
        "\"); labels <- lapply(x, attr, \"label\"); x[] <- lapply(x, function(c) if (inherits(c, \"POSIXct\")) "
        "format(c, \"%Y-%m-%d "
        "%H:%M:%S\", tz = \"UTC\") else if (is.double(c) && !inherits(c, \"Date\")) ifelse(is.na(na_tag(c)), "
        "as.character(c), paste0(\"NA(\", na_tag(c), \")\")) else as.character(c)); cat(names(x), sep = "
        "\"\\t\"); cat(\"\\n\"); write.table(x, sep = \"\\t\", quote = FALSE, row.names = FALSE, col.names = "
        "FALSE, na = \"NA\"); for (l in labels) if (!is.null(l)) "
        "cat(\"label\", l, \"\\n\")'");
}

// Gives the eight bytes as 16 hexadecimal digits, high half first, or "out of range" if the value
// is refused.
std::string ibm(double value) {
    std::string bytes(8, '\0');
    if (!xpt::putIbmDouble(bytes.data(), value)) return "out of range";
    std::string hex;
    for (const unsigned char byte : bytes) hex += "0123456789ABCDEF"[byte >> 4], hex += "0123456789ABCDEF"[byte & 15];
    return hex;
}

// The first byte is the sign bit and a power of 16 with 64 added; the other seven are the
// fraction. 100 is hexadecimal 64, or 0.64 times 16 squared, so the bytes begin with 42 and 64. -1
// differs from 1 only in the top bit, C1 for 41. The tiny 5e-324 is expected to become zero,
// whereas 1e-300 is refused.
TEST(XptRecords, NumbersBecomeIbmFloatingPoint) {
    const std::pair<double, const char*> cases[] = {
        {1.0, "4110000000000000"},    {-1.0, "C110000000000000"},   {0.5, "4080000000000000"},
        {100.0, "4264000000000000"},  {0.1, "401999999999999A"},    {0.0, "0000000000000000"},
        {-0.0, "0000000000000000"},   {1e300, "out of range"},      {1e-300, "out of range"},
        {5e-324, "0000000000000000"}, {3653.0, "43E4500000000000"}, {-315619200.0, "C812CFF780000000"},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(ibm(value), expected) << value;
    // The count has room for four digits, so 12345 is expected to leave 1234 and the fields behind
    // it stay in their places.
    EXPECT_EQ(xpt::namestrHeader(12345).substr(48, 32), "000000123400000000000000000000  ");
    // 420 bytes fill five records of 80 and 20 bytes of a sixth, which lacks 60. 560 bytes are
    // exactly seven records, and then no further record of blanks may follow.
    EXPECT_EQ(xpt::paddingAfter(3 * 140), 60u);
    EXPECT_EQ(xpt::paddingAfter(4 * 140), 0u);
}

TEST(StringWidths, OnlyAsciiTextsAreNarrowedWhole) {
    // Every length around the eight units taken at once, with a wide unit at each place in turn.
    for (std::size_t length = 0; length <= 25; ++length) {
        std::u16string text;
        // The characters run from '!' to 'z', all ASCII. Steps of 7 modulo 90 do not repeat within
        // 25 units, so a unit copied to the wrong place shows.
        for (std::size_t i = 0; i < length; ++i) text += static_cast<char16_t>(u'!' + (i * 7) % 90);
        std::string out(length, '#');
        ASSERT_TRUE(narrowAscii(text, out.data())) << length;
        EXPECT_EQ(out, std::string(text.begin(), text.end())) << length;
        for (std::size_t place = 0; place < length; ++place) {
            // U+0080 is the first unit beyond ASCII. U+0100 has a low byte of zero, so a check of
            // the low bytes alone would let it pass.
            for (const char16_t wide : {u'\u0080', u'\u00E9', u'\u0100', u'\u20AC'}) {
                std::u16string other = text;
                other[place] = wide;
                EXPECT_FALSE(narrowAscii(other, out.data())) << length << " " << place;
            }
        }
    }
}

// The rows mix plain values with ones that cannot be kept: \N, an infinity, a NaN, 1e+300, and
// "bad", "x" and an empty text where a date is wanted. Dates and times just before 1970 test that
// negative counts are handled.
const std::string kTable =
    "k:K\tf:F\tt:U\td:U\tdt:U\te:F\tet:F\n"
    "1\t1.5\tabc\t1970-01-01\t1970-01-01 00:00:00\t24\t36\n"
    "\\N\tinf\t\\N\t1959-12-31\tbad\t\\N\t-1\n"
    "4294967293\t-nan\t\\N\t\t2021-03-28 02:30:00\t-1\t0\n"
    "2\t1e+300\tabcdefgh\tx\t1969-12-31 23:59:59\t-24.5\t1e+300\n";

// The width of t is given twice, as 5 and as 8. "abcdefgh" comes back whole and without a warning,
// so the 8 has to count. The blanks around the data set name are there to be trimmed.
const std::string kXpt =
    "<writeSASXPT fileName='out.xpt' dsName=' people ' dsLabel='All of them' dateFormat='yyyy-MM-dd' "
    "dateTimeFormat='yyyy-MM-dd hh:mm:ss' elapsedDateTimeUnit='0' refDateTime='20000101 00:00:00'>"
    "<Date><c>d</c></Date><DateTime><c>dt</c></DateTime><DateET><c>e</c></DateET><DateTimeET><c>et</c></DateTimeET>"
    "<StringColDef><CD n='t' l='5' ol='0'/><CD n='t' l='8' ol='0'/></StringColDef></writeSASXPT>";

using SasWriters = FlowTest;

TEST_F(SasWriters, TransportDatesWithAZoneKeepTheirDateAndTime) {
    const std::string table =
        "d:U\tdt:U\n2021-03-28 +02:00\t2021-03-28 12:30:05 UTC+02:00\n2021-03-28 CET\t2021-03-28 "
        "12:30:05 Z\n2021-03-28\t2021-03-28 12:30:05\n";
    // The time is kept as written: 12:30:05 UTC+02:00 does not become 10:30:05. The last row has
    // no zone and so does not match the formats, which makes both its cells missing in the file,
    // while the table passes on unchanged.
    EXPECT_THAT(feed(table,
                     "<writeSASXPT fileName='out.xpt' dateFormat='yyyy-MM-dd t' dateTimeFormat='yyyy-MM-dd hh:mm:ss t'>"
                     "<Date><c>d</c></Date><DateTime><c>dt</c></DateTime></writeSASXPT>"),
                Gives(table));
    EXPECT_EQ(havenReads("read_xpt", "out.xpt"),
              "d\tdt\n2021-03-28\t2021-03-28 12:30:05\n2021-03-28\t2021-03-28 12:30:05\nNA\tNA\n");
}

TEST_F(SasWriters, TransportFilesHoldNumbersTextsDatesAndMissingValues) {
    // Summer time begins at 02:00 on that day there: the text is read in UTC all the same.
    const ScopedVariable zone("TZ", "Europe/Brussels");
    ::tzset();
    const FlowOutcome outcome = feed(kTable, kXpt);
    EXPECT_TRUE(outcome.succeeded);
    EXPECT_EQ(outcome.table, kTable);
    // 1e+300 stands in both f and et and is missing from the file in both, yet the log has a
    // single warning.
    EXPECT_EQ(outcome.log, "2 Warning: IBM exponent overflow, generating NA\n|");
    // In column e the values count hours from 1970 and are rounded down to a day: 24 is
    // 1970-01-02, -1 is 1969-12-31 and -24.5 is 1969-12-30. In et they count seconds from the
    // reference time, so 36 is 00:00:36 on 2000-01-01 and -1 the last second of 1999. A null text
    // comes back empty, as the format has no missing text.
    EXPECT_EQ(havenReads("read_xpt", "out.xpt"),
              "k\tf\tt\td\tdt\te\tet\n"
              "1\t1.5\tabc\t1970-01-01\t1970-01-01 00:00:00\t1970-01-02\t2000-01-01 00:00:36\n"
              "NA\tNA\t\t1959-12-31\tNA\tNA\t1999-12-31 23:59:59\n"
              "4294967293\tNA\t\tNA\t2021-03-28 02:30:00\t1969-12-31\t2000-01-01 00:00:00\n"
              "2\tNA\tabcdefgh\tNA\t1969-12-31 23:59:59\t1969-12-30\tNA\n");
    const std::string file = readFile("out.xpt");
    EXPECT_EQ(file.size() % 80, 0u);
    // Three library records take 240 bytes and two member header records 160. The name is 8 bytes
    // into the descriptor that follows, and the label 112 bytes, which is 32 into its second
    // record.
    EXPECT_EQ(file.substr(80 * 3 + 160 + 8, 8), "people  ");
    EXPECT_EQ(file.substr(80 * 3 + 160 + 112, 11), "All of them");
    ::unsetenv("TZ");
    ::tzset();
}

TEST_F(SasWriters, AMemberIsAppendedWithoutALibraryHeader) {
    const std::string table = "x:F\n1\n2\n3\n";
    // The file does not exist yet, so even in append mode this run has to write the library
    // header.
    EXPECT_TRUE(feed(table, "<writeSASXPT fileName='new.xpt' openMode='1' dsName='ONE'/>").succeeded);
    const std::string first = readFile("new.xpt");
    EXPECT_EQ(first.substr(0, 20), "HEADER RECORD*******");
    // In order: library header, member headers and descriptor, header of the variable
    // descriptions, one description of 140 bytes padded to 160, header of the observations, and 24
    // bytes of data padded to 80.
    EXPECT_EQ(first.size(), 240 + 320 + 80 + 160 + 80 + 80u);  // 3 observations and 56 blanks
    EXPECT_TRUE(feed("y:F\tz:K\n5\t6\n", "<writeSASXPT fileName='new.xpt' openMode='1' dsName='TWO'/>").succeeded);
    const std::string both = readFile("new.xpt");
    // Appending must not touch the bytes already there. The checks below cut the file at this
    // length, so they make sense only if this holds.
    ASSERT_EQ(both.substr(0, first.size()), first);
    // The first 20 bytes of a header record are the same for each kind; the kind comes after them.
    EXPECT_EQ(both.substr(first.size(), 80).substr(20, 14), "MEMBER  HEADER");
    // The second member alone, behind the first one's library header, is a whole file.
    writeFile("second.xpt", first.substr(0, 240) + both.substr(first.size()));
    EXPECT_EQ(havenReads("read_xpt", "second.xpt"), "y\tz\n5\t6\n");
}

TEST_F(SasWriters, TransportNamesAndTextsFollowTheirSettings) {
    // The first text has 15 characters but 18 bytes in UTF-8. Its first nine bytes end exactly
    // behind the accented a, so a cut at nine leaves whole characters.
    const std::string table = "a long name:U\tsecond:F\n\xC3\xA9tude \xC3\xA0 la caf\xC3\xA9\t1\n\xE2\x82\xAC\t2\n";
    const std::string widths = "<StringColDef><CD n='a long name' l='9' ol='0'/></StringColDef>";
    const FlowOutcome cut =
        feed(table, "<writeSASXPT fileName='a.xpt' columnNameMode='2' stringStorage='1'>" + widths + "</writeSASXPT>");
    EXPECT_TRUE(cut.succeeded);
    EXPECT_EQ(cut.log,
              "2 WARNING: writing SAS XPT file: the column 'a long name' on row 1 is too wide (18>9) and has been "
              "truncated.|");
    // With columnNameMode='2' the columns are called C0 and C1, and their own names survive as
    // labels.
    EXPECT_EQ(havenReads("read_xpt", "a.xpt"),
              "C0\tC1\n\xC3\xA9tude \xC3\xA0\t1\n\xE2\x82\xAC\t2\nlabel a long name \nlabel second \n");

    const FlowOutcome latin1 =
        feed(table, "<writeSASXPT fileName='b.xpt' encoding='1' stringStorage='1'>" + widths + "</writeSASXPT>");
    EXPECT_TRUE(latin1.succeeded);
    // The descriptions start behind 640 bytes, and the name is 8 bytes into the first of them. It
    // has eight bytes, so "a long name" ends after its n.
    EXPECT_EQ(readFile("b.xpt").substr(240 + 320 + 80 + 8, 8), "a long n");
    // In Latin-1 nine bytes hold nine characters, so the text now reaches the l. The A behind it
    // is the first byte, 41, of the number 1 in the next column.
    EXPECT_NE(readFile("b.xpt").find("\xE9tude \xE0 lA"), std::string::npos) << "one byte a character";
    // The euro sign becomes a question mark, and eight blanks fill the width of nine before the A
    // of the number 2.
    EXPECT_NE(readFile("b.xpt").find("?        A"), std::string::npos) << "beyond Latin-1";

    // A reference date without a time cannot be parsed. That is only a warning: the run succeeds,
    // and 24 hours are then counted from 1970-01-01.
    const FlowOutcome unreadable = feed("a:F\n24\n",
                                        "<writeSASXPT fileName='d.xpt' refDate='2020-01-01'><DateET><c>a</c>"
                                        "</DateET></writeSASXPT>");
    EXPECT_TRUE(unreadable.succeeded);
    EXPECT_EQ(unreadable.log, "2 WARNING Creating SAS XPT file: Cannot parse Reference Time '2020-01-01'|");
    EXPECT_EQ(havenReads("read_xpt", "d.xpt"), "a\n1970-01-02\n");
}

TEST_F(SasWriters, ARefusedRunLeavesTheOldFile) {
    const std::string longName(40, 'n');
    // Each action comes with a part of the log it must leave. Some are refused for their settings
    // or the header, others only at the nine characters of the second row, after the first row was
    // accepted. In transport files a width of 2 is raised to 8, hence 9>8 there. A width that is
    // no number counts as 0, and 32767 is the largest allowed.
    const std::pair<std::string, std::string> cases[] = {
        {"<writeSASXPT fileName='old' writeAllColumns='0'/>",
         "1 ERROR: writing SAS XPT file 'old': no columns to write?\n|"},
        {"<writeSASXPT fileName='old' columnNameMode='1'/>",
         "1 ERROR: writing SAS XPT file 'old': column's name '" + longName + "' is too long (>32 chars)?|"},
        {"<writeSASXPT fileName='old'/>",
         "1 ERROR: writing SAS XPT file 'old': width of String column 't' is unknown?|"},
        {"<writeSASXPT fileName='old' openMode='1'><StringColDef><CD n='t' l='2' ol='0'/></StringColDef></writeSASXPT>",
         "1 ERROR: writing SAS XPT file: the column 't' on row 2 is too wide (9>8) Content is '123456789'?|"},
        {"<writeSAS fileName='old' columnNameMode='1'/>",
         "1 ERROR: writing SAS file 'old': column's name '" + longName + "' is too long (>32 chars)?|"},
        {"<writeSAS fileName='old'/>", "1 ERROR: writing SAS file 'old': width of String column 't' is unknown?|"},
        {"<writeSAS fileName='old'><StringColDef><CD n='t' l='8' ol='0'/></StringColDef></writeSAS>",
         "1 ERROR: writing SAS file: the SAS column 't' is too wide (9>8; Content is '123456789')?|"},
        {"<writeSAS fileName='old' writeAllRows='0' testCol='x'/>",
         "1 ERROR writing to SAS File 'old': cannot find column 'x' to test\n|"},
        // Neither writes a file that has no variable, nor texts that its readers refuse.
        {"<writeSASXPT fileName='old' writeAllColumns='0'><ColWrite><c>absent</c></ColWrite></writeSASXPT>",
         "1 ERROR: writing SAS XPT file 'old': no columns to write?\n|"},
        {"<writeSAS fileName='old' writeAllColumns='0'><ColWrite><c>absent</c></ColWrite></writeSAS>",
         "1 ERROR: writing SAS file 'old': no columns to write?\n|"},
        {"<writeSAS fileName='old'><StringColDef><CD n='t' l='0' ol='0'/></StringColDef></writeSAS>",
         "1 ERROR: writing SAS file 'old': the width 0 of String column 't' is less than 1?|"},
        {"<writeSAS fileName='old'><StringColDef><CD n='t' l='-3' ol='0'/></StringColDef></writeSAS>",
         "1 ERROR: writing SAS file 'old': the width -3 of String column 't' is less than 1?|"},
        {"<writeSAS fileName='old'><StringColDef><CD n='t' l='wide' ol='0'/></StringColDef></writeSAS>",
         "1 ERROR: writing SAS file 'old': the width 0 of String column 't' is less than 1?|"},
        {"<writeSAS fileName='old'><StringColDef><CD n='t' l='32768' ol='0'/></StringColDef></writeSAS>",
         "1 ERROR: writing SAS file 'old': the width 32768 of String column 't' is more than 32767?|"},
        {"<writeSASXPT fileName='old'><StringColDef><CD n='t' l='32768' ol='0'/></StringColDef></writeSASXPT>",
         "1 ERROR: writing SAS XPT file 'old': the width 32768 of String column 't' is more than 32767?|"},
    };
    // The old content must survive each case, so one file serves them all.
    writeFile("old", "old");
    for (const auto& [action, log] : cases) {
        const FlowOutcome outcome = feed(longName + ":F\tt:U\n1\tshort\n2\t123456789\n", action);
        EXPECT_FALSE(outcome.succeeded) << action;
        EXPECT_THAT(outcome.log, HasSubstr(log)) << action;
        EXPECT_EQ(readFile("old"), "old") << action;
    }
    // A temporary file left behind by a refused run would show up here.
    EXPECT_THAT(filesIn(), ElementsAre("old"));

    // ReadStat's reader opens 4,095 columns at most, and no texts of names and labels that fill more than 64 KiB
    // of a page, which it writes where its pages grow beyond 64 KiB: for 4,091 columns or more, or wide rows.
    for (const auto& [count, prefix, log] :
         {std::tuple(4096, "n",
                     "1 ERROR: writing SAS file 'old': 4096 columns are more than the 4095 that it can hold?|"),
          std::tuple(4095, "a_name_of_thirty_two_bytes_",
                     "1 ERROR: writing SAS file 'old': the names and labels of the "
                     "columns are too long together for rows this wide, or for so "
                     "many columns?|")}) {
        // Numbers from 10000 keep five digits, so the long prefix of 27 bytes gives names of 32,
        // the most that are not cut. 4095 of them take 131,040 bytes, about twice 64 KiB, although
        // that number of columns alone is allowed.
        std::string header;
        std::string row;
        for (int i = 0; i < count; ++i) {
            header += (i ? "\t" : "") + (prefix + std::to_string(10000 + i)) + ":F";
            row += (i ? "\t" : "") + std::to_string(i);
        }
        EXPECT_THAT(feed(header + '\n' + row + '\n', "<writeSAS fileName='old'/>"), FailsWith(log)) << count;
        EXPECT_EQ(readFile("old"), "old") << count;
    }
    EXPECT_THAT(filesIn(), ElementsAre("old"));
    // Nothing comes in, so nothing is written.
    EXPECT_TRUE(feed("a:F\n", "<writeSAS fileName='a'/>").succeeded);
    EXPECT_TRUE(feed("a:F\n", "<writeSASXPT fileName='a'/>").succeeded);
    EXPECT_THAT(filesIn(), ElementsAre("old"));
}

// The two columns named "a" are equal in the input already and must not be reported. The long ones
// differ only in their 41st character, so they become equal when cut to 32 characters for a data
// set or to 8 for a transport file.
TEST_F(SasWriters, OnlyNamesThatCuttingMadeEqualAreWarnedOf) {
    const std::string longName(40, 'x');
    const std::string table = "a:F\ta:F\t" + longName + "1:F\t" + longName + "2:F\n1\t2\t3\t4\n";
    for (const std::string writer : {"writeSAS", "writeSASXPT"}) {
        const FlowOutcome outcome = feed(table, "<" + writer + " fileName='out' checkNameCollision='0'/>");
        EXPECT_TRUE(outcome.succeeded) << writer;
        const std::string kind = writer == "writeSAS" ? "SAS" : "SAS XPT";
        const std::string cut = writer == "writeSAS" ? std::string(32, 'x') : std::string(8, 'x');
        EXPECT_EQ(outcome.log, "2 WARNING: writing " + kind + " file 'out': the columns '" + longName + "1' and '" +
                                   longName + "2' have the same name '" + cut + "' in the file|")
            << writer;
    }
}

TEST_F(SasWriters, SettingsAreSavedInTheirOrder) {
    // Settings that were not given are left out, except for the file name, which is saved even
    // when empty.
    EXPECT_EQ(save("<writeSAS/>"), "<writeSAS minVersion='2.08' fileName=''/>\n");
    const std::string sas =
        "<writeSAS minVersion='2.08' fileName='a' columnNameMode='2' f1='2.5' f2='3' writeAllRows='0' testCol='c' "
        "testValue='v' writeAllColumns='0' createDir='1' checkNameCollision='0'>\n  <ColWrite><c>x</c></ColWrite>\n"
        "  <StringColDef><CD n='x' l='3' ol='1'/></StringColDef>\n</writeSAS>\n";
    // The text is already in its saved form, so a setting that is lost, renamed or moved makes the
    // two differ.
    EXPECT_EQ(save(sas), sas);
    const std::string xpt =
        "<writeSASXPT minVersion='2.08' fileName='a' dsName='n' dsLabel='l' openMode='1' columnNameMode='2' "
        "encoding='1' stringStorage='1' f1='2' f2='3' writeAllRows='0' testCol='c' testValue='v' writeAllColumns='0' "
        "createDir='1' checkNameCollision='0' dateFormat='d' dateTimeFormat='dt' dft='1' dtft='2' elapsedTimeUnit='0' "
        "elapsedDateTimeUnit='4' refDate='r' refDateTime='rt'>\n  <ColWrite><c>x</c></ColWrite>\n  "
        "<Date><c>d</c></Date>\n"
        "  <DateTime><c>dt</c></DateTime>\n  <DateET><c>e</c></DateET>\n  <DateTimeET><c>et</c></DateTimeET>\n"
        "  <StringColDef><CD n='x' l='3' ol='1'/></StringColDef>\n</writeSASXPT>\n";
    EXPECT_EQ(save(xpt), xpt);
}

TEST_F(SasWriters, DataSetsHoldNumbersTextsAndMissingValues) {
    // 4294967293 is the largest key here that stays a number; the two above it come back as
    // missing. The width of 5 is just enough for "abcde" and for the accented word, which has
    // three characters but five bytes.
    const std::string table =
        "k:K\tf:F\tt:U\n4294967293\t1.5\tabcde\n4294967294\t\\N\t\\N\n4294967295\t-nan\t\xC3\xA9t\xC3\xA9\n";
    const std::string widths = "<StringColDef><CD n='t' l='5' ol='0'/></StringColDef>";
    const FlowOutcome outcome = feed(table, "<writeSAS fileName='a.sas7bdat'>" + widths + "</writeSAS>");
    EXPECT_TRUE(outcome.succeeded);
    EXPECT_EQ(outcome.log, "");
    // The ordinary missing value of these files is the one that ReadStat tags '_'.
    EXPECT_EQ(havenReads("read_sas", "a.sas7bdat"),
              "k\tf\tt\n4294967293\t1.5\tabcde\nNA(_)\tNA(_)\t\nNA(_)\tNA(a)\t\xC3\xA9t\xC3\xA9\n");

    const std::string name(40, 'x');
    EXPECT_TRUE(feed(name + ":F\tsecond:F\n1\t2\n", "<writeSAS fileName='b.sas7bdat'/>").succeeded);
    EXPECT_EQ(havenReads("read_sas", "b.sas7bdat"), std::string(32, 'x') + "\tsecond\n1\t2\n");
    EXPECT_TRUE(feed("a b:F\tc:F\n1\t2\n", "<writeSAS fileName='c.sas7bdat' columnNameMode='2'/>").succeeded);
    EXPECT_EQ(havenReads("read_sas", "c.sas7bdat"), "C0\tC1\n1\t2\nlabel a b \nlabel c \n");
}

TEST_F(SasWriters, PandasAndHavenReadEveryNameAndValue) {
    // The names fill the column texts, whose last bytes a reader that goes by their size field would miss.
    for (const int count : {1, 5, 40, 300}) {
        std::string header;
        std::string widths;
        std::string expected;
        for (int i = 0; i < count; ++i) {
            // Four digits with leading zeros, such as 0007 for column 7. Both prefixes have 28
            // characters, so each name has the full 32 and is not cut.
            const std::string number = std::to_string(10000 + i).substr(1);
            const bool text = i % 3 == 0;
            const std::string name = (text ? "text_col_with_a_longer_name_" : "number_col_with_a_long_name_") + number;
            header += (i ? "\t" : "") + name + (text ? ":U" : ":F");
            expected += (i ? "\t" : "") + name;
            if (text) widths += "<CD n='" + name + "' l='12' ol='0'/>";
        }
        std::string table = header + '\n';
        expected += '\n';
        for (int row = 0; row < 3; ++row) {
            for (int i = 0; i < count; ++i) {
                // The .5 makes Python and R print a number alike; a whole one would be 1.0 in the
                // one and 1 in the other.
                const std::string value = i % 3 == 0 ? "v" + std::to_string(row) + "_" + std::to_string(i)
                                                     : std::to_string(row * 1000 + i) + ".5";
                table += (i ? "\t" : "") + value;
                expected += (i ? "\t" : "") + value;
            }
            table += '\n';
            expected += '\n';
        }
        const FlowOutcome outcome =
            feed(table, "<writeSAS fileName='w.sas7bdat'><StringColDef>" + widths + "</StringColDef></writeSAS>");
        ASSERT_TRUE(outcome.succeeded) << outcome.log;
        EXPECT_EQ(outcome.log, "") << count;
        // Comparing inside EXPECT_TRUE keeps both tables out of the message when they differ, and
        // with 300 columns they are long.
        EXPECT_TRUE(outputOf("/usr/bin/python3 -c 'import pandas; x = pandas.read_sas(\"w.sas7bdat\", "
                             "encoding=\"utf-8\"); print(\"\\t\".join(x.columns)); [print(\"\\t\".join(map(str, r))) "
                             "for r in x.itertuples(index=False)]'") == expected)
            << "pandas, " << count << " columns";
        EXPECT_TRUE(havenReads("read_sas", "w.sas7bdat") == expected) << "haven, " << count << " columns";
    }
}

TEST_F(SasWriters, ADataSetOfUnknownLengthGetsItsCounts) {
    // Column n holds 0 to rows - 1, so its sum is rows * (rows - 1) / 2, which is 5460 for 105
    // rows. A lost or repeated row changes the count, and a damaged value the sum.
    for (const int rows : {1, 105, 106, 107, 10000}) {
        std::string table = "t:U\tn:F\n";
        for (int i = 0; i < rows; ++i) table += "abc\t" + std::to_string(i) + '\n';
        const FlowOutcome outcome = feed(
            table, "<writeSAS fileName='n.sas7bdat'><StringColDef><CD n='t' l='30' ol='0'/></StringColDef></writeSAS>");
        ASSERT_TRUE(outcome.succeeded) << outcome.log;
        // pandas reads the counts from the file's header and pages, not from the number of bytes.
        EXPECT_EQ(outputOf("/usr/bin/python3 -c 'import pandas; x = pandas.read_sas(\"n.sas7bdat\"); "
                           "print(len(x), int(x[\"n\"].sum()))'"),
                  std::to_string(rows) + ' ' + std::to_string(std::int64_t{rows} * (rows - 1) / 2) + '\n');
    }
}

TEST_F(SasWriters, AFullDiskFailsTheRunAndLeavesNoFile) {
    std::string table = "n:F\n";
    // As numbers of eight bytes these rows need 800,000 bytes, far more than the 200,000 given to
    // FullDisk, so the failure comes in the middle of writing.
    for (int i = 0; i < 100000; ++i) table += std::to_string(i) + '\n';
    writeFile("t.tsv", table);
    for (const std::string writer : {"<writeSAS fileName='out'/>", "<writeSASXPT fileName='out'/>"}) {
        const auto flow = load(chain({"<readTable file='t.tsv'/>", writer}));
        FlowOutcome outcome;
        {
            // The input is written and the flow loaded before this object exists, and it is gone
            // before the checks, so only the run itself meets the full disk.
            const FullDisk disk(200000);
            outcome = run(*flow);
        }
        EXPECT_FALSE(outcome.succeeded) << writer;
        EXPECT_THAT(outcome.log, HasSubstr("ERROR while writing SAS")) << writer;
        // Only the input may remain: the partly written output has to be removed.
        EXPECT_THAT(filesIn(), ElementsAre("t.tsv")) << writer;
    }
}

}  // namespace
}  // namespace brisvane
