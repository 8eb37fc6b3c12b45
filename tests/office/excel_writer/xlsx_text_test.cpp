/*
 * Checks the text helpers behind the workbook's XML: column letters, cell texts, and names in
 * attributes. Cell texts go through a helper that also holds the escaper to its separately
 * computed length.
 */
#include "office/excel_writer/xlsx_text.h"

#include <gmock/gmock.h>

namespace brisvane {
namespace {

std::string escaped(std::u16string_view text) {
    // The buffer allows for the worst case per UTF-16 unit; the returned end pointer then gives
    // the length actually used.
    std::string out(kMaxEscapedBytesPerUnit * text.size(), '\0');
    out.resize(xlsxEscape(out.data(), text) - out.data());
    EXPECT_EQ(out.size(), xlsxEscapedLength(text));
    return out;
}

TEST(XlsxText, ColumnLetters) {
    // Letters have no zero digit: 26 single letters and 676 pairs fill 0 to 701, so 702 starts
    // "AAA".
    const std::pair<int, const char*> cases[] = {{0, "A"},     {25, "Z"},      {26, "AA"},     {701, "ZZ"},
                                                 {702, "AAA"}, {16383, "XFD"}, {18277, "ZZZ"}, {18278, "AAAA"}};
    for (const auto& [column, letters] : cases) EXPECT_EQ(columnLetters(column), letters) << column;
}

TEST(XlsxText, CellTextsAreEscapedForTheFormat) {
    const std::pair<std::u16string, std::string> cases[] = {
        {u"a<b&c>d", "a&lt;b&amp;c>d"},
        {u"x]]>y", "x]]&gt;y"},
        {u"line\nfeed\ttab\x01", "line_x000A_feed_x0009_tab_x0001_"},
        {u"_x0041_ and _x004", "_x005F_x0041_ and _x004"},
        {u"_xABcd_", "_x005F_xABcd_"},
        {u"_xGHIJ_", "_xGHIJ_"},
        {u"\xFFFE\xFFFF", "__xFFFF_"},
        {u"K\u00f6ln \u20ac \U0001F600", "K\xc3\xb6ln \xe2\x82\xac \xf0\x9f\x98\x80"},
        {u"lone \xD800 and \xDC00", "lone _xD800_ and _xDC00_"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(escaped(text), expected);
}

TEST(XlsxText, NamesInAttributes) {
    bool replaced = false;
    EXPECT_EQ(escapeXmlAmpQuote(u"It's \"A&B\" <1>", replaced), "It's &quot;A&amp;B&quot; &lt;1>");
    EXPECT_FALSE(replaced);
    EXPECT_EQ(escapeXmlAmpQuote(u"a\x01z", replaced), "a\xef\xbf\xbdz");
    EXPECT_TRUE(replaced);
    // Decoding is a single pass: "&amp;lt;" becomes "&lt;", not "<".
    EXPECT_EQ(unescapeXmlEntities("Sums &amp; rates &lt;&gt;&apos;&quot; &amp;lt;"), "Sums & rates <>'\" &lt;");
}

}  // namespace
}  // namespace brisvane
