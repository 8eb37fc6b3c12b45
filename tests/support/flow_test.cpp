/*
 * Turns short action texts into a complete flow document, loads it against the catalog, runs it
 * and gathers the result. The catalog is bound to the stream `printed`, from which run() takes the
 * table, while messages come from the log of ScratchTest. feed() and chain() add the elements that
 * bring rows in and print them at the end.
 */
#include "support/flow_test.h"

#include <algorithm>
#include <stdexcept>

namespace brisvane {
namespace {

template <class T>
T valueOrThrow(Result<T> result) {
    // An exception also works in the constructor, and GoogleTest reports it as a failure of the
    // test.
    if (!result) throw std::runtime_error(result.reason().toStdString());
    return std::move(*result);
}

}  // namespace

// `printed` is declared before `catalog`, so the stream exists by the time it is passed on.
FlowTest::FlowTest() : catalog(valueOrThrow(ActionCatalog::load(printed))) {}

std::unique_ptr<Flow> FlowTest::load(const std::string& actions) {
    const std::string document = "<flow version='" + documentVersion + "'>" + actions + "</flow>";
    auto flow = valueOrThrow(Flow::load(QByteArray::fromStdString(document), catalog));
    flow->parameters().noFileMode = noFileMode;
    return flow;
}

FlowOutcome FlowTest::run(Flow& flow) {
    // Drops what earlier runs printed. The log is not emptied here, so messages from loading the
    // flow count as well.
    printed.str({});
    const bool succeeded = !failed(flow.run());
    const auto hasWarned = [](const ActionItem* action) { return action->warningFlag.load(); };
    return {succeeded, std::ranges::any_of(flow.parameters().actions, hasWarned), printed.str(), takeLog()};
}

FlowOutcome FlowTest::feed(const std::string& table, const std::string& action) {
    const QTemporaryDir elsewhere;  // the test's own folder shows only what the action has written
    const std::string file = elsewhere.filePath("input.tsv").toStdString();
    writeFile(file, table);
    return run(chain({"<readTable file='" + file + "'/>", action}));
}

std::string FlowTest::save(const std::string& action) {
    QString element;
    QTextStream out(&element);
    load(action)->parameters().actions.front()->saveSettings(out, {});
    return element.toStdString();
}

std::string FlowTest::chain(const std::vector<std::string>& actions) {
    std::string flow;
    int idx = 0;
    for (std::string action : actions) {
        const std::string from = idx == 0 ? "" : " from='" + std::to_string(idx) + "'";
        // Inserts right behind the tag name. `from` was built before ++idx, so the second action
        // gets idx='2' from='1'.
        flow += action.insert(action.find_first_of(" \n/>"), " idx='" + std::to_string(++idx) + "'" + from);
    }
    return flow + "<printTable from='" + std::to_string(idx) + "'/>";
}

void PrintTo(const FlowOutcome& outcome, std::ostream* out) {
    constexpr std::size_t kLongestShown = 2000;
    *out << (outcome.succeeded ? "succeeded" : "failed") << ", with the log " << testing::PrintToString(outcome.log)
         << " and the table " << testing::PrintToString(outcome.table.substr(0, kLongestShown));
}

}  // namespace brisvane
