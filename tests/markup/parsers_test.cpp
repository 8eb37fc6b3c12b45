/*
 * Runs whole XML and JSON documents through the pull parsers and compares tokens, errors, line
 * numbers and path searches with expected ones. xmlTokens and jsonTokens set up a fresh parser
 * over a TrickleSource and return the string of tokensOf, so one expected string covers names,
 * attributes, texts and a final error. Read step and buffer size are parameters because the tokens
 * must not depend on them. Tests that need lines or error codes drive a parser themselves. JSON is
 * reported in the terms of XML, with members and array items as elements.
 */
#include <gmock/gmock.h>

#include <functional>

#include "markup/json_pull_parser.h"
#include "markup/token_dump.h"
#include "markup/xml_pull_parser.h"

namespace brisvane {
namespace {

using namespace std::literals;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

struct XmlOptions {
    bool html = false;
    // Drops the prefixes of element and attribute names, so that <x:a x:b='1'/> gives a with the
    // attribute b.
    bool discardNameSpaces = false;
};

// Detection is turned off and UTF-8 set before the first token, so no guess enters the result.
// With the default step, a document below a mebibyte is offered in one read.
std::string xmlTokens(const std::string& document, XmlOptions options = {}, std::size_t step = 1 << 20,
                      std::size_t bufferSize = 1 << 16) {
    TrickleSource source(document, step);
    XMLPullParser parser(&source, bufferSize);
    parser.setAutoDetectEncoding(false);
    (void)parser.setCharEncoding(CharEncoding::Utf8);
    parser.setHtmlMode(options.html);
    parser.discardNameSpaces = options.discardNameSpaces;
    return tokensOf(parser);
}

// itemName names the elements made for array items, which have no name in JSON.
std::string jsonTokens(const std::string& document, const std::u16string& itemName = u"a", bool permissive = false,
                       std::size_t step = 1 << 20, std::size_t bufferSize = 1 << 16) {
    TrickleSource source(document, step);
    JSONPullParser parser(&source, bufferSize);
    parser.setArrayItemName(itemName);
    parser.permissiveNumbers = permissive;
    return tokensOf(parser);
}

struct Case {
    std::string document;
    std::string tokens;
};

TEST(XmlTokens, AreThoseOfTheDocument) {
    // A fault inside a tag is reported instead of the tag: <a b> gives error 15 and no start tag,
    // while text before a fault still comes out, as in the last case. The value of a clear section
    // is what stands between its delimiters, so the DOCTYPE with a subset loses its closing ]>. An
    // empty reference &#; gives a NUL, which is why that expected string needs the s suffix. \r,
    // \r\n and \n\r each become one \n.
    const std::vector<Case> cases = {
        {"<a x='1' y=\"2\"/>", "<a x=1 y=2> </a> "},
        {"a &lt; b &amp;&#65;&#x42;&nbsp;", "'a < b &AB ' "},
        {"&#x1F600;&#;", "'\xF0\x9F\x98\x80\0' "s},
        {"&foo;", "error 9"},
        {"<x:a x:b='1'>", "<x:a x:b=1> "},
        {"<!DOCTYPE html><html>", "! html <html> "},
        {"<!DOCTYPE d [<!ENTITY e 'x'>]><d>", "! d [<!ENTITY e 'x'> <d> "},
        {"<![CDATA[a<b]]><!-- c --><PRE>p</PRE>", "!a<b ! c  !p "},
        {"<![CDATA[a", "error 6"},
        {"<script type='t'>a<b</script><scripts>s</scripts>", "! type='t'>a<b <scripts> 's' </scripts> "},
        {"<?xml version='1.0'?><r/>", "?xml <r> </r> "},
        {"<?xml version='1.0'>", "error 14"},
        {"<a v='1\r\n2'/>", "<a v=1\n2> </a> "},
        {"<a>1\r2\r\n3\n\r4</a>", "<a> '1\n2\n3\n4' </a> "},
        {"<a b>", "error 15"},
        {"<a b=1>", "error 16"},
        {"<a b='1'c>", "error 15"},
        {"<a b='1' ,>", "error 13"},
        {"</a x>", "error 12"},
        {"<a\"b>", "error 11"},
        {"if a < b", "'if a ' error 13"},
    };
    for (const auto& [document, tokens] : cases) EXPECT_EQ(xmlTokens(document), tokens) << document;
}

TEST(XmlTokens, TellTagsFromClearSectionsThatBeginAlike) {
    // The value of a script section starts right after <script and so includes the > of its
    // opening tag; that of PRE starts behind the >. Names that share the first letters, such as
    // sc, scriptx and Pa, have to stay plain tags.
    EXPECT_EQ(xmlTokens("<status>s</status><sc/><scriptx/><Pa/><PRE>p</PRE><script>a<b</script>"),
              "<status> 's' </status> <sc> </sc> <scriptx> </scriptx> <Pa> </Pa> !p !>a<b ");
    EXPECT_EQ(xmlTokens("<caf\xC3\xA9-1.x:y_2>t</caf\xC3\xA9-1.x:y_2>"),
              "<caf\xC3\xA9-1.x:y_2> 't' </caf\xC3\xA9-1.x:y_2> ");
}

TEST(XmlTokens, HtmlModeClosesVoidElementsAndForgivesText) {
    // A void element gets its end tag at once. A </br> in the document then adds nothing, while
    // </hr> comes through as a second end tag. The tbody tags are left out. The stray < and the
    // unknown &foo; are errors 13 and 9 outside this mode and stay as text here, and an attribute
    // without a value gets an empty one instead of error 15.
    const std::vector<Case> cases = {
        {"<br></br><hr></hr>", "<br> </br> <hr> </hr> </hr> "},
        {"<table><tbody><tr></tr></tbody></table>", "<table> <tr> </tr> </table> "},
        {"if a < b &foo;", "'if a < b &foo;' "},
        {"<input checked>", "<input checked=> </input> "},
    };
    for (const auto& [document, tokens] : cases) EXPECT_EQ(xmlTokens(document, {.html = true}), tokens) << document;
    EXPECT_EQ(xmlTokens("<x:a x:b='1'/>", {.discardNameSpaces = true}), "<a b=1> </a> ");
}

TEST(XmlTokens, CountLinesAndDepths) {
    TrickleSource source("<a>\r\n<b>\n\r<c/>", 1 << 20);
    XMLPullParser parser(&source, 1024);
    std::vector<std::pair<std::int64_t, int>> seen;
    // The second test looks at the token just fetched and does not advance. The loop ends at the
    // end tag that <c/> produces.
    while (parser.nextToken() == PullToken::StartTag || parser.getTokenType() == PullToken::Text) {
        if (parser.getTokenType() == PullToken::StartTag) seen.emplace_back(parser.line(), parser.depth());
    }
    // A start tag is reported with the depth of its parent's content, so the outermost has 0. \r\n
    // and \n\r each count as one line end.
    EXPECT_THAT(seen, ElementsAre(std::pair(1, 0), std::pair(2, 1), std::pair(3, 2)));
}

TEST(JsonTokens, CountTheLineEndsThatAnEscapeDrops) {
    // The error stands on the last line of each.
    const std::vector<std::pair<std::string, int>> cases = {
        {"{\"a\":\"x\\\ny\",\n\"b\":\n tru}", 4},
        {"{\"a\":\"x\\\ry\",\r\"b\":\r tru}", 4},
        {"{\"a\":\"x\\\r\ny\",\r\n\"b\": tru}", 3},
        {"{\"a\":\"x\\\n\ry\",\n\r\"b\": tru}", 3},
    };
    for (const auto& [document, line] : cases) {
        // Reads of one byte separate the backslash from the line end and the two halves of a pair,
        // which must still be counted once.
        for (const std::size_t step : {1, 2, 3, 1000}) {
            TrickleSource source(document, step);
            JSONPullParser parser(&source, 1024);
            // Stopping at the end of the data as well keeps a missing error from looping forever.
            while (parser.nextToken() != PullToken::Error && parser.getTokenType() != PullToken::EndOfData) {
            }
            EXPECT_EQ(parser.error(), static_cast<int>(PullParserError::TrueExpected)) << document;
            EXPECT_EQ(parser.line(), line) << document << " in reads of " << step;
        }
    }
}

// Blanks are no part of a token: a long run of them between tokens is not kept as one, and the token before them
// does not wait for what comes after them.
TEST(JsonTokens, PassLongRunsOfBlanksWithoutKeepingThem) {
    const std::string blanks(20000, ' ');
    const std::string lines = std::string(5000, '\n');
    const std::vector<std::pair<std::string, std::string>> cases = {
        {blanks + "[1," + blanks + "2" + blanks + "," + lines + "{" + blanks + "\"a\":" + blanks + "\"x\"" + blanks +
             "}" + blanks + "]" + blanks,
         "<a> '1' </a> <a> '2' </a> <a> <a> 'x' </a> </a> "},
    };
    for (const auto& [document, tokens] : cases) {
        for (const std::size_t step : {7, 1000}) {
            TrickleSource source(document, step);
            JSONPullParser parser(&source, 1024);
            // Each run of 20000 blanks is far beyond this limit, so counting blanks as part of a
            // token would break it.
            parser.setLongestToken(1024);
            EXPECT_EQ(tokensOf(parser), tokens) << step;
            // The first line plus the 5000 line ends before the object.
            EXPECT_EQ(parser.line(), 5001) << step;
        }
    }
}

TEST(JsonTokens, PresentMembersAndItemsAsElements) {
    const std::string document = R"({"a":1,"b":[true,"x"],"c":{}})";
    // The outermost object gets no element of its own. The empty object in c still yields one
    // element, with an empty name.
    EXPECT_EQ(jsonTokens(document), "<a> '1' </a> <b> <a> 'true' </a> <a> 'x' </a> </b> <c> <> </> </c> ");
    EXPECT_EQ(jsonTokens(document, u""), "<a> '1' </a> <b> <> 'true' </> <> 'x' </> </b> <c> <> </> </c> ");
    // An empty key becomes the name _, and an empty array yields one empty item, so [] inside an
    // array gives two nested elements. The unknown escape \q vanishes with its letter. A bare nan
    // is error 27, though -nan is taken. The start tag of an item is out before its value is read,
    // so it precedes the error. Closing brackets left over after the first value are passed over,
    // and the next value is read.
    const std::vector<Case> cases = {
        {R"({"":5})", "<_> '5' </_> "},
        {"  \n [1, [2,3],[]]", "<a> '1' </a> <a> <a> '2' </a> <a> '3' </a> </a> <a> <a> </a> </a> "},
        {"[]", "<a> </a> "},
        {R"(["\u0041\u0000", "a\qb", "\"\/\\\t\n"])", "<a> 'A ' </a> <a> 'ab' </a> <a> '\"/\\\t\n' </a> "},
        {"[-Infinity, Inf, NaN, Nan, -nan, 1e5]",
         "<a> '-inf' </a> <a> 'inf' </a> <a> 'nan' </a> <a> 'nan' </a> <a> 'nan' </a> <a> '1e5' </a> "},
        {"[nan]", "<a> error 27"},
        {"[Inf1]", "<a> error 24"},
        {"[12,5]", "<a> '12' </a> <a> '5' </a> "},
        {"[12;5]", "<a> error 24"},
        {"{a:1}", "error 16"},
        {R"({"a" 1})", "error 23"},
        {"[tru,1]", "<a> error 25"},
        {"[false, null]", "<a> 'false' </a> <a> 'null' </a> "},
        {R"({"a":1}]},{"b":2})", "<a> '1' </a> <b> '2' </b> "},
    };
    for (const auto& [json, tokens] : cases) EXPECT_EQ(jsonTokens(json), tokens) << json;
}

TEST(JsonTokens, PermissiveNumbersTakeBareWords) {
    // Words stay as written here: NaN keeps its capitals, and the date is one token, not a number
    // that breaks at the hyphen.
    EXPECT_EQ(jsonTokens("[NaN, abc, 2020-01-01]", u"a", true), "<a> 'NaN' </a> <a> 'abc' </a> <a> '2020-01-01' </a> ");
    // A word that begins with t is still read as true, hence the same error as for tru.
    EXPECT_EQ(jsonTokens("[test]", u"a", true), "<a> error 25");
}

// A document with a bit of everything, several times the buffer.
std::string mixedXml() {
    std::string document = "<?xml version='1.0'?>\r\n<list>";
    for (int i = 0; i < 60; ++i) {
        document +=
            "<r id='" + std::to_string(i) + "' v=\"a&amp;b\r\nc\">\n  <t>caf\xC3\xA9 \xF0\x9F\x98\x80 &#x1F600;</t>";
        // The run of z grows by seven with each round, up to 413, which shifts the later records
        // against the end of the buffer.
        document += "<!-- note " + std::to_string(i) + " --><![CDATA[x<y]]><e/>text &lt;" + std::string(i * 7, 'z');
        // Tags that begin like clear sections, and names of every kind of unit.
        document += "<status>s</status><script>a<b</script><sc/><PRE>p</PRE><Pa/><Caf\xC3\xA9-1.x:y_2 k='v'/>";
        document += "</r>\r\n";
    }
    return document + "</list>";
}

std::string mixedJson() {
    std::string document = "[";
    for (int i = 0; i < 60; ++i) {
        document += "{\"id\" : " + std::to_string(i) + ",\r\n \"t\":\"caf\xC3\xA9 \\u00e9\\n\xF0\x9F\x98\x80\", ";
        document += "\"l\": [true, false, null, -1.5e3], \"o\":{}, \"s\":\"" + std::string(i * 7, 'z') + "\"},\n";
    }
    // Each round ends in a comma, so an empty object has to follow before the array closes.
    return document + "{}]";
}

TEST(Tokens, AreTheSameWhereverTheBufferEnds) {
    const std::string xml = mixedXml();
    const std::string json = mixedJson();
    const std::string wholeXml = xmlTokens(xml);
    const std::string wholeJson = jsonTokens(json);
    // Two runs that fail alike would compare equal, so the reference must be free of errors first.
    ASSERT_THAT(wholeXml, Not(HasSubstr("error")));
    ASSERT_THAT(wholeJson, Not(HasSubstr("error")));
    // 1024 is the smallest buffer the parser takes, so it is refilled many times, and small steps
    // also cut characters, entities and tag names.
    for (const std::size_t step : {1, 2, 3, 5, 7, 64, 1000}) {
        EXPECT_EQ(xmlTokens(xml, {}, step, 1024), wholeXml) << step;
        EXPECT_EQ(jsonTokens(json, u"a", false, step, 1024), wholeJson) << step;
    }
}

TEST(Tokens, ALongTextIsDeliveredWhole) {
    const std::string text(100000, 'x');
    // The text is almost a hundred times the buffer and must still arrive as one token, not in
    // pieces.
    EXPECT_EQ(xmlTokens("<a>" + text + "</a>", {}, 333, 1024), "<a> '" + text + "' </a> ");
    EXPECT_EQ(jsonTokens("[\"" + text + "\"]", u"a", false, 333, 1024), "<a> '" + text + "' </a> ");
    // Long enough that each fill waits for more than a short read gives, and what follows it still comes.
    const std::string longer(3'000'001, 'y');
    EXPECT_EQ(xmlTokens("<a>" + longer + "</a><b>z</b>", {}, 4096, 1024), "<a> '" + longer + "' </a> <b> 'z' </b> ");
    EXPECT_EQ(jsonTokens("[\"" + longer + "\",\"z\"]", u"a", false, 4096, 1024),
              "<a> '" + longer + "' </a> <a> 'z' </a> ");
}

TEST(Parser, HasAFloorToItsBufferAndAStickyEnd) {
    TrickleSource empty("", 10);
    XMLPullParser parser(&empty, 100);
    // The 100 asked for is raised to 1024.
    EXPECT_EQ(parser.bufferSize(), 1024u);
    EXPECT_EQ(parser.nextToken(), PullToken::Error);
    EXPECT_EQ(parser.error(), 3);
    // After an error, a further call reports an error again and does not start anew.
    EXPECT_EQ(parser.nextToken(), PullToken::Error);
    EXPECT_TRUE(parser.setBufferSize(4096));
    EXPECT_EQ(std::string(getPullParserErrorText(40)), "Unknown error");
    EXPECT_EQ(std::string(getPullParserErrorText(18)), "Error: DOM Max Memory Reached");
}

std::string afterPath(const std::string& document, const std::vector<std::u16string>& paths, bool zeroBased,
                      ParseResults& results) {
    // Each path starts where the search before it stopped, so the paths share one parser. The
    // result is the text or name of the token right after the element found.
    TrickleSource source(document, 5);
    XMLPullParser parser(&source, 1024);
    for (const std::u16string& path : paths) {
        if (!parser.findPath(path, '/', zeroBased, &results)) return "not found";
    }
    parser.nextToken();
    return utf8Of(parser.getTokenType() == PullToken::Text ? parser.text() : parser.name());
}

TEST(FindPath, CountsSiblingsAndLeavesElements) {
    const std::string document =
        "<r><a><b><c>1</c></b><b><x/></b><b><c>2</c></b></a><a><b/><b><c>3</c></b></a><y>9</y></r>";
    ParseResults results;
    // Counted from zero, b[1] is the second b, which holds just x. The expected 2 stands in the
    // third, so the search goes on to a later b when the one at the index has no c.
    EXPECT_EQ(afterPath(document, {u"r/a/b[1]/c"}, true, results), "2");
    EXPECT_EQ(afterPath(document, {u"/r/a/b[1]/c"}, false, results), "1");
    EXPECT_EQ(afterPath(document, {u"r/a[1]/b[1]/c"}, true, results), "3");
    EXPECT_EQ(afterPath(document, {u"r/a", u"../y"}, true, results), "9");
    // From c, the three steps up leave c, b and a, and y is then looked for within r.
    EXPECT_EQ(afterPath(document, {u"r/a/b/c", u"../../../y"}, true, results), "9");

    EXPECT_EQ(afterPath(document, {u"r/z"}, true, results), "not found");
    // A name that the whole document lacks leaves error 0; one missing where an earlier search
    // stopped leaves 5.
    EXPECT_EQ(results.error, 0);
    EXPECT_EQ(afterPath(document, {u"r/a", u"z"}, true, results), "not found");
    EXPECT_EQ(results.error, 5);
    // An index below the first passes over every match: b[0] counts from one, b[-1] from either.
    EXPECT_EQ(afterPath(document, {u"r/a/b[0]/c"}, false, results), "not found");
    EXPECT_EQ(afterPath(document, {u"r/a/b[-1]/c"}, true, results), "not found");
    EXPECT_EQ(results.error, 0);
}

}  // namespace
}  // namespace brisvane
