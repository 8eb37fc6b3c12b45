#include "console/print_table_action.h"

#include <utility>

#include "console/table_text.h"

namespace brisvane {

PrintTableAction::PrintTableAction(const XMLNode& node, GlobalParameters* parameters, std::ostream& out)
    : HostAction(node, parameters), out_(out) {
    actionKind = ActionKind::Writer;
    actionSubKind = ActionSubKind::Writer;
    nbInputPins = 1;
}

std::unique_ptr<ActionItem> PrintTableAction::createInstance(const XMLNode& node, GlobalParameters* parameters) const {
    return std::make_unique<PrintTableAction>(node, parameters, out_);
}

void PrintTableAction::saveSettings(QTextStream& out, const QString& hostText) const {
    saveAI(out, hostText, kHostVersion);
    out << "/>\n";
}

Status PrintTableAction::init() {
    titlePrinted_ = false;
    return Status::Ok;
}

StepResult PrintTableAction::run() {
    constexpr std::size_t kFlushSize = 64 << 10;
    const OneRow* const row = getNextRowFromInPin(0);
    if (row) {
        getOutputRowForOutputPin(0).copyFrom(*row);
        setRowReadyForOutput(0);
        if (!std::exchange(titlePrinted_, true)) appendTitleLine(pending_, *row);
        appendRowLine(pending_, *row);
        if (pending_.size() < kFlushSize) return StepResult::CallAgain;
    }
    return failed(flush()) || !row ? StepResult::Finished : StepResult::CallAgain;
}

Status PrintTableAction::flush() {
    if (pending_.empty()) return Status::Ok;
    out_ << pending_ << std::flush;
    pending_.clear();
    return out_ ? Status::Ok : fail("ERROR: printTable cannot write to standard output");
}

}  // namespace brisvane
