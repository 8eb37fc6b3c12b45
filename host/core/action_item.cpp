#include "core/action_item.h"

#include <utility>

#include "core/to_xml_string_tool.h"
#include "core/xml_values.h"

namespace brisvane {
namespace {

QString substitute(const QString& text, const QHash<QString, QString>& variables) {
    QString expanded;
    qsizetype done = 0;
    for (qsizetype start; (start = text.indexOf("${", done)) >= 0;) {
        const qsizetype end = text.indexOf('}', start);
        if (end < 0) break;
        const auto value = variables.find(text.mid(start + 2, end - start - 2));
        const bool known = value != variables.end();
        expanded += text.mid(done, start - done) + (known ? *value : "${");
        done = known ? end + 1 : start + 2;
    }
    return done == 0 ? text : expanded + text.mid(done);
}

}  // namespace

ActionItem::ActionItem(const XMLNode& node, GlobalParameters* parameters)
    : parameters_(parameters), from_(node.getAttribute("from")) {
    if (const auto idx = node.getAttribute("idx")) idx_ = xmltoi(idx, 0);
}

std::unique_ptr<ActionItem> ActionItem::clone() const {
    QString settings;
    QTextStream out(&settings);
    saveSettings(out, {});
    const auto node = XMLNode::parse(settings.toUtf8());
    return node ? createInstance(*node, parameters_) : nullptr;
}

float ActionItem::computeCompletion() const {
    for (const ActionItem* feeder : feeders_) {
        if (feeder) return feeder->computeCompletion();
    }
    return -1;
}

const OneRow* ActionItem::getNextRowFromInPin(int pin) {
    const bool connected = static_cast<std::size_t>(pin) < feeders_.size() && feeders_[pin];
    return connected ? feeders_[pin]->pullRow() : nullptr;
}

const OneRow* ActionItem::pullRow() {
    while (parameters_->isRunning()) {
        // The call that finishes an action may still bring a row.
        if (std::exchange(rowReady_, false)) return &outputRow_;
        if (finished_) break;
        finished_ = runRoutine(*this) == StepResult::Finished;
    }
    return nullptr;
}

void ActionItem::resetForRun() {
    outputRow_ = {};
    rowReady_ = finished_ = false;
    warningFlag = errorFlag = false;
}

void ActionItem::runToEnd() {
    while (pullRow()) continue;
    for (ActionItem* feeder : feeders_) {
        if (feeder) feeder->runToEnd();
    }
}

QString ActionItem::expandString(const QString& text) const {
    return parameters_ ? substitute(text, parameters_->variables) : text;
}

QString ActionItem::expandOutputFile(const QString& fileName, const QString& split) const {
    auto variables = parameters_ ? parameters_->variables : QHash<QString, QString>();
    variables["split"] = split;
    return substitute(fileName, variables);
}

void ActionItem::saveAI(QTextStream& out, const QString& hostText, double minVersion) const {
    out << hostText << '<' << getTagName();
    if (idx_) out << " idx='" << *idx_ << '\'';
    if (from_) out << " from='" << ToXMLStringTool().toXML(*from_) << '\'';
    out << " minVersion='" << QString::number(minVersion) << '\'';
}

bool ActionItem::isNewFile(const XMLNode& node) { return xmltob(node.getAttribute("new"), false); }

}  // namespace brisvane
