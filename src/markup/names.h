#pragma once

#include <QChar>

#include <cstdint>
#include <cstring>
#include <string_view>

namespace brisvane {

inline bool isBlankUnit(char16_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Names of elements, attributes and path steps match without case.
bool equalsWithoutCaseSlowly(std::u16string_view a, std::u16string_view b);

// Whether `count` units are the same, without a call for the short names that markup mostly has.
// Inlined with a short literal, GCC 12 warns about the loads of the longer branches, which such a call never takes.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif
inline bool sameUnits(const char16_t* a, const char16_t* b, std::size_t count) {
    const auto same = [a, b]<class Word>(std::size_t offset, Word) {
        Word x;
        Word y;
        std::memcpy(&x, reinterpret_cast<const char*>(a) + offset, sizeof x);
        std::memcpy(&y, reinterpret_cast<const char*>(b) + offset, sizeof y);
        return x == y;
    };
    const std::size_t bytes = 2 * count;
    if (bytes > 16) return std::memcmp(a, b, bytes) == 0;
    // Two loads that may overlap cover the whole of the units.
    if (bytes >= 8) return same(0, std::uint64_t{}) && same(bytes - 8, std::uint64_t{});
    if (bytes >= 4) return same(0, std::uint32_t{}) && same(bytes - 4, std::uint32_t{});
    return bytes == 0 || *a == *b;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

inline bool equalsWithoutCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    return sameUnits(a.data(), b.data(), a.size()) || equalsWithoutCaseSlowly(a, b);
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

// The HTML elements whose end tag may be left out: each is closed by the start of another of its kind, or by the end of
// an element that holds it.
enum class LeftOpen : unsigned char { None, ListItem, Term, Paragraph, Option, TableRow, TableCell };

inline LeftOpen leftOpenKind(std::u16string_view name) {
    if (name.empty() || name.size() > 6) return LeftOpen::None;
    char lower[6];
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i];
        lower[i] = unit >= 'A' && unit <= 'Z' ? static_cast<char>(unit + 32)
                   : unit < 0x80              ? static_cast<char>(unit)
                                              : 0;
    }
    const std::string_view text(lower, name.size());
    if (text == "li") return LeftOpen::ListItem;
    if (text == "dt" || text == "dd") return LeftOpen::Term;
    if (text == "p") return LeftOpen::Paragraph;
    if (text == "option") return LeftOpen::Option;
    if (text == "tr") return LeftOpen::TableRow;
    if (text == "td" || text == "th") return LeftOpen::TableCell;
    return LeftOpen::None;
}

}  // namespace brisvane
