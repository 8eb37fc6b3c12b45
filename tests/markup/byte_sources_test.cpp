/*
 * Checks how raw bytes become UTF-16 text for a parser: the decoding stream, the skipping of a
 * byte order mark and the guess of an encoding, first on their own and then through whole parsers.
 * TrickleSource hands out the bytes in chosen read sizes, so that sequences, units and the bytes
 * that the guess needs are split between reads. The parser tests compare the strings that tokensOf
 * builds. Wide inputs are mostly copies of the memory of char16_t and char32_t strings and so have
 * the byte order of the host.
 */
#include <gmock/gmock.h>

#include "markup/byte_source.h"
#include "markup/json_pull_parser.h"
#include "markup/token_dump.h"
#include "markup/xml_pull_parser.h"

namespace brisvane {
namespace {

using namespace std::literals;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// Reads until the stream gives zero or less, so a failure ends the text just as the end of the
// data does. The count is in bytes, two for each UTF-16 unit, hence the halving.
std::u16string decoded(const std::string& bytes, CharEncoding mode, std::size_t step) {
    TrickleSource source(bytes, step);
    BytesToWideStream stream;
    stream.setSource(&source);
    stream.setMode(mode);
    stream.prepare(64);
    std::u16string out;
    std::array<char, 64> buffer;
    for (std::ptrdiff_t count; (count = stream.read(buffer)) > 0;) {
        out.append(reinterpret_cast<const char16_t*>(buffer.data()), static_cast<std::size_t>(count) / 2);
    }
    return out;
}

TEST(BytesToWide, DecodesSequencesCutByTheBuffer) {
    for (const std::size_t step : {1, 2, 3, 100}) {
        // Reads of one to three bytes cut the three-byte euro sign and the four-byte emoji at
        // different places, and the stream has to keep the incomplete part until the next read.
        EXPECT_EQ(decoded("a\xE2\x82\xAC\xF0\x9F\x98\x80z", CharEncoding::Utf8, step), u"a\u20AC\U0001F600z") << step;
        // A9 cannot begin a sequence and passes through as U+00A9. E9 announces three bytes and
        // takes x and y without asking for continuation bytes: in hex, 9 << 12, 38 << 6 and 39,
        // the low six bits of 78 and 79, make 9E39.
        EXPECT_EQ(decoded("a\xA9z\xE9xyw", CharEncoding::Utf8, step), u"a\u00A9z\u9E39w") << step;
    }
    // The third byte never comes, so E2 and 82 each become a unit of the same value and nothing is
    // dropped.
    EXPECT_EQ(decoded("ab\xE2\x82", CharEncoding::Utf8, 100), u"ab\u00E2\u0082") << "a sequence the data cuts short";
    // A character beyond ASCII, a lead byte that takes two ASCII bytes with it and a stray byte, at every place of a
    // block of sixteen bytes.
    for (std::size_t ascii = 0; ascii <= 40; ++ascii) {
        const std::string run(ascii, 'a');
        const std::u16string units(ascii, u'a');
        EXPECT_EQ(decoded(run + "\xC3\xA9" + run + "\xE2\x82\xAC" + std::string(20, 'b'), CharEncoding::Utf8, 100),
                  units + u"\u00E9" + units + u"\u20AC" + std::u16string(20, u'b'))
            << ascii;
        EXPECT_EQ(decoded(run + "\xE9xy" + run + "\xA9" + std::string(20, 'b'), CharEncoding::Utf8, 100),
                  units + u"\u9E39" + units + u"\u00A9" + std::u16string(20, u'b'))
            << ascii;
    }
    std::string utf32;
    std::u16string expected;
    // Odd places hold an emoji, two UTF-16 units, and even ones a letter, one unit, so 400 bytes
    // become 150 units.
    for (int i = 0; i < 100; ++i) {
        const char32_t c = i % 2 ? U'\U0001F600' : U'a' + i % 26;
        utf32.append(reinterpret_cast<const char*>(&c), 4);
        expected += i % 2 ? u"\U0001F600" : std::u16string(1, static_cast<char16_t>(c));
    }
    // Seven is no multiple of four: the first read ends three bytes into the second character.
    EXPECT_EQ(decoded(utf32, CharEncoding::Utf32, 7), expected);
}

TEST(Prefetch, SkipsEachByteOrderMark) {
    // The UTF-32 mark FF FE 00 00 begins with the UTF-16 mark FF FE, so the longer one has to win,
    // or the first case would lose two bytes instead of four. The s suffix keeps the NULs, at
    // which a plain literal would end.
    const std::vector<std::pair<std::string, std::size_t>> cases = {{"\xFF\xFE\0\0x"s, 4}, {"\xFF\xFEx\0"s, 2},
                                                                    {"\xFE\xFF\0x"s, 2},   {"\xEF\xBB\xBFx", 3},
                                                                    {"\0\0\xFE\xFFx"s, 4}, {"<x/>", 0}};
    for (const auto& [bytes, skipped] : cases) {
        TrickleSource source(bytes, 1000);
        PrefetchSource prefetch(source);
        prefetch.skipByteOrderMark();
        EXPECT_EQ(prefetch.bytes().size(), bytes.size() - skipped);
    }
}

TEST(EncodingGuess, FollowsTheBytesAndTheDeclaration) {
    EXPECT_EQ(guessXMLCharEncodingName(std::string_view("<a>12345678901234567</a>").substr(0, 20)), "System");
    // C3 needs a byte from 80 to BF after it and gets 41, the letter A, so the text contradicts
    // its own declaration. That is a result of its own, not a fallback to another encoding.
    const std::string declaredUtf8 = "<?xml version='1.0' encoding='utf-8'?><a>\xC3\x41</a>";
    EXPECT_EQ(guessXMLCharEncodingName(declaredUtf8), "ERROR");
    EXPECT_EQ(guessXMLCharEncoding(declaredUtf8), CharEncoding::Contradiction);
    const std::string declared1252 = "<?xml version='1.0' encoding='windows-1252'?><a>x</a>";
    EXPECT_EQ(guessXMLCharEncodingName(declared1252), "windows-1252");
    EXPECT_EQ(guessXMLCharEncoding(declared1252), CharEncoding::CodePage);
    EXPECT_EQ(guessXMLCharEncodingName("<?xml version='1.0'?><a>caf\xC3\xA9</a>"), "UTF-8");
    // With no encoding declared the bytes decide: E9 would need two continuation bytes and meets
    // the < of the end tag.
    EXPECT_EQ(guessXMLCharEncodingName("<?xml version='1.0'?><a>caf\xE9</a>..."), "System");
    // Wherever a sequence falls in a block of sixteen bytes; a NUL ends the scan.
    for (std::size_t ascii = 0; ascii <= 40; ++ascii) {
        // The fixed start is 24 bytes long, so the sequence begins at offsets 24 to 64 and meets
        // each position in a block at least twice.
        const std::string start = "<?xml version='1.0'?><a>" + std::string(ascii, 'x');
        EXPECT_EQ(guessXMLCharEncodingName(start + "\xE2\x82\xAC</a>"), "UTF-8") << ascii;
        EXPECT_EQ(guessXMLCharEncodingName(start + "\xE2\x82\x41</a>"), "System") << ascii;
        EXPECT_EQ(guessXMLCharEncodingName(start + "\0\xE2\x82\x41</a>"s), "UTF-8") << ascii;
    }

    const std::u16string wide = u"<?xml version='1.0'?><a>x</a>";
    const std::string wideBytes(reinterpret_cast<const char*>(wide.data()), 2 * wide.size());
    EXPECT_EQ(guessXMLCharEncoding(wideBytes), CharEncoding::Utf16);
    std::string utf32;
    // Spells out each unit with its lowest byte first, whatever the order of the host, to agree
    // with the mark put before it.
    for (const char c : std::string("<?xml version='1.0'?><a/>")) utf32 += std::string{c, 0, 0, 0};
    EXPECT_EQ(guessXMLCharEncoding("\xFF\xFE\0\0"s + utf32), CharEncoding::Utf32);

    EXPECT_EQ(guessJSONCharEncoding(std::string_view("{\0\"\0a\0"sv)), CharEncoding::Utf16);
    EXPECT_EQ(guessJSONCharEncoding("{\"a"), CharEncoding::Utf8);
}

// Whatever the text after it holds: CJK is mostly units without a zero byte, and so is UTF-32 beyond ASCII.
TEST(EncodingGuess, TellsTheUnitsByTheFirstCharacter) {
    // The zero bytes around an ASCII character give away width and order. In the first two cases
    // the second unit is 4E2D, written as - and N, and has no zero byte. The last case is too
    // short to tell UTF-16 from UTF-32 and stays Bytes.
    const std::vector<std::pair<std::string, UnitLayout>> layouts = {
        {"<\0-N"s, UnitLayout::Utf16Little}, {"\0<N-"s, UnitLayout::Utf16Big}, {"\n\0\0\0"s, UnitLayout::Utf32Little},
        {"\0\0\0<"s, UnitLayout::Utf32Big},  {"<?xm", UnitLayout::Bytes},      {"<\0"s, UnitLayout::Bytes}};
    for (const auto& [bytes, layout] : layouts) EXPECT_EQ(leadingUnitLayout(bytes), layout) << bytes;

    std::u16string cjk = u"<r>";
    for (int i = 0; i < 40; ++i) cjk += u"\u4E2D\u6587";
    // The 166 bytes hold just three zero bytes, those of <r>, so a guess by their share would miss
    // the layout.
    EXPECT_EQ(guessXMLCharEncoding({reinterpret_cast<const char*>(cjk.data()), 2 * cjk.size()}), CharEncoding::Utf16);
    const std::u32string latin = U"<?xml version='1.0'?>\n<r>caf\u00E9</r>";
    EXPECT_EQ(guessXMLCharEncoding({reinterpret_cast<const char*>(latin.data()), 4 * latin.size()}),
              CharEncoding::Utf32);
}

// The guess takes the first read; the rest comes a few bytes at a time.
TEST(EncodingGuess, LetsTheParserReadUtf16AndCodePages) {
    const std::u16string wide = u"\uFEFF<?xml version='1.0'?><a>\u00E9\u4E2D</a>";
    // 27 bytes end in the middle of the fourteenth unit, and the reads of three go on cutting
    // units.
    TrickleSource wideSource(std::string(reinterpret_cast<const char*>(wide.data()), 2 * wide.size()), 3, 27);
    XMLPullParser wideParser(&wideSource, 1024);
    EXPECT_EQ(tokensOf(wideParser), "?xml <a> '\u00E9\u4E2D' </a> ");

    // The first 47 bytes reach just past the declaration, so the guess sees the name of the code
    // page. In windows-1252, 80 is the euro sign.
    TrickleSource latin("<?xml version='1.0' encoding='windows-1252'?><a>caf\xE9 \x80</a>", 3, 47);
    XMLPullParser latinParser(&latin, 1024);
    EXPECT_EQ(tokensOf(latinParser), "?xml <a> 'caf\u00E9 \u20AC' </a> ");
}

// However few bytes the first read gives, the guess waits for those that it looks at.
TEST(EncodingGuess, WaitsForTheFewBytesThatItNeeds) {
    const auto littleEndian = [](std::u16string_view text) {
        return std::string(reinterpret_cast<const char*>(text.data()), 2 * text.size());
    };
    const auto tokens = [](PullParser&& parser) {
        parser.setAutoDetectEncoding(true);
        return tokensOf(parser);
    };
    TrickleSource plainJson("{\"r\":[{\"a\":\"\xC3\xA9\"}]}", 1000);
    const std::string json = tokens(JSONPullParser(&plainJson, 1024));
    for (const std::u16string_view mark : {u"", u"\uFEFF"}) {
        // One byte is half a unit, and three are still too few to tell UTF-16 from UTF-32, so the
        // guess has to fetch more.
        for (const std::size_t first : {1, 2, 3, 5, 24}) {
            TrickleSource wideJson(littleEndian(std::u16string(mark) + u"{\"r\":[{\"a\":\"\u00E9\"}]}"), 7, first);
            EXPECT_EQ(tokens(JSONPullParser(&wideJson, 1024)), json) << first;
            TrickleSource wideXml(littleEndian(std::u16string(mark) + u"<?xml version='1.0'?><a>\u00E9\u4E2D</a>"), 7,
                                  first);
            EXPECT_EQ(tokens(XMLPullParser(&wideXml, 1024)), "?xml <a> '\u00E9\u4E2D' </a> ") << first;
        }
    }
}

}  // namespace
}  // namespace brisvane
