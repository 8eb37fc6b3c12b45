/*
 * Decodes the plain values of Parquet column chunks into cells, with one reader class for each way
 * a value is stored. For a window, decodePlain() checks that the page still holds as many values
 * as are present, moves the position in the page forward, and gives place() a callback that yields
 * the next cell. Cells point into the page, at shared constants, or into a storage that is filled
 * on the way. ParquetColumnReader::make() picks the class from the column's schema element; the
 * classes themselves are local to this unit.
 */
#include <bit>
#include <optional>
#include <utility>

#include "common/byte_order.h"
#include "common/message.h"
#include "common/utf.h"
#include "datasets/parquet/parquet_column_reader.h"

// The readers of each physical type.
namespace brisvane::parquet {
namespace {

// Boolean cells point at one of these two, so they need no storage of their own.
constexpr std::uint32_t kKeys[] = {0, 1};

// The keyword keeps GCC and Clang from warning about the non-standard type in pedantic builds.
__extension__ using Int128 = __int128;

// Values that are read as they lie: cells point into the page, or into the dictionary's copy of it.
template <std::size_t kSize, MetaType kType>
class InPlaceReader final : public ParquetColumnReader {
public:
    InPlaceReader(int chunkIndex, bool optional) : ParquetColumnReader(chunkIndex, optional, missingCellOf(kType)) {}
    MetaType metaType() const override { return kType; }

private:
    // Divides the bytes instead of multiplying the count, which could overflow: a false count of 2
    // to the 62nd times 4 would wrap to 0 in 64 bits and pass. Ten bytes hold two values of four.
    bool holdsPlain(std::size_t count, std::span<const std::uint8_t> bytes) const override {
        return count <= bytes.size() / kSize;
    }

    Status decodePlain(const Window& window, PlainValues& in, PageBuffer<char16_t>& /*storage*/) override {
        // Unsigned arithmetic: the offset must not lie beyond the end of the bytes. A window that
        // asks for too much fails before the position has moved.
        if (window.present > (in.bytes.size() - in.offset) / kSize) return Status::Failed;
        const std::uint8_t* value = in.bytes.data() + in.offset;
        in.taken += window.present;
        in.offset += window.present * kSize;
        // The callback must run once for each present value, in order, as it steps the pointer
        // itself. With a size of 4 and an offset of 8, the cells point at the bytes 8, 12, 16 and
        // so on.
        place(window, [&] { return std::exchange(value, value + kSize); });
        return Status::Ok;
    }
};

// Values that become doubles in a storage of their own.
template <std::size_t kSize, class Convert>
class DoubleReader final : public ParquetColumnReader {
public:
    DoubleReader(int chunkIndex, bool optional) : ParquetColumnReader(chunkIndex, optional, kMissingDoubleCell) {}
    MetaType metaType() const override { return MetaType::Double; }

private:
    bool holdsPlain(std::size_t count, std::span<const std::uint8_t> bytes) const override {
        return count <= bytes.size() / kSize;
    }

    Status decodePlain(const Window& window, PlainValues& in, PageBuffer<char16_t>& storage) override {
        if (window.present > (in.bytes.size() - in.offset) / kSize) return Status::Failed;
        const std::uint8_t* value = in.bytes.data() + in.offset;
        in.taken += window.present;
        in.offset += window.present * kSize;
        constexpr std::size_t kUnits = sizeof(double) / sizeof(char16_t);
        // A double takes four units, so 10 present values need 40. The whole size is set before
        // the first cell is made, because cells point into the storage and growing it later could
        // move it.
        char16_t* converted = storage.resize(window.present * kUnits);
        place(window, [&] {
            storeLittle(converted, Convert()(std::exchange(value, value + kSize)));
            return std::exchange(converted, converted + kUnits);
        });
        return Status::Ok;
    }
};

// Whole numbers beyond 2 to the 53rd are rounded: 9007199254740993 becomes 9007199254740992.
struct FromInt64 {
    double operator()(const std::uint8_t* bytes) const { return static_cast<double>(loadLittle<std::int64_t>(bytes)); }
};

// Widening a float is exact, so a stored 0.1 comes out as about 0.100000001490116.
struct FromFloat {
    double operator()(const std::uint8_t* bytes) const { return loadLittle<float>(bytes); }
};

// A little-endian two's complement integer of 96 bits.
struct FromInt96 {
    // The upper four bytes are loaded signed and carry the sign, while the lower eight stay
    // unsigned so that their top bit does not spread into the upper part. Twelve bytes of 0xFF
    // give a high part of -1 and a low part of all ones, together -1.
    double operator()(const std::uint8_t* bytes) const {
        const auto low = loadLittle<std::uint64_t>(bytes);
        const auto high = loadLittle<std::int32_t>(bytes + 8);
        return static_cast<double>((static_cast<Int128>(high) << 64) | static_cast<Int128>(low));
    }
};

class BooleanReader final : public ParquetColumnReader {
public:
    BooleanReader(int chunkIndex, bool optional) : ParquetColumnReader(chunkIndex, optional, kMissingKeyCell) {}
    MetaType metaType() const override { return MetaType::Key; }

private:
    bool takesDictionary() const override { return false; }

    bool holdsPlain(std::size_t count, std::span<const std::uint8_t> bytes) const override {
        return count <= bytes.size() * 8;
    }

    // One bit for each value: a window may begin inside a byte.
    Status decodePlain(const Window& window, PlainValues& in, PageBuffer<char16_t>& /*storage*/) override {
        if (window.present > in.bytes.size() * 8 - in.taken) return Status::Failed;
        const std::uint8_t* const bytes = in.bytes.data();
        // The position is counted in values here, not in bytes, so taken is used and offset stays
        // as it is. With 10 values taken, the next one is bit 2 of byte 1, counted from the lowest
        // bit.
        std::size_t bit = in.taken;
        place(window, [&] {
            const std::size_t at = bit++;
            return &kKeys[(bytes[at / 8] >> (at % 8)) & 1U];
        });
        in.taken += window.present;
        return Status::Ok;
    }
};

// UTF-8 texts, each with its length in front, or all of one fixed length.
class TextReader final : public ParquetColumnReader {
public:
    TextReader(int chunkIndex, bool optional, std::int32_t fixedLength)
        : ParquetColumnReader(chunkIndex, optional, kMissingTextCell), fixedLength_(fixedLength) {}
    MetaType metaType() const override { return MetaType::Text; }

private:
    // The bytes that the first `count` texts of `bytes` take, prefixes included; none when the bytes end first.
    std::optional<std::size_t> extent(std::size_t count, std::span<const std::uint8_t> bytes) const {
        // make() passes 0 or a positive length, so the cast cannot turn a negative one into a huge
        // size.
        const auto fixed = static_cast<std::size_t>(fixedLength_);
        if (fixed > 0) {
            if (count > bytes.size() / fixed) return std::nullopt;
            return count * fixed;
        }
        std::size_t at = 0;
        for (std::size_t i = 0; i < count; ++i) {
            // Each check compares with the bytes that remain, and the four prefix bytes are known
            // to be there before they are subtracted, so nothing wraps below zero. The texts "ab"
            // and "" together take 4 + 2 + 4 = 10 bytes.
            if (bytes.size() - at < 4) return std::nullopt;
            const std::size_t length = loadLittle<std::uint32_t>(bytes.data() + at);
            if (length > bytes.size() - at - 4) return std::nullopt;
            at += 4 + length;
        }
        return at;
    }

    // For texts with prefixes this walks all of them, since only a prefix tells where the next
    // text starts.
    bool holdsPlain(std::size_t count, std::span<const std::uint8_t> bytes) const override {
        return extent(count, bytes).has_value();
    }

    Status decodePlain(const Window& window, PlainValues& values, PageBuffer<char16_t>& storage) override {
        const std::span<const std::uint8_t> bytes = values.bytes.subspan(values.offset);
        // Covers the prefixes and lengths of all present texts, so the callback below reads them
        // without checks of its own.
        const auto size = extent(window.present, bytes);
        if (!size) return Status::Failed;
        values.taken += window.present;
        values.offset += *size;
        const bool prefixed = fixedLength_ == 0;
        const auto fixed = static_cast<std::size_t>(fixedLength_);
        // A unit for each byte at most, and room for the length prefix in front of each text.
        constexpr std::size_t kPrefixUnits = PackedUtf16String::kMaxPrefixBytes / 2;
        // A character of three bytes gives one unit and one of four bytes gives two, so the byte
        // count is enough for the text.
        char16_t* units = storage.resize(window.present * kPrefixUnits + *size);
        const char* in = reinterpret_cast<const char*>(bytes.data());
        bool badByte = false;
        place(window, [&] {
            std::size_t length = fixed;
            if (prefixed) {
                length = loadLittle<std::uint32_t>(in);
                in += 4;
            }
            // Zero bytes at the end are dropped as padding: "ab" in a fixed length of 5 comes out
            // as two characters. A zero byte inside the text stays.
            std::string_view text(in, length);
            in += length;
            while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
            units += kPrefixUnits;
            char16_t* const textEnd = utf8ToUtf16(text, units, badByte);
            // Sealing has to wait until the text is converted, as its length in units is known
            // only then. The next text begins right behind this one, after its own room for a
            // prefix.
            const Cell cell = PackedUtf16String::seal(units, static_cast<std::size_t>(textEnd - units));
            units = textEnd;
            return cell;
        });
        return Status::Ok;
    }

    std::int32_t fixedLength_;  // 0 for texts with their length in front
};

}  // namespace

Result<std::unique_ptr<ParquetColumnReader>> ParquetColumnReader::make(const SchemaElement& element, int chunkIndex,
                                                                       bool int64ToKey) {
    // A column that states no repetition is taken as required.
    const std::int32_t repetition = element.repetition_type.isSet ? element.repetition_type.value : kRequired;
    if (repetition == kRepeated) return Failure{"a column is nested, as a repeated field"};
    if (repetition != kRequired && repetition != kOptional) return Failure{"a column has an unknown repetition"};
    const bool optional = repetition == kOptional;
    // A missing type becomes -1 and ends in the error of the default case.
    const std::int32_t type = element.type.isSet ? element.type.value : -1;
    switch (type) {
        case kBoolean:
            return std::make_unique<BooleanReader>(chunkIndex, optional);
        case kInt32:
            return std::make_unique<InPlaceReader<4, MetaType::Key>>(chunkIndex, optional);
        // As a key, 4294967301 becomes 5: the cell points at the low half, while the reader still
        // steps eight bytes from value to value. Without int64ToKey the numbers become doubles.
        case kInt64:
            // The low half of a little-endian number is its first four bytes.
            if (int64ToKey) return std::make_unique<InPlaceReader<8, MetaType::Key>>(chunkIndex, optional);
            return std::make_unique<DoubleReader<8, FromInt64>>(chunkIndex, optional);
        case kInt96:
            return std::make_unique<DoubleReader<12, FromInt96>>(chunkIndex, optional);
        case kFloat:
            return std::make_unique<DoubleReader<4, FromFloat>>(chunkIndex, optional);
        case kDouble:
            return std::make_unique<InPlaceReader<8, MetaType::Double>>(chunkIndex, optional);
        case kByteArray:
            return std::make_unique<TextReader>(chunkIndex, optional, 0);
        case kFixedLenByteArray:
            // A length of 0 has to be refused, as it would make TextReader look for prefixes.
            if (!element.type_length.isSet || element.type_length.value <= 0) {
                return Failure{"a FIXED_LEN_BYTE_ARRAY column has no length"};
            }
            return std::make_unique<TextReader>(chunkIndex, optional, element.type_length.value);
        default:
            return Failure{formatMessage("a column has the unknown type %1", type)};
    }
}

}  // namespace brisvane::parquet
