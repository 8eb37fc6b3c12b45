/*
 * Checks text conversion below the level of flows: UTF-16 to UTF-8 and back, decoding by named
 * code page, and message formatting. The UTF tests use Qt's conversions or literal bytes as the
 * reference, and one helper does the conversion to UTF-8 while comparing the announced length with
 * the length written. Undecodable input has two outcomes here: the UTF-8 to packed UTF-16
 * conversion turns a bad byte into the code unit of the same value, while the decoder gives
 * U+FFFD. Both raise a flag.
 */
#include "common/message.h"
#include "common/text_decoder.h"
#include "common/utf.h"
#include "support/scratch_test.h"

namespace brisvane {
namespace {

std::string toUtf8(std::u16string_view units) {
    // A single unit needs at most three bytes and a surrogate pair four for its two units, so
    // three per unit suffice; the extra byte is for the closing zero. The 'x' filling exposes a
    // zero that was not written.
    std::string bytes(3 * units.size() + 1, 'x');
    char* const end = utf16ToUtf8(bytes.data(), units);
    EXPECT_EQ(*end, '\0');
    EXPECT_EQ(utf8LengthOfUtf16(units), static_cast<std::size_t>(end - bytes.data()));
    return {bytes.data(), end};
}

TEST(Utf, AgreesWithQtAtEveryLengthAndPosition) {
    for (const QString odd : {"", "é", "€", "😀"}) {
        for (int length = 0; length < 26; ++length) {
            for (int at = 0; at <= length; ++at) {
                const QString text = QString("abcdefghijklmnopqrstuvwxyz").left(length).insert(at, odd);
                ASSERT_EQ(TextDecoder::utf8().text(text.toStdString()), text);
                ASSERT_EQ(toUtf8(text.toStdU16String()), text.toStdString());
            }
        }
    }
}

TEST(Utf, BadBytesStandForThemselves) {
    const std::tuple<std::string, std::u16string, bool> cases[] = {
        {"a\x93z", u"a\u0093z", true}, {"a\xC3", u"a\u00C3", true},    {"\xF0\x9F\x98", u"\u00F0\u009F\u0098", true},
        {"\xFF", u"\u00FF", true},     {"a\0b\0\0"s, u"a\0b"s, false}, {"\0\0"s, u"", false},
    };
    for (const auto& [bytes, units, bad] : cases) {
        RowBuffer buffer;
        // Starts as the opposite of the expected value, so a conversion that leaves the flag
        // untouched fails in both directions.
        bool badByte = !bad;
        const PackedUtf16String cell(utf8ToPackedUtf16(bytes, reserveUnits(buffer, bytes.size()), badByte));
        EXPECT_FALSE(cell.isMissing());
        EXPECT_TRUE(cell.units() == units) << bytes;
        EXPECT_EQ(badByte, bad) << bytes;
    }
}

TEST(Utf, LoneSurrogatesTakeThreeBytes) {
    // The low surrogate comes first, so the two units form no pair and take three bytes each.
    EXPECT_EQ(toUtf8(u"\xDC00\xD83D"), "\xED\xB0\x80\xED\xA0\xBD");
    EXPECT_EQ(toUtf8(u"\xD83Dx"), "\xED\xA0\xBDx");
}

TEST(Utf, ConvertsInPlaceFromTheUpperHalfOfABlock) {
    const QString text = QString("€€€€€€€€€€€€€€€€ascii€").repeated(5);
    // Each € grows from two bytes to three, so the output gains on the input. The gap of two bytes
    // per unit keeps it behind: n units yield at most 3n bytes, and the input ends at 4n.
    std::u16string block = std::u16string(text.size(), u'x') + text.toStdU16String();
    char* const start = reinterpret_cast<char*>(block.data());
    EXPECT_EQ(std::string(start, utf16ToUtf8(start, std::u16string_view(block).substr(text.size()))),
              text.toStdString());
}

TEST(TextDecoder, ReadsCodePagesOfEveryBuild) {
    const std::tuple<std::string, std::string, QString, bool> cases[] = {
        {"windows-1252", "\x80 \x81\xE9", "€ \u0081é", false},
        {"windows-1253", "\xE1\xD2", "α\uFFFD", true},
        {"IBM037", "\xC1\x4B", "A.", false},
        {"IBM037", "\x4B", ".", false},
        {"CP932", "a\x93\xFA\x96\x7B", "a日本", false},
        {"CP932", "a\x93", "a\uFFFD", true},
        {"CP1258", "\xE0", "à", false},
        {"UTF-8", "\xC3(é", "\uFFFD(é", true},
        {"UTF-16BE", "\0a\0b"s, "ab", false},
    };
    for (const auto& [encoding, bytes, text, bad] : cases) {
        auto decoder = TextDecoder::forEncoding(encoding);
        ASSERT_TRUE(decoder) << encoding;
        EXPECT_EQ(decoder->text(bytes), text) << encoding;
        EXPECT_EQ(decoder->takeBadByteFlag(), bad) << encoding;
        // Taking the flag also clears it, so a second call gives false even after bad input.
        EXPECT_FALSE(decoder->takeBadByteFlag());
    }
    EXPECT_FALSE(TextDecoder::forEncoding("no-such-encoding"));
    EXPECT_FALSE(TextDecoder::forEncoding(""));
}

TEST(Message, ValuesAreNotSearchedForPlaceholders) {
    // The "%2" inside the first value stays as it is, and so does "%4", which has no value.
    EXPECT_EQ(formatMessage("%3 '%1' %2 %4 100%", QString("a%2"), 'K', std::int64_t{1} << 40),
              "1099511627776 'a%2' K %4 100%");
}

}  // namespace
}  // namespace brisvane
