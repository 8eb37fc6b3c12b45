/*
 * Lets a derived action supply its step as a virtual run(), reached through the runRoutine that
 * installRunRoutine() sets.
 */
#pragma once

#include "core/action_item.h"
#include "core/main_ui.h"

namespace brisvane {

// The base of the host's own two actions.
class HostAction : public ActionItem {
public:
    using ActionItem::ActionItem;

    void installRunRoutine() final {
        runRoutine = [](ActionItem& action) { return static_cast<HostAction&>(action).run(); };
    }

protected:
    virtual StepResult run() = 0;

    // Ends the whole run, not just this action; returning Failed lets a caller write return
    // fail(...).
    Status fail(const QString& message) {
        MainUI::addLog(LogLevel::Error, message);
        errorFlag = true;
        globalParameters()->runState = RunState::Stop;
        return Status::Failed;
    }
};

}  // namespace brisvane
