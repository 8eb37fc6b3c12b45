#include "support/flow_test.h"
#include "support/memory_limit.h"
#include "support/shell.h"

namespace brisvane {
namespace {

using RecordMemory = ScratchTest;

// A small packed file that unpacks to one record far larger than memory allows, or to one text longer than the parser
// may hold: the reader ends the record with its error, in a memory that has nothing to do with the file's size.
struct HugeRecord {
    const char* name;
    const char* make;  // a shell command that writes the file
    const char* action;
    const char* error;
};

const HugeRecord kHugeRecords[] = {
    {"members",
     R"({ printf '{"a":{'; (yes '"k":1,' || true) | head -c 64000000; printf '"z":0}}'; } | gzip > f.json.gz)",
     "<readJSON idx='1' fileName='f.json.gz'><e path='a/k'/></readJSON>",
     "ERROR: JSON structure error 'Error: DOM Max Memory Reached' in file 'f.json.gz' at line "},
    {"text",
     R"({ printf '{"a":"'; (yes x | tr -d '\n' || true) | head -c 400000000; printf '"}'; } | gzip > f.json.gz)",
     "<readJSON idx='1' fileName='f.json.gz'><e path='a'/></readJSON>",
     "ERROR: JSON structure error 'Error: DOM Max Memory Reached' in file 'f.json.gz' at line 1\n"},
    {"elements",
     R"({ printf '<r><a>'; (yes '<k>1</k>' || true) | head -c 128000000; printf '</a></r>'; } | gzip > f.xml.gz)",
     "<readXML idx='1' fileName='f.xml.gz'><Level initialPath='r'><e path='k'/></Level></readXML>",
     "ERROR: XML structure error 'Error: DOM Max Memory Reached' in file 'f.xml.gz' at line "},
    {"xml text",
     R"({ printf '<r><a>'; (yes x | tr -d '\n' || true) | head -c 400000000; printf '</a></r>'; } | gzip > f.xml.gz)",
     "<readXML idx='1' fileName='f.xml.gz'><Level initialPath='r'><e path='a'/></Level></readXML>",
     "ERROR: XML structure error 'Error: DOM Max Memory Reached' in file 'f.xml.gz' at line 1, column "},
};

TEST_F(RecordMemory, EndsARecordThatOutgrowsItsLimit) {
    if (kSanitized) GTEST_SKIP() << "no room for a memory limit";
    for (const HugeRecord& record : kHugeRecords) {
        SCOPED_TRACE(record.name);
        outputOf(record.make);
        writeFile("flow.xml",
                  std::string("<flow version='3.03'>") + record.action + "<printTable idx='2' from='1'/></flow>");
        // Far less than the unpacked record would take as a tree.
        const ShellOutcome outcome = runShell("ulimit -v 800000; brisvane-run flow.xml");
        EXPECT_EQ(outcome.status, 1);
        EXPECT_THAT(outcome.err, HasSubstr(record.error));
    }
}

}  // namespace
}  // namespace brisvane
