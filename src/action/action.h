#pragma once

#include <atomic>

#include "common/message.h"
#include "core/action_item.h"

namespace brisvane {

// The base of the library's actions: how they report. A concrete action adds `kTag`, a constructor from its settings
// element, saveSettings, init, close and `StepResult run()`; Hosted supplies the rest of what the host wants.
class Action : public ActionItem {
public:
    bool isRunning() const { return globalParameters()->isRunning(); }

    static void inform(const QString& message);
    // The action skips something and goes on.
    void warn(const QString& message);
    // The run goes on, but has failed.
    void reportError(const QString& message);
    // An error that stops the run. The three differ only in their answer, so that the caller can return it.
    void abortRun(const QString& message);
    Status fail(const QString& message);
    StepResult stop(const QString& message);
    // Stops the run for an error that the file layer has logged already.
    void abortRunLogged();
    // Fails, naming the setting, when the expanded file name is empty.
    Status requireFileName(const QString& fileName, const char* setting);

protected:
    Action(const XMLNode& node, GlobalParameters* parameters, ActionKind kind, int inputPins);

    // For defaults that changed with a version of the host. A prototype has those of the newest.
    bool documentIsAtLeast(double version) const;
};

// A reader keeps its own completion: -1 until it knows better.
class ReaderAction : public Action {
public:
    float computeCompletion() const override { return completion_.load(std::memory_order_relaxed); }
    void setCompletion(float completion) { completion_.store(completion, std::memory_order_relaxed); }

protected:
    ReaderAction(const XMLNode& node, GlobalParameters* parameters) : Action(node, parameters, ActionKind::Reader, 0) {}

private:
    std::atomic<float> completion_ = -1;
};

}  // namespace brisvane
