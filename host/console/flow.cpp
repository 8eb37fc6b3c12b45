/*
 * Turns a flow document into connected actions and runs them. load() creates one action for each
 * child of the root and then links them through idx and from; both passes walk the same children,
 * so a node and its action share one position. A run initialises in document order, calls
 * runToEnd() on the sinks alone, and closes what was initialised. The run state in parameters_ is
 * shared with the actions, and either side can end the run through it.
 */
#include "console/flow.h"

#include <QDir>

#include <algorithm>
#include <map>
#include <optional>

#include "core/xml_values.h"

namespace brisvane {
namespace {

Failure failureAt(const XMLNode& node, const QString& reason) { return {QString::number(node.line()) + ": " + reason}; }

std::optional<int> parseIdx(const QString& text) {
    bool isNumber = false;
    const int idx = text.toInt(&isNumber);
    return isNumber ? std::optional(idx) : std::nullopt;
}

// Where each idx stands among the nodes.
Result<std::map<int, std::size_t>> positionsByIdx(std::span<const XMLNode> nodes) {
    // A node without idx is left out: it can still run, but no from can name it. Numbers are
    // compared, not texts, so "1" and "01" count as the same idx.
    std::map<int, std::size_t> positions;
    for (std::size_t position = 0; position < nodes.size(); ++position) {
        const XMLNode& node = nodes[position];
        const auto text = node.getAttribute("idx");
        if (!text) continue;
        const auto idx = parseIdx(*text);
        if (!idx) return failureAt(node, "idx '" + *text + "' is not a whole number");
        if (!positions.emplace(*idx, position).second) return failureAt(node, "idx '" + *text + "' is used twice");
    }
    return positions;
}

// Each action has one consumer at most, so a cycle through `start` is found by following them.
bool feedsItself(std::size_t start, std::span<const std::optional<std::size_t>> consumers) {
    auto position = consumers[start];
    // The limit on steps ends a walk that falls into a cycle not holding `start`. With 0 feeding
    // 1, 1 feeding 2 and 2 feeding 1, the walk from 0 circles between 1 and 2 and stops after
    // three steps with false.
    for (std::size_t steps = 0; position && *position != start && steps < consumers.size(); ++steps) {
        position = consumers[*position];
    }
    return position == start;
}

}  // namespace

Result<std::unique_ptr<Flow>> Flow::load(const QByteArray& document, const ActionCatalog& catalog) {
    const auto root = XMLNode::parse(document);
    if (!root) return root.failure();
    if (root->getName() != "flow") return failureAt(*root, "the root element is not <flow>");

    // On the heap from the start, because each action is given the address of parameters_, which
    // must stay the same when the flow is handed to the caller.
    auto flow = std::make_unique<Flow>();
    const auto version = root->getAttribute("version");
    flow->parameters_.documentVersion = version ? xmltof(version, -1) : kHostVersion;
    if (flow->parameters_.documentVersion < 0) return failureAt(*root, "'" + *version + "' is not a version");
    flow->parameters_.workingDir = QDir::currentPath();

    if (const auto created = flow->createActions(root->children(), catalog); !created) return created.failure();
    if (const auto connected = flow->connectActions(root->children()); !connected) return connected.failure();
    return flow;
}

Result<> Flow::createActions(std::span<const XMLNode> nodes, const ActionCatalog& catalog) {
    for (const XMLNode& node : nodes) {
        const ActionItem* const prototype = catalog.find(node.getName());
        if (!prototype) return failureAt(node, "unknown action <" + node.getName() + ">");
        auto action = prototype->createInstance(node, &parameters_);
        if (!action) return failureAt(node, "not enough memory for <" + node.getName() + ">");
        // The plain pointer is taken before the move; actions_ owns the action.
        parameters_.actions.push_back(action.get());
        actions_.push_back(std::move(action));
    }
    return {};
}

Result<> Flow::connectActions(std::span<const XMLNode> nodes) {
    const auto positions = positionsByIdx(nodes);
    if (!positions) return positions.failure();

    std::vector<std::optional<std::size_t>> consumers(nodes.size());
    for (std::size_t position = 0; position < nodes.size(); ++position) {
        const XMLNode& node = nodes[position];
        std::vector<ActionItem*> feeders;
        for (const QString& source : xmltoa(node.getAttribute("from")).split(',')) {
            // Every part between commas takes a pin, so a blank one holds its place with null:
            // from='2,,5' gives three pins, the middle one unconnected.
            feeders.push_back(nullptr);
            if (source.trimmed().isEmpty()) continue;
            const auto idx = parseIdx(source);
            if (!idx || !positions->contains(*idx)) return failureAt(node, "unknown idx '" + source + "' in from");
            const std::size_t feeder = positions->at(*idx);
            // Keeps the rule of one consumer that feedsItself() relies on. It also refuses
            // from='1,1', where both pins belong to the same action.
            if (consumers[feeder]) return failureAt(node, "idx '" + source + "' already feeds another pin");
            consumers[feeder] = position;
            feeders.back() = actions_[feeder].get();
        }
        actions_[position]->connectInputs(std::move(feeders));
    }

    for (std::size_t position = 0; position < nodes.size(); ++position) {
        // Can be checked only once all consumers are known. Actions in a cycle each feed another,
        // so none of them would become a sink.
        if (feedsItself(position, consumers)) return failureAt(nodes[position], "the action is part of a cycle");
        if (!consumers[position]) sinks_.push_back(actions_[position].get());
    }
    return {};
}

Status Flow::run() {
    const std::size_t initialised = initActions();
    for (ActionItem* sink : sinks_) sink->runToEnd();
    // An action may have ended the run by setting runState itself, as HostAction::fail() does,
    // which wakes nobody. stop() makes up for that before the actions are closed.
    if (!parameters_.isRunning()) stop();
    for (const auto& action : std::span(actions_).first(initialised)) {
        if (failed(action->close())) stop();
    }
    return okIf(!parameters_.hasFailed());
}

// The number of actions whose init was called.
std::size_t Flow::initActions() {
    for (const auto& action : actions_) action->resetForRun();
    std::size_t count = 0;
    while (count < actions_.size() && parameters_.isRunning()) {
        // Counted before init is called, so that an action whose init fails is closed too.
        ActionItem& action = *actions_[count++];
        if (failed(action.init())) stop();
        action.installRunRoutine();
    }
    return count;
}

// Actions write their settings for the defaults of this version, whichever version they were loaded from.
QString Flow::save() const {
    QString document;
    QTextStream out(&document);
    out << "<flow version='" << QString::number(kHostVersion) << "'>\n";
    for (const auto& action : actions_) action->saveSettings(out, "  ");
    out << "</flow>\n";
    return document;
}

void Flow::stop() {
    // Set before the waking, so that a woken action finds the run stopped and has no cause to wait
    // again.
    parameters_.runState = RunState::Stop;
    for (const auto& action : actions_) action->wakeAll();
}

float Flow::completion() const {
    float sum = 0;
    // Each sink has an equal share, held between 0 and 1: sinks at 0.5 and 1.2 give (0.5 + 1) / 2
    // = 0.75. The order of the arguments to min and max turns a NaN into 0.
    for (const ActionItem* sink : sinks_) sum += std::max(0.0F, std::min(sink->computeCompletion(), 1.0F));
    return sinks_.empty() ? 1 : sum / static_cast<float>(sinks_.size());
}

}  // namespace brisvane
