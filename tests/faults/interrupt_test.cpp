/*
 * Starts brisvane-run on endless or very long input, sends it SIGINT in the middle of its work and
 * checks that it stops as a failed run. A LongRun supplies the shell lines that make the input,
 * the actions and a shell test that tells when to signal: readers once "printed" has content,
 * writers once their feeder has created "fed". One shell script starts the program, polls for that
 * moment, signals and waits; the C++ side then looks at the status, the messages and the files
 * left behind.
 */
#include <gmock/gmock.h>

#include <iostream>

#include "office/templates/package_fixtures.h"
#include "support/scratch_test.h"
#include "support/shell.h"

namespace brisvane {
namespace {

// A feeder of a table without end that creates the file "fed" once so many rows have been taken from it.
std::string endlessTable(const std::string& fifo, const std::string& header, const std::string& row,
                         int rowsBeforeFed = 100000) {
    // The header lands inside an awk string, while the row is an awk expression. The feeder runs
    // in the background because opening a pipe to write waits until the run opens it to read. As i
    // counts from 0, the default creates "fed" after 100001 rows; the pipe itself holds few of
    // them, so the run must have taken the rest.
    return "mkfifo " + fifo + "; awk 'BEGIN { print \"" + header + "\"; for (i = 0;; ++i) { print " + row +
           "; if (i == " + std::to_string(rowsBeforeFed) + ") system(\"touch fed\") } }' > " + fifo +
           " 2>/dev/null & feeder=$!\n";
}

// Division binds tighter than joining in awk, so row 12 holds "12", "name 12" and "1.5" between
// tabs.
const std::string kRows = endlessTable("endless.tsv", "n:K\\tname:U\\tvalue:F", "i \"\\tname \" i \"\\t\" i / 8");

// A table of so many rows in big.tsv.
std::string bigTable(int rows) {
    return "awk 'BEGIN { print \"n:K\\tname:U\\tvalue:F\"; for (i = 0; i < " + std::to_string(rows) +
           "; ++i) print i \"\\tname \" i \"\\t\" i / 8 }' > big.tsv\n";
}

// Writes big.tsv with a writer of ours, as a long input for a reader.
std::string madeBy(const std::string& writer) {
    // The flow stands in a double-quoted shell string, so the writer needs single quotes around
    // its attributes and must hold no double quote or dollar sign. The run is in the foreground:
    // its output is finished before the run under test starts.
    return "echo \"<flow><readTable idx='1' file='big.tsv'/>" + writer +
           "</flow>\" > make.xml; brisvane-run make.xml\n";
}

// The input must end with a newline, since the test appends its commands directly. Lines that
// start a feeder leave its process number in $feeder; for the others the clean-up accepts an unset
// one.
struct LongRun {
    const char* name;
    std::string input;                    // shell lines that make it
    std::string flow;                     // the actions
    const char* underWay = "-s printed";  // a test that holds once the run is under way
};

void PrintTo(const LongRun& run, std::ostream* out) { *out << run.name; }

// The idx 9 stays clear of the 1 and 2 that the cases use.
const std::string kPrinted = "<printTable idx='9' from='2'/>";

std::string writing(const std::string& writer) { return "<readTable idx='1' file='endless.tsv'/>" + writer + kPrinted; }

// Must stay below kRows and kPrinted, which are initialized in order of definition. The XML feeder
// passes "<rows>" as its header and never closes it. The DBF scripts write 32 bytes of header, 32
// of field and one end byte, hence 65, and records of 1 + 10 = 11 bytes, so 2000000 records make
// about 22 MB. writeDoc waits for row 20 only, as its rows each name a document.
const std::vector<LongRun> kLongRuns = {
    {"readJSON", endlessTable("in.jsonl", "{\\\"n\\\":0}", "\"{\\\"n\\\":\" i \",\\\"t\\\":\\\"text\\\"}\""),
     "<readJSON idx='2' fileName='in.jsonl' oneJSONPerRow='1'><Level initialPath=''><e path='n'/><e path='t'/>"
     "</Level></readJSON>" +
         kPrinted},
    {"readXML", endlessTable("in.xml", "<rows>", "\"<row n=\\\"\" i \"\\\">text</row>\""),
     "<readXML idx='2' fileName='in.xml'><Level initialPath='rows' subtagName='row'><e path='n'/><e path=''/>"
     "</Level></readXML>" +
         kPrinted},
    {"ReadXBF",
     "/usr/bin/python3 -c '\n"
     "import struct\n"
     "n = 2000000\n"
     "head = struct.pack(\"<BBBBIHH20x\", 3, 124, 1, 1, n, 65, 11)\n"
     "field = struct.pack(\"<11sc4xBB14x\", b\"N\", b\"C\", 10, 0)\n"
     "with open(\"big.dbf\", \"wb\") as f:\n"
     "    f.write(head + field + b\"\\r\")\n"
     "    f.write(b\"\".join(b\" %10d\" % i for i in range(n)) + b\"\\x1a\")'\n",
     "<ReadXBF idx='2' fileName='big.dbf'/>" + kPrinted},
    {"ReadXBF gzipped",
     "/usr/bin/python3 -c '\n"
     "import struct, gzip\n"
     "n = 2000000\n"
     "head = struct.pack(\"<BBBBIHH20x\", 3, 124, 1, 1, n, 65, 11)\n"
     "field = struct.pack(\"<11sc4xBB14x\", b\"N\", b\"C\", 10, 0)\n"
     "with gzip.open(\"big.dbf.gz\", \"wb\", 1) as f:\n"
     "    f.write(head + field + b\"\\r\")\n"
     "    f.write(b\"\".join(b\" %10d\" % i for i in range(n)) + b\"\\x1a\")'\n",
     "<ReadXBF idx='2' fileName='big.dbf.gz'/>" + kPrinted},
    {"readStat",
     bigTable(1000000) + madeBy("<writeSAS idx='2' from='1' fileName='big.sas7bdat'><StringColDef>"
                                "<CD n='name' l='16' ol='0'/></StringColDef></writeSAS>"),
     "<readStat idx='2' fileName='big.sas7bdat'/>" + kPrinted},
    {"readParquet", bigTable(1000000) + madeBy("<writeParquet idx='2' from='1' file='big.parquet'/>"),
     "<readParquet idx='2' fileName='big.parquet'/>" + kPrinted},
    {"readExcel", bigTable(300000) + madeBy("<writeExcel idx='2' from='1' fileNameDestination='big.xlsx'/>"),
     "<readExcel idx='2' fileName='big.xlsx'/>" + kPrinted},
    {"writeJSON", kRows, writing("<writeJSON idx='2' from='1' fileName='out.json'/>"), "-e fed"},
    {"writeXML", kRows, writing("<writeXML idx='2' from='1' fileName='out.xml'/>"), "-e fed"},
    {"writeExcel", kRows, writing("<writeExcel idx='2' from='1' fileNameDestination='out.xlsx'/>"), "-e fed"},
    {"writeParquet", kRows, writing("<writeParquet idx='2' from='1' file='out.parquet'/>"), "-e fed"},
    {"writeSAS", kRows,
     writing("<writeSAS idx='2' from='1' fileName='out.sas7bdat'><StringColDef><CD n='name' l='16' ol='0'/>"
             "</StringColDef></writeSAS>"),
     "-e fed"},
    {"writeSASXPT", kRows,
     writing("<writeSASXPT idx='2' from='1' fileName='out.xpt'><StringColDef><CD n='name' l='16' ol='0'/>"
             "</StringColDef></writeSASXPT>"),
     "-e fed"},
    {"writeReport", kRows,
     writing("<writeReport idx='2' from='1' nPinIn='1' template='chart.docx' output='out.docx'>"
             "<Chart type='0' name='Values'><axis pinIdx='0'>name</axis><axis pinIdx='0'>value</axis></Chart>"
             "</writeReport>"),
     "-e fed"},
    {"writeDoc",
     endlessTable("endless.tsv", "name:U\\ttemplateFile:U\\twordFile:U", "\"name\\tletter.docx\\tout.docx\"", 20),
     writing("<writeDoc idx='2' from='1'><text><c>name</c></text></writeDoc>"), "-e fed"},
    {"writeDocTable", kRows,
     writing("<writeDocTable idx='2' from='1' template='letter.docx' output='out.docx'>"
             "<v markerName='T1' colWidths='' styleID=''/></writeDocTable>"),
     "-e fed"},
};

class Interrupt : public ScratchTest, public testing::WithParamInterface<LongRun> {};

// The run is stopped by the signal as by an error. Whether it ends soon is measured and shown, not checked: a watchdog
// only keeps a run that does not stop from holding the tests.
TEST_P(Interrupt, ASignalEndsALongRun) {
    const LongRun& run = GetParam();
    // The column name of writeDoc matches %name%, and the markerName of writeDocTable matches
    // %T1%.
    makePackage("letter.docx", wordParts("<w:p><w:r><w:t>Dear %name%, %T1%</w:t></w:r></w:p>"));
    makePackage("chart.docx",
                {{"[Content_Types].xml", kContentTypesHead + "</Types>"},
                 {"word/charts/chart1.xml",
                  "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart>"
                  "<c:plotArea><c:barChart><c:ser><c:tx><c:v>[[KEMdata Values]]</c:v></c:tx><c:cat><c:strRef>"
                  "<c:f>S!A1:A3</c:f></c:strRef></c:cat><c:val><c:numRef><c:f>S!B1:B3</c:f></c:numRef></c:val>"
                  "</c:ser></c:barChart></c:plotArea></c:chart></c:chartSpace>"}});
    // In the script below, the polling loop also ends when the run has died, so an early failure
    // does not hang. The watchdog's sleep is a child process and would outlive its subshell, which
    // is why pgrep looks it up.
    writeFile("flow.xml", "<flow>" + run.flow + "</flow>");
    // No file of the run may grow beyond 100 MB, should it go on.
    const ShellOutcome outcome =
        runShell(run.input + "ulimit -f 100000; brisvane-run flow.xml > printed & run=$!\n" +
                 "(sleep 60; kill -KILL $run) 2>/dev/null & watchdog=$!\n"
                 "until [ " +
                 run.underWay +
                 " ] || ! kill -0 $run 2>/dev/null; do sleep 0.01; done\n"
                 "signalled=$(date +%s%N); kill -INT $run; status=0; wait $run || status=$?\n"
                 "echo $(( ($(date +%s%N) - signalled) / 1000000 )) > delay\n"
                 "kill $(pgrep -P $watchdog) $watchdog ${feeder:-} 2>/dev/null || true; exit $status");
    // The program itself returns 1. Death by SIGINT would show as 128 + 2 = 130, by the watchdog
    // as 137, and a run that reached its normal end as 0.
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_THAT(outcome.err, HasSubstr("ERROR: the run was interrupted\n"));
    // The echo ends the number with a newline, which is cut off below: "37\n" becomes "37".
    const std::string delay = readFile("delay");
    std::cout << run.name << " ended " << delay.substr(0, delay.size() - 1) << " ms after the signal\n";
    RecordProperty("milliseconds", delay.substr(0, delay.size() - 1));
    // A stopped run puts nothing in place, not even the documents of earlier rows, and leaves no temporary file.
    for (const std::string& file : filesIn()) {
        EXPECT_FALSE(file.starts_with("out.")) << file;
        EXPECT_THAT(file, Not(HasSubstr("_TMP")));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, Interrupt, testing::ValuesIn(kLongRuns),
                         [](const testing::TestParamInfo<LongRun>& param) {
                             // GoogleTest takes no spaces in a parameter name, and the names must
                             // still differ without them.
                             std::string name = param.param.name;
                             std::erase(name, ' ');
                             return name;
                         });

}  // namespace
}  // namespace brisvane
