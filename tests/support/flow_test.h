#pragma once

#include <sstream>

#include "console/flow.h"
#include "support/scratch_test.h"

namespace brisvane {

struct FlowOutcome {
    bool succeeded;
    bool warned;        // some action has set its warning flag
    std::string table;  // what printTable printed
    std::string log;    // as ScratchTest::takeLog gives it
};

// Drives actions as the host does, through the loaded plug-in: from settings texts to a table and a log.
class FlowTest : public ScratchTest {
protected:
    FlowTest();

    // `actions` are the children of the flow element. A flow that does not load fails the test.
    std::unique_ptr<Flow> load(const std::string& actions);
    FlowOutcome run(Flow& flow);
    FlowOutcome run(const std::string& actions) { return run(*load(actions)); }

    // Prints the rows of one action, which is given without "idx".
    FlowOutcome read(const std::string& action) { return run(chain({action})); }
    // Feeds a table to one action, which is given without "idx" and "from", and prints the rows that it passes on.
    FlowOutcome feed(const std::string& table, const std::string& action);
    // One action's element after loading and saving.
    std::string save(const std::string& action);

    // The actions, each feeding the next, and a printTable behind the last.
    static std::string chain(const std::vector<std::string>& actions);

    std::ostringstream printed;
    ActionCatalog catalog;
    std::string documentVersion = "3.03";
    bool noFileMode = false;
};

// The run succeeded, logged nothing and printed this table.
MATCHER_P(Gives, table, "succeeds silently with the table " + testing::PrintToString(table)) {
    return arg.succeeded && arg.log.empty() && arg.table == table;
}

// The run failed, and its log holds this text.
MATCHER_P(FailsWith, text, "fails and logs " + testing::PrintToString(text)) {
    return !arg.succeeded && arg.log.find(text) != std::string::npos;
}

void PrintTo(const FlowOutcome& outcome, std::ostream* out);

}  // namespace brisvane
