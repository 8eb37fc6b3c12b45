#pragma once

#include <concepts>
#include <exception>
#include <memory>
#include <new>

#include "action/action.h"
#include "io/run_outputs.h"

namespace brisvane {

// A concrete action as the host sees it. This is the one place where exceptions are caught: those of libraries, and
// failed allocations, become an error that stops the run.
template <std::derived_from<Action> Concrete>
class Hosted final : public Concrete {
public:
    using Concrete::Concrete;

    // Null when memory runs out.
    static std::unique_ptr<ActionItem> create(const XMLNode& node, GlobalParameters* parameters) try {
        return std::make_unique<Hosted>(node, parameters);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }

    std::unique_ptr<ActionItem> createInstance(const XMLNode& node, GlobalParameters* parameters) const override {
        return create(node, parameters);
    }

    const char* getTagName() const override { return Concrete::kTag; }

    // Each action takes part in settling the run's outputs from init to the host's close, so that a failed close
    // of any of them leaves the outputs as they were.
    Status init() override {
        if (const GlobalParameters* const run = this->globalParameters(); run && !run->noFileMode) outputs_.join(*run);
        return guarded(Status::Failed, [this] { return Concrete::init(); });
    }

    // A writer also closes itself at the end of its rows; the run is not over then.
    Status close() override {
        const Status closed = guarded(Status::Failed, [this] { return Concrete::close(); });
        if (!running_) outputs_.leave(!failed(closed) && !this->globalParameters()->hasFailed());
        return closed;
    }

    void installRunRoutine() override {
        this->runRoutine = [](ActionItem& action) {
            auto& self = static_cast<Hosted&>(action);
            self.running_ = true;
            const StepResult result = self.guarded(StepResult::Finished, [&self] { return self.run(); });
            self.running_ = false;
            return result;
        };
    }

private:
    RunOutputs::Share outputs_;
    bool running_ = false;

    template <class Answer, class Operation>
    Answer guarded(Answer onException, Operation operation) {
        try {
            return operation();
        } catch (const std::bad_alloc&) {
            this->abortRun(formatMessage("ERROR in the '%1' Action: not enough memory", Concrete::kTag));
        } catch (const std::exception& exception) {
            this->abortRun(formatMessage("ERROR in the '%1' Action: %2", Concrete::kTag, exception.what()));
        }
        return onException;
    }
};

}  // namespace brisvane
