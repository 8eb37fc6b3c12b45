/*
 * Runs a writer's steps in their fixed order. `init` prepares, `run` passes each row on and gives
 * it to `consume`, and the end of the input leads to `finish` and `close`. `prepared_` tells
 * whether the steps may be called; `noFileMode` leaves it unset.
 */
#include "action/row_writer_action.h"

#include <utility>

#include "action/column_choice.h"

namespace brisvane {

Status RowWriterAction::init() {
    if (globalParameters()->noFileMode) return Status::Ok;
    filter_.reset();
    begun_ = false;
    // Set before `prepare` is called, so that `close` still releases what a failed `prepare` has
    // left.
    prepared_ = true;
    return prepare();
}

Status RowWriterAction::close() {
    // Clearing the flag here makes a second `close`, such as the host's after the one in `run`, do
    // nothing.
    if (std::exchange(prepared_, false)) release();
    return Status::Ok;
}

StepResult RowWriterAction::run() {
    const OneRow* const row = getNextRowFromInPin(0);
    if (!row) {
        // A pin also ends when something upstream has failed. The failure of either step has been reported.
        if (prepared_ && !globalParameters()->hasFailed()) static_cast<void>(finish());
        static_cast<void>(close());
        return StepResult::Finished;
    }
    // The row is passed on before the filter sees it, so rows that are not written still reach the
    // output pin.
    getOutputRowForOutputPin(0).copyFrom(*row);
    setRowReadyForOutput(0);
    return prepared_ && failed(consume(*row)) ? StepResult::Finished : StepResult::CallAgain;
}

Status RowWriterAction::consume(const OneRow& row) {
    // The filter needs a column index, which can only be looked up once there is a row.
    if (!filter_ && failed(bindFilter(row))) return Status::Failed;
    if (!filter_->accepts(row)) return Status::Ok;
    if (!std::exchange(begun_, true) && failed(begin(row))) return Status::Failed;
    return write(row);
}

Status RowWriterAction::bindFilter(const OneRow& row) {
    const RowFilterSettings settings = filterSettings();
    if (settings.writeAllRows) {
        filter_.emplace();
    } else if (const auto column = requireColumn(*this, row, settings.testCol, errorHead(), "to test")) {
        filter_.emplace(*column, settings.testValue);
    }
    return okIf(filter_.has_value());
}

}  // namespace brisvane
