/*
 * Finds start tags and attributes by scanning raw markup, without building a tree. findStartTag
 * cuts one tag out of a text, and forEachAttribute walks that tag for the two attribute lookups,
 * which stop at the first match. The results are views and offsets into the caller's text, which
 * has to stay alive and unchanged while they are used. Attribute spans count from the tag's own
 * first character, not from the start of the searched text.
 */
#include "office/excel_writer/markup_search.h"

#include <charconv>

#include "common/ascii.h"

namespace brisvane {
namespace {

bool endsName(char c) { return isWhiteSpace(c) || c == '/' || c == '>'; }

// Calls `take` with each attribute's name, value and span in the tag, until it answers true.
template <class Take>
void forEachAttribute(const StartTag& tag, Take take) {
    const std::string_view text = tag.text;
    std::size_t i = 1;
    while (i < text.size() && !endsName(text[i])) ++i;  // the element's name
    for (;;) {
        // The span starts at the blanks before the name, so cutting it out leaves no double gap.
        const std::size_t begin = i;
        while (i < text.size() && isWhiteSpace(text[i])) ++i;
        const std::size_t nameBegin = i;
        while (i < text.size() && text[i] != '=' && !endsName(text[i])) ++i;
        const std::string_view name = text.substr(nameBegin, i - nameBegin);
        while (i < text.size() && isWhiteSpace(text[i])) ++i;
        if (name.empty() || i >= text.size() || text[i] != '=') return;
        ++i;
        while (i < text.size() && isWhiteSpace(text[i])) ++i;
        if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) return;
        const std::size_t close = text.find(text[i], i + 1);
        if (close == std::string_view::npos) return;
        const std::string_view value = text.substr(i + 1, close - i - 1);
        i = close + 1;
        if (take(name, value, AttributeSpan{begin, i})) return;
    }
}

}  // namespace

Result<std::optional<StartTag>> findStartTag(std::string_view text, std::string_view name, std::size_t from,
                                             std::size_t to) {
    // With the end clamped to the text, a find that answers npos also ends the loop.
    to = std::min(to, text.size());
    for (std::size_t at = from; (at = text.find('<', at)) < to; ++at) {
        // The character after the name is checked too, so a search for sheet does not stop at
        // sheets.
        if (text.substr(at + 1, name.size()) != name || at + 1 + name.size() >= text.size() ||
            !endsName(text[at + 1 + name.size()])) {
            continue;
        }
        // A closing bracket inside a quoted value does not end the tag. Only the tag's beginning
        // has to lie before the limit; its end may lie beyond it.
        char quote = 0;
        for (std::size_t i = at + 1 + name.size(); i < text.size(); ++i) {
            if (quote) {
                if (text[i] == quote) quote = 0;
            } else if (text[i] == '"' || text[i] == '\'') {
                quote = text[i];
            } else if (text[i] == '>') {
                return std::optional(StartTag{at, i + 1, text.substr(at, i + 1 - at)});
            }
        }
        return Failure{"a start tag is not closed"};
    }
    return std::optional<StartTag>();
}

std::optional<std::string_view> attributeValue(const StartTag& tag, std::string_view name) {
    std::optional<std::string_view> found;
    forEachAttribute(tag, [&](std::string_view attribute, std::string_view value, AttributeSpan) {
        if (attribute == name) found = value;
        return found.has_value();
    });
    return found;
}

std::optional<AttributeSpan> attributeSpan(const StartTag& tag, std::string_view name) {
    std::optional<AttributeSpan> found;
    forEachAttribute(tag, [&](std::string_view attribute, std::string_view, AttributeSpan span) {
        if (attribute == name) found = span;
        return found.has_value();
    });
    return found;
}

std::optional<long long> decimalNumber(std::string_view text) {
    long long number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // from_chars accepts a minus sign, so that is refused here; trailing characters and a number
    // too large for long long also give nothing.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || text.front() == '-') {
        return std::nullopt;
    }
    return number;
}

}  // namespace brisvane
