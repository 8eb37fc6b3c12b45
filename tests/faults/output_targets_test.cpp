/*
 * Runs each writer against six kinds of output target and checks that the target either receives
 * the row or stays as it was. A Writer brings the action, its input table and a foreign program
 * that reads the result back; a TargetCase brings the shell lines that set up "out" and run the
 * flow. For each pair the test clears the earlier outputs, prepares the target, lists the files,
 * runs, and compares status, file list, content, type and permissions. The inputs under "in/" are
 * made once per writer and shared by its six rounds.
 */
#include <gmock/gmock.h>

#include "office/templates/package_fixtures.h"
#include "support/scratch_test.h"
#include "support/shell.h"
#include "support/xlsx_support.h"

namespace brisvane {
namespace {

namespace fs = std::filesystem;

// Programs other than ours, each printing what it reads of the file in $1.
const std::string kReadsJson = "/usr/bin/python3 -c 'import json, sys; print(json.load(open(sys.argv[1])))'";
const std::string kReadsXml =
    "/usr/bin/python3 -c 'import sys, lxml.etree as e; print(e.tostring(e.parse(sys.argv[1])).decode())'";
// BRISVANE_SOURCE_DIR has to be a string literal, as it is joined to its neighbours at compile
// time.
const std::string kReadsParquet = "node '" BRISVANE_SOURCE_DIR "/tests/datasets/parquet/read_back.mjs'";
// pandas misses the end of the column texts that ReadStat writes.
const std::string kReadsSas =
    "Rscript -e 'suppressMessages(library(haven)); print(as.data.frame(read_sas(commandArgs(TRUE)[1])))'";
// With an encoding given, pandas returns the texts as strings and not as bytes; to_string() prints
// the whole table, never a shortened one.
const std::string kReadsXpt =
    "/usr/bin/python3 -c 'import sys, pandas; print(pandas.read_sas(sys.argv[1], format=\"xport\", "
    "encoding=\"latin1\").to_string())'";
// The workbook is passed as an open file because openpyxl judges a file name by its extension, and
// "out" has none.
const std::string kReadsWorkbook =
    "/usr/bin/python3 -c 'import sys, openpyxl\n"
    "for sheet in openpyxl.load_workbook(open(sys.argv[1], \"rb\")):\n"
    "    print(sheet.title, [c.value for row in sheet.iter_rows() for c in row])'";
// Prints paragraphs and table cells alike, so the row is found whether a writer fills in a text or
// a table.
const std::string kReadsDocument =
    "/usr/bin/python3 -c 'import sys, docx\n"
    "d = docx.Document(sys.argv[1])\n"
    "print([p.text for p in d.paragraphs], [c.text for t in d.tables for r in t.rows for c in r.cells])'";
const std::string kReadsChart =
    "/usr/bin/python3 -c 'import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).read(\"word/charts/chart1.xml\"))'";

// "fresh" is the word that expectNewContent looks for, so a table given to a writer must hold it
// and the files that stood there before must not.
const std::string kTable = "name:U\tvalue:F\nfresh\t2.5\n";

// The flags steer the test: updatesWorkbook decides what SetUp puts into "in/old", and streams
// whether writing into a pipe should succeed or fail.
struct Writer {
    const char* name;
    std::string action;  // with idx 2, fed by idx 1, writing the file "out"
    std::string readsBack;
    bool updatesWorkbook = false;  // what stands under "out" must be a workbook
    bool streams = true;           // writes its output from front to back, and so also into a pipe
    std::string table = kTable;
};

void PrintTo(const Writer& writer, std::ostream* out) { *out << writer.name; }

const std::string kStrings = "<StringColDef><CD n='name' l='8' ol='0'/></StringColDef>";

// Modes 1 and 2 of writeExcel change the workbook under "out" itself and so need updatesWorkbook;
// modes 3 and 4 start from in/source.xlsx and replace whatever "out" was. writeDoc has a table of
// its own because its template and output are named in the row, not in the action.
const std::vector<Writer> kWriters = {
    {"writeExcel new workbook", "<writeExcel idx='2' from='1' fileNameDestination='out'/>", kReadsWorkbook, false,
     false},
    {"writeExcel adding a sheet", "<writeExcel idx='2' from='1' mode='1' fileNameDestination='out' sheetName='New'/>",
     kReadsWorkbook, true, false},
    {"writeExcel rewriting a sheet",
     "<writeExcel idx='2' from='1' mode='2' fileNameDestination='out' sheetName='Data'/>", kReadsWorkbook, true, false},
    {"writeExcel adding a sheet to a copy",
     "<writeExcel idx='2' from='1' mode='3' fileNameSource='in/source.xlsx' fileNameDestination='out' "
     "sheetName='New'/>",
     kReadsWorkbook, false, false},
    {"writeExcel rewriting a sheet of a copy",
     "<writeExcel idx='2' from='1' mode='4' fileNameSource='in/source.xlsx' fileNameDestination='out' "
     "sheetName='Data'/>",
     kReadsWorkbook, false, false},
    {"writeReport",
     "<writeReport idx='2' from='1' nPinIn='1' template='in/chart.docx' output='out'><Chart type='0' name='Values'>"
     "<axis pinIdx='0'>name</axis><axis pinIdx='0'>value</axis></Chart></writeReport>",
     kReadsChart, false, false},
    {"writeDoc", "<writeDoc idx='2' from='1'><text><c>name</c></text></writeDoc>", kReadsDocument, false, false,
     "name:U\ttemplateFile:U\twordFile:U\nfresh\tin/letter.docx\tout\n"},
    {"writeDocTable",
     "<writeDocTable idx='2' from='1' template='in/letter.docx' output='out'><v markerName='T1' colWidths='' "
     "styleID=''/></writeDocTable>",
     kReadsDocument, false, false},
    {"writeJSON", "<writeJSON idx='2' from='1' fileName='out'/>", kReadsJson},
    {"writeXML", "<writeXML idx='2' from='1' fileName='out'/>", kReadsXml},
    {"writeParquet", "<writeParquet idx='2' from='1' file='out'/>", kReadsParquet},
    // The header is written again at the end, and so needs a file.
    {"writeSAS", "<writeSAS idx='2' from='1' fileName='out'>" + kStrings + "</writeSAS>", kReadsSas, false, false},
    {"writeSASXPT", "<writeSASXPT idx='2' from='1' fileName='out'>" + kStrings + "</writeSASXPT>", kReadsXpt},
};

enum class Target { NewFile, ExistingFile, Link, Fifo, LaterFailure, Signal };

// The test appends "exit $status" to around, which therefore must end with a newline and set
// $status in every case.
struct TargetCase {
    Target target;
    const char* name;
    std::string prepare;  // shell lines that make the files, before the run
    std::string around;   // shell lines that start the run and wait for it, setting $status
};

// Taking the status after || keeps it for the end of the script, even in a shell that stops at the
// first failing command.
const std::string kRunAndWait = "brisvane-run flow.xml > printed & run=$!\nstatus=0; wait $run || status=$?\n";

// In the signal case the header "a:K" holds no 1, so grep finds one only when rows of the second
// branch are printed. By then the writer's branch is done, yet "out" must still be the old file:
// outputs may take their place only when the whole run has succeeded.
const std::vector<TargetCase> kTargets = {
    {Target::NewFile, "a new file", "", kRunAndWait},
    {Target::ExistingFile, "an existing file of mode 600", "cp in/old out; chmod 600 out\n", kRunAndWait},
    {Target::Link, "a link", "cp in/old real; chmod 600 real; ln -s real out\n", kRunAndWait},
    // Opening the pipe to write as well lets the reader end when the writer never came; the time limit, when the
    // pipe has lost its name.
    {Target::Fifo, "a pipe with a reader", "mkfifo out\n",
     "timeout 20 cat out > got & reader=$!\n" + kRunAndWait + "exec 3<>out; exec 3>&-; wait $reader || true\n"},
    {Target::LaterFailure, "a later action that fails", "cp in/old out; chmod 600 out\n", kRunAndWait},
    // The second branch runs once the writer's branch has ended, and goes on until it is stopped. Its feeder ends
    // with the run.
    {Target::Signal, "SIGINT after the writer's input ended", "cp in/old out; chmod 600 out; mkfifo hold\n",
     "(echo a:K; yes 1) > hold 2>/dev/null &\n"
     "ulimit -f 100000; brisvane-run flow.xml > printed & run=$!\n"
     "until grep -q 1 printed; do sleep 0.01; done; kill -INT $run; status=0; wait $run || status=$?\n"},
};

// The idx 5 and 6 are free, as the writers use 1 and 2. No step creates absent.tsv, so reading it
// fails.
std::string laterActions(Target target) {
    if (target == Target::LaterFailure) return "<readTable idx='5' file='absent.tsv'/>";
    if (target == Target::Signal) return "<readTable idx='5' file='hold'/><printTable idx='6' from='5'/>";
    return "";
}

// Follows links, and gives no permissions at all for a file that does not exist, so a comparison
// with mode 600 then fails without an exception.
fs::perms permissionsOf(const std::string& file) { return fs::status(file).permissions() & fs::perms::mask; }

class OutputTargets : public ScratchTest, public testing::WithParamInterface<Writer> {
protected:
    void SetUp() override {
        const Writer& writer = GetParam();
        writeFile("in/table.tsv", writer.table);
        makePackage("in/letter.docx", wordParts("<w:p><w:r><w:t>Dear %name%, %T1%</w:t></w:r></w:p>"));
        makePackage("in/chart.docx",
                    {{"[Content_Types].xml", kContentTypesHead + "</Types>"},
                     {"word/charts/chart1.xml",
                      "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart>"
                      "<c:plotArea><c:barChart><c:ser><c:tx><c:v>[[KEMdata Values]]</c:v></c:tx><c:cat><c:strRef>"
                      "<c:f>S!A1:A3</c:f></c:strRef></c:cat><c:val><c:numRef><c:f>S!B1:B3</c:f></c:numRef>"
                      "</c:val></c:ser></c:barChart></c:plotArea></c:chart></c:chartSpace>"},
                     {"word/document.xml", "<w:document/>"}});
        makeOpenpyxlWorkbook("in/source.xlsx");
        // Writers that update a workbook could not open a plain text; for the others the text
        // shows that the old content plays no part.
        if (writer.updatesWorkbook) {
            makeOpenpyxlWorkbook("in/old");
        } else {
            writeFile("in/old", "what was there before\n");
        }
    }

    // What the other program reads of the file: it must hold the new row.
    void expectNewContent(const std::string& file) {
        const ShellOutcome read = runShell(GetParam().readsBack + " " + file);
        EXPECT_EQ(read.status, 0) << read.err;
        EXPECT_THAT(read.out, HasSubstr("fresh"));
    }
};

// Whatever the output is, the writer puts its rows where the user pointed, or the run fails and leaves it as it was.
TEST_P(OutputTargets, EveryKindOfTargetGetsTheRowsOrStaysAsItWas) {
    const Writer& writer = GetParam();
    for (const TargetCase& kind : kTargets) {
        SCOPED_TRACE(kind.name);
        // Removing "out" takes away the link and not what it points to, so "real" is listed too.
        // Names that do not exist are passed over.
        for (const char* file : {"out", "real", "got", "hold", "printed", "flow.xml"}) fs::remove(file);
        writeFile("flow.xml", "<flow><readTable idx='1' file='in/table.tsv'/>" + writer.action +
                                  laterActions(kind.target) + "</flow>");
        const ShellOutcome prepared = runShell(kind.prepare);
        ASSERT_EQ(prepared.status, 0) << prepared.err;
        // Taken after the preparation and before the run, so that a link, a pipe or an old file
        // counts as expected afterwards.
        const std::vector<std::string> before = filesIn();
        const std::string old = readFile("in/old");

        const ShellOutcome outcome = runShell(kind.around + "exit $status");
        // A pipe is a failure only for writers that must go back in their output: writeParquet
        // should succeed there, writeSAS should end with 1. The two last targets fail for all
        // writers.
        const bool fails = kind.target == Target::LaterFailure || kind.target == Target::Signal ||
                           (kind.target == Target::Fifo && !writer.streams);
        EXPECT_EQ(outcome.status, fails ? 1 : 0) << outcome.err;
        EXPECT_THAT(outcome.err, Not(HasSubstr("WARNING cannot")));
        std::vector<std::string> after = filesIn();
        std::erase(after, "printed");
        std::erase(after, "got");
        std::vector<std::string> expected = before;
        std::erase(expected, "printed");
        if (kind.target == Target::NewFile && !fails) expected.push_back("out");
        // "out" was added at the end, so the list needs sorting again. The other side is compared
        // just as filesIn returns it, which relies on that being in sorted order.
        std::ranges::sort(expected);
        // Equality catches a leftover temporary file as well as a target that has vanished.
        EXPECT_EQ(after, expected);

        switch (kind.target) {
            case Target::NewFile:
                expectNewContent("out");
                break;
            case Target::ExistingFile:
                expectNewContent("out");
                // Replacing a file must carry its mode over; one created anew under the common
                // umask 022 would have 644.
                EXPECT_EQ(permissionsOf("out"), fs::perms::owner_read | fs::perms::owner_write);
                break;
            case Target::Link:
                // The rows must go through the link into "real"; a writer that put its file over
                // the name "out" would leave a plain file here and the old text there.
                EXPECT_TRUE(fs::is_symlink("out"));
                expectNewContent("real");
                EXPECT_EQ(permissionsOf("real"), fs::perms::owner_read | fs::perms::owner_write);
                break;
            case Target::Fifo:
                EXPECT_EQ(fs::status("out").type(), fs::file_type::fifo);
                if (fails) {
                    EXPECT_THAT(outcome.err, HasSubstr("ERROR"));
                } else {
                    expectNewContent("got");
                }
                break;
            case Target::LaterFailure:
            case Target::Signal:
                // Compares the whole content, so a file only partly overwritten is noticed as
                // well.
                EXPECT_EQ(readFile("out"), old);
                EXPECT_EQ(permissionsOf("out"), fs::perms::owner_read | fs::perms::owner_write);
                break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryWriter, OutputTargets, testing::ValuesIn(kWriters),
                         [](const testing::TestParamInfo<Writer>& param) {
                             std::string name = param.param.name;
                             std::erase(name, ' ');
                             return name;
                         });

}  // namespace
}  // namespace brisvane
