/*
 * Runs every writer in a table of cases against a disk that fills up after 0, 1, 2 and more bytes,
 * until the run succeeds. A case gives the writer's element, the file it produces, the table it
 * reads and what stands under the output's name beforehand. The fixture lays the inputs in the
 * folder in, and the single test body then checks after each failure that an error was logged and
 * that the listing and the old output are unchanged. Since a failed run must leave things as they
 * were, the next round starts from the same state without any setting up.
 */
#include <gmock/gmock.h>

#include "office/templates/package_fixtures.h"
#include "support/flow_test.h"
#include "support/full_disk.h"

namespace brisvane {
namespace {

// The second row has characters that XML must escape, and the last value of the third is null,
// written \N.
const std::string kTable =
    "id:K\tname:U\tvalue:F\n"
    "1\tone\t1.5\n"
    "2\ttwo & <2>\t-2\n"
    "3\tthree\t\\N\n";

std::string paragraph(const std::string& text) { return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>"; }

// The marker [[KEMdata Values]] carries the same name as the Chart element in the writeReport
// case, Values.
const std::string kChart =
    "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart><c:plotArea>"
    "<c:barChart><c:ser><c:tx><c:v>[[KEMdata Values]]</c:v></c:tx><c:cat><c:strRef><c:f>S!A1:A3</c:f></c:strRef>"
    "</c:cat><c:val><c:numRef><c:f>S!B1:B3</c:f></c:numRef></c:val></c:ser></c:barChart>"
    "</c:plotArea></c:chart></c:chartSpace>";

// What stands under the output's name before the run.
enum class OldOutput {
    Text,      // some bytes
    FirstRun,  // what a first run without faults wrote, for the cases that add to it
    None,
};

// The last two members have defaults, so a case names them only where it needs another table or
// another old output.
struct WriterCase {
    const char* name;
    std::string output;  // the file that the run puts in place
    std::string action;  // the writer's element, without "idx" and "from"
    std::string table = kTable;
    OldOutput old = OldOutput::Text;
};

// The appending cases for JSON and XPT come twice, once on top of a first run's output and once
// with no file there, since the writer then has different things to put back. writeDoc has a table
// of its own because the template and the output are named in the rows.
const std::vector<WriterCase> kWriters = {
    {"writeJSON", "out.json", "<writeJSON fileName='out.json'/>"},
    {"writeJSON appending", "out.json", "<writeJSON fileName='out.json' fileMode='1'/>", kTable, OldOutput::FirstRun},
    {"writeJSON appending to no file", "out.json", "<writeJSON fileName='out.json' fileMode='1'/>", kTable,
     OldOutput::None},
    {"writeXML", "out.xml",
     "<writeXML fileName='out.xml'><Prefix>&lt;rows&gt;</Prefix><Suffix>&lt;/rows&gt;</Suffix></writeXML>"},
    {"writeExcel", "out.xlsx", "<writeExcel fileNameDestination='out.xlsx' sheetName='Data' namedRange='All'/>"},
    {"writeExcel updating", "out.xlsx",
     "<writeExcel mode='2' fileNameDestination='out.xlsx' sheetName='Data' startRow='0'/>", kTable,
     OldOutput::FirstRun},
    {"writeParquet", "out.parquet", "<writeParquet file='out.parquet'/>"},
    {"writeSAS", "out.sas7bdat",
     "<writeSAS fileName='out.sas7bdat'><StringColDef><CD n='name' l='12' ol='0'/></StringColDef></writeSAS>"},
    {"writeSASXPT", "out.xpt",
     "<writeSASXPT fileName='out.xpt'><StringColDef><CD n='name' l='12' ol='0'/></StringColDef></writeSASXPT>"},
    {"writeSASXPT appending", "out.xpt",
     "<writeSASXPT fileName='out.xpt' openMode='1'><StringColDef><CD n='name' l='12' ol='0'/></StringColDef>"
     "</writeSASXPT>",
     kTable, OldOutput::FirstRun},
    {"writeSASXPT appending to no file", "out.xpt",
     "<writeSASXPT fileName='out.xpt' openMode='1'><StringColDef><CD n='name' l='12' ol='0'/></StringColDef>"
     "</writeSASXPT>",
     kTable, OldOutput::None},
    {"writeReport", "out.docx",
     "<writeReport nPinIn='1' template='in/chart.docx' output='out.docx'><Chart type='0' name='Values'>"
     "<axis pinIdx='0'>name</axis><axis pinIdx='0'>value</axis></Chart></writeReport>"},
    {"writeDoc", "out.docx", "<writeDoc><text><c>name</c></text></writeDoc>",
     "name:U\ttemplateFile:U\twordFile:U\ntwo & <2>\tin/letter.docx\tout.docx\n"},
    {"writeDocTable", "out.docx",
     "<writeDocTable template='in/letter.docx' output='out.docx'><v markerName='T1' colWidths='' styleID=''/>"
     "</writeDocTable>"},
};

// GoogleTest finds this through the namespace of WriterCase and prints the name, where it would
// otherwise dump the bytes of the struct.
void PrintTo(const WriterCase& writer, std::ostream* out) { *out << writer.name; }

// Log entries start with their level and end with a bar, as in 1 text|4 text|. The first entry has
// no bar before it and needs its own test.
bool logsAnError(const std::string& log) { return log.starts_with("1 ") || log.find("|1 ") != std::string::npos; }

class WriterFaults : public FlowTest, public testing::WithParamInterface<WriterCase> {
protected:
    void SetUp() override {
        writeFile("in/table.tsv", GetParam().table);
        // One letter serves two writers: %name% is filled from the column by writeDoc, and %T1% is
        // the marker of writeDocTable.
        makePackage("in/letter.docx", wordParts(paragraph("Dear %name%,") + paragraph("%T1%")));
        makePackage("in/chart.docx", {{"[Content_Types].xml", kContentTypesHead + "</Types>"},
                                      {"word/charts/chart1.xml", kChart},
                                      {"word/document.xml", "<w:document/>"}});
    }
};

// The disk is full after each possible number of bytes of the output, and the user gives up at the question: the
// run fails with a message, and leaves every file as it was, with no temporary file beside them.
TEST_P(WriterFaults, AFullDiskAtAnyPointLosesNothing) {
    const WriterCase& writer = GetParam();
    const std::string flow = chain({"<readTable file='in/table.tsv'/>", writer.action});
    if (writer.old == OldOutput::FirstRun) {
        // No output exists yet, so this run makes the file that the case then adds to. It has to
        // succeed, or the loop would have nothing to compare with.
        const FlowOutcome first = run(flow);
        ASSERT_TRUE(first.succeeded) << first.log;
    } else if (writer.old == OldOutput::Text) {
        writeFile(writer.output, "what an earlier run wrote\n");
    }
    const bool hadOutput = writer.old != OldOutput::None;
    const std::string old = hadOutput ? readFile(writer.output) : "";
    const std::vector<std::string> files = filesIn();

    // This stops the loop at 1,048,576 bytes if the writer never succeeds.
    constexpr rlim_t kMostRoom = 1 << 20;
    rlim_t room = 0;
    for (; room < kMostRoom; ++room) {
        FlowOutcome outcome;
        {
            // The disk is full just for the run. The block ends before the files are read back and
            // compared.
            const FullDisk disk(room);
            outcome = run(flow);
        }
        if (outcome.succeeded) break;
        ASSERT_TRUE(logsAnError(outcome.log)) << "room for " << room << " bytes: " << outcome.log;
        // The assertions leave the test at the first failure, because later rounds would start
        // from a changed folder.
        ASSERT_EQ(filesIn(), files) << "room for " << room << " bytes";
        if (hadOutput) {
            ASSERT_EQ(readFile(writer.output), old) << "room for " << room << " bytes";
        }
    }
    // The first run that had room enough was the first that needed no more.
    EXPECT_EQ(room, readFile(writer.output).size());
    // Where there was no file, old is empty, and this asks for an output with something in it.
    EXPECT_NE(readFile(writer.output), old);
    std::vector<std::string> expected = files;
    if (!hadOutput) {
        expected.push_back(writer.output);
        // filesIn() is compared in order, so the added name must be sorted in.
        std::ranges::sort(expected);
    }
    EXPECT_EQ(filesIn(), expected);
}

INSTANTIATE_TEST_SUITE_P(EveryWriter, WriterFaults, testing::ValuesIn(kWriters),
                         [](const testing::TestParamInfo<WriterCase>& param) {
                             // GoogleTest does not accept spaces in a test's name, so writeJSON
                             // appending becomes writeJSONappending. The names must still differ
                             // once the spaces are gone.
                             std::string name = param.param.name;
                             std::erase(name, ' ');
                             return name;
                         });

}  // namespace
}  // namespace brisvane
