#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datasets/parquet/metadata_io.h"

namespace brisvane::parquet {

// The bytes of a Parquet file, page by page as a test wants them.
class ParquetBuilder {
public:
    struct Page {
        std::int32_t type = kDataPage;
        std::int32_t values = 0;
        std::int32_t encoding = kPlain;
        std::string body;                          // as it is before compression: levels, then values
        std::string levels{};                      // of a page of the second version, apart from the body
        bool compressed = true;                    // of a page of the second version
        std::optional<std::int32_t> storedSize{};  // instead of the true compressed size
        std::optional<std::int32_t> statedSize{};  // instead of the true uncompressed size
        std::string header{};                      // the page header's bytes, instead of those of the fields above
    };
    struct Chunk {
        std::int32_t codec = kUncompressed;
        std::vector<Page> pages;
    };

    ParquetBuilder& column(const std::string& name, std::int32_t type, std::int32_t repetition = kOptional,
                           std::int32_t typeLength = 0);
    ParquetBuilder& rowGroup(std::int64_t rows, std::vector<Chunk> chunks);
    // The footer's own row count, instead of the sum of the groups'.
    ParquetBuilder& statedRows(std::int64_t rows);

    std::string bytes() const;

private:
    std::vector<SchemaElement> columns_;
    struct Group {
        std::int64_t rows;
        std::vector<Chunk> chunks;
    };
    std::vector<Group> groups_;
    std::optional<std::int64_t> statedRows_;
};

// Page bodies.
std::string plainInt32s(const std::vector<std::int32_t>& values);
std::string plainInt64s(const std::vector<std::int64_t>& values);
std::string plainDoubles(const std::vector<double>& values);
std::string plainTexts(const std::vector<std::string>& texts);
// Definition levels as bit-packed groups, with the length in front unless `bare`.
std::string levelsOf(const std::vector<bool>& present, bool bare = false);
// Dictionary indices: the bit width, then bit-packed groups.
std::string indicesOf(const std::vector<std::uint32_t>& indices, int bitWidth);
// One RLE run of levels, with the length in front, or of dictionary indices, with the bit width in front.
std::string levelRun(std::uint32_t count, bool present);
std::string indexRun(std::uint32_t count, std::uint8_t index, int bitWidth);

// What a metadata structure becomes in the compact protocol.
template <class Structure>
std::string serialized(const Structure& structure) {
    for (std::size_t room = std::size_t{1} << 16; room <= std::size_t{1} << 28; room *= 2) {
        auto transport = std::make_shared<ParquetMemoryTransport>(room);
        auto protocol = makeCompactProtocol(transport, static_cast<std::int32_t>(room));
        if (writeMetadata(*protocol, structure)) {
            return {reinterpret_cast<const char*>(transport->begin()), transport->cursor()};
        }
    }
    return {};
}

}  // namespace brisvane::parquet
