#pragma once

#include <QChar>

#include <cstring>
#include <string_view>

namespace brisvane {

inline bool isBlankUnit(char16_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Names of elements, attributes and path steps match without case.
bool equalsWithoutCaseSlowly(std::u16string_view a, std::u16string_view b);

inline bool equalsWithoutCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    return a.empty() || std::memcmp(a.data(), b.data(), 2 * a.size()) == 0 || equalsWithoutCaseSlowly(a, b);
}

inline bool equalsWithoutCaseSlowly(std::u16string_view a, std::u16string_view b) {
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char16_t x = a[i];
        const char16_t y = b[i];
        if (x == y) continue;
        if (x < 0x80 && y < 0x80) {
            const char16_t lower = x | 0x20;
            if (lower != (y | 0x20) || lower < 'a' || lower > 'z') return false;
        } else if (QChar::toCaseFolded(x) != QChar::toCaseFolded(y)) {
            return false;
        }
    }
    return true;
}

}  // namespace brisvane
