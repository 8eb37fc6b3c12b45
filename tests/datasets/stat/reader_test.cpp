/*
 * Writes small SAS, SPSS and Stata files, reads them with a readStat element in a flow and
 * compares the table and the log with what was put in. Some files are changed on disk between the
 * two steps, by a single byte or by a cut, to reach paths that a proper file does not. Rows travel
 * from a reading thread to the rest of the flow through a ring of bufferSize MiB, so several tests
 * choose their row sizes and counts to fill it, wrap it or exceed it. One test calls the input
 * functions directly.
 */
#include "datasets/stat/stat_input.h"
#include "stat_files.h"
#include "support/flow_test.h"
#include "support/memory_limit.h"
#include "support/shell.h"

namespace brisvane {
namespace {

using Kind = StatFileKind;

// One table for the three formats, with an edge case in each column: a missing number, an empty
// and a missing text, blanks and a tab round a text, a label with blanks at its ends and one of
// blanks alone. The sex 3 has no entry in the label set, so it shows what becomes of a value
// without a label.
StatFile peopleAs(Kind kind) {
    StatFile file = statFile(kind, {number("id"), text("name", 12, "  Full name "), number("sex", "   ", "sexes")},
                             {{1.0, std::string("  Ann"), 1.0},
                              {2.5, std::string(" \tBob  "), 2.0},
                              {{}, std::string(""), 3.0},
                              {-4.0, std::monostate(), std::monostate()}});
    file.labelSets = {{"sexes", {{1, "female"}, {2, "male"}}}};
    return file;
}

// The settings follow the format directly, so they have to begin with a blank.
std::string people(const std::string& format, const std::string& settings = {}) {
    return "<readStat fileName='people' fileFormat='" + format + "'" + settings + "/>";
}

using StatReader = FlowTest;

TEST_F(StatReader, SettingsAreSavedInTheirOrderAndTheFormatFollowsTheName) {
    EXPECT_EQ(save("<readStat/>"), "<readStat minVersion='2.08' fileFormat='0' fileName=''/>\n");
    // The extension chooses the format whatever its case: .DTA gives 3, .zsav gives 1, and a name
    // without a known extension stays at 0.
    EXPECT_EQ(save("<readStat fileName='A.DTA'/>"), "<readStat minVersion='2.08' fileFormat='3' fileName='A.DTA'/>\n");
    EXPECT_EQ(save("<readStat fileName='a.zsav'/>"),
              "<readStat minVersion='2.08' fileFormat='1' fileName='a.zsav'/>\n");
    // The name ends in .dta but fileFormat is 1: a format that is given wins over the one from the
    // extension.
    const std::string changed =
        "<readStat minVersion='2.08' fileFormat='1' fileNameFromPin='1' outputFilenames='1' columnNamefromLabel='1' "
        "extractLabels='1' bufferSize='4' encoding='ISO-8859-5' fileName='a.dta'/>\n";
    EXPECT_EQ(save(changed), changed);
}

TEST_F(StatReader, EachFormatGivesNumbersTextsAndMissingValues) {
    // SAS drops blanks and tabs round a text; the other formats only leading blanks, and ReadStat trailing ones.
    const std::pair<Kind, std::string> cases[] = {
        {Kind::Sas7bdat, "id:F\tname:U\tsex:F\n1\tAnn\t1\n2.5\tBob\t2\n\\N\t\t3\n-4\t\t\\N\n"},
        {Kind::Sav, "id:F\tname:U\tsex:F\n1\tAnn\t1\n2.5\t\\tBob\t2\n\\N\t\t3\n-4\t\t\\N\n"},
        {Kind::Dta, "id:F\tname:U\tsex:F\n1\tAnn\t1\n2.5\t\\tBob\t2\n\\N\t\t3\n-4\t\t\\N\n"},
    };
    for (const auto& [kind, table] : cases) {
        writeStatFile("people", peopleAs(kind));
        // The numbers that fileFormat takes: 0 for SAS, 1 for SPSS, 3 for Stata.
        const auto format = std::to_string(static_cast<int>(kind == Kind::Dta ? 3 : kind == Kind::Sav ? 1 : 0));
        const FlowOutcome outcome = read(people(format));
        EXPECT_TRUE(outcome.succeeded) << outcome.log;
        EXPECT_EQ(outcome.table, table) << format;
        EXPECT_EQ(outcome.log, "4 Number of Rows in file 'people' is 4.|") << format;
    }
}

TEST_F(StatReader, LabelsBecomeTextsAndNamesComeFromLabels) {
    // Stata keeps its labels behind the values; SPSS before them.
    const std::string table = "id:F\tFull name:U\tsex:U\n1\tAnn\tfemale\n2.5\t\\tBob\tmale\n\\N\t\t\\N\n-4\t\t\\N\n";
    for (const auto& [kind, format] : {std::pair(Kind::Sav, "1"), std::pair(Kind::Dta, "3")}) {
        writeStatFile("people", peopleAs(kind));
        const FlowOutcome outcome = read(people(format, " extractLabels='1' columnNamefromLabel='1'"));
        EXPECT_EQ(outcome.table, table) << format;
    }
    // SAS names formats where the others name label sets: a format must not blank the numbers.
    StatFile sas = peopleAs(Kind::Sas7bdat);
    sas.labelSets.clear();
    sas.variables[2].labelSet.clear();
    writeStatFile("people", sas);
    EXPECT_THAT(read(people("0", " extractLabels='1'")).table, testing::StartsWith("id:F\tname:U\tsex:F\n1\tAnn\t1\n"));
}

TEST_F(StatReader, SasTagsOtherThanTheOrdinaryOneStaySpecialMissingValues) {
    // A and Z are the two ends of the letters that can tag a missing value. They come out as -nan,
    // which keeps them apart from the ordinary missing value, \N.
    writeStatFile("t",
                  statFile(Kind::Sas7bdat, {number("x")}, {{Tagged{'A'}}, {Tagged{'Z'}}, {std::monostate()}, {0.5}}));
    EXPECT_EQ(read("<readStat fileName='t' fileFormat='0'/>").table, "x:F\n-nan\n-nan\n\\N\n0.5\n");
}

TEST_F(StatReader, ASasFileInAnUnknownEncodingIsReadInTheChosenOne) {
    // The two bytes are one Cyrillic letter in UTF-8. Read as ISO-8859-5 they are two characters:
    // 0xD0 is U+0430, written D0 B0, and 0x96 is the control character U+0096, written C2 96.
    writeStatFile("t", statFile(Kind::Sas7bdat, {text("t", 8)}, {{std::string("\xD0\x96")}}));
    std::string bytes = readFile("t");
    // Byte 70 of the header holds the code of the encoding.
    bytes[70] = static_cast<char>(254);  // a code that ReadStat does not know
    writeFile("t", bytes);
    const FlowOutcome utf8 = read("<readStat fileName='t' fileFormat='0'/>");
    EXPECT_EQ(utf8.table, "t:U\n\xD0\x96\n");
    EXPECT_THAT(utf8.log, HasSubstr("4 ReadStat ERROR: Unknown encoding: switching to UTF-8|"));
    EXPECT_EQ(read("<readStat fileName='t' fileFormat='0' encoding='ISO-8859-5'/>").table, "t:U\n\xD0\xB0\xC2\x96\n");
}

TEST_F(StatReader, AnEncodingThatIconvLacksIsAnErrorAndGlibcsOtherNamesAreUsed) {
    // The header's codes of MACROMAN, MACICELAND, MACUKRAINE and MACGREEK; glibc knows the first three by other names.
    const std::tuple<int, std::string, std::string> cases[] = {
        {69, "\xDB", "\xE2\x82\xAC"}, {163, "\xDB", "\xC2\xA4"}, {76, "\xA2", "\xD2\x90"}, {72, "\xDB", ""}};
    for (const auto& [code, stored, shown] : cases) {
        writeStatFile("t", statFile(Kind::Sas7bdat, {text("t", 8)}, {{stored}}));
        std::string bytes = readFile("t");
        bytes[70] = static_cast<char>(code);
        writeFile("t", bytes);
        const FlowOutcome outcome = read("<readStat fileName='t' fileFormat='0'/>");
        if (shown.empty()) {
            // The message is asked from ReadStat, so the test does not depend on its wording.
            EXPECT_THAT(outcome, FailsWith("1 ReadStat ERROR: " +
                                           std::string(readstat_error_message(READSTAT_ERROR_UNSUPPORTED_CHARSET)) +
                                           "|1 ERROR: cannot open statistical file 't'\n|"))
                << code;
        } else {
            EXPECT_EQ(outcome.table, "t:U\n" + shown + '\n') << code;
        }
    }
    // The file still has the last code of the loop. This looks at the log alone: the name MACROMAN
    // must be accepted when it comes from the settings, too.
    EXPECT_TRUE(
        read("<readStat fileName='t' fileFormat='0' encoding='MACROMAN'/>").log.find("Invalid character encoding") ==
        std::string::npos);
}

TEST_F(StatReader, InvalidBytesAreDroppedWithOneWarningForTheFile) {
    StatFile file = statFile(Kind::Sav, {text("t", 8)});
    // The literal is divided because a hex escape takes as many hex digits as follow: c would
    // become part of it. Two of the three texts have a bad byte, 0xFF in the middle and a lone
    // 0xE9 at the end, and lose just that byte.
    for (const char* text : {"ab\xFF"
                             "c",
                             "\xC3\xA9t\xE9", "ok"})
        file.rows.push_back({std::string(text)});
    writeStatFile("bad.sav", file);
    const FlowOutcome outcome = read("<readStat fileName='bad.sav'/>");
    EXPECT_TRUE(outcome.succeeded);
    EXPECT_TRUE(outcome.warned);
    EXPECT_EQ(outcome.table, "t:U\nabc\n\xC3\xA9t\nok\n");
    EXPECT_THAT(outcome.log, HasSubstr("|2 ReadStat Warning: Invalid character found in file 'bad.sav'|"));
}

TEST_F(StatReader, TextsEndWhereTheFileSaysEvenWithoutANul) {
    // The text abcd fills its four bytes, so no NUL follows it within the field. The width -1
    // makes the other variable a strL, whose length is stored with it.
    writeStatFile("t.dta", statFile(Kind::Dta, {StatVariable{"s", -1, {}, {}}, text("t", 4)},
                                    {{std::string("a long text"), std::string("abcd")}}));
    EXPECT_EQ(read("<readStat fileName='t.dta'/>").table, "s:U\tt:U\na long text\tabcd\n");
    // A strL counts the NUL that ends it: a damaged one has none.
    std::string bytes = readFile("t.dta");
    const std::size_t at = bytes.find(std::string("a long text") + '\0');
    ASSERT_NE(at, std::string::npos);
    // The text has 11 bytes, so offset 11 is its NUL. The count still covers 12 bytes, and the
    // reader goes by the count: the exclamation mark becomes part of the text.
    bytes[at + 11] = '!';
    writeFile("t.dta", bytes);
    EXPECT_EQ(read("<readStat fileName='t.dta'/>").table, "s:U\tt:U\na long text!\tabcd\n");
}

TEST_F(StatReader, AReadOfNothingNeedsNoBuffer) {
    writeFile("f", "bytes");
    StatInput input(false);
    ASSERT_GE(StatInput::open("f", &input), 0);
    // Comes before any other read, when nothing has been buffered yet. It must return 0 without
    // touching the null pointer or moving on, so the next read still gets the first byte, b.
    EXPECT_EQ(StatInput::read(nullptr, 0, &input), 0);
    char byte = 0;
    EXPECT_EQ(StatInput::read(&byte, 1, &input), 1);
    EXPECT_EQ(byte, 'b');
    EXPECT_EQ(StatInput::close(&input), 0);
}

TEST_F(StatReader, RowsPassThroughASmallRingInOrder) {
    StatFile file = statFile(Kind::Dta, {number("n"), text("t", 2000)});
    std::string expected = "n:F\tt:U\n";
    for (int i = 0; i < 3000; ++i) {
        // Rows of very different sizes, so that pieces meet the end of the ring at every offset.
        const std::string text(static_cast<std::size_t>(i * 7919 % 1999), static_cast<char>('a' + i % 26));
        file.rows.push_back({double(i), text});
        expected += std::to_string(i) + '\t' + text + '\n';
    }
    writeStatFile("big.dta", file);
    const FlowOutcome outcome = read("<readStat fileName='big.dta' bufferSize='1'/>");
    EXPECT_TRUE(outcome.succeeded);
    // Compared outside of EXPECT_EQ, which would print megabytes when the tables differ.
    EXPECT_TRUE(outcome.table == expected) << "the rows differ";
}

TEST_F(StatReader, ASasFileOfSeveralMebibytesIsReadWholeAndInOrder) {
    // Pages are read in pieces from a window of the file: these rows span several windows, and every row differs.
    StatFile file = statFile(Kind::Sas7bdat, {number("n"), text("t", 1010)});
    std::string expected = "n:F\tt:U\n";
    for (int i = 0; i < 9000; ++i) {
        std::string text(static_cast<std::size_t>(1 + i * 7919 % 999), static_cast<char>('a' + i % 26));
        // The row number makes each text unique, even where length and letter are the same.
        text += std::to_string(i);
        file.rows.push_back({double(i), text});
        expected += std::to_string(i) + '\t' + text + '\n';
    }
    writeStatFile("big.sas7bdat", file);
    const std::string whole = readFile("big.sas7bdat");
    ASSERT_GT(whole.size(), std::size_t{8} << 20);
    const FlowOutcome outcome = read("<readStat fileName='big.sas7bdat'/>");
    EXPECT_TRUE(outcome.succeeded);
    EXPECT_TRUE(outcome.table == expected) << "the rows differ";

    // Cut inside a page beyond the first window: the rows before the cut come out, then the run stops.
    writeFile("cut.sas7bdat", whole.substr(0, (std::size_t{5} << 20) + 1234));
    const FlowOutcome cut = read("<readStat fileName='cut.sas7bdat'/>");
    EXPECT_FALSE(cut.succeeded);
    EXPECT_THAT(cut.log, HasSubstr("ReadStat ERROR: "));
}

TEST_F(StatReader, FilesFollowOneAnotherWithTheirNames) {
    writeStatFile("in/a.sav", statFile(Kind::Sav, {number("x")}));  // no rows, yet the columns
    writeStatFile("in/b.sav", statFile(Kind::Sav, {number("x")}, {{1.0}, {2.0}}));
    writeStatFile("in/c.sav", statFile(Kind::Sav, {number("x")}, {{3.0}}));
    const std::string in = std::filesystem::current_path() / "in/";
    // The names come out with their full path, and a.sav has no rows, so its name does not appear.
    const std::string expected = "x:F\t_Filename:U\n1\t" + in + "b.sav\n2\t" + in + "b.sav\n3\t" + in + "c.sav\n";
    EXPECT_EQ(read("<readStat fileName='in/*.sav' outputFilenames='1'/>").table, expected);
    writeFile("names.tsv", "file:U\n" + in + "b.sav\n" + in + "c.sav\n");
    // There is no fileName to take the format from, so fileFormat has to be given. The names are
    // read in the order of the input table.
    EXPECT_EQ(run(chain({"<readTable file='names.tsv'/>",
                         "<readStat fileNameFromPin='1' fileFormat='1' "
                         "outputFilenames='1'/>"}))
                  .table,
              expected);
    writeFile("empty.tsv", "file:U\n");
    // An input table without rows gives no name at all, which is an error and not an empty result.
    EXPECT_THAT(run(chain({"<readTable file='empty.tsv'/>", "<readStat fileNameFromPin='1'/>"})),
                FailsWith("1 ERROR: Cannot read the name of the stat file on input pin??|"));
}

TEST_F(StatReader, FilesThatCannotBeReadWholeStopTheRun) {
    writeStatFile("a.sav", statFile(Kind::Sav, {number("x")}, {{1.0}}));
    writeStatFile("b.sav", statFile(Kind::Sav, {number("y")}, {{2.0}}));
    writeStatFile("wide.sav", statFile(Kind::Sav, {text("t", 32000)}, {{std::string(32000, 'x')}}));
    // 300 bytes end before the rows begin, so the file already fails to open. A cut among the rows
    // behaves differently: see AFileCutShortGivesItsRowsAndThenStopsTheRun.
    writeFile("short.sav", readFile("a.sav").substr(0, 300));

    // The question mark stands for one character, so the pattern takes a.sav and b.sav and leaves
    // out the longer names. Their columns x and y differ.
    EXPECT_THAT(read("<readStat fileName='?.sav'/>"), FailsWith("The name of the column 0 do not match in first file "
                                                                "and file '"));
    EXPECT_THAT(
        read("<readStat fileName='absent.sav'/>"),
        FailsWith("1 ReadStat ERROR: Unable to open file|1 ERROR: cannot open statistical file 'absent.sav'\n|"));
    EXPECT_THAT(read("<readStat fileName='short.sav'/>"), FailsWith("cannot open statistical file 'short.sav'"));
    EXPECT_THAT(read("<readStat fileName='a.sav' fileFormat='3'/>"), FailsWith("cannot open statistical file"));
    EXPECT_THAT(read("<readStat fileName='a.sav' fileFormat='7'/>"),
                FailsWith("1 ERROR: the fileFormat 7 of the statistical file 'a.sav' is unknown\n|"));
    EXPECT_THAT(read("<readStat fileName='a.sav' encoding='NO-SUCH'/>"),
                FailsWith("1 Invalid character encoding (NO-SUCH).|"));
    // A row of 64 KiB in a ring of 1 MiB is fine; bufferSize='0' is taken as 1.
    EXPECT_TRUE(read("<readStat fileName='wide.sav' bufferSize='0'/>").succeeded);
}

TEST_F(StatReader, AFileCutShortGivesItsRowsAndThenStopsTheRun) {
    StatFile file = statFile(Kind::Sav, {number("n"), text("t", 100)});
    for (int i = 0; i < 5000; ++i) file.rows.push_back({double(i), std::string(100, 'x')});
    writeStatFile("whole.sav", file);
    const std::string whole = readFile("whole.sav");
    writeFile("cut.sav", whole.substr(0, whole.size() / 2));
    const FlowOutcome outcome = read("<readStat fileName='cut.sav'/>");
    EXPECT_THAT(outcome, FailsWith("1 ReadStat ERROR: "));
    EXPECT_THAT(outcome.log, HasSubstr("(file 'cut.sav')|"));
    // Rows read before the cut are passed on even though the run fails, so a table in the outcome
    // does not mean success.
    EXPECT_THAT(outcome.table, testing::StartsWith("n:F\tt:U\n0\t"));
}

TEST_F(StatReader, TheRingTakesMemoryAsRowsNeedIt) {
    if (kSanitized) GTEST_SKIP() << "no room for a memory limit";
    writeStatFile("t.sas7bdat", statFile(Kind::Sas7bdat, {number("x")}, {{1.0}, {2.0}, {3.0}, {4.0}}));
    writeFile("flow.xml",
              "<flow><readStat idx='1' fileName='t.sas7bdat' bufferSize='1024'/><printTable idx='2' from='1'/></flow>");
    // A ring of 1 GiB taken at once does not fit.
    const ShellOutcome outcome = runShell("ulimit -v 400000; brisvane-run flow.xml");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "x:F\n1\n2\n3\n4\n");
}

TEST_F(StatReader, ARowLargerThanTheRingIsAnError) {
    StatFile file = statFile(Kind::Sav, {});
    std::vector<StatValue> row;
    // Each text is small beside the ring, but a row must fit as a whole: 40 * 32000 = 1280000
    // bytes are more than 1048576.
    for (int i = 0; i < 40; ++i) {
        file.variables.push_back(text("t" + std::to_string(i), 32000));
        row.push_back(std::string(32000, static_cast<char>('a' + i % 26)));
    }
    file.rows = {row};
    writeStatFile("wide.sav", file);
    EXPECT_THAT(read("<readStat fileName='wide.sav' bufferSize='1'/>"),
                FailsWith("1 ERROR: a row of the statistical file 'wide.sav' is larger than the buffer of 1 MiB "
                          "(bufferSize)\n|"));
}

TEST_F(StatReader, AStopHalfWayEndsBothThreads) {
    StatFile file = statFile(Kind::Sav, {text("t", 200)});
    // Index 15000 is row 15001, the number in the message. By then about 1.5 MB of text have
    // passed, more than the ring holds, so both threads are at work when the stop comes.
    for (int i = 0; i < 20000; ++i) file.rows.push_back({std::string(i == 15000 ? 150 : 100, 'x')});
    writeStatFile("many.sav", file);
    // The writer refuses the long text, while the reader waits for room in its ring.
    const FlowOutcome outcome = run(chain(
        {"<readStat fileName='many.sav' bufferSize='1'/>",
         "<writeSASXPT fileName='out.xpt'><StringColDef><CD n='t' l='120' ol='0'/></StringColDef></writeSASXPT>"}));
    EXPECT_THAT(outcome, FailsWith("on row 15001 is too wide (150>120)"));
    // Neither out.xpt nor a temporary file may remain. That the run returns at all shows that the
    // waiting reader was woken.
    EXPECT_THAT(filesIn(), ElementsAre("many.sav"));
}

}  // namespace
}  // namespace brisvane
