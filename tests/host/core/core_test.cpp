/*
 * Checks the basic building blocks of the core: text cells and the buffer and row that hold them,
 * XML values, file names as bytes, and a paired sort. Several tests go there and back, turning a
 * text into a cell, XML or bytes that must return equal. The tests share no state and can run in
 * any order.
 */
#include <cstring>

#include "core/file_name_codec.h"
#include "core/one_row.h"
#include "core/row_buffer.h"
#include "core/to_xml_string_tool.h"
#include "core/utilities.h"
#include "core/xml_values.h"
#include "support/scratch_test.h"

namespace brisvane {
namespace {

// The prefix is the length in UTF-16 units plus one, in base 128, low digit first, with the high
// bit set on the last byte. 200 gives 201 = 73 + 1 * 128, hence 49 81. 126 gives 127, whose single
// byte would be FF, so a zero digit follows: 7F 80.
TEST(TextCell, HasTheShortestPrefixThatDoesNotEndIn0xFF) {
    const std::pair<std::size_t, std::string> cases[] = {
        {0, "\x81"},
        {125, "\xFE"},
        {126, "\x7F\x80"},
        {200, "\x49\x81"},
        {16254, "\x7F\xFE"},
        {16255, "\x00\x7F\x80"s},
        {2080766, "\x7F\x7F\xFE"},
        {2080767, "\x00\x00\x7F\x80"s},
    };
    for (const auto& [units, prefix] : cases) {
        const QString text(static_cast<qsizetype>(units), u'é');
        std::vector<char16_t> memory(memConsumptionInByte(units) / 2);
        const Cell cell = bytesFromQString(memory.data(), text);
        EXPECT_EQ(std::string(static_cast<const char*>(cell), prefix.size()), prefix) << units;
        EXPECT_TRUE(qStringFromBytes(cell) == text) << units;
    }
    EXPECT_TRUE(qStringFromBytes(kMissingTextCell).isNull());
    EXPECT_FALSE(qStringFromBytes(kEmptyTextCell).isNull());
}

TEST(RowBuffer, KeepsPiecesWhileItGrowsAndThenStopsGrowing) {
    RowBuffer buffer;
    const auto fill = [&] {
        std::vector<Cell> cells;
        for (int i = 0; i < 5000; ++i) cells.push_back(bytesFromQString(buffer, QString::number(i)));
        // Read back only after all 5000 are stored, so a piece that moved or was overwritten
        // during growth would show.
        for (int i = 0; i < 5000; ++i) ASSERT_EQ(qStringFromBytes(cells[i]), QString::number(i));
        buffer.reset();
    };
    fill();
    const std::size_t size = buffer.totalSizeAllocated();
    fill();
    // reset() keeps the memory, so an equal second fill needs no more.
    EXPECT_EQ(buffer.totalSizeAllocated(), size);
    buffer.deepReset(0);
    EXPECT_EQ(buffer.totalSizeAllocated(), 0U);
}

TEST(OneRow, GivesEachTypeOfCellAsTheOthers) {
    const double number = 100000;
    const std::uint32_t key = 7;
    RowBuffer buffer;
    OneRow row;
    row.setNumberOfColumns(5);
    // Columns 2 to 4 have no metadata and are read as text; column 4 is never set.
    row.setMetaData({{MetaType::Double}, {MetaType::Key}});
    row.setCol(0, &number);
    row.setCol(1, &key);
    row.setCol(2, bytesFromQString(buffer, u" 2.5"));
    row.setCol(3, kEmptyTextCell);

    EXPECT_EQ(row.col(0), "100000");
    EXPECT_EQ(row.col(1), "7");
    EXPECT_TRUE(row.col(4).isNull());
    EXPECT_EQ(row.colAsDouble(1), 7);
    EXPECT_EQ(row.colAsDouble(2), 2.5);
    EXPECT_TRUE(isMissingDouble(row.colAsDouble(3)));
    EXPECT_EQ(row.colAsKey(0), 100000U);
    EXPECT_EQ(row.colAsKey(2), kMissingKey);
    // Length 4 gives the prefix 85, then UTF-16 units follow, low byte first. The escape \000 has
    // all three octal digits so that the 2 or 5 behind it stays a character.
    EXPECT_EQ(row.colForHash(2).toByteArray().toStdString(), "\x85 \0002\0.\0005\0"s);
    EXPECT_TRUE(row.colForHash(3) != row.colForHash(4));
}

TEST(OneRow, ACopyCanBeExtendedWithoutTouchingItsSource) {
    OneRow source;
    source.setNumberOfColumns(1);
    source.setColName({"a"});
    OneRow copy;
    copy.copyFrom(source);
    copy.setNumberOfColumns(2);
    copy.setColName(1, "b");
    EXPECT_THAT(copy.getColNamesDeep(), ElementsAre("a", "b"));
    EXPECT_THAT(source.getColNamesDeep(), ElementsAre("a"));
}

TEST(SettingsTree, TextsSurviveSaving) {
    // XML parsers turn raw tabs and line ends in attributes into spaces, so these must be written
    // as character references to survive.
    const QStringList texts = {" a\tb\r\n<'&\">]]> ", "", " "};
    QString document = "<e a='" + ToXMLStringTool().toXML(texts[0]) + "'>\n";
    QTextStream out(&document, QTextStream::Append);
    toXML(texts, out);
    out << "\n<other/></e>";

    const auto node = XMLNode::parse(document.toUtf8());
    ASSERT_TRUE(node);
    EXPECT_EQ(node->getAttribute("a"), texts[0]);
    EXPECT_EQ(node->getAttribute("b"), std::nullopt);
    EXPECT_EQ(fromXMLSL(*node), texts);
    // White space between the child elements does not count as text, yet the lone blank inside the
    // third c must be kept.
    EXPECT_EQ(node->getText(), "");
    EXPECT_EQ(node->nChildNode("c"), 3);
    EXPECT_EQ(node->getChildNode("c", 2).getText(), " ");
    EXPECT_TRUE(node->getChildNode("c", 3).isEmpty());
}

TEST(SettingsTree, NumbersStopAtTheirLimitsAndNonsenseGivesTheDefault) {
    EXPECT_EQ(xmltoi(" -12 ", 5), -12);
    EXPECT_EQ(xmltoi("2.9", 5), 2);
    EXPECT_EQ(xmltoi("1e30", 5), std::numeric_limits<int>::max());
    EXPECT_EQ(xmltoi("many", 5), 5);
    // This is 2^53 + 1, which a detour through double would round to an even neighbour.
    EXPECT_EQ(xmltol("9007199254740993", 5), 9007199254740993);
    EXPECT_EQ(xmltof("1,5", 5), 5);
    EXPECT_FALSE(xmltob("0", true));
    EXPECT_FALSE(xmltob("False", true));
    EXPECT_TRUE(xmltob("2", false));
    EXPECT_TRUE(xmltob(std::nullopt, true));
}

// Includes bytes that are not valid UTF-8: Latin-1 letters, the encoded surrogate U+DC80, an
// overlong slash and cut sequences. The byte order mark must not be dropped either.
TEST(FileNames, AnyBytesSurviveDecoding) {
    for (const std::string name : {"plain", "é😀", "\xE9t\xE9", "\xF0\x90\x82\x80\x80", "\xED\xB2\x80", "\xEF\xBB\xBF",
                                   "\xC0\xAF", "cut\xE2\x82", "\xE2/x"}) {
        EXPECT_EQ(encodeFileName(decodeFileName(name)), name);
    }
    EXPECT_EQ(decodeFileName("é😀"), "é😀");
    EXPECT_EQ(encodeFileName(QString::fromStdString("a\0b"s)), "");
}

TEST(SortIntInt, SortsOnlyItsRangeAndKeepsTheOrderOfEqualKeys) {
    std::vector keys{9, 3, 1, 3, 0};
    std::vector values{0, 1, 2, 3, 4};
    // The end is exclusive: keys 3, 1, 3 become 1, 3, 3, and their values 1, 2, 3 become 2, 1, 3.
    sortIntInt(keys, values, 1, 4);
    EXPECT_THAT(keys, ElementsAre(9, 1, 3, 3, 0));
    EXPECT_THAT(values, ElementsAre(0, 2, 1, 3, 4));
}

}  // namespace
}  // namespace brisvane
