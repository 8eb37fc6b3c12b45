/*
 * Tests what reading actions share: waiting for a missing file, walking through a list of files,
 * and capping repeated warnings. An idle action serves as the one that logs and carries the error
 * flags, while lambdas play the attempt to open, so that a test decides at which attempt the file
 * is there. The results are checked through the returned outcome and the text of the log.
 */
#include <QFileInfo>

#include "action/capped_warnings.h"
#include "action/file_list.h"
#include "action/hosted.h"
#include "action/idle_action.h"
#include "action/missing_file.h"
#include "support/flow_test.h"

namespace brisvane {
namespace {

class ReaderSupport : public FlowTest {
protected:
    GlobalParameters parameters;
    // Declared after the parameters, since it is built with their address and must be destroyed
    // before them.
    Hosted<IdleAction> action{XMLNode::emptyNode(), &parameters};
};

TEST_F(ReaderSupport, AMissingFileIsSkippedOrStopsTheRun) {
    const auto never = [] { return false; };
    // The name holds "%1" to show that it reaches the message unchanged, and is not taken for a
    // place marker of QString::arg.
    EXPECT_EQ(openOrWait(action, "a%1", {.formatName = "xml", .abortIfMissing = false}, never), OpenOutcome::Skipped);
    EXPECT_EQ(takeLog(), "2 Warning: The xml file 'a%1' does not exists|");
    EXPECT_TRUE(action.warningFlag && !action.errorFlag && action.isRunning());

    // With a time-out of 1 the first failed attempt gives the warning, and the end of the wait
    // gives the error that stops the run.
    EXPECT_EQ(openOrWait(action, "a", {.formatName = "xml", .timeOut = 1}, never), OpenOutcome::Stopped);
    EXPECT_EQ(takeLog(),
              "2 Warning: cannot read file 'a': Attempting again...|1 Error: The xml file 'a' does not exists|");
    EXPECT_TRUE(action.errorFlag && !action.isRunning());
}

// The file comes after the first attempt; the pattern taken as a plain name would still match nothing.
TEST_F(ReaderSupport, AWildcardIsMatchedAgainAtEachAttempt) {
    // Creates the folder, with a file that the pattern does not match.
    writeFile("w/other.txt", "");
    FileList files = FileList::matching(action, "w/none*.xml");
    // There is a first item although nothing matches: the pattern itself stands in as the path.
    ASSERT_TRUE(files.advance());
    QStringList tried;
    // The first call creates the file but still fails, because it was given the pattern. The
    // second succeeds if the pattern has been matched again in between.
    const auto comesLater = [&](const QString& path) {
        tried << path;
        if (tried.size() == 1) writeFile("w/none1.xml", "");
        return QFileInfo(path).isFile();
    };
    EXPECT_EQ(openOrWait(action, files, {.formatName = "xml", .timeOut = 3}, comesLater), OpenOutcome::Opened);
    ASSERT_EQ(tried.size(), 2);
    EXPECT_EQ(tried[0], "w/none*.xml");
    EXPECT_TRUE(tried[1].endsWith("/w/none1.xml")) << tried[1].toStdString();
    EXPECT_EQ(files.currentPath(), tried[1]);
    EXPECT_EQ(takeLog(), "2 Warning: cannot read file 'w/none*.xml': Attempting again...|");
}

TEST_F(ReaderSupport, AnEndlessWaitIsSilentAndEndsWithTheFileOrTheRun) {
    // Four attempts per second keep the test short, as the wait for the second attempt is a
    // fraction of a second.
    const MissingFilePolicy endless{.formatName = "Excel", .timeOut = -1, .attemptsPerSecond = 4};
    int attempts = 0;
    EXPECT_EQ(openOrWait(action, "a", endless, [&] { return ++attempts == 2; }), OpenOutcome::Opened);
    // Stops the run from within an attempt, so the endless wait has to look at the run state to
    // end.
    const auto stopTheRun = [&] {
        parameters.runState = RunState::Stop;
        return false;
    };
    EXPECT_EQ(openOrWait(action, "a", endless, stopTheRun), OpenOutcome::Stopped);
    EXPECT_EQ(takeLog(), "");
}

TEST_F(ReaderSupport, TheCapOnWarningsIsToldOnce) {
    using enum CappedWarnings::Notice;
    // The cap is 2. AfterLast tells it together with the second warning, InsteadOfNext waits for a
    // third one and replaces it, and AppendedToNext lets the third through with the notice
    // attached. Warnings four and five leave no trace.
    const std::tuple<CappedWarnings::Notice, int, std::string> cases[] = {
        {AfterLast, 2, "2 w|2 w|2 cap|"},     {AfterLast, 5, "2 w|2 w|2 cap|"},       {InsteadOfNext, 2, "2 w|2 w|"},
        {InsteadOfNext, 5, "2 w|2 w|2 cap|"}, {AppendedToNext, 5, "2 w|2 w|2 wcap|"},
    };
    for (const auto& [notice, count, log] : cases) {
        CappedWarnings warnings(2, notice, "cap");
        for (int i = 0; i < count; ++i) warnings.warn(action, [] { return QString("w"); });
        EXPECT_EQ(takeLog(), log);
    }
}

// Logs the files that its input names.
class ListingAction : public IdleAction {
public:
    using IdleAction::IdleAction;

    StepResult run() {
        // The names come from column 1 of the first input pin, "name" in the table below.
        FileList files = FileList::named(*this, readColumnTexts(*this, 0, getNextRowFromInPin(0), 1));
        while (files.advance()) inform(files.currentPath() + ' ' + QString::number(files.completion(0.5)));
        return StepResult::Finished;
    }
};

TEST_F(ReaderSupport, NamesFromAPinHaveVariablesButNoWildcards) {
    // ListingAction inherits the tag "idle", so the idle element of the flow creates it.
    catalog.add(Hosted<ListingAction>::create(XMLNode::emptyNode(), nullptr));
    writeFile("names.tsv", "id:K\tname:U\n1\t${x}.dbf\n2\t*.tsv\n");
    const auto flow = load(chain({"<readTable file='names.tsv'/>", "<idle/>"}));
    flow->parameters().variables["x"] = "first";
    // Halfway through the first of two files is (0 + 0.5) / 2 = 0.25, and through the second (1 +
    // 0.5) / 2 = 0.75. "*.tsv" stays as it is, although names.tsv would match it.
    EXPECT_EQ(run(*flow).log, "4 first.dbf 0.25|4 *.tsv 0.75|");
}

}  // namespace
}  // namespace brisvane
