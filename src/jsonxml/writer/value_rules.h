#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/float_format.h"
#include "core/cell.h"

namespace brisvane {

// What the writers make of missing values and of numbers that are not finite.
struct ValueRules {
    enum class MissingText : int { Null = 0, Omit = 2 };  // any other value: the empty text
    enum class MissingNumber : int { Omit = 1 };          // any other value: null
    enum class NotFinite : int { Null = 1, Omit = 2 };    // any other value: nan, inf or -inf

    MissingText nullString = MissingText::Omit;
    MissingNumber nullNumber = MissingNumber::Omit;
    NotFinite nan = NotFinite::Null;

    bool omitsMissingText() const { return nullString == MissingText::Omit; }
    bool nullForMissingText() const { return nullString == MissingText::Null; }
    bool omitsMissingNumber() const { return nullNumber == MissingNumber::Omit; }
};

// A double as the writers see it. Only the value with all bits set is missing; other NaNs are not finite.
enum class DoubleKind { Finite, Missing, NotFinite };

inline DoubleKind kindOf(double value) {
    if (isMissingDouble(value)) return DoubleKind::Missing;
    return std::isfinite(value) ? DoubleKind::Finite : DoubleKind::NotFinite;
}

// "nan", "inf" or "-inf".
std::u16string_view notFiniteWord(double value);

// Numbers as UTF-16 texts, in a buffer of its own that each call reuses.
class NumberTexts {
public:
    explicit NumberTexts(FloatFormat format);

    std::u16string_view key(std::uint32_t key);
    // With `decimalComma`, the last '.' becomes ','.
    std::u16string_view finite(double value, bool decimalComma = false);

private:
    FloatFormat format_;
    std::vector<char> bytes_;
    std::vector<char16_t> units_;
};

}  // namespace brisvane
