#pragma once

#include <optional>

#include "markup/pull_parser.h"

namespace brisvane {

// Tokens of XML, and with the HTML mode of real-world HTML. It checks only what it needs to tokenize: unmatched end
// tags are the tree's affair.
class XMLPullParser final : public PullParser {
public:
    XMLPullParser(ByteSource* source, std::size_t bufferSize) : PullParser(source, bufferSize) {}

    PullToken nextToken() override;
    int column() const override;
    void reset() override;

    // Set before the first token.
    bool ignoreUnknownEntities = false;  // an entity not in the table stays as written
    bool ignoreEmptyTag = false;         // '<' before a blank, '=', '>' or '?' is a character of the text
    bool discardNameSpaces = false;      // names lose their prefix
    bool ignoreInvalidCharInTagName = false;

private:
    // A token, kNeedMore, or PullToken::None to read on. A plain value, which costs less to pass than an optional.
    using Attempt = PullToken;

    Attempt readToken();
    Attempt readStartTag(const char16_t* p);
    Attempt readEndTag(const char16_t* p);
    Attempt readDeclaration(const char16_t* p);
    Attempt readClearSection(const char16_t* p, std::size_t kind);
    Attempt readText(const char16_t* p);
    bool readLeafText(const char16_t* p);
    std::optional<std::size_t> clearSectionAt(const char16_t* p) const;

    // These answer null when they need more data; `failed` tells an error apart.
    const char16_t* readName(const char16_t* p, std::u16string_view& name, bool& failed);
    const char16_t* readAttributes(const char16_t* p, bool& failed);
    const char16_t* readTagNameAndAttributes(const char16_t* p, std::u16string_view& name, Attempt& failure);
    const char16_t* skipBlanks(const char16_t* p);
    bool decodeAttributeValues();
    bool decodeInPlace(std::u16string_view& text, const char16_t* firstSpecial);
    const char16_t* decodeReference(const char16_t* in, const char16_t* end, char16_t*& out);
    const char16_t* decodeEntity(const char16_t* in, const char16_t* end, char16_t*& out);
    bool ordinaryLessThan(const char16_t* p) const;
    std::u16string_view withoutPrefix(std::u16string_view name) const;

    int depth_ = 0;
    std::vector<const char16_t*> specials_;  // of each attribute value: its first '&' or CR, or null
};

}  // namespace brisvane
