#include "office/excel_reader/xlsx_element_scanner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace brisvane {
namespace {

// Hands out a text a few bytes at a time, or fails at its end.
class PieceSource final : public ByteSource {
public:
    PieceSource(std::string bytes, std::size_t piece, bool failAtEnd = false)
        : bytes_(std::move(bytes)), piece_(piece), failAtEnd_(failAtEnd) {}

    std::ptrdiff_t read(std::span<char> buffer) override {
        if (next_ == bytes_.size()) return failAtEnd_ ? -1 : 0;
        const std::size_t count = std::min({piece_, buffer.size(), bytes_.size() - next_});
        std::copy_n(bytes_.data() + next_, count, buffer.data());
        next_ += count;
        return static_cast<std::ptrdiff_t>(count);
    }

private:
    std::string bytes_;
    std::size_t piece_;
    bool failAtEnd_;
    std::size_t next_ = 0;
};

// Each element in a line: its name, its attributes, and the texts of it and its children, as the scanner sees them.
std::string describe(const XlsxElementScanner& scanner, int index) {
    const XlsxElementScanner::Node& node = scanner.node(index);
    std::string line(node.name);
    for (int i = node.firstAttribute; i < node.firstAttribute + node.attributeCount; ++i) {
        line += " " + std::string(scanner.attribute(i).name) + "=" + std::string(scanner.attribute(i).value);
    }
    std::string text;
    XlsxElementScanner::TextShape shape;
    scanner.appendText(node, text, &shape);
    if (shape.texts + shape.sections > 0) {
        line += " [" + text + "]" + std::to_string(shape.texts) + "/" + std::to_string(shape.sections);
    }
    for (int child = node.firstChild; child >= 0; child = scanner.node(child).nextSibling) {
        line += " (" + describe(scanner, child) + ")";
    }
    return line;
}

struct Scan {
    std::vector<std::string> elements;
    XlsxElementScanner::Step last = XlsxElementScanner::Step::End;
    bool entered = false;
};

Scan scan(const std::string& document, std::size_t piece, std::initializer_list<std::string_view> path,
          bool failAtEnd = false) {
    PieceSource source(document, piece, failAtEnd);
    XlsxElementScanner scanner(source);
    scanner.setBufferSize(0);  // the smallest, so that long documents refill and grow it
    scanner.reset();
    Scan result;
    result.entered = scanner.enter(path);
    if (!result.entered) return result;
    while ((result.last = scanner.next()) == XlsxElementScanner::Step::Element) {
        result.elements.push_back(describe(scanner, 0));
    }
    return result;
}

TEST(XlsxElementScanner, GivesEachChildOfThePathWhereverTheBufferCutsIt) {
    const std::string rows =
        "\n  <row r = 'one'  x:spans=\"1:2\" ><c r=\"A1\" t=\"s\"><v>1</v></c><!-- <c/> -->"
        "<c><v>a&amp;b&#x41;&#66;&lt;&unknown; &#0;</v></c></row>\n"
        "  <?pi <row/> ?><row/><row><c><is><t>x\r\ny\rz</t></is></c><c><v>1<![CDATA[<2>]]>3<f>no</f>4</v></c></row>";
    const std::vector<std::string> expected = {
        "row r=one spans=1:2 []0/1 (c r=A1 t=s (v [1]1/0)) (c (v [a&bAB<&unknown; &#0;]1/0))",
        "row",
        "row (c (is (t [x\ny\nz]1/0))) (c (v [1<2>34]3/1 (f [no]1/0)))",
    };
    // Enough rows for several buffers, shifted by a few bytes each time, so that every kind of token is cut.
    constexpr int kCopies = 40;
    std::string body;
    std::vector<std::string> all;
    for (int copy = 0; copy < kCopies; ++copy) {
        body += rows;
        all.insert(all.end(), expected.begin(), expected.end());
    }
    for (std::size_t shift = 0; shift < 40; ++shift) {
        const std::string document = "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- before --><x:worksheet xmlns:x=\"m\">" +
                                     std::string(shift, ' ') +
                                     "<dimension ref=\"A1\"/><sheetViews><sheetData/></sheetViews>\r\n <x:sheetData>" +
                                     body + "</x:sheetData><after/></x:worksheet>";
        const Scan result = scan(document, shift % 2 == 0 ? 7 : 100000, {"worksheet", "sheetData"});
        EXPECT_TRUE(result.entered) << shift;
        EXPECT_EQ(result.elements, all) << shift;
        EXPECT_EQ(result.last, XlsxElementScanner::Step::End) << shift;
    }
}

TEST(XlsxElementScanner, AnElementLargerThanTheBufferMakesItGrow) {
    const std::string wide(50000, 'w');
    const Scan result = scan("<sst><si><t>" + wide + "</t></si><si/></sst>", 3000, {"sst"});
    ASSERT_EQ(result.elements.size(), 2U);
    EXPECT_EQ(result.elements[0], "si (t [" + wide + "]1/0)");
    EXPECT_EQ(result.elements[1], "si");
}

TEST(XlsxElementScanner, ElementsOfOtherNamesAndChildrenBeyondTheMostAreLeftOut) {
    const std::string other = "<row><c>1</c><c>2</c><c><d/></c><c>4</c></row>";
    std::string document = "<a>" + other + "<b><x/></b>";
    for (int i = 0; i < 100; ++i) document += other;  // far more than the buffer
    document += "<B/><b>t</b></a>";
    PieceSource source(document, 7);
    XlsxElementScanner scanner(source);
    scanner.setBufferSize(0);
    scanner.reset();
    ASSERT_TRUE(scanner.enter({"a"}));
    std::vector<std::string> named;
    while (scanner.next("b") == XlsxElementScanner::Step::Element) named.push_back(describe(scanner, 0));
    EXPECT_THAT(named, testing::ElementsAre("b (x)", "B", "b [t]1/0"));

    PieceSource rows("<a>" + other + other + "</a>", 5);
    XlsxElementScanner kept(rows);
    kept.setMostChildren(2);
    ASSERT_TRUE(kept.enter({"a"}));
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(kept.next(), XlsxElementScanner::Step::Element);
        EXPECT_EQ(describe(kept, 0), "row (c [1]1/0) (c [2]1/0)");
    }
    EXPECT_EQ(kept.next(), XlsxElementScanner::Step::End);
}

TEST(XlsxElementScanner, ATextOfMoreUnitsThanTheMostIsDamage) {
    // Five units each, however many bytes they take: references, characters of three bytes, a line end of two, CDATA.
    const std::string fits =
        "<t>&amp;&#x41;&lt;&gt;&quot;</t><t>東京東京東</t><t>ab\r\ncd</t><t>a<![CDATA[bc]]>d<x>no</x>e</t>";
    PieceSource source("<a>" + fits + "<t>abc&amp;de</t><t>x</t></a>", 3);
    XlsxElementScanner scanner(source);
    scanner.setMostTextUnits(5);
    ASSERT_TRUE(scanner.enter({"a"}));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(scanner.next(), XlsxElementScanner::Step::Element) << i;
    EXPECT_FALSE(scanner.textTooLong());
    EXPECT_EQ(scanner.next(), XlsxElementScanner::Step::Damage);
    EXPECT_TRUE(scanner.textTooLong());
}

TEST(XlsxElementScanner, APathThatIsNotThereIsNotEntered) {
    const std::pair<const char*, bool> cases[] = {
        {"<worksheet><sheetData/></worksheet>", true},  // entered, and empty at once
        {"<worksheet><other><sheetData><row/></sheetData></other></worksheet>", false},
        {"<workbook><sheetData><row/></sheetData></workbook>", false},
        {"<Worksheet><SHEETDATA></SHEETDATA></Worksheet>", true},  // names in any letter case
        {"", false},
    };
    for (const auto& [document, entered] : cases) {
        const Scan result = scan(document, 5, {"worksheet", "sheetData"});
        EXPECT_EQ(result.entered, entered) << document;
        EXPECT_TRUE(result.elements.empty()) << document;
    }
}

TEST(XlsxElementScanner, DamageIsToldApartFromTheEnd) {
    using Step = XlsxElementScanner::Step;
    const std::pair<const char*, Step> cases[] = {
        {"<a><row><c></row></c></a>", Step::Damage},     // closes another element
        {"<a><row><c><v>1</v></c>", Step::Damage},       // cut short inside a row
        {"<a><row r=\"1></row></a>", Step::Damage},      // an attribute value that never ends
        {"<a><row r></row></a>", Step::Damage},          // an attribute without a value
        {"<a><row r=1></row></a>", Step::Damage},        // a value without quotes
        {"<a><row>< c/></row></a>", Step::Damage},       // a tag without a name
        {"<a><row><!-- open </row></a>", Step::Damage},  // a comment that never ends
        {"<a><row/>\n", Step::Damage},                   // cut short after a whole row: rows may be missing
        {"<a><row/></a>", Step::End},
    };
    for (const auto& [document, step] : cases) {
        EXPECT_EQ(scan(document, 3, {"a"}).last, step) << document;
    }
    // A row that never ends, however long the rest of the data.
    EXPECT_EQ(scan("<a><row>" + std::string(std::size_t{1} << 22, 'x'), 4096, {"a"}).last, Step::Damage);
    // A read failure after whole rows is damage too.
    const Scan failed = scan("<a><row/><row/>", 4, {"a"}, true);
    EXPECT_EQ(failed.elements.size(), 2U);
    EXPECT_EQ(failed.last, Step::Damage);
}

}  // namespace
}  // namespace brisvane
