#pragma once

#include "action/action.h"

namespace brisvane {

// A reader that does nothing, for the tests of what works on an action.
class IdleAction : public ReaderAction {
public:
    static constexpr char kTag[] = "idle";

    IdleAction(const XMLNode& node, GlobalParameters* parameters) : ReaderAction(node, parameters) {}

    void saveSettings(QTextStream& /*out*/, const QString& /*hostText*/) const override {}
    StepResult run() { return StepResult::Finished; }
};

}  // namespace brisvane
