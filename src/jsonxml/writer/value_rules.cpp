/*
 * Turns keys and doubles into UTF-16 texts for the writers, as views into one buffer.
 */
#include "jsonxml/writer/value_rules.h"

#include <charconv>
#include <cmath>

#include "common/utf.h"

namespace brisvane {

std::u16string_view notFiniteWord(double value) {
    if (std::isnan(value)) return u"nan";
    return value > 0.0 ? u"inf" : u"-inf";
}

NumberTexts::NumberTexts(FloatFormat format) : format_(std::move(format)), bytes_(format_.maxLength() + 1) {
    // UTF-8 never becomes more UTF-16 units than it has bytes, so equal lengths are enough for
    // `finite`.
    units_.resize(bytes_.size());
}

std::u16string_view NumberTexts::key(std::uint32_t key) {
    // The largest key, 4294967295, has ten digits.
    std::array<char16_t, 10> digits;
    auto* const end = digits.end();
    auto* start = end;
    // The digits are found from the last to the first; the test comes after the step so that 0
    // gives "0".
    do {
        *--start = static_cast<char16_t>(u'0' + key % 10);
        key /= 10;
    } while (key != 0);
    std::copy(start, end, units_.data());
    return {units_.data(), static_cast<std::size_t>(end - start)};
}

std::u16string_view NumberTexts::finite(double value, bool decimalComma) {
    const char* const end = format_.write(bytes_.data(), value);
    bool badByte = false;  // a format is a text of the settings, and so is UTF-8
    const std::u16string_view text(units_.data(),
                                   utf8ToUtf16({bytes_.data(), end}, units_.data(), badByte) - units_.data());
    if (decimalComma) {
        // The text is changed in place: 1.5 becomes 1,5, and a text without a point stays.
        if (const auto point = text.rfind(u'.'); point != text.npos) units_[point] = u',';
    }
    return text;
}

}  // namespace brisvane
