/*
 * Checks the functions that escape UTF-16 text for JSON and XML by comparing their results with
 * exact strings. The helpers json and xml hand a writer a buffer of kMaxEscapedUnits units for
 * each unit of input, cut it at the returned end, and compare the size with what the matching
 * length function foretold. The XML writers also report through a flag whether a character had to
 * be replaced, which IsEscaped compares along with the text.
 */
#include "jsonxml/writer/escaping.h"

#include <gmock/gmock.h>

namespace brisvane {
namespace {

struct Escaped {
    std::u16string text;
    bool replaced = false;
};

Escaped json(std::u16string_view text, bool escapeLineFeeds) {
    std::u16string out(kMaxEscapedUnits * text.size(), u'?');
    out.resize(writeJsonEscaped(out.data(), text, escapeLineFeeds) - out.data());
    EXPECT_EQ(out.size(), jsonEscapedLength(text, escapeLineFeeds));
    return {out};
}

template <class Write, class Length>
Escaped xml(std::u16string_view text, Write write, Length length) {
    Escaped escaped{std::u16string(kMaxEscapedUnits * text.size(), u'?')};
    escaped.text.resize(write(escaped.text.data(), text, escaped.replaced) - escaped.text.data());
    EXPECT_EQ(escaped.text.size(), length(text));
    return escaped;
}

MATCHER_P2(IsEscaped, text, replaced, "") { return arg.text == text && arg.replaced == replaced; }

// Texts that the tables of the writers cannot bring: lone surrogates, and each unit that is escaped.
TEST(Escaping, EveryUnitGivesWhatAStrictParserTakesBack) {
    const std::u16string_view hostile = u"a\"\\/\b\f\n\r\t\x01\x1F\x7F\xD800x\xDC00\xD83D\xDE00\xFFFE]]><&'";
    // JSON can spell a lone surrogate as an escape, so nothing is lost; the valid pair D83D DE00
    // and U+FFFE pass through as they are.
    EXPECT_EQ(json(hostile, true).text,
              u"a\\\"\\\\/\\b\\f\\n\\r\\t\\u0001\\u001f\x7F\\ud800x\\udc00\xD83D\xDE00\xFFFE]]><&'");
    EXPECT_EQ(json(u"a\nb", false).text, u"a\nb");
    EXPECT_THAT(
        xml(hostile, writeXmlTextEscaped, xmlTextEscapedLength),
        IsEscaped(u"a\"\\/\xFFFD\xFFFD\n&#13;\t\xFFFD\xFFFD\x7F\xFFFDx\xFFFD\xD83D\xDE00\xFFFD]]&gt;&lt;&amp;'", true));
    // In an attribute, line feed, carriage return and tab become references, since a parser would
    // turn the raw characters into spaces or line feeds into them; quotes are escaped too, while
    // '>' may stay.
    EXPECT_THAT(
        xml(hostile, writeXmlAttributeEscaped, xmlAttributeEscapedLength),
        IsEscaped(u"a&quot;\\/\xFFFD\xFFFD&#10;&#13;&#9;\xFFFD\xFFFD\x7F\xFFFDx\xFFFD\xD83D\xDE00\xFFFD]]>&lt;&amp;'",
                  true));
    EXPECT_THAT(xml(u"a > b", writeXmlTextEscaped, xmlTextEscapedLength), IsEscaped(u"a > b", false));
    // The value before may have ended in "]]" or "]".
    EXPECT_THAT(xml(u">b", writeXmlTextEscaped, xmlTextEscapedLength), IsEscaped(u"&gt;b", false));
    EXPECT_THAT(xml(u"]>b", writeXmlTextEscaped, xmlTextEscapedLength), IsEscaped(u"]&gt;b", false));
    EXPECT_THAT(xml(u"x>b", writeXmlTextEscaped, xmlTextEscapedLength), IsEscaped(u"x>b", false));
}

TEST(Escaping, NamesKeepWhatXmlAllowsInThem) {
    // An underscore before a lower-case x is itself escaped, so that the name a_x0020_b cannot
    // meet the escaped form of "a b". A colon stays if it is the single one, has a valid name on
    // both sides and does not follow xmlns.
    const std::pair<std::u16string_view, std::u16string_view> cases[] = {
        {u"id", u"id"},
        {u"1st", u"_x0031_st"},
        {u"a b", u"a_x0020_b"},
        {u"x-1.b:c", u"x-1.b:c"},
        {u"-x", u"_x002D_x"},
        {u"\xE9t\xE9\xD83D\xDE00\xDB80\xDC00", u"\xE9t\xE9\xD83D\xDE00_xF0000_"},
        {u"\xD800", u"_xD800_"},
        {u"", u"_"},
        {u"a_x0020_b", u"a_x005F_x0020_b"},
        {u"_x", u"_x005F_x"},
        {u"a_b_X", u"a_b_X"},
        {u":x", u"_x003A_x"},
        {u"y:", u"y_x003A_"},
        {u":", u"_x003A_"},
        {u"a:b:c", u"a_x003A_b_x003A_c"},
        {u"a:1", u"a_x003A_1"},
        {u"xmlns:p", u"xmlns_x003A_p"},
        {u"xmlnsx:p", u"xmlnsx:p"},
        {u"p:\xE9", u"p:\xE9"},
    };
    for (const auto& [name, written] : cases) EXPECT_EQ(xmlName(name), written);
}

TEST(Escaping, LoneSurrogatesGiveWayToTheReplacementCharacter) {
    const std::u16string_view text =
        u"a\xD800"
        u"b\xD83D\xDE00"
        u"c\xDC00\xD83D";
    // One unit replaces one unit, so the length of the input is room enough.
    std::u16string out(text.size(), u'?');
    bool replaced = false;
    out.resize(writeWithoutLoneSurrogates(out.data(), text, replaced) - out.data());
    EXPECT_EQ(out,
              u"a\xFFFD"
              u"b\xD83D\xDE00"
              u"c\xFFFD\xFFFD");
    EXPECT_TRUE(replaced);
}

}  // namespace
}  // namespace brisvane
