/*
 * Turns the bytes of a table's fields into cells. columnTypeOf picks the first rule in kFieldRules
 * for a field's letter and dialect, and the rule's converter is then called for record after
 * record. The converters share one DbfConversion: new values go into its cells, and as a converter
 * returns nothing but a cell, a memo file that cannot be read leaves its failure there for
 * DbfTable::convert to pick up.
 */
#include "datasets/dbf/dbf_fields.h"

#include <bit>
#include <charconv>

#include "common/ascii.h"
#include "common/byte_order.h"
#include "common/cells.h"
#include "common/date_text.h"

namespace brisvane {
namespace {

// A field's text: up to the first NUL, without white space at either end.
std::string_view contentOf(std::string_view field) { return trimmed(field.substr(0, field.find('\0'))); }

// Numbers and dates stay as they are written, whatever the table's encoding.
enum class Characters { Encoded, Latin1 };

template <Characters kCharacters>
[[gnu::noinline]] Cell convertAnyText(DbfConversion& conversion, std::string_view field) {
    const std::string_view text = contentOf(field);
    if (kCharacters == Characters::Encoded) return conversion.decoder.cell(text, conversion.cells);
    char16_t* const units = reserveUnits(conversion.cells, text.size());
    latin1ToUtf16(text, units);
    return PackedUtf16String::seal(units, text.size());
}

// This is where the reader spends its time. How much of a field is padding cannot be predicted, so the field is
// widened whole, and a bit for each byte tells where its text lies. It holds 1 to kBlocks * 16 bytes.
template <Characters kCharacters, std::size_t kBlocks>
Cell convertShortText(DbfConversion& conversion, std::string_view field) {
    char16_t* const units = reserveUnits(conversion.cells, kBlocks * ByteBlock::kSize);
    std::uint64_t blanks = 0;
    std::uint64_t unusual = 0;
    // Whole blocks are read, so up to 31 bytes behind the field are touched: one of 33 bytes reads
    // 64. kDbfFieldSlack covers this, and the units reserved above are whole blocks too.
    for (std::size_t at = 0; at < kBlocks * ByteBlock::kSize; at += ByteBlock::kSize) {
        const ByteBlock block(field.data() + at);
        block.widenTo(units + at);
        blanks |= block.equalTo(' ') << at;
        unusual |= block.controlOrBeyondAscii() << at;
    }
    // The shift comes before the `&` and drops the bits behind the field. For "  42 ", 5 bytes,
    // bits 2 and 3 remain: start is 2, the bit width 4, the length 2. An empty field would shift
    // by 64, which is undefined, so convertText catches it first.
    const std::uint64_t text = ~blanks & ~std::uint64_t{0} >> (64 - field.size());
    if (text == 0) return kEmptyTextCell;

    const std::size_t start = std::countr_zero(text);
    const std::size_t length = std::bit_width(text) - start;
    // A NUL counts as a control character, so a text with one inside goes on to convertAnyText,
    // which cuts it there.
    if ((unusual & text) == 0 && (kCharacters == Characters::Latin1 || conversion.decoder.keepsAscii())) {
        return PackedUtf16String::seal(units + start, length);
    }
    return convertAnyText<kCharacters>(conversion, {field.data() + start, length});
}

template <Characters kCharacters>
Cell convertText(DbfConversion& conversion, std::string_view field) {
    constexpr std::size_t kBlock = ByteBlock::kSize;
    if (field.empty()) return kEmptyTextCell;
    if (field.size() <= kBlock) return convertShortText<kCharacters, 1>(conversion, field);
    if (field.size() <= 2 * kBlock) return convertShortText<kCharacters, 2>(conversion, field);
    // A blank tail goes 16 bytes at a time: a field of 254 bytes with 20 characters shrinks to 62
    // and still takes the four-block way.
    while (field.size() > 4 * kBlock && ByteBlock(&field[field.size() - kBlock]).equalTo(' ') == 0xFFFF)
        field.remove_suffix(kBlock);
    if (field.size() <= 4 * kBlock) return convertShortText<kCharacters, 4>(conversion, field);
    return convertAnyText<kCharacters>(conversion, field);
}

// The first byte decides; the rule's needed length of 1 makes sure that there is one. Other
// characters, such as '?' or a blank, give the missing key. A cell is the address of its value, so
// the constants are static to outlive the call.
Cell convertLogical(DbfConversion& /*conversion*/, std::string_view field) {
    static constexpr std::uint32_t kFalse = 0;
    static constexpr std::uint32_t kTrue = 1;
    if (std::string_view("TtYyPp1").find(field[0]) != std::string_view::npos) return &kTrue;
    if (std::string_view("FfNn0").find(field[0]) != std::string_view::npos) return &kFalse;
    return kMissingKeyCell;
}

Cell convertInteger(DbfConversion& conversion, std::string_view field) {
    return doubleCell(conversion.cells, loadLittle<std::int32_t>(field.data()));
}

// A little-endian key or double is a cell already.
Cell convertInPlace(DbfConversion& /*conversion*/, std::string_view field) { return field.data(); }

Cell convertDateTime(DbfConversion& conversion, std::string_view field) {
    return dateTimeCell(conversion.cells, loadLittle<std::int32_t>(field.data()), loadLittle<std::int32_t>(&field[4]));
}

// dBase 7 stores numbers so that their bytes sort: big-endian, with the sign bit turned round.
std::uint32_t loadSortableInteger(std::string_view field) { return loadBig<std::uint32_t>(field.data()) ^ 0x80000000; }

// The bytes 80 00 00 05 give 5, and 7F FF FF FF become 0xFFFFFFFF, which the cast reads as -1.
Cell convertLevel7Integer(DbfConversion& conversion, std::string_view field) {
    return doubleCell(conversion.cells, static_cast<std::int32_t>(loadSortableInteger(field)));
}

Cell convertLevel7Key(DbfConversion& conversion, std::string_view field) {
    return keyCell(conversion.cells, loadSortableInteger(field));
}

Cell convertLevel7Double(DbfConversion& conversion, std::string_view field) {
    constexpr std::uint64_t kTopBit = std::uint64_t{1} << 63;
    const auto bits = loadBig<std::uint64_t>(field.data());
    // A set top bit marks a positive number, which lost nothing but its sign bit's meaning; a
    // negative one has its bits inverted throughout. 1.0 is stored as BF F0 00..., -1.0 as 40 0F
    // FF....
    return doubleCell(conversion.cells, std::bit_cast<double>((bits & kTopBit) != 0 ? bits ^ kTopBit : ~bits));
}

Cell convertLevel7Timestamp(DbfConversion& conversion, std::string_view field) {
    constexpr std::int64_t kJulianDayOfDayZero = 1'721'425;  // day 1 is 0001-01-01
    const auto stored = loadBig<double>(field.data());
    // Written this way round, the test turns NaN away too. The upper bound keeps the cast to 64
    // bits defined.
    if (!(stored >= 0 && stored < 0x1p62)) return kEmptyTextCell;
    const auto milliseconds = static_cast<std::int64_t>(stored);
    return dateTimeCell(conversion.cells, kJulianDayOfDayZero + milliseconds / kMillisecondsPerDay, milliseconds);
}

// Nothing when the field holds no block number.
std::optional<std::uint64_t> memoBlockOf(std::string_view field, MemoFile::Kind kind) {
    constexpr std::size_t kWrittenOutLength = 10;
    if (kind == MemoFile::Kind::Fpt && field.size() != kWrittenOutLength) {
        // Blanks stand for no memo; read as a binary number they would be block 0x20202020.
        return field.starts_with("    ") ? 0 : loadLittle<std::uint32_t>(field.data());
    }
    const std::string_view digits = contentOf(field);
    std::uint64_t block = 0;
    // Without digits the block stays 0, which means no memo. from_chars stops at the first
    // character that is no digit, so it fails just when no digit comes first or the number
    // overflows.
    if (!digits.empty() && std::from_chars(digits.begin(), digits.end(), block).ec != std::errc()) return std::nullopt;
    return block;
}

Cell convertMemo(DbfConversion& conversion, std::string_view field) {
    if (!conversion.memo || conversion.failure) return kMissingTextCell;
    const auto block = memoBlockOf(field, conversion.memo->kind());
    if (block == 0) return kEmptyTextCell;

    // A block number that cannot be read is not equal to 0, so it gets here and counts as a lost
    // memo, like one that the file does not hold.
    const auto stored = block ? conversion.memo->text(*block) : std::nullopt;
    if (!stored) {
        // Once this is set, the test at the top makes further memos missing without another read
        // of the file.
        conversion.failure = stored.failure();
        return kMissingTextCell;
    }
    if (!*stored) {
        ++conversion.lostMemos;
        return kMissingTextCell;
    }
    std::string_view text = **stored;
    if (conversion.memo->kind() == MemoFile::Kind::Dbt)
        text = conversion.memosEndAtNul ? contentOf(text) : trimmed(text);
    return conversion.decoder.cell(text, conversion.cells);
}

// In a rule, Any fits whatever the table is; for a table, it means neither FoxPro nor level 7.
enum class Dialect { Any, FoxPro, Level7 };

struct FieldRule {
    std::string_view letters;
    Dialect dialect;
    // The converters for fixed sizes read this many bytes without a check of their own.
    std::size_t neededLength;
    DbfColumnType column;
};

// The first rule for a letter and a dialect holds.
constexpr FieldRule kFieldRules[] = {
    {"I", Dialect::Level7, 4, {MetaType::Double, convertLevel7Integer}},
    {"+", Dialect::Level7, 4, {MetaType::Key, convertLevel7Key}},
    {"O", Dialect::Level7, 8, {MetaType::Double, convertLevel7Double}},
    {"@", Dialect::Level7, 8, {MetaType::Text, convertLevel7Timestamp}},
    {"B", Dialect::FoxPro, 8, {MetaType::Double, convertInPlace}},
    {"C", Dialect::Any, 0, {MetaType::Text, convertText<Characters::Encoded>}},
    {"DNF", Dialect::Any, 0, {MetaType::Text, convertText<Characters::Latin1>}},
    {"L", Dialect::Any, 1, {MetaType::Key, convertLogical}},
    {"I", Dialect::Any, 4, {MetaType::Double, convertInteger}},
    {"+", Dialect::Any, 4, {MetaType::Key, convertInPlace}},
    {"O0", Dialect::Any, 8, {MetaType::Double, convertInPlace}},
    {"T@", Dialect::Any, 8, {MetaType::Text, convertDateTime}},
    {"M", Dialect::Any, 4, {MetaType::Text, convertMemo}},
};

}  // namespace

// The first rule that fits decides, even when the field is too short for it: later rules are not
// tried then. A 'B' field outside FoxPro fits no rule and gives no column.
std::optional<DbfColumnType> columnTypeOf(const DbfField& field, const DbfHeader& header) {
    const Dialect dialect = header.level7 ? Dialect::Level7 : header.isFoxPro() ? Dialect::FoxPro : Dialect::Any;
    for (const FieldRule& rule : kFieldRules) {
        if (rule.dialect != Dialect::Any && rule.dialect != dialect) continue;
        if (rule.letters.find(field.type) == std::string_view::npos) continue;
        return field.length >= rule.neededLength ? std::optional(rule.column) : std::nullopt;
    }
    return std::nullopt;
}

}  // namespace brisvane
