#pragma once

#include <string_view>

namespace brisvane {

// Reads the number at the start of a text, whatever the locale; what follows it is ignored, but a decimal comma
// fails. "nan", "inf" and "null" (the missing double) are numbers too. At most 17 fraction digits count, and a number
// out of range stops at the largest or smallest normal double.
// A failure clears `ok` and gives 4294967295, or 4294967294 for a blank text: the two missing keys.
double parseWideDouble(std::u16string_view text, bool& ok);

}  // namespace brisvane
