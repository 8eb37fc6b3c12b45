#pragma once

#include <string_view>

namespace brisvane {

// The column of a cell reference or of column letters, A being 1: "AA10" gives 27. The first unit counts as a letter
// whatever it is; then capital letters count, at most 14 units in all. The answer saturates far beyond any sheet's
// last column, in both directions, instead of overflowing.
int columnLettersToNumber(std::u16string_view reference);
int columnLettersToNumber(std::string_view reference);

}  // namespace brisvane
