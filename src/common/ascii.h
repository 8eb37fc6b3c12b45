/*
 * Classifies, lowers and trims ASCII text of any character type, without regard to the locale.
 * Trimming copies nothing: it narrows a view, so the characters must outlive the result.
 */
#pragma once

#include <string_view>

namespace brisvane {

// Tab, line feed, carriage return and blank.
template <class Char>
constexpr bool isWhiteSpace(Char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Plain comparisons also work for a negative `char`, and digits of other scripts do not count.
template <class Char>
constexpr bool isDigit(Char c) {
    return c >= '0' && c <= '9';
}

template <class Char>
constexpr bool isAsciiLetter(Char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// 'Q' is 16 after 'A' and becomes 'q', 16 after 'a'. Anything outside A to Z, such as 'É', is
// returned unchanged.
template <class Char>
constexpr Char asciiLower(Char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<Char>(c - 'A' + 'a') : c;
}

// The test for empty comes before `front`, so a text of nothing but white space ends as an empty
// view.
template <class Char>
constexpr std::basic_string_view<Char> trimmedLeft(std::basic_string_view<Char> text) {
    while (!text.empty() && isWhiteSpace(text.front())) text.remove_prefix(1);
    return text;
}

template <class Char>
constexpr std::basic_string_view<Char> trimmedRight(std::basic_string_view<Char> text) {
    while (!text.empty() && isWhiteSpace(text.back())) text.remove_suffix(1);
    return text;
}

template <class Char>
constexpr std::basic_string_view<Char> trimmed(std::basic_string_view<Char> text) {
    return trimmedRight(trimmedLeft(text));
}

}  // namespace brisvane
