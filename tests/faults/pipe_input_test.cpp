#include <gmock/gmock.h>

#include "support/scratch_test.h"
#include "support/shell.h"

namespace brisvane {
namespace {

// A reader of the pipe "in", and the shell lines that make "data", which is sent through it. Its first half holds
// rows enough for printTable to write out at least once, also where lzop packs them in blocks of 256 KiB.
struct PipeReader {
    const char* name;
    std::string data;
    std::string action;
    int rows = 40000;
};

void PrintTo(const PipeReader& reader, std::ostream* out) { *out << reader.name; }

// 100000 records of one text field.
std::string dbfData(const std::string& packer = "cat") {
    return "/usr/bin/python3 -c '\n"
           "import struct, sys\n"
           "n = 100000\n"
           "head = struct.pack(\"<BBBBIHH20x\", 3, 124, 1, 1, n, 65, 11)\n"
           "field = struct.pack(\"<11sc4xBB14x\", b\"N\", b\"C\", 10, 0)\n"
           "sys.stdout.buffer.write(head + field + b\"\\r\" + b\"\".join(b\" %10d\" % i for i in range(n)) + "
           "b\"\\x1a\")'"
           " | " +
           packer + " > data\n";
}

const std::vector<PipeReader> kReaders = {
    {"readJSON", "seq 40000 | sed 's/.*/{\"n\":&}/' > data\n",
     "<readJSON idx='1' fileName='in' oneJSONPerRow='1'><Level initialPath=''><e path='n'/></Level></readJSON>"},
    {"readXML", "(echo '<rows>'; seq 40000 | sed 's/.*/<row n=\"&\"\\/>/'; echo '</rows>') > data\n",
     "<readXML idx='1' fileName='in'><Level initialPath='rows' subtagName='row'><e path='n'/></Level></readXML>"},
    {"ReadXBF", dbfData(), "<ReadXBF idx='1' fileName='in'/>", 100000},
    {"ReadXBFgzip", dbfData("gzip -c"), "<ReadXBF idx='1' fileName='in.gz'/>", 100000},
    {"ReadXBFcompress", dbfData("compress -c"), "<ReadXBF idx='1' fileName='in.Z'/>", 100000},
    {"ReadXBFlzop", dbfData("lzop -c"), "<ReadXBF idx='1' fileName='in.lzo'/>", 100000},
};

class PipeInputs : public ScratchTest, public testing::WithParamInterface<PipeReader> {
protected:
    // Makes "data", the pipe named as the reader's action says, and the flow.
    std::string prepare() {
        const PipeReader& reader = GetParam();
        const std::string action = reader.action;
        const std::size_t start = action.find("fileName='") + 10;
        pipe_ = action.substr(start, action.find('\'', start) - start);
        writeFile("flow.xml", "<flow>" + action + "<printTable idx='2' from='1'/></flow>");
        return reader.data + "mkfifo " + pipe_ + "; half=$(( $(wc -c < data) / 2 ))\n";
    }

    std::string pipe_;
};

// The writer sends the first half and waits for rows before it sends the rest. Had the reader waited for more, the
// writer would give up waiting after half a minute, and "early" would be missing.
TEST_P(PipeInputs, RowsComeAsTheBytesArrive) {
    const std::string made = prepare();
    const ShellOutcome outcome =
        runShell(made +
                 "{ head -c $half data; for i in $(seq 300); do [ -s printed ] && break; sleep 0.1; done\n"
                 "  [ -s printed ] && touch early; tail -c +$((half + 1)) data; } > " +
                 pipe_ +
                 " &\n"
                 "brisvane-run flow.xml > printed; status=$?; wait; exit $status");
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(std::filesystem::exists("early"));
    EXPECT_EQ(outputOf("tail -n +2 printed | wc -l"), std::to_string(GetParam().rows) + "\n");
}

// The writer keeps the pipe open; the reader waits for it when the signal comes.
TEST_P(PipeInputs, ASignalEndsTheWaitForMoreBytes) {
    const std::string made = prepare();
    const ShellOutcome outcome =
        runShell(made + "{ head -c $half data; sleep 60; } > " + pipe_ +
                 " & feeder=$!\n"
                 "brisvane-run flow.xml > printed & run=$!\n"
                 "(sleep 30; kill -KILL $run) 2>/dev/null & watchdog=$!\n"
                 // The shell says nothing of the feeder's and the watchdog's end, which the log would hold.
                 "disown $feeder $watchdog\n"
                 "until [ -s printed ] || ! kill -0 $run 2>/dev/null; do sleep 0.01; done\n"
                 "kill -INT $run; status=0; wait $run || status=$?\n"
                 "kill $(pgrep -P $watchdog) $watchdog $(pgrep -P $feeder) $feeder 2>/dev/null || true; exit $status");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "ERROR: the run was interrupted\n");
}

INSTANTIATE_TEST_SUITE_P(EveryStreamingReader, PipeInputs, testing::ValuesIn(kReaders),
                         [](const testing::TestParamInfo<PipeReader>& param) { return std::string(param.param.name); });

using WidePipes = ScratchTest;

// The width and order of a document's units come from its first four bytes, however few the pipe's first write gives.
TEST_F(WidePipes, TellTheirUnitsHoweverFewBytesComeFirst) {
    const auto bigEndian = [](std::u16string_view text) {
        std::string bytes;
        for (const char16_t unit : text) bytes += {static_cast<char>(unit >> 8), static_cast<char>(unit & 0xFF)};
        return bytes;
    };
    const std::vector<std::pair<std::string, std::string>> readers = {
        {bigEndian(u"[{\"n\":\"\u00E9\u20AC\"}]"),
         "<readJSON idx='1' fileName='in'><Level initialPath=''><e path='n'/></Level></readJSON>"},
        {bigEndian(u"<rows><row n=\"\u00E9\u20AC\"/></rows>"),
         "<readXML idx='1' fileName='in'><Level initialPath='rows' subtagName='row'><e path='n'/></Level></readXML>"},
    };
    for (const auto& [data, action] : readers) {
        writeFile("data", data);
        writeFile("flow.xml", "<flow>" + action + "<printTable idx='2' from='1'/></flow>");
        for (const int first : {1, 2, 3}) {
            const ShellOutcome outcome =
                runShell("rm -f in; mkfifo in; { head -c " + std::to_string(first) + " data; sleep 0.2; tail -c +" +
                         std::to_string(first + 1) +
                         " data; } > in &\nbrisvane-run flow.xml > printed; status=$?; wait; exit $status");
            EXPECT_EQ(outcome.status, 0) << outcome.err;
            EXPECT_EQ(readFile("printed"), "n:U\n\u00E9\u20AC\n") << action << ", first write of " << first;
        }
    }
}

using JsonPipes = ScratchTest;

// A record's row comes once the comma or brace that ends it has come, not with the bytes after it. Its text is long, so
// that printTable, which writes out 64 KiB at a time, shows the row at once.
TEST_F(JsonPipes, GiveARecordOnceItsEndHasCome) {
    writeFile("flow.xml",
              "<flow><readJSON idx='1' fileName='in'><Level initialPath=''><e path='n'/></Level></readJSON>"
              "<printTable idx='2' from='1'/></flow>");
    // As the shell takes them: the writer's first part, in double quotes, and the rest, in single quotes.
    for (const auto& [first, rest] : {std::pair<std::string, std::string>{R"([{\"n\":\"$x\"},)", R"({"n":"y"}])"},
                                      {R"({\"r\":{\"n\":\"$x\"}})", ""}}) {
        const ShellOutcome outcome = runShell(
            "x=$(printf '%070000d' 0 | tr 0 x); rm -f in early printed; mkfifo in\n"
            "{ printf '%s' \"" +
            first +
            "\"; for i in $(seq 300); do [ -s printed ] && break; sleep 0.1; done\n"
            "  [ -s printed ] && touch early; printf '%s' '" +
            rest +
            "'; } > in &\n"
            "brisvane-run flow.xml > printed; status=$?; wait; exit $status");
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_TRUE(std::filesystem::exists("early")) << first;
    }
}

using PipesThatCannotBeRead = ScratchTest;

// These read from the end of a file or seek in it. A pipe fails at once, also one that no writer has opened yet.
TEST_F(PipesThatCannotBeRead, AreRefusedWithoutWaitingForTheirWriter) {
    for (const std::string action : {"<readStat idx='1' fileName='in'/>", "<readParquet idx='1' fileName='in'/>",
                                     "<readExcel idx='1' fileName='in'/>", "<readExcelOld idx='1' fileName='in'/>",
                                     "<readExcelSheets idx='1' fileName='in'/>"}) {
        SCOPED_TRACE(action);
        runShell("rm -f in killed; mkfifo in; echo \"<flow>" + action +
                 "<printTable idx='2' from='1'/></flow>\" > flow.xml\n"
                 "brisvane-run flow.xml & run=$!\n"
                 "(sleep 30; touch killed; kill -KILL $run) 2>/dev/null & watchdog=$!\n"
                 "wait $run || true; kill $(pgrep -P $watchdog) $watchdog 2>/dev/null || true");
        EXPECT_FALSE(std::filesystem::exists("killed"));
    }
}

}  // namespace
}  // namespace brisvane
