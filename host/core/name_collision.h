#pragma once

#include <span>

#include "core/action_item.h"

namespace brisvane {

// Fails, with a message and the run stopped, when the check is enabled and two of the columns to be written have
// exactly the same name. No indexes means all columns.
Status doCheckNameCollision(const OneRow& row, bool enabled, ActionItem& action, std::span<const int> columns,
                            const QString& fileName);

}  // namespace brisvane
