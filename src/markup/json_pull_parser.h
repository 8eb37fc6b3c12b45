#pragma once

#include <optional>
#include <string>
#include <vector>

#include "markup/pull_parser.h"

namespace brisvane {

// JSON as the tokens of XML: a member is an element named by its key, an array item an element named by the item
// name, a scalar a text. Objects and arrays give no element of their own.
class JSONPullParser final : public PullParser {
public:
    JSONPullParser(ByteSource* source, std::size_t bufferSize) : PullParser(source, bufferSize) {
        textsAreValues_ = true;
        offersLeafRuns_ = true;
    }

    PullToken nextToken() override;
    // The members after a comma or an object's opening brace, while each is a leaf that the buffer holds whole: a key
    // without escapes, and a value that a member's leaf may have, followed by the comma or the brace.
    void takeLeaves(DomBuilder& builder) override;
    void reset() override;
    void setArrayItemName(std::u16string_view name) { itemName_ = name; }
    // Each line is a document: a line feed ends one as a NUL does, and becomes that NUL where the tokenizer meets it.
    // Kept by a reset.
    void setLinesAreDocuments(bool on) { linesAreDocuments_ = on; }
    // Where each line is a document: leaves what is left of the current line, whatever state or structure error it is
    // in, and steps over its end. 0 done, 1 nothing left, 8 a failed read.
    int skipLine();

    // Bare words such as abc or 2020-01-01 stand as values. Set before the first token.
    bool permissiveNumbers = false;

private:
    // A token, kNeedMore, or PullToken::None to read on. A plain value, which costs less to pass than an optional.
    using Attempt = PullToken;

    struct Entry {
        std::size_t begin;
        std::size_t length;
        bool item;
    };

    Attempt readToken();
    Attempt readKey(const char16_t* p);
    Attempt readString(const char16_t* p);
    Attempt readLiteral(const char16_t* p, char16_t first);
    Attempt readNumber(const char16_t* p);
    // A member's value that a leaf may have, and the comma or brace after it: where that ends, null for none.
    const char16_t* scanLeafValue(const char16_t* p, std::u16string_view& text);
    bool readLeafValue(const char16_t* p);
    Attempt closeEntry(const char16_t* p, char16_t pendingAfter);
    // Blanks from p on: the first unit that is none, which may be the end of what has been read. A line end that
    // ends what has been read waits there, as what follows decides whether the two are one line end.
    const char16_t* passBlanks(const char16_t* p);
    // The same where the token needs the unit after them: null when more must be read first.
    const char16_t* skipBlanks(const char16_t* p);
    Attempt passBlanksForGood(const char16_t* p, char16_t pending);
    // A line end as the last unit read, while more may come; where lines are documents, only a carriage return.
    bool waitsForNext(const char16_t* p) const {
        return (*p == '\r' || (*p == '\n' && !linesAreDocuments_)) && needsMore(p + 1);
    }
    bool atEndOfRead(const char16_t* p) const { return needsMore(p) || waitsForNext(p); }
    const char16_t* scanString(const char16_t* p, const char16_t*& firstSpecial);
    Attempt endValue(const char16_t* p, std::u16string_view text, PullParserError error);
    std::u16string_view decodeString(const char16_t* begin, const char16_t* end, const char16_t* firstSpecial);
    void push(std::u16string_view name, bool item);

    std::u16string itemName_ = u"a";
    std::vector<char16_t> names_;  // the names of the open members, one after the other
    std::size_t namesUsed_ = 0;
    std::vector<Entry> stack_;
    char16_t pending_ = 0;  // '{' or '[': what the comma before has begun
    bool pendingEmptyEnd_ = false;
    bool blanksPassed_ = false;  // the attempt that needs more has passed the blanks before it for good
};

}  // namespace brisvane
