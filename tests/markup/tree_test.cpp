/*
 * Builds trees from XML and JSON texts and compares them with what is expected. A text passes
 * through a TrickleSource, which hands it out in pieces, to a pull parser and on to a DomBuilder;
 * the resulting DomNode is asked by path or printed whole by shapeOf. A builder keeps its settings
 * between builds, so a change made within a test holds until it is changed again. Later tests vary
 * the size of the pieces, which must not alter a tree, and check the stored texts and the
 * comparison of names by themselves.
 */
#include <gmock/gmock.h>

#include <algorithm>

#include "core/packed_utf16_string.h"
#include "markup/dom.h"
#include "markup/json_pull_parser.h"
#include "markup/names.h"
#include "markup/token_dump.h"
#include "markup/xml_pull_parser.h"

namespace brisvane {
namespace {

using namespace std::literals;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

struct Case {
    std::string document;
    std::string result;
};

// Quotes mark a value that exists, so an empty text gives '' while a path that finds nothing gives
// null without quotes. The getter returns a null pointer for the latter, which must be tested
// before view takes it.
std::string valueAt(DomNode node, std::u16string_view path, bool zeroBased = true) {
    const char16_t* const value = node.getValueByPath(path, zeroBased);
    return value ? "'" + utf8Of(tree_text::view(value)) + "'" : "null";
}

// Holds a source, a parser and a builder for one test at a time. parse builds a whole document,
// while open leaves the parser at its start, so that a test can move it with findPath and build
// single elements.
class Tree : public testing::Test {
protected:
    XMLPullParser& open(const std::string& document) {
        source_.emplace(document, 1 << 20);
        // The parser keeps a pointer to the source, so the source has to be in place first. A
        // second open replaces both, and the parser of the first must not be used after that.
        return parser_.emplace(&*source_, 1024);
    }
    DomNode parse(const std::string& document) { return builder.parseAll(open(document)); }
    XMLPullParser& parser() { return *parser_; }

    DomBuilder builder;

private:
    // Declared before the parser, and so destroyed after it: the parser points at this source for
    // its whole life.
    std::optional<TrickleSource> source_;
    std::optional<XMLPullParser> parser_;
};

TEST_F(Tree, GivesOneRecordAtATime) {
    open("<list>\n <r>1</r>\n <r>2</r>\n</list>");
    // Moves the parser into the list, so that the next element it meets is the first record and
    // not the list itself.
    ASSERT_TRUE(parser().findPath(u"list", '/', true, nullptr));
    for (const char* expected : {"1", "2"}) {
        const DomNode record = builder.parseNextElement(parser());
        EXPECT_EQ(utf8Of(record.name()), "r");
        EXPECT_EQ(valueAt(record, u""), "'"s + expected + "'");
        EXPECT_EQ(builder.results().error, 0);
    }
    // The end of the list is told by an empty node together with error 2, where a record that was
    // read gives error 0. A loop over records can stop on either.
    EXPECT_TRUE(builder.parseNextElement(parser()).isEmpty());
    EXPECT_EQ(builder.results().error, 2);
}

TEST_F(Tree, LeavesTheEndTagOfAnOuterElementToTheNextRecord) {
    // A record left open ends at the end of its list; what follows the list is no record of it.
    open("<d><list><r>1</r><r><b>2</list><r>3</r></d>");
    ASSERT_TRUE(parser().findPath(u"d/list", '/', true, nullptr));
    EXPECT_EQ(valueAt(builder.parseNextElement(parser()), u""), "'1'");
    // The end tag of the list closes both b and r, which have none of their own. The value 2
    // survives, and error 1 reports the missing end tags.
    EXPECT_EQ(valueAt(builder.parseNextElement(parser()), u"b"), "'2'");
    EXPECT_EQ(builder.results().error, 1);
    // The end tag that closed the open record also counts as the end of the list. The record with
    // 3 lies behind it and must not be returned.
    EXPECT_TRUE(builder.parseNextElement(parser()).isEmpty());
    EXPECT_EQ(builder.results().error, 2);
}

TEST_F(Tree, ToleratesUnmatchedEndTags) {
    const DomNode a = parse("<a><b></a>");
    EXPECT_EQ(utf8Of(a.name()), "a");
    EXPECT_EQ(utf8Of(a.getChildNode(0).name()), "b");
    EXPECT_EQ(builder.results().error, 1);

    // Here the document simply ends while a and c are open. That gives the same error 1 as an end
    // tag that passes over an open element, and the tree is kept.
    EXPECT_EQ(utf8Of(parse("<a><b>x</b><c>").name()), "a");
    EXPECT_EQ(builder.results().error, 1);
}

TEST_F(Tree, AnswersValuesByPath) {
    // The child a has no text at all and answers null, while b, written with two tags, answers an
    // empty text. The element B counts as a second b, because names match without case.
    const DomNode r = parse("<r at='5'><a/><b></b><c> x </c><d><![CDATA[cd]]></d><B>second</B></r>");
    // A name finds a child's text or an attribute, and an index picks among children of that name,
    // -1 being the last. An index alone counts children of any name: [2] passes a and b and gives
    // c. A question mark asks whether a child exists, so at? gives 0 although the attribute is
    // there, and z/b? gives null because the step before it fails.
    const std::vector<std::pair<std::u16string, std::string>> cases = {
        {u"a", "null"},    {u"b", "''"},          {u"c", "'x'"},          {u"at", "'5'"},    {u"AT", "'5'"},
        {u"none", "null"}, {u"b[1]", "'second'"}, {u"b[-1]", "'second'"}, {u"[2]", "'x'"},   {u"[9]", "null"},
        {u"c?", "'1'"},    {u"z?", "'0'"},        {u"at?", "'0'"},        {u"z/b?", "null"}, {u"/c", "'x'"},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(valueAt(r, path), expected) << utf8Of(path);
    EXPECT_EQ(valueAt(r, u"b[99999999999]"), "null") << "an index beyond any count saturates";
    EXPECT_EQ(valueAt(r, u"d"), "''") << "clear sections are skipped by default";
    // With zeroBased false, counting starts at one: b[1] is the first b, which is empty, and b[2]
    // is the element B.
    EXPECT_EQ(valueAt(r, u"b[1]", false), "''");
    EXPECT_EQ(valueAt(r, u"b[2]", false), "'second'");

    builder.setSkipClears(false);
    EXPECT_EQ(valueAt(parse("<r><d><![CDATA[cd]]></d></r>"), u"d"), "'cd'");
}

TEST_F(Tree, WalksPathsOfSeveralSteps) {
    const DomNode r = parse("<r><b><c>1</c></b><b><c>2</c><c>3</c></b><z/></r>");
    // A step without an index takes the first match: b[1] is the second b, and c in it is the 2.
    // The same path counted from one starts at the first b and gives 1.
    EXPECT_EQ(valueAt(r, u"b[1]/c"), "'2'");
    EXPECT_EQ(valueAt(r, u"b[1]/c", false), "'1'");
    EXPECT_EQ(valueAt(r, u"b[1]/c[1]"), "'3'");
    EXPECT_EQ(utf8Of(r.getChildNodeByPath(u"[2]", true).name()), "z");
    EXPECT_TRUE(r.getChildNodeByPath(u"b[5]/c", true).isEmpty());
    // An empty path stands for the node itself, so both nodes must share the same data and not
    // merely look alike.
    EXPECT_EQ(r.getChildNodeByPath(u"", true).data(), r.data());
}

TEST_F(Tree, KeepsBlankTextOnlyWhenAsked) {
    builder.setSkipBlankText(false);
    open("<list> <r>1</r> </list>");
    ASSERT_TRUE(parser().findPath(u"list", '/', true, nullptr));
    // The blank in front of the record is now content of its own. Text and element need a common
    // parent, so the build returns a root without a name that holds both.
    const DomNode root = builder.parseNextElement(parser());
    EXPECT_EQ(root.getName(), nullptr);
    EXPECT_EQ(root.nText(), 1);
    EXPECT_EQ(utf8Of(root.getChildNode(0).name()), "r");
}

// Error 18 stands for both limits, that of memory and that of depth, so a caller can't tell them
// apart by the code.
TEST_F(Tree, StopsAtItsMemoryLimitAndAtDepthsBeyondReason) {
    builder.setMemoryLimit(1);
    parse("<a><b/></a>");
    EXPECT_EQ(builder.results().error, 18);

    // A record that reached the limit leaves the next one its whole room.
    builder.setBlockSize(4096);
    // The limit is 16 blocks of 4096 bytes. The first record has 10000 children and cannot fit,
    // while the second is tiny and must succeed with the same builder.
    builder.setMemoryLimit(64 << 10);
    std::string records;
    for (int i = 0; i < 10000; ++i) records += "<b>" + std::to_string(i) + "</b>";
    open("<l><r>" + records + "</r><r><b>x</b></r></l>");
    ASSERT_TRUE(parser().findPath(u"l", '/', true, nullptr));
    (void)builder.parseNextElement(parser());
    EXPECT_EQ(builder.results().error, 18);
    (void)builder.parseNextElement(parser());
    EXPECT_EQ(builder.results().error, 0);

    builder.setMemoryLimit(0);
    std::string deep;
    // The loop includes kMaxDepth itself and so opens kMaxDepth + 1 elements, one more than may be
    // nested.
    for (std::size_t i = 0; i <= DomBuilder::kMaxDepth; ++i) deep += "<a>";
    parse(deep);
    EXPECT_EQ(builder.results().error, 18);
}

TEST_F(Tree, ANewBlockSizeStartsANewArena) {
    builder.setBlockSize(8192);
    // The text takes 40000 bytes at two bytes a letter, several times the block size, so it must
    // get room beyond an ordinary block.
    const DomNode r = parse("<r><a>" + std::string(20000, 'x') + "</a></r>");
    EXPECT_EQ(tree_text::length(r.getChildNode(0).getText()), 20000u);
    builder.setBlockSize(16384);
    EXPECT_EQ(valueAt(parse("<r><a>y</a></r>"), u"a"), "'y'");
}

// A tree in document order: name(children, 'texts' and !clears), the self-closing marked with a slash.
std::string shapeOf(DomNode node) {
    std::string out = utf8Of(node.name()) + (node.selfClosing() ? "/" : "") + "(";
    for (int i = 0; i < node.nChildNode() + node.nText() + node.nClear(); ++i) {
        // An entry holds the kind in its remainder by 4 and the index within that kind in its
        // quotient. For example, 9 is 2 * 4 + 1, the third text.
        const int entry = node.contentInOrder(i);
        if (entry % 4 == 0) out += shapeOf(node.getChildNode(entry / 4));
        if (entry % 4 == 1) out += "'" + utf8Of(tree_text::view(node.getText(entry / 4))) + "'";
        if (entry % 4 == 2) out += "!" + utf8Of(tree_text::view(node.getClear(entry / 4).value));
        out += ' ';
    }
    // Attributes come after the content here, whatever their place in the document, since
    // contentInOrder covers only children, texts and clear sections.
    for (int i = 0; i < node.nAttribute(); ++i) {
        out += "@" + utf8Of(tree_text::view(node.attribute(i)->name)) + "=" +
               utf8Of(tree_text::view(node.attribute(i)->value)) + " ";
    }
    return out + ")";
}

TEST_F(Tree, KeepsTheDocumentOrderOfContentOfEveryKind) {
    builder.setSkipClears(false);
    // The kinds change at different points: children first, a text first, a clear section first,
    // and several of one kind in a row. Grouping the content by kind would change at least one of
    // these shapes.
    const std::vector<Case> cases = {
        {"<a><b/><c>1</c>t<!--x--><!--y--></a>", "a(b/() c('1' ) 't' !x !y )"},
        {"<a>t<b/></a>", "a('t' b/() )"},
        {"<a><b/><c/>t<!--x-->u<d/></a>", "a(b/() c/() 't' !x 'u' d/() )"},
        {"<a><!--x--><b>1</b>t<!--y--></a>", "a(!x b('1' ) 't' !y )"},
    };
    for (const auto& [document, shape] : cases) EXPECT_EQ(shapeOf(parse(document)), shape) << document;
}

// The records of a long document, read through buffers that end at every place in turn.
template <class Parser>
std::vector<std::string> recordShapes(const std::string& head, const std::string& record, const std::string& tail,
                                      DomBuilder& builder, bool discardNameSpaces = false) {
    std::vector<std::string> shapes;
    // Gives 14 rounds, for shifts of 0, 3 and so on up to 39. Both the blanks before the records
    // and the size of the pieces grow with the shift, so the boundaries fall elsewhere in each
    // round.
    for (std::size_t shift = 0; shift < 40; shift += 3) {
        std::string document = head + std::string(shift, ' ');
        for (int i = 0; i < 60; ++i) document += record;
        TrickleSource source(document + tail, 5 + shift);
        Parser parser(&source, 1024);
        // Only the XML parser is given this setting. The test must be made while compiling, so
        // that the line is dropped for the JSON parser.
        if constexpr (std::is_same_v<Parser, XMLPullParser>) parser.discardNameSpaces = discardNameSpaces;
        const DomNode root = builder.parseAll(parser);
        EXPECT_EQ(builder.results().error, 0) << shift;
        for (int i = 0; i < root.nChildNode(); ++i) shapes.push_back(shapeOf(root.getChildNode(i)));
    }
    return shapes;
}

TEST(TreeShape, IsTheSameWhereverTheBufferEnds) {
    const std::string xml =
        "<r><a>1</a><b x=' 1 '>two</b><c>R&amp;D</c><d></d><e> </e><f>\n x</f><p:g>pre</p:g><h/>"
        "<i>x<j>y</j>z<!--c--></i><k>  k  </k><k><l>m</l></k></r>\n";
    DomBuilder builder;
    std::vector<std::string> shapes = recordShapes<XMLPullParser>("<list>", xml, "</list>", builder);
    ASSERT_EQ(shapes.size(), 14u * 60);
    // By default texts and attribute values are trimmed, blank texts vanish and comments are left
    // out. So e, which holds one blank, looks like the empty d.
    EXPECT_EQ(shapes.front(),
              "r(a('1' ) b('two' @x=1 ) c('R&D' ) d() e() f('x' ) p:g('pre' ) h/() i('x' j('y' ) 'z' ) k('k' ) "
              "k(l('m' ) ) )");
    // Comparing all shapes with the first, which was checked letter by letter, covers the 840
    // records of 14 rounds with 60 each.
    EXPECT_EQ(std::count(shapes.begin(), shapes.end(), shapes.front()), static_cast<long>(shapes.size()));

    // As the workbook reader asks: every text as it stands, clear sections kept.
    builder.setSkipBlankText(false);
    builder.setTrimText(false);
    builder.setTrimAttributeValues(false);
    builder.setSkipClears(false);
    // The last argument drops name prefixes, so p:g becomes g. Blanks now stay in texts and
    // attribute values, and the comment c appears in its place within i.
    shapes = recordShapes<XMLPullParser>("<list>", xml, "</list>", builder, true);
    EXPECT_EQ(shapes.front(),
              "r(a('1' ) b('two' @x= 1  ) c('R&D' ) d() e(' ' ) f('\n x' ) g('pre' ) h/() "
              "i('x' j('y' ) 'z' !c ) k('  k  ' ) k(l('m' ) ) )");
    EXPECT_EQ(std::count(shapes.begin(), shapes.end(), shapes.front()), static_cast<long>(shapes.size()));

    const std::string json = R"({"a":1,"b":"two","c":"x\"y","d":"","e":true,"f":[1,"2"],"g":{"h":-2.5e3 },)"
                             R"("i":null, "j" : "k"	,"":0,"l":"\n","m":{},"n":"a\\b\u00e9\/"},)";
    // A new builder brings back the default settings that the second XML pass changed.
    builder = DomBuilder();
    shapes = recordShapes<JSONPullParser>("[", json, "{}]", builder);
    // Array items get the name a, an empty key becomes an underscore, and an empty object holds
    // one child without a name. The text l, a lone line feed, is trimmed to an empty text but
    // stays, unlike a blank text in XML.
    EXPECT_EQ(shapes.front(),
              "a(a('1' ) b('two' ) c('x\"y' ) d('' ) e('true' ) f(a('1' ) a('2' ) ) g(h('-2.5e3' ) ) i('null' ) "
              "j('k' ) _('0' ) l('' ) m(() ) n('a\\b\u00e9/' ) )");
    // Each record ends in a comma, so the tail adds an empty object to close the list properly.
    // That makes one differing shape in each of the 14 rounds.
    EXPECT_EQ(std::count(shapes.begin(), shapes.end(), shapes.front()), static_cast<long>(shapes.size() - 14));

    // Elements at the top of a build of the whole document, or of only its next element.
    TrickleSource members(R"({"a":1,"b":"x"})", 100);
    JSONPullParser memberParser(&members, 1024);
    EXPECT_EQ(shapeOf(builder.parseAll(memberParser)), "(a('1' ) b('x' ) )");
    TrickleSource elements("<a>1</a><b>2</b>", 100);
    XMLPullParser elementParser(&elements, 1024);
    // Builds only a and leaves the parser behind it. The build of the whole rest then finds b
    // alone and returns it directly, without a nameless root around it.
    EXPECT_EQ(shapeOf(builder.parseNextElement(elementParser)), "a('1' )");
    EXPECT_EQ(shapeOf(builder.parseAll(elementParser)), "b('2' )");
}

// The lines of a JSON Lines text, each built as a document of its own: its shape, the build's error and line.
std::vector<std::string> lineShapes(const std::string& text, bool linesAreDocuments, std::size_t step) {
    TrickleSource source(text, step);
    JSONPullParser parser(&source, 1024);
    parser.setLinesAreDocuments(linesAreDocuments);
    DomBuilder builder;
    std::vector<std::string> shapes;
    // Before the first build the parser has read no token, so the first line needs no skipping.
    // After that skipLine moves to the next line, also past the rest of a broken one, and anything
    // but 0 ends the loop.
    while (parser.getTokenType() == PullToken::None || parser.skipLine() == 0) {
        const DomNode line = builder.parseAll(parser);
        shapes.push_back(shapeOf(line) + " error " + std::to_string(builder.results().error) + " line " +
                         std::to_string(builder.results().line));
    }
    return shapes;
}

TEST(TreeShape, OfALineIsThatOfADocumentThatANulEnds) {
    const std::string lines =
        "{\"a\":1,\"b\":\"x\"}\r\n\n  {\"a\":[1, true]}\n\r{\"a\":\"x\\\n{\"a\":\"y\n{\"a\":tru}\n"
        "{\"a\":null,\"b\":{\"c\":5}}\r\r\n{\"a\":2\n}\n";
    // The same documents, each ended by a NUL; the carriage return of a CR LF, which ends no line of its own, is a
    // blank there.
    std::string ended;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const bool beforeLineFeed = lines[i] == '\r' && i + 1 < lines.size() && lines[i + 1] == '\n';
        ended += beforeLineFeed ? ' ' : lines[i] == '\n' ? '\0' : lines[i];
    }
    const std::vector<std::string> shapes = lineShapes(ended, false, 1000);
    // Nine line feeds separate ten documents; the second is an empty line, and the last is the
    // empty rest after the final line feed.
    ASSERT_EQ(shapes.size(), 10u);
    EXPECT_EQ(shapes[2], "a(a('1' ) a('true' ) ) error 0 line 3");
    EXPECT_EQ(shapes[3], "a('x' ) error 1 line 5");
    EXPECT_EQ(shapes[5], "a() error 25 line 7");
    EXPECT_EQ(shapes[7], "a('2' ) error 1 line 10");
    // A step of 1 splits every pair such as CR LF or a backslash and its letter, while 1000 takes
    // the whole text at once.
    for (const std::size_t step : {1, 2, 3, 5, 8, 13, 1000}) EXPECT_EQ(lineShapes(lines, true, step), shapes) << step;
}

TEST(TreeTexts, BecomeCellsWhereTheyLieAndKeepTheirLength) {
    for (const std::size_t units : {0, 1, 125, 126, 20000}) {
        // Whole 64-bit words give the text an aligned place, and the added word makes up for the
        // division rounding down.
        std::vector<std::uint64_t> memory(tree_text::bytesFor(units) / 8 + 1);
        const std::u16string text(units, u'q');
        const char16_t* const stored = tree_text::store(memory.data(), text);
        const Cell cell = tree_text::cell(stored);
        EXPECT_EQ(tree_text::length(stored), units) << "after the first cell";
        EXPECT_EQ(tree_text::cell(stored), cell) << "a second cell is the first";
        EXPECT_EQ(PackedUtf16String(cell).units(), text);
        // The length stands directly in front of the text, in 1 byte up to 125 units and 2 bytes
        // at 126. The cell must start exactly that far before the stored text, which shows that
        // the text was not moved or copied.
        const std::size_t prefix = units <= 125 ? 1 : units == 126 ? 2 : PackedUtf16String::prefixBytes(units);
        EXPECT_EQ(static_cast<const char*>(cell) + prefix, reinterpret_cast<const char*>(stored)) << units;
    }
    EXPECT_EQ(PackedUtf16String(tree_text::cell(tree_text::one())).units(), u"1");
    EXPECT_EQ(tree_text::length(tree_text::zero()), 1u);
}

TEST(TreeTexts, CopyEveryLengthExactlyAndNoFurther) {
    for (std::size_t units = 0; units <= 40; ++units) {
        std::u16string text;
        for (std::size_t i = 0; i < units; ++i) text += static_cast<char16_t>(u'a' + i);
        // The memory is filled with ones and has at least nine bytes to spare, so anything written
        // behind the terminating zero shows up as a byte other than 0xFF.
        std::vector<std::uint64_t> memory(tree_text::bytesFor(units) / 8 + 2, ~std::uint64_t{0});
        const char16_t* const stored = tree_text::store(memory.data(), text);
        EXPECT_EQ(tree_text::view(stored), text) << units;
        EXPECT_EQ(stored[units], 0) << units;
        const auto* const behind = reinterpret_cast<const unsigned char*>(stored + units + 1);
        const auto* const end = reinterpret_cast<const unsigned char*>(memory.data() + memory.size());
        EXPECT_TRUE(std::all_of(behind, end, [](unsigned char b) { return b == 0xFF; })) << "written past " << units;
    }
}

TEST(Names, MatchWithoutCaseAtEveryLength) {
    for (std::size_t units = 1; units <= 20; ++units) {
        std::u16string name;
        for (std::size_t i = 0; i < units; ++i) name += static_cast<char16_t>(u'a' + i % 26);
        std::u16string upper = name;
        for (char16_t& c : upper) c = static_cast<char16_t>(c - 'a' + 'A');
        EXPECT_TRUE(equalsWithoutCase(name, name)) << units;
        EXPECT_TRUE(equalsWithoutCase(name, upper)) << units;
        EXPECT_FALSE(equalsWithoutCase(name, name + u'a')) << units;
        for (std::size_t at = 0; at < units; ++at) {
            std::u16string other = name;
            // Puts the one difference at each place in turn, so a comparison that takes several
            // units at once cannot skip any of them, neither in a full group nor in the rest.
            other[at] = u'#';
            EXPECT_FALSE(equalsWithoutCase(name, other)) << units << " differing at " << at;
        }
    }
    EXPECT_TRUE(equalsWithoutCase(u"\u00C9t\u00E9", u"\u00E9T\u00C9"));
}

TEST(JsonTree, NamesItemsByTheirPosition) {
    TrickleSource source(R"({"orders":[{"id":7},{"id":8}],"data":{"name":"n"},"none":{},"": [[]]})", 3);
    JSONPullParser parser(&source, 1024);
    // With an empty item name the items can be reached only by an index without a name, as in
    // orders/[1]/id.
    parser.setArrayItemName(u"");
    DomBuilder builder;
    const DomNode root = builder.parseAll(parser);
    EXPECT_EQ(valueAt(root, u"orders/[1]/id"), "'8'");
    EXPECT_EQ(valueAt(root, u"data/name"), "'n'");
    // An empty object and an empty array each hold one nameless child with an empty text, so [0]
    // finds something in both.
    EXPECT_EQ(valueAt(root, u"none/[0]"), "''");
    EXPECT_EQ(valueAt(root, u"_/[0]/[0]"), "''");
    EXPECT_EQ(builder.results().error, 0);
}

}  // namespace
}  // namespace brisvane
