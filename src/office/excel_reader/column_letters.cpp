/*
 * Reads column letters as a number in base 26 whose digits run from 1 to 26, in one template for
 * UTF-8 and UTF-16 text.
 */
#include "office/excel_reader/column_letters.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

namespace brisvane {
namespace {

template <class Char>
int lettersToNumber(std::basic_string_view<Char> reference) {
    constexpr std::size_t kMostUnits = 14;
    constexpr std::int64_t kBound = std::int64_t{1} << 30;
    constexpr int kBeforeA = 'A' - 1;
    // An empty text ends in its terminating zero, as a tree's text does.
    std::int64_t value =
        (reference.empty() ? 0
                           : static_cast<std::int64_t>(static_cast<std::make_unsigned_t<Char>>(reference.front()))) -
        kBeforeA;
    const std::size_t end = std::min(reference.size(), kMostUnits);
    for (std::size_t i = 1; i < end && reference[i] >= u'A' && reference[i] <= u'Z'; ++i) {
        // For "AA10" the value goes from 1 to 1 * 26 + 1 = 27, and '1' ends the loop. Clamping at
        // each step keeps the product within 64 bits and the result within an int.
        value = std::clamp(value * 26 + (reference[i] - kBeforeA), -kBound, kBound);
    }
    return static_cast<int>(value);
}

}  // namespace

int columnLettersToNumber(std::u16string_view reference) { return lettersToNumber(reference); }
int columnLettersToNumber(std::string_view reference) { return lettersToNumber(reference); }

}  // namespace brisvane
