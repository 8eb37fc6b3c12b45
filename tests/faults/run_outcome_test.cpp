/*
 * Runs whole flows in a test folder and judges them from outside: by the message in the outcome,
 * by the bytes of the files that stood there before, and by the list of files left at the end. A
 * test lays down the old outputs and a small table, chains a reader to one or more writers, and
 * makes a step fail late, clash with another or be refused at the start. The listing matters as
 * much as the message, because a forgotten temporary or backup file shows up there. Several tests
 * end with a run that succeeds, to show that the refusal is about the clash and not about the
 * writers.
 */
#include <gmock/gmock.h>

#include "office/templates/package_fixtures.h"
#include "support/flow_test.h"
#include "support/full_disk.h"
#include "support/shell.h"
#include "support/xlsx_support.h"

namespace brisvane {
namespace {

using testing::StartsWith;

class RunOutcome : public FlowTest {};

// The folder named folder.json stops the JSON writer at its last step, the rename from the
// temporary name. By then the Excel writer ahead of it in the chain has ended, so the old workbook
// has to be brought back, not just left alone.
TEST_F(RunOutcome, AFailureAfterAWriterHasEndedLeavesItsFileAsItWas) {
    writeFile("t.tsv", "a:K\tb:U\n1\tx\n");
    writeFile("x.xlsx", "old");
    std::filesystem::create_directory("folder.json");
    const FlowOutcome outcome = run(chain({"<readTable file='t.tsv'/>", "<writeExcel fileNameDestination='x.xlsx'/>",
                                           "<writeJSON fileName='folder.json'/>"}));
    EXPECT_THAT(outcome, FailsWith("cannot rename JSON file 'folder.json_TMP' to 'folder.json'"));
    EXPECT_EQ(readFile("x.xlsx"), "old");
    // The listing holds files and not the empty folder. It also shows that folder.json_TMP is
    // gone.
    EXPECT_THAT(filesIn(), ElementsAre("t.tsv", "x.xlsx"));
}

// The run puts back what stood there before it, not what an earlier row wrote.
TEST_F(RunOutcome, AFileReplacedTwiceComesBackAsItWasBeforeTheRun) {
    makePackage("letter.docx", wordParts("<w:p><w:r><w:t>Dear %name%</w:t></w:r></w:p>"));
    writeFile("t.tsv", "name:U\ttemplateFile:U\twordFile:U\none\tletter.docx\tout.docx\ntwo\tletter.docx\tout.docx\n");
    // The pass without an old file has to come first: it must leave no out.docx behind, and the
    // pass with one leaves the file whose permissions are changed after the loop.
    for (const bool existed : {false, true}) {
        if (existed) writeFile("out.docx", "old");
        // Both rows name out.docx, so one writer replaces it twice. The failure comes from a
        // separate reader with a later idx, once the documents have been written.
        EXPECT_THAT(run("<readTable idx='1' file='t.tsv'/><writeDoc idx='2' from='1'><text><c>name</c></text>"
                        "</writeDoc><readTable idx='3' file='absent.tsv'/>"),
                    FailsWith("absent.tsv"));
        if (existed) {
            EXPECT_EQ(readFile("out.docx"), "old");
        } else {
            // With nothing there before the run, putting things back means removing the document.
            EXPECT_THAT(filesIn(), ElementsAre("letter.docx", "t.tsv"));
        }
    }
    // And a run that succeeds gives the last replacement the first file's permissions.
    std::filesystem::permissions("out.docx", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_TRUE(run("<readTable idx='1' file='t.tsv'/><writeDoc idx='2' from='1'><text><c>name</c></text>"
                    "</writeDoc>")
                    .succeeded);
    // Owner read and write is 0600. Under a umask of 022 a new file would get 0644, so a match
    // shows that the mode was carried over from the first file through both replacements.
    EXPECT_EQ(std::filesystem::status("out.docx").permissions() & std::filesystem::perms::mask,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // After a success, too, no copy of the replaced file may stay behind.
    EXPECT_THAT(filesIn(), ElementsAre("letter.docx", "out.docx", "t.tsv"));
}

// Each file is guarded once, however often the run comes back to it.
TEST_F(RunOutcome, SplitFilesAppendedToComeBackWhole) {
    writeFile("oa.json", "[old a]");
    writeFile("ob.json", "[old b]");
    writeFile("t.tsv", "v:U\tn:K\na\t1\nb\t2\na\t3\nb\t4\nnot a row\n");
    EXPECT_THAT(run(chain({"<readTable file='t.tsv'/>",
                           "<writeJSON fileName='o.json' splitFile='1' splitCol='v' fileMode='1'/>"})),
                FailsWith("line 6"));
    EXPECT_EQ(readFile("oa.json"), "[old a]");
    EXPECT_EQ(readFile("ob.json"), "[old b]");
    EXPECT_THAT(filesIn(), ElementsAre("oa.json", "ob.json", "t.tsv"));
}

TEST_F(RunOutcome, ATemporaryNameThatIsAnotherOutputFailsTheRun) {
    // Value a gives the output na, which is first written as na_TMP, and that is the output of
    // value a_TMP. Both orders are tried, so that the clash is found whether the temporary name or
    // the real one is taken first.
    for (const std::string values : {"a_TMP\na\n", "a\na_TMP\n"}) {
        writeFile("t.tsv", "v:U\n" + values);
        for (const std::string writer : {"<writeJSON fileName='n' splitFile='1' splitCol='v'/>",
                                         "<writeParquet file='n' split='2' splitVar='v'/>"}) {
            const FlowOutcome outcome = run(chain({"<readTable file='t.tsv' sortedBy='v'/>", writer}));
            EXPECT_THAT(outcome, FailsWith("has the name of another file that the run writes")) << values << writer;
            // A pair of quotes with nothing between them would mean that the message was built
            // without the file's name.
            EXPECT_THAT(outcome.log, Not(HasSubstr("''"))) << "no file without a name";
            EXPECT_THAT(filesIn(), ElementsAre("t.tsv")) << values << writer;
        }
    }
    // The name under which a replaced file is kept until the run ends is taken too.
    makePackage("letter.docx", wordParts("<w:p><w:r><w:t>Dear %name%</w:t></w:r></w:p>"));
    writeFile("out", "old");
    // The file out must exist before the run, or there would be nothing to keep. Row one replaces
    // it and holds the old one as out_TMP_OLD, which is the name that row two asks for.
    writeFile("t.tsv", "name:U\ttemplateFile:U\twordFile:U\none\tletter.docx\tout\ntwo\tletter.docx\tout_TMP_OLD\n");
    EXPECT_THAT(run(chain({"<readTable file='t.tsv'/>", "<writeDoc><text><c>name</c></text></writeDoc>"})),
                FailsWith("has the name of another file that the run writes"));
    EXPECT_EQ(readFile("out"), "old");
    EXPECT_THAT(filesIn(), ElementsAre("letter.docx", "out", "t.tsv"));
}

// The second writer would read the workbook before the first has written it, and so lose its sheet.
TEST_F(RunOutcome, TwoWritersOfOneWorkbookBothLandOrTheRunFails) {
    writeFile("t.tsv", "a:K\n1\n");
    makeOpenpyxlWorkbook("book.xlsx");
    // A workbook is binary and made by another program, so its bytes are taken here to be compared
    // after each failed run.
    const std::string before = readFile("book.xlsx");
    for (const char* mode : {"1", "2", "3"}) {
        const std::string second = "<writeExcel mode='" + std::string(mode) +
                                   "' fileNameSource='book.xlsx' fileNameDestination='book.xlsx' sheetName='B'/>";
        // In a chain the rows pass through the first writer to the second, so the second asks for
        // book.xlsx while the first is still at work on it.
        EXPECT_THAT(run(chain({"<readTable file='t.tsv'/>",
                               "<writeExcel mode='1' fileNameDestination='book.xlsx' sheetName='A'/>", second})),
                    FailsWith("another action of the run writes it and has not finished"))
            << mode;
        EXPECT_EQ(readFile("book.xlsx"), before);
        EXPECT_THAT(filesIn(), ElementsAre("book.xlsx", "t.tsv"));
    }
    // One after the other, each builds on what the one before wrote.
    const FlowOutcome outcome =
        run("<readTable idx='1' file='t.tsv'/><writeExcel idx='2' from='1' mode='1' fileNameDestination='book.xlsx' "
            "sheetName='A'/><readTable idx='3' file='t.tsv'/><writeExcel idx='4' from='3' mode='1' "
            "fileNameDestination='book.xlsx' sheetName='B'/>");
    EXPECT_TRUE(outcome.succeeded) << outcome.log;
    const std::string sheets = workbookAsText("book.xlsx");
    // Finding sheet A next to B shows that action 4 started from the workbook that action 2 left,
    // not from the one that stood there before the run.
    EXPECT_THAT(sheets, HasSubstr("== A\n"));
    EXPECT_THAT(sheets, HasSubstr("== B\n"));
}

// A writer that replaces a file and one that appends to it, at the same time, would each miss what the other wrote.
TEST_F(RunOutcome, TwoWritersOfOneFileAtOnceFailTheRunWhetherTheyReplaceOrAppend) {
    writeFile("t.tsv", "a:K\tb:U\n1\tx\n2\tx\n3\tx\n4\tx\n5\tx\n");
    std::string many = "a:K\tb:U\n";
    // The rows run from 4 bytes (0, tab, x, newline) to 9, which makes about 1.7 million bytes in
    // all.
    for (int row = 0; row < 200'000; ++row) many += std::to_string(row) + "\tx\n";
    writeFile("many.tsv", many);  // the JSON writers open their files once this much is staged
    // The SAS writers are given a length of 8 for the text column b.
    const std::string strings = "<StringColDef><CD n='b' l='8' ol='0'/></StringColDef>";
    const std::string replacesXpt = "<writeSASXPT fileName='x.xpt'>" + strings + "</writeSASXPT>";
    const std::string appendsXpt = "<writeSASXPT fileName='x.xpt' openMode='1'>" + strings + "</writeSASXPT>";
    const std::string replacesJson = "<writeJSON fileName='x.json'/>";
    const std::string appendsJson = "<writeJSON fileName='x.json' fileMode='1'/>";
    // Replacing and appending are paired in both orders, since the clash must be found whichever
    // writer opens the file first. Two appenders are tried as well, for the XPT file.
    const struct {
        std::string table, first, second, file;
    } cases[] = {
        {"t.tsv", replacesXpt, appendsXpt, "x.xpt"},       {"t.tsv", appendsXpt, replacesXpt, "x.xpt"},
        {"t.tsv", appendsXpt, appendsXpt, "x.xpt"},        {"many.tsv", replacesJson, appendsJson, "x.json"},
        {"many.tsv", appendsJson, replacesJson, "x.json"},
    };
    for (const auto& [table, first, second, file] : cases) {
        writeFile(file, "old");
        EXPECT_THAT(run(chain({"<readTable file='" + table + "'/>", first, second})),
                    FailsWith("ERROR two actions of the run write the file '" + file + "' at the same time"))
            << first << second;
        EXPECT_TRUE(readFile(file) == "old") << first << second;  // not shown: it may be large
        // The expected names are in sorted order for both outputs, as x.json and x.xpt come after
        // t.tsv.
        EXPECT_THAT(filesIn(), ElementsAre("many.tsv", "t.tsv", file)) << first << second;
        // Without this, x.xpt would still be in the listing when the cases for x.json begin.
        std::filesystem::remove(file);
    }
    // One after the other, the appender builds on what the other wrote.
    const auto oneAfterTheOther = [&](std::string first, std::string second) {
        // The attributes go in at the first space, right after the element's name: <writeJSON
        // fileName=... becomes <writeJSON idx='2' from='1' fileName=... The strings are taken by
        // value because they are changed here.
        first.insert(first.find(' '), " idx='2' from='1'");
        second.insert(second.find(' '), " idx='4' from='3'");
        const FlowOutcome outcome =
            run("<readTable idx='1' file='t.tsv'/>" + first + "<readTable idx='3' file='t.tsv'/>" + second);
        EXPECT_TRUE(outcome.succeeded) << outcome.log;
    };
    oneAfterTheOther(replacesXpt, appendsXpt);
    // grep -o prints every match on a line of its own, so wc counts matches even where the file
    // has no line breaks, and -a makes grep treat the binary file as text. Two headers are one
    // member from the replacing writer and one from the appender.
    const ShellOutcome members = runShell("grep -ao 'MEMBER  HEADER' x.xpt | wc -l");
    EXPECT_EQ(members.out, "2\n");
    oneAfterTheOther(replacesJson, appendsJson);
    // The file now holds two JSON documents back to back, which json.load would refuse. raw_decode
    // returns a value and the position where it ended, and the second call goes on from there. It
    // skips no white space, so the second document must start right at that position. The table
    // t.tsv has five rows, hence 5 5.
    const ShellOutcome documents = runShell(
        "/usr/bin/python3 -c 'import json; d = json.JSONDecoder(); t = open(\"x.json\").read(); a, n = "
        "d.raw_decode(t); b, _ = d.raw_decode(t, n); print(len(a), len(b))'");
    EXPECT_EQ(documents.out, "5 5\n") << documents.err;
}

// HDFS has folders too, and one is no more replaced by a file there than here.
TEST_F(RunOutcome, AnHdfsFolderIsNotReplaced) {
    writeFile("t.tsv", "a:K\n1\n");
    // The folder cluster stands for the root of HDFS, so this file makes hdfs:/q/out a folder with
    // something in it.
    writeFile("cluster/q/out/inside", "kept");
    const std::pair<std::string, std::string> cases[] = {
        {"<writeParquet file='hdfs:/q/out'/>", "ERROR cannot rename Parquet file"},
        {"<writeJSON fileName='hdfs:/q/out'/>", "ERROR: cannot rename JSON file"},
        {"<writeXML fileName='hdfs:/q/out'/>", "ERROR: cannot rename XML file"},
    };
    for (const auto& [writer, message] : cases) {
        const FlowOutcome outcome = run(chain({"<readTable file='t.tsv'/>", writer}));
        EXPECT_THAT(outcome, FailsWith(message)) << writer;
        EXPECT_THAT(outcome.log, Not(HasSubstr("WARNING"))) << writer;
        // Temporary files on HDFS would be listed below cluster/q, beside the folder out.
        EXPECT_THAT(filesIn(), ElementsAre("cluster/q/out/inside", "t.tsv")) << writer;
    }
}

// The SAS writers cannot use a folder, nor writeSAS, which goes back to its start, a file on HDFS.
TEST_F(RunOutcome, AnOutputThatTheSasWritersCannotUseIsOneThatCannotBeOpened) {
    writeFile("t.tsv", "a:K\tb:U\n1\tx\n");
    writeFile("folder/inside", "kept");
    writeFile("cluster/inside", "kept");
    const std::string strings = "<StringColDef><CD n='b' l='8' ol='0'/></StringColDef>";
    // The elements are left open here, so that the column lengths and the end tag can be added in
    // the loop.
    const std::pair<std::string, std::string> cases[] = {
        {"<writeSAS fileName='folder'>", "ERROR while opening SAS file 'folder' for write?"},
        {"<writeSAS fileName='hdfs:/out.sas7bdat'>", "ERROR while opening SAS file 'hdfs:/out.sas7bdat' for write?"},
        {"<writeSASXPT fileName='folder'>", "ERROR while opening SAS XPT file 'folder' for write?"},
        {"<writeSASXPT fileName='folder' openMode='1'>", "ERROR while opening SAS XPT file 'folder' for write?"},
    };
    for (const auto& [writer, message] : cases) {
        // In <writeSAS fileName='folder'> the first space is at 9, so 8 characters from position 1
        // give writeSAS.
        const std::string tag = writer.substr(1, writer.find(' ') - 1);
        const FlowOutcome outcome = run(chain({"<readTable file='t.tsv'/>", writer + strings + "</" + tag + ">"}));
        EXPECT_THAT(outcome, FailsWith(message)) << writer;
        // The output has to be refused when it is opened. A message about writing would mean that
        // the run got further than that.
        EXPECT_THAT(outcome.log, Not(HasSubstr("while writing"))) << writer;
        EXPECT_THAT(filesIn(), ElementsAre("cluster/inside", "folder/inside", "t.tsv")) << writer;
    }
}

TEST_F(RunOutcome, AWriterWithoutAFileNameFailsAtInitNamingTheSetting) {
    writeFile("t.tsv", "v:U\na\n");
    // A name can be missing in two ways: the attribute is left out, or it expands to nothing, as
    // ${none} does with the empty value set below.
    const std::pair<std::string, std::string> cases[] = {
        {"<writeJSON fileName='${none}'/>", "'writeJSON' Action: the setting 'fileName' gives no file name"},
        {"<writeXML/>", "'writeXML' Action: the setting 'fileName' gives no file name"},
        {"<writeSAS/>", "'writeSAS' Action: the setting 'fileName' gives no file name"},
        {"<writeSASXPT/>", "'writeSASXPT' Action: the setting 'fileName' gives no file name"},
        {"<writeExcel/>", "'writeExcel' Action: the setting 'fileNameDestination' gives no file name"},
        {"<writeParquet/>", "No filename?"},
        {"<writeParquet file='${none}'/>", "'writeParquet' Action: the setting 'file' gives no file name"},
        {"<writeReport template='t.docx'/>", "'writeReport' Action: the setting 'output' gives no file name"},
        {"<writeDocTable template='t.docx'/>", "No Output File?"},
    };
    for (const auto& [writer, message] : cases) {
        const auto flow = load(chain({"<readTable file='t.tsv'/>", writer}));
        // Variables belong to the loaded flow, so they are set between loading and running.
        flow->parameters().variables = {{"none", ""}};
        const FlowOutcome outcome = run(*flow);
        EXPECT_THAT(outcome, FailsWith(message)) << writer;
        // An empty table shows that the run stopped before a row came through.
        EXPECT_EQ(outcome.table, "") << writer;
        EXPECT_THAT(filesIn(), ElementsAre("t.tsv")) << writer;
    }
}

TEST_F(RunOutcome, MessagesNameTheFileAsExpanded) {
    // Two columns of the same name make these four writers fail with a message that quotes the
    // file. It must say o.x, not ${out}.
    writeFile("t.tsv", "a:U\ta:U\n1\t2\n");
    for (const std::string writer : {"<writeJSON fileName='${out}'/>", "<writeXML fileName='${out}'/>",
                                     "<writeParquet file='${out}'/>", "<writeExcel fileNameDestination='${out}'/>"}) {
        const auto flow = load(chain({"<readTable file='t.tsv'/>", writer}));
        flow->parameters().variables = {{"out", "o.x"}};
        EXPECT_THAT(run(*flow), FailsWith("ERROR writing to file 'o.x': name collision")) << writer;
    }
    const auto flow = load(chain({"<readTable file='t.tsv'/>", "<writeSAS fileName='${out}'/>"}));
    flow->parameters().variables = {{"out", "o.x"}};
    // The flow is loaded already, but the table is read when the flow runs, so the writer gets
    // this one, whose column names do not clash.
    writeFile("t.tsv", "a:K\n1\n");
    FlowOutcome outcome;
    {
        // With room for 0 bytes the first write fails. The inner block ends the full disk before
        // the outcome is checked.
        const FullDisk disk(0);
        outcome = run(*flow);
    }
    EXPECT_THAT(outcome, FailsWith("ERROR while writing SAS file 'o.x'"));
}

}  // namespace
}  // namespace brisvane
