#include <gmock/gmock.h>

#include "datasets/parquet/rle_bit_packed.h"
#include "parquet/parquet_builder.h"

namespace brisvane::parquet {
namespace {

using namespace std::string_literals;
using testing::ElementsAre;
using testing::HasSubstr;

template <class Structure>
Result<std::uint32_t> parse(const std::string& bytes, Structure& structure) {
    auto transport = std::make_shared<ParquetMemoryTransport>(bytes.size());
    std::memcpy(transport->buffer().data(), bytes.data(), bytes.size());
    auto protocol = makeCompactProtocol(transport, static_cast<std::int32_t>(bytes.size()));
    return readMetadata(*protocol, structure);
}

// A FileMetaData of one leaf and one row group, with the fields that a test replaces or adds.
std::string footer(const std::string& replaced, const std::string& by) {
    FileMetaData metadata;
    metadata.version = 1;
    metadata.num_rows = 3;
    for (const char* name : {"schema", "x"}) {
        auto element = gshim_object_new<SchemaElement>();
        element->name = name;
        metadata.schema.add(std::move(element));
    }
    auto group = gshim_object_new<RowGroup>();
    auto chunk = gshim_object_new<ColumnChunk>();
    chunk->meta_data.isSet = true;
    chunk->meta_data.value.path_in_schema.add(std::make_unique<std::string>("x"));
    chunk->meta_data.value.encodings.value = kRle;
    group->columns.add(std::move(chunk));
    metadata.row_groups.add(std::move(group));
    std::string bytes = serialized(metadata);
    if (!replaced.empty()) bytes.replace(bytes.find(replaced), replaced.size(), by);
    return bytes;
}

TEST(ParquetMetadata, StructuresReadBackWithTheirFieldsAndDefaults) {
    FileMetaData read;
    ASSERT_TRUE(parse(footer("", ""), read));
    EXPECT_EQ(read.version, 1);
    EXPECT_EQ(read.num_rows, 3);
    EXPECT_FALSE(read.created_by.isSet);
    ASSERT_EQ(read.schema.size(), 2U);
    EXPECT_EQ(read.schema[1].name, "x");
    EXPECT_EQ(read.row_groups[0].columns[0].meta_data.value.encodings.value, kRle);

    DataPageHeaderV2 v2;
    ASSERT_TRUE(parse(serialized(DataPageHeaderV2{}), v2));
    EXPECT_TRUE(v2.is_compressed.value);
    EXPECT_FALSE(v2.is_compressed.isSet);

    // Only the name, id 4, is required: a string of one byte, then the stop.
    SchemaElement element;
    element.name = "a";
    EXPECT_EQ(serialized(element), "\x48\x01"s + "a" + '\0');
}

TEST(ParquetMetadata, OnlyTheFirstEncodingIsKeptAndWritten) {
    // encodings: a list of three i32 (PLAIN, RLE, BIT_PACKED) in place of the one that was written.
    const std::string one = "\x19\x15\x06"s;  // list header: one i32; RLE as a zigzag varint
    ColumnMetaData meta;
    meta.path_in_schema.add(std::make_unique<std::string>("x"));
    meta.encodings.value = kRle;
    const std::string written = serialized(meta);
    ASSERT_THAT(written, HasSubstr(one));
    std::string three = written;
    three.replace(three.find(one), one.size(), "\x19\x35\x00\x06\x08"s);
    ColumnMetaData read;
    ASSERT_TRUE(parse(three, read));
    EXPECT_EQ(read.encodings.value, kPlain);
    EXPECT_EQ(serialized(read), std::string(written).replace(written.find(one), one.size(), "\x19\x15\x00"s));
}

TEST(ParquetMetadata, UnknownFieldsAreSkippedAndRequiredOnesChecked) {
    FileMetaData metadata;
    // Key-value metadata (field 5, a list of structures) after the row groups, and "created_by".
    const std::string kv = "\x19\x1C\x18\x01k\x18\x01v\x00"s;
    ASSERT_TRUE(parse(footer("", "").insert(footer("", "").size() - 1, kv + "\x18\x03"
                                                                            "abc"s),
                      metadata));
    EXPECT_EQ(metadata.created_by.value, "abc");

    // num_rows (field 3) as an i32 counts as missing.
    const std::string numRows = "\x16\x06"s;
    FileMetaData wrongType;
    const auto failed = parse(footer(numRows, "\x15\x06"s), wrongType);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.reason(), "FileMetaData has no num_rows");

    Statistics statistics;
    ASSERT_TRUE(
        parse("\x18\x0A"
              "0123456789\x00"s,
              statistics));
    EXPECT_TRUE(statistics.max.isSet);

    // A skipped field may nest structures only 100 deep.
    std::string deep = "\x1C"s;
    for (int i = 0; i < 120; ++i) deep += "\x1C";
    FileMetaData tooDeep;
    EXPECT_FALSE(parse(deep + std::string(121, '\0'), tooDeep));

    // A skipped map or list may not claim more items than its size in bytes can be counted in: 2^30 of them.
    for (const std::string& huge : {"\xFB\x80\x80\x80\x80\x04\x55"s, "\xF9\xF7\x80\x80\x80\x80\x04"s}) {
        FileMetaData claimed;
        EXPECT_FALSE(parse(huge + std::string(8, '\0'), claimed));
    }
}

TEST(ParquetTransports, BuffersArraysAndCursors) {
    gshim_ptr_array<int> array;
    std::vector<std::size_t> capacities;
    for (int i = 0; i < 3000; ++i) {
        array.add(std::make_unique<int>(i));
        if (capacities.empty() || capacities.back() != array.capacity()) capacities.push_back(array.capacity());
    }
    EXPECT_THAT(capacities, ElementsAre(1, 4, 16, 64, 256, 512, 1024, 2048, 4096));

    ParquetMemoryTransport memory(30);
    for (std::uint8_t i = 0; i < 30; ++i) memory.buffer().data()[i] = i;
    memory.setCursor(10);
    memory.compact();
    EXPECT_EQ(memory.length(), 20U);
    EXPECT_EQ(memory.begin()[0], 10);
    memory.setCursor(18);
    std::uint8_t out[4];
    EXPECT_EQ(memory.read(out, 4), 2U);
    memory.setCursor(18);
    EXPECT_THROW(memory.readAll(out, 4), apache::thrift::transport::TTransportException);
}

TEST(ParquetHybrid, RunsOfBothKindsAndACutLastRun) {
    // An RLE run of 3 fives, then a bit-packed run of two groups whose second is cut short after 3 values.
    const std::string bytes = "\x06\x05\x05\x88\xC6\xFA\x2A"s;
    const std::span data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    std::uint32_t values[14];
    ASSERT_TRUE(RleBitPackedDecoder(data, 3).decode(values, 13));
    EXPECT_THAT(std::span(values, 13), ElementsAre(5, 5, 5, 0, 1, 2, 3, 4, 5, 6, 7, 2, 5));
    EXPECT_FALSE(RleBitPackedDecoder(data, 3).decode(values, 14));
}

// Windows end inside runs and inside groups of eight, and a scan leaves the values to be decoded.
TEST(ParquetHybrid, ValuesComeTheSameInPiecesOfAnySize) {
    for (const int width : {1, 3, 9, 17, 32}) {
        const std::uint32_t mask = width == 32 ? 0xFFFFFFFF : (1U << width) - 1;
        std::vector<std::uint32_t> wanted;
        for (std::uint32_t i = 0; i < 37; ++i) wanted.push_back((i * 2654435761U) & mask);
        // A bit-packed run, an RLE run of 21, another bit-packed run.
        std::string bytes = indicesOf(wanted, width).substr(1) + '\x2A' +
                            std::string(reinterpret_cast<const char*>(&mask), static_cast<std::size_t>(width + 7) / 8) +
                            indicesOf(wanted, width).substr(1);
        const std::span data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        std::vector<std::uint32_t> all = wanted;
        all.resize(40);  // the rest of the last group of eight
        all.insert(all.end(), 21, mask);
        all.insert(all.end(), wanted.begin(), wanted.end());

        for (const std::size_t piece : {1, 3, 7, 8, 13, 64}) {
            RleBitPackedDecoder decoder(data, width);
            std::vector<std::uint32_t> values(all.size());
            std::vector<std::uint32_t> scanned;
            for (std::size_t at = 0; at < all.size(); at += piece) {
                const std::size_t count = std::min(piece, all.size() - at);
                ASSERT_TRUE(decoder.scan<std::uint32_t>(
                    count,
                    [&](std::uint32_t value, std::size_t n) {
                        scanned.insert(scanned.end(), n, value);
                        return true;
                    },
                    [&](std::span<const std::uint32_t> some) {
                        scanned.insert(scanned.end(), some.begin(), some.end());
                        return true;
                    }));
                ASSERT_TRUE(decoder.decode(values.data() + at, count)) << width << ' ' << piece << ' ' << at;
            }
            EXPECT_EQ(values, all) << width << ' ' << piece;
            EXPECT_EQ(scanned, all) << width << ' ' << piece;
            if (width == 1) {
                const auto ones = RleBitPackedDecoder(data, width).countOnes(all.size());
                EXPECT_EQ(ones, std::count(all.begin(), all.end(), 1U)) << piece;
                EXPECT_FALSE(RleBitPackedDecoder(data, width).countOnes(all.size() + 4).has_value());
            }
            // The last group's three values beyond the 37, then the end.
            std::uint32_t more[4];
            EXPECT_TRUE(decoder.decode(more, 3)) << width << ' ' << piece;
            EXPECT_FALSE(decoder.decode(more, 1)) << width << ' ' << piece;
        }
    }
}

// Bits counted a word at a time, from a run's start and from inside it.
TEST(ParquetHybrid, OnesAreCountedWithoutDecoding) {
    std::vector<bool> levels;
    for (int i = 0; i < 1000; ++i) levels.push_back(i % 3 != 0 || i % 7 == 0);
    const std::string bytes = levelsOf(levels, true);
    const std::span data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    for (const std::size_t skipped : {0, 5, 64, 131}) {
        RleBitPackedDecoder decoder(data, 1);
        std::vector<std::uint8_t> some(skipped + 1);
        ASSERT_TRUE(decoder.decode(some.data(), skipped));
        const auto ones = decoder.countOnes(levels.size() - skipped);
        EXPECT_EQ(ones, std::count(levels.begin() + static_cast<std::ptrdiff_t>(skipped), levels.end(), true))
            << skipped;
    }
}

// Long bit-packed runs of every width, cut where the values that are asked for end.
TEST(ParquetHybrid, LongBitPackedRunsOfEveryWidth) {
    for (int width = 1; width <= 32; ++width) {
        const std::uint64_t mask = (std::uint64_t{1} << width) - 1;
        std::vector<std::uint32_t> wanted;
        for (std::uint64_t i = 0; i < 99; ++i) wanted.push_back(static_cast<std::uint32_t>((i * 2654435761U) & mask));
        std::string bytes = indicesOf(wanted, width).substr(1);
        const std::size_t needed = (wanted.size() * width + 7) / 8;
        bytes.resize(1 + needed);
        const std::span data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        std::vector<std::uint32_t> values(wanted.size());
        ASSERT_TRUE(RleBitPackedDecoder(data, width).decode(values.data(), values.size())) << width;
        EXPECT_EQ(values, wanted) << width;
        values.push_back(0);
        const bool oneMoreFits = (values.size() * width + 7) / 8 == needed;
        EXPECT_EQ(RleBitPackedDecoder(data, width).decode(values.data(), values.size()), oneMoreFits) << width;
    }
}

}  // namespace
}  // namespace brisvane::parquet
