#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/status.h"

// The workbook writer does not parse the parts that it changes: it finds its way by searching their text. These find
// an element's start tag and its attributes wherever they stand, in either quoting.
namespace brisvane {

struct StartTag {
    std::size_t begin;  // at '<'
    std::size_t end;    // just after '>'
    std::string_view text;

    bool isEmptyElement() const { return text.ends_with("/>"); }
};

// The first start tag of an element of this name in [from, to). A tag that is not closed is a failure.
Result<std::optional<StartTag>> findStartTag(std::string_view text, std::string_view name, std::size_t from,
                                             std::size_t to = std::string_view::npos);

// An attribute's value as it is written, entities and all.
std::optional<std::string_view> attributeValue(const StartTag& tag, std::string_view name);

// Where an attribute, with its leading blank, begins and ends in the tag's text.
struct AttributeSpan {
    std::size_t begin;
    std::size_t end;
};
std::optional<AttributeSpan> attributeSpan(const StartTag& tag, std::string_view name);

// The number of a decimal text that is all digits, or nothing.
std::optional<long long> decimalNumber(std::string_view text);

}  // namespace brisvane
