#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace brisvane {

// The Qt date-time format that a writer's numbered choice names: 0 its own format, 1 and 2 the system's short and
// long date, 3 and 4 its short and long time, 5 and 6 its short and long date and time; any other choice none.
QString chosenDateFormat(int choice, const QString& own);

// Milliseconds since 1970 of the date and time that a text shows, read with a Qt date-time format and taken as UTC:
// local time would lose the hour that a change to summer time skips. A zone that the format reads ("+02:00",
// "UTC+02:00", "CET") must be there, but the date and time stay as written. Nothing when the text does not match.
std::optional<std::int64_t> utcMilliseconds(const QString& text, const QString& format);

}  // namespace brisvane
