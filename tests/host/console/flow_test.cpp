/*
 * Checks the order in which the host initialises, runs, wakes and closes the actions of a flow,
 * what it refuses when loading one, and how variables are expanded. An action that writes its
 * calls to the log stands in for real ones, so that a whole run can be compared as one string. The
 * fixture puts it into the catalog, from which flows create their own instances by the tag probe.
 */
#include "support/flow_test.h"

#include "console/host_action.h"

namespace brisvane {
namespace {

// Logs what the host does to it. It takes one row from each pin, and then finishes with a row of its own.
class Probe final : public HostAction {
public:
    Probe(const XMLNode& node, GlobalParameters* parameters)
        : HostAction(node, parameters), failAt_(node.getAttribute("failAt").value_or("")) {}

    const char* getTagName() const override { return "probe"; }
    void saveSettings(QTextStream& /*out*/, const QString& /*hostText*/) const override {}
    Status init() override { return note("init"); }
    Status close() override { return note("close"); }
    void wakeAll() override { static_cast<void>(note("wake")); }
    // The catalog's object serves as a pattern: it is made from an empty node without parameters,
    // and the ones that run are made here.
    std::unique_ptr<ActionItem> createInstance(const XMLNode& node, GlobalParameters* parameters) const override {
        return std::make_unique<Probe>(node, parameters);
    }

private:
    StepResult run() override {
        // A plus stands for a pin that gave a row and a minus for one that did not, so run-+ means
        // that pin 1 alone had one.
        QString event = "run";
        for (const int pin : {0, 1}) event += getNextRowFromInPin(pin) ? '+' : '-';
        static_cast<void>(note(event));
        // This reports an error through the flag while the step itself still ends as finished.
        if (failAt_ == "flag") errorFlag = true;
        setRowReadyForOutput(0);
        return StepResult::Finished;
    }

    // The idx goes into the log but not into the comparison: failAt='close' matches the event
    // close, which is logged as close1 for action 1.
    Status note(const QString& event) {
        MainUI::addLog(LogLevel::Information, event + QString::number(getIdx()));
        return okIf(event != failAt_);
    }

    QString failAt_;
};

class Flows : public FlowTest {
protected:
    Flows() { catalog.add(std::make_shared<Probe>(XMLNode::emptyNode(), nullptr)); }
};

TEST_F(Flows, FeedersMayStandLaterAndPinsMayStayEmpty) {
    // Action 1 leaves pin 0 empty and takes pin 1 from action 3, so 3 runs before it though it
    // stands last. Init and close keep to the order of the document. The 4 is the level of
    // information.
    EXPECT_EQ(run("<probe idx='1' from=',3'/><probe idx='2'/><probe idx='3'/>").log,
              "4 init1|4 init2|4 init3|4 run--3|4 run-+1|4 run--2|4 close1|4 close2|4 close3|");
}

TEST_F(Flows, WhatAConsumerLeavesUnreadIsRunToItsEnd) {
    writeFile("t.tsv", "a:K\n1\n2\n3\n");
    // The probe takes one row from printTable and finishes, yet the other two are printed as well.
    EXPECT_EQ(run("<readTable idx='1' file='t.tsv'/><printTable idx='2' from='1'/><probe from='2'/>").table,
              "a:K\n1\n2\n3\n");
}

TEST_F(Flows, AFailedInitWakesAllAndClosesThoseThatWereInitialised) {
    const FlowOutcome outcome = run("<probe idx='1'/><probe idx='2' failAt='init'/><probe idx='3'/>");
    EXPECT_THAT(outcome, FailsWith("4 init2|4 wake1|4 wake2|4 wake3|"));
    // Action 2 is closed although its own init failed, while action 3, which was not reached, is
    // woken but not closed.
    EXPECT_THAT(outcome.log, testing::EndsWith("4 wake3|4 close1|4 close2|"));
    EXPECT_THAT(outcome.log, Not(HasSubstr("run")));
}

TEST_F(Flows, AnErrorFlagOrAFailedCloseFailsTheRun) {
    // Action 2 still runs after action 1 has raised its flag, and in the next line it is still
    // closed after the close of action 1 has failed.
    EXPECT_THAT(run("<probe idx='1' failAt='flag'/><probe idx='2'/>"), FailsWith("run--2"));
    EXPECT_THAT(run("<probe idx='1' failAt='close'/><probe idx='2'/>"), FailsWith("close2"));
}

TEST_F(Flows, AWrongFlowFileIsRefusedWithTheLine) {
    // With 100,000 open elements, a reader without a limit on depth could run out of stack.
    std::string deep = "<flow>";
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    const std::pair<std::string, std::string> cases[] = {
        {"<flow>\n<probe>\n</flow>", "3: "},
        {"", "1: "},
        {deep, "1: Elements are nested too deeply."},
        {"<other/>", "1: the root element is not <flow>"},
        {"<flow version='new'/>", "1: 'new' is not a version"},
        {"<flow>\n<nothing/></flow>", "2: unknown action <nothing>"},
        {"<flow><probe idx='x'/></flow>", "1: idx 'x' is not a whole number"},
        {"<flow><probe idx='1'/>\n<probe idx='1'/></flow>", "2: idx '1' is used twice"},
        {"<flow><probe from='7'/></flow>", "1: unknown idx '7' in from"},
        {"<flow><probe idx='1'/><probe from='1'/>\n<probe from='1'/></flow>", "2: idx '1' already feeds another pin"},
        {"<flow><probe idx='1' from='1'/></flow>", "1: the action is part of a cycle"},
        {"<flow><probe idx='3'/>\n<probe idx='1' from='2,3'/><probe idx='2' from='1'/></flow>",
         "2: the action is part"},
    };
    for (const auto& [document, reason] : cases) {
        const auto flow = Flow::load(QByteArray::fromStdString(document), catalog);
        ASSERT_FALSE(flow) << reason;
        EXPECT_THAT(flow.reason().toStdString(), testing::StartsWith(reason));
    }
}

TEST_F(Flows, VariablesAreExpandedOnce) {
    const auto flow = load("<probe/>");
    flow->parameters().variables = {{"a", "${b}"}, {"b", "B"}};
    const ActionItem& action = *flow->parameters().actions.front();
    // The value of a is itself ${b} and stays as it is. An unknown name is kept as written, and so
    // is a ${ that has no matching end.
    EXPECT_EQ(action.expandString("${a} ${b} ${c} ${ ${b} ${b"), "${b} B ${c} ${ B ${b");
    // The split value is put in without being expanded, so data that looks like a variable is left
    // alone.
    EXPECT_EQ(action.expandOutputFile("${b}/${split}.json", "${b}"), "B/${b}.json");
}

}  // namespace
}  // namespace brisvane
