/*
 * Checks how single DBF fields become columns: their type letter, width, name and encoding. Each
 * test builds a small table in memory, writes it as t.dbf, reads it through a flow and compares
 * the printed result, in which a column's name is followed by a colon and its meta-type. Rewriting
 * the same file name lets one test go through many tables.
 */
#include "support/dbf_builder.h"
#include "support/flow_test.h"

namespace brisvane {
namespace {

class DbfFields : public FlowTest {
protected:
    FlowOutcome readTable(const DbfBuilder& table, const std::string& attributes = "") {
        // Replaces the table of an earlier call, so a test must finish with one outcome's file
        // before it asks for the next.
        writeFile("t.dbf", table.bytes());
        return read("<ReadXBF fileName='t.dbf' " + attributes + "/>");
    }
};

TEST_F(DbfFields, ValuesOfEachType) {
    struct Case {
        char type;
        // The field is made exactly as wide as these bytes, so padding has to be spelled out in
        // the case.
        std::string stored;
        // Follows "V:" directly: "K\n1" stands for the header "V:K" and a row "1". A missing value
        // prints as \N, an empty one as nothing.
        std::string printed;
        std::uint8_t version = 0x03;
    };
    // Version 0x04 stores numbers big-endian with the sign bit flipped: 7F FF FF FB becomes FF FF
    // FF FB, which is -5. A negative double has all its bits inverted instead. In the older 'T'
    // form, day 2451545 and 43,200,000 milliseconds give noon on 1 January 2000.
    const Case cases[] = {
        {'C', "  a b  ", "U\na b"},
        {'C', "    ", "U\n"},
        {'C', "\t\r\na\tb\n ", "U\na\\tb"},
        {'C', "ab \0cd"s, "U\nab"},
        {'C', " \0cd"s, "U\n"},
        {'C', "\x80\xE9", "U\n\u0080é"},
        {'N', "   12.50", "U\n12.50"},
        {'D', "19991231", "U\n19991231"},
        {'F', "1e5\0\0"s, "U\n1e5"},
        {'L', "Y", "K\n1"},
        {'L', "t", "K\n1"},
        {'L', "n", "K\n0"},
        {'L', "?", "K\n\\N"},
        {'L', "\0"s, "K\n\\N"},
        {'I', littleEndian(-5), "F\n-5"},
        {'+', littleEndian(5), "K\n5"},
        {'O', littleEndian(2.5), "F\n2.5"},
        {'B', littleEndian(2.5), "F\n2.5", 0x30},
        {'T', littleEndian(2451545) + littleEndian(43'200'000), "U\n20000101 12:00:00"},
        {'@', littleEndian(0) + littleEndian(0), "U\n"},
        {'T', "        ", "U\n"},
        {'I', "\x7F\xFF\xFF\xFB", "F\n-5", 0x04},
        {'+', "\x80\x00\x01\x00"s, "K\n256", 0x04},
        {'O', bigEndian(-2.5), "F\n2.5", 0x04},
        {'O', bigEndian(~std::bit_cast<std::uint64_t>(-2.5)), "F\n-2.5", 0x04},
        {'@', bigEndian(730120.5 * 86'400'000), "U\n20000101 12:00:00", 0x04},
        {'@', bigEndian(1e300), "U\n", 0x04},
    };
    for (const Case& c : cases) {
        DbfBuilder table({{"V", c.type, static_cast<std::uint16_t>(c.stored.size())}}, c.version);
        EXPECT_THAT(readTable(table.add({c.stored}), c.version == 0x04 ? "level7='1'" : ""),
                    Gives("V:" + c.printed + "\n"))
            << c.type;
    }
}

TEST_F(DbfFields, TextsOfEveryWidthKeepToTheirField) {
    // Mostly values at or next to multiples of 16, and 300, which does not fit in one length byte.
    constexpr std::uint16_t kWidths[] = {1, 15, 16, 17, 32, 33, 64, 65, 80, 81, 255, 300};
    for (const std::uint16_t width : kWidths) {
        DbfBuilder table({{"A", 'C', width}, {"B", 'N', 1}, {"C", 'C', width}});
        std::string expected = "A:U\tB:U\tC:U\n";
        for (std::size_t length = 0; length <= width; ++length) {
            const std::string text(length, 'x');
            // A is padded on the right and C on the left, with a digit between them, so a read
            // beyond a field's edge picks up a neighbour's character.
            table.add({text, "1", std::string(width - length, ' ') + text});
            expected += text + "\t1\t" + text + "\n";
        }
        EXPECT_THAT(readTable(table), Gives(expected)) << width;
    }
}

TEST_F(DbfFields, ASecondLengthByteThatDoesNotAddUpIsIgnored) {
    std::string bytes = DbfBuilder({{"A", 'C', 2}, {"B", 'C', 2}}).add({"ab", "cd"}).bytes();
    // Byte 17 of the first field descriptor, which follows the 32-byte header. Taken as a high
    // length byte, 3 would make the field 3 * 256 + 2 = 770 bytes wide, far more than the record
    // holds.
    bytes[32 + 17] = 3;
    writeFile("t.dbf", bytes);
    EXPECT_THAT(read("<ReadXBF fileName='t.dbf'/>"), Gives("A:U\tB:U\nab\tcd\n"));
}

TEST_F(DbfFields, SomeFieldsGiveNoColumn) {
    DbfBuilder table(
        {{"Y", 'Y', 8}, {"G", 'G', 4}, {"B", 'B', 10}, {"KEPT", 'C', 1}, {"I", 'I', 2}, {"_NullFlags", '0', 1}});
    EXPECT_THAT(readTable(table.add({"y", "g", "b", "k", "i", "0"})), Gives("KEPT:U\nk\n"));
}

TEST_F(DbfFields, TheEncodingAppliesToNamesAndTexts) {
    const auto tableOf = [](const std::string& text) { return DbfBuilder({{text, 'C', 8}}).add({text}); };
    // The same byte 0x80 becomes € in the name but U+0080 in the value.
    EXPECT_THAT(readTable(tableOf("\x80 "), "encoding='9'"), Gives("€:U\n\u0080\n"));
    EXPECT_THAT(readTable(tableOf("\x80"), "encoding='1'"), Gives("€:U\n€\n"));
    EXPECT_THAT(readTable(tableOf("Ш😀"), "encoding='2'"), Gives("Ш😀:U\nШ😀\n"));
    {
        // With encoding='1' the variable names the code page; in CP866 the byte 0x98 is Ш.
        const ScopedVariable codePage("BRISVANE_CODEPAGE", "CP866");
        EXPECT_THAT(readTable(tableOf("\x98"), "encoding='1'"), Gives("Ш:U\nШ\n"));
    }
    const ScopedVariable codePage("BRISVANE_CODEPAGE", "unheard-of");
    EXPECT_THAT(readTable(tableOf("a"), "encoding='1'"), FailsWith("Invalid character encoding (unheard-of)"));
}

TEST_F(DbfFields, BadUtf8IsAWarningInATextAndAnErrorInAName) {
    const FlowOutcome inText = readTable(DbfBuilder({{"A", 'C', 2}}).add({"a\xC3"}), "encoding='2'");
    EXPECT_THAT(inText, Gives("A:U\naÃ\n"));
    EXPECT_TRUE(inText.warned);

    const FlowOutcome inName = readTable(DbfBuilder({{"\x93", 'C', 1}}).add({"a"}), "encoding='2'");
    EXPECT_THAT(inName, FailsWith("is not UTF-8"));
    // The run fails, yet the table is still delivered, with the bad byte of the name as U+0093.
    EXPECT_EQ(inName.table, "\u0093:U\na\n");
}

}  // namespace
}  // namespace brisvane
