#pragma once

#include <optional>

#include "action/action.h"
#include "action/row_filter.h"

namespace brisvane {

// A writer that takes the rows of one pin and passes them all on. This class owns the loop, `noFileMode`, the row
// filter and the decision between finishing and abandoning; a format supplies the steps. A step that fails has
// reported why and stopped the run. In `noFileMode` no step is called.
class RowWriterAction : public Action {
public:
    Status init() override;
    Status close() override;
    StepResult run();

protected:
    RowWriterAction(const XMLNode& node, GlobalParameters* parameters)
        : Action(node, parameters, ActionKind::Writer, 1) {}

    virtual RowFilterSettings filterSettings() const = 0;
    // How messages about missing columns begin: "ERROR writing to JSON file 'a.json'".
    virtual QString errorHead() const = 0;

    // At init: checks the settings, before any row is read.
    virtual Status prepare() { return Status::Ok; }
    // With the first row that the filter accepts, before `write` gets it.
    virtual Status begin(const OneRow& row) = 0;
    virtual Status write(const OneRow& row) = 0;
    // Completes the output. Called only when the input has ended and nothing in the run has failed; also when no row
    // came, and so `begin` was not called.
    virtual Status finish() = 0;
    // Ends every run, finished or not: lets go of all that the run holds, and so drops what is not complete.
    virtual void release() = 0;

private:
    Status consume(const OneRow& row);
    Status bindFilter(const OneRow& row);

    std::optional<RowFilter> filter_;  // bound by the first row
    bool prepared_ = false;
    bool begun_ = false;
};

}  // namespace brisvane
