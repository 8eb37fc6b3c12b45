#pragma once

#include <cstdint>

#include "core/cell.h"
#include "core/row_buffer.h"

namespace brisvane {

inline constexpr std::int64_t kMillisecondsPerDay = 86'400'000;

// A text cell "yyyyMMdd hh:mm:ss" in the Gregorian calendar; empty outside the years 1 to 9999.
// The time is cut to the second, and wraps round without changing the day.
Cell dateTimeCell(RowBuffer& buffer, std::int64_t julianDay, std::int64_t milliseconds);

}  // namespace brisvane
