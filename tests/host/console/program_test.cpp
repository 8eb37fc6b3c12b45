/*
 * Runs the installed command brisvane-run through a shell and checks what a user or a script sees
 * of it: output, messages, exit status, saved flows, signals and the progress bar. The fixture
 * writes a flow that prints the table named by the variable in, and a table of one row, and the
 * tests vary how the two are passed. Tests that need the program still running hold its input open
 * with a process substitution.
 */
#include "support/scratch_test.h"
#include "support/shell.h"

namespace brisvane {
namespace {

class Program : public ScratchTest {
protected:
    Program() {
        writeFile("flows/print.xml", "<flow><readTable idx='1' file='${in}'/><printTable from='1'/></flow>");
        writeFile("flows/t.tsv", "a:K\n1\n");
    }
};

TEST_F(Program, TakesTheFlowFromAFileOrStandardInput) {
    EXPECT_EQ(outputOf("brisvane-run flows/print.xml in=flows/t.tsv"), "a:K\n1\n");
    EXPECT_EQ(outputOf("brisvane-run - in=flows/t.tsv < flows/print.xml"), "a:K\n1\n");
    // The single quotes keep the shell from expanding the names. The new flow is run without
    // variables, so flowDir must come from the program, as the folder of the flow file.
    EXPECT_EQ(outputOf("sed 's|${in}|${flowDir}/t.tsv|' flows/print.xml > flows/own.xml; brisvane-run flows/own.xml"),
              "a:K\n1\n");
    // The file name holds a byte that is not valid UTF-8 and an equals sign, so the argument must
    // be split at its first one and the rest passed on unchanged.
    EXPECT_EQ(outputOf(R"(cp flows/t.tsv $'\xE9=.tsv'; LC_ALL=C brisvane-run flows/print.xml in=$'\xE9=.tsv')"),
              "a:K\n1\n");
}

TEST_F(Program, ExitStatusAndMessageTellWhatWentWrong) {
    writeFile("wrong.xml", "<flow>\n<nothing/>\n</flow>");
    // Status 2 means that no run was started, 1 that the run failed. A line break in a file name
    // is shown as a space, which keeps the message on one line. In the last two cases the status
    // is that of grep, and the pipe is not subject to the file limit.
    const std::tuple<std::string, int, std::string> cases[] = {
        {"", 2, "brisvane-run: no flow file is given (see --help)\n"},
        {"--fast wrong.xml", 2, "brisvane-run: unknown option '--fast' (see --help)\n"},
        {"wrong.xml in", 2, "brisvane-run: 'in' is not NAME=VALUE (see --help)\n"},
        {"absent.xml", 2, "brisvane-run: absent.xml: No such file or directory\n"},
        {"wrong.xml", 2, "brisvane-run: wrong.xml:2: unknown action <nothing>\n"},
        {"flows/print.xml in=$'a\\nb'", 1, "ERROR: readTable cannot read 'a b': No such file or directory\n"},
        {"flows/print.xml in=flows/t.tsv > full.txt", 1, "ERROR: printTable cannot write to standard output\n"},
        {"--help | grep -q Usage", 0, ""},
        {"--version | grep -qx 'brisvane-run 3.03'", 0, ""},
    };
    for (const auto& [arguments, status, message] : cases) {
        // A file that the program writes is full from its first byte on, as on a full disk.
        const ShellOutcome outcome = runShell("ulimit -f 0; LC_ALL=C brisvane-run " + arguments);
        EXPECT_EQ(outcome.status, status) << arguments;
        EXPECT_EQ(outcome.err, message);
    }
}

TEST_F(Program, SavingRunsNothingAndIsStable) {
    // Tab and newline must be saved as character references, since an XML reader turns the bare
    // characters in an attribute into spaces.
    const std::string saved = outputOf("brisvane-run --save -",
                                       "<flow version='2.5'><printTable from='1'/>"
                                       "<readTable idx='1' new='1' sortedBy='a&#9;b&#10;' file=\"${in}'s\"/></flow>");
    EXPECT_EQ(saved,
              "<flow version='3.03'>\n"
              "  <printTable from='1' minVersion='3.03'/>\n"
              "  <readTable idx='1' minVersion='3.03' file='${in}&apos;s' sortedBy='a&#9;b&#10;'/>\n"
              "</flow>\n");
    // Saving what was saved changes nothing.
    EXPECT_EQ(outputOf("brisvane-run --save -", saved), saved);
}

TEST_F(Program, ASignalStopsTheRunAsAnErrorDoes) {
    for (const std::string signal : {"INT", "TERM"}) {
        // The input has no end. Once a row has been printed, the run is under way.
        const ShellOutcome outcome = runShell(
            "rm -f printed; brisvane-run flows/print.xml in=<(yes) > printed & run=$!\n"
            "until [ -s printed ]; do sleep 0.01; done; kill -" +
            signal + " $run; wait $run");
        // A process killed by the signal itself would give 130 for INT or 143 for TERM.
        EXPECT_EQ(outcome.status, 1) << signal;
        EXPECT_THAT(outcome.err, HasSubstr("ERROR: the run was interrupted\n"));
    }
}

TEST_F(Program, ShowsAProgressBarOnATerminal) {
    // The input stays open until the bar has been seen.
    writeFile("run.sh", "brisvane-run flows/print.xml in=<(echo a; until grep -q '%' screen; do sleep 0.1; done)");
    // script runs the command on a pseudo-terminal and copies its output to screen. Its option -f
    // flushes after each write, without which grep might wait for a bar that is still in a buffer.
    // The file is created first so that grep can open it.
    outputOf("touch screen; script -qefc 'bash run.sh' screen");
    EXPECT_THAT(readFile("screen"), HasSubstr("] 0%"));
}

}  // namespace
}  // namespace brisvane
