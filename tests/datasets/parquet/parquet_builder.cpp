/*
 * Assembles a whole Parquet file in memory: the magic, the pages of each row group, the footer,
 * the footer's length and the magic again. column() and rowGroup() only collect descriptions.
 * bytes() lays them out and notes each chunk's offsets in the metadata while the file string
 * grows, so the footer can only be made last. The free functions encode page bodies, as plain
 * values or as runs of levels and indices, and the caller joins them. Stated numbers are written
 * as given, so a file can contradict itself.
 */
#include "parquet/parquet_builder.h"

#include <snappy.h>
#include <zlib.h>

#include <cstring>

#include "common/byte_order.h"

namespace brisvane::parquet {
namespace {

// Copies the values as they lie in memory, which is the plain encoding on a little-endian host.
// The check for an empty vector keeps memcpy from being handed a null pointer.
template <class T>
std::string plainOf(const std::vector<T>& values) {
    std::string bytes(values.size() * sizeof(T), '\0');
    if (!values.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// Seven bits to a byte, lowest first, with the top bit set on each byte but the last: 300 becomes
// AC 02. Zero still gives one byte.
std::string uleb128(std::uint64_t value) {
    std::string bytes;
    for (;; value >>= 7) {
        if (value < 0x80) return bytes + static_cast<char>(value);
        bytes += static_cast<char>((value & 0x7F) | 0x80);
    }
}

std::string withLength(const std::string& bytes) {
    std::string length(4, '\0');
    storeLittle(length.data(), static_cast<std::uint32_t>(bytes.size()));
    return length + bytes;
}

// One bit-packed run. The header is the number of groups of eight, doubled, plus one; the low bit
// tells it from an RLE run. The last group is padded with zeros. {2, 0, 1, 2} at width 2 gives the
// header 03 and the bytes 92 00.
std::string bitPacked(const std::vector<std::uint32_t>& values, int bitWidth) {
    const std::size_t groups = (values.size() + 7) / 8;
    const std::string header = uleb128(groups * 2 + 1);
    std::string bytes(groups * bitWidth, '\0');
    for (std::size_t i = 0; i < values.size(); ++i) {
        for (int bit = 0; bit < bitWidth; ++bit) {
            const std::size_t at = i * bitWidth + bit;
            if (values[i] >> bit & 1) bytes[at / 8] = static_cast<char>(bytes[at / 8] | 1 << (at % 8));
        }
    }
    return header + bytes;
}

std::string gzipped(const std::string& bytes) {
    z_stream stream{};
    // The 16 added to the window bits asks zlib for a gzip wrapper instead of its own.
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, MAX_WBITS + 16, 8, Z_DEFAULT_STRATEGY);
    // deflate is called once, with Z_FINISH, so room for the worst case must be there beforehand;
    // total_out then cuts off what was not used.
    std::string out(deflateBound(&stream, bytes.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<const Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// A codec other than Snappy and gzip leaves the bytes as they are, so a chunk can be labelled kLzo
// without an LZO encoder.
std::string compressed(std::int32_t codec, const std::string& bytes) {
    if (codec == kSnappy) {
        std::string out;
        snappy::Compress(bytes.data(), bytes.size(), &out);
        return out;
    }
    // Two gzip members, as some writers make them.
    if (codec == kGzip) return gzipped(bytes.substr(0, bytes.size() / 2)) + gzipped(bytes.substr(bytes.size() / 2));
    return bytes;
}

}  // namespace

ParquetBuilder& ParquetBuilder::column(const std::string& name, std::int32_t type, std::int32_t repetition,
                                       std::int32_t typeLength) {
    SchemaElement element;
    element.name = name;
    element.type.set(type);
    element.repetition_type.set(repetition);
    // With the default of 0 the field stays unset, not zero.
    if (typeLength > 0) element.type_length.set(typeLength);
    columns_.push_back(std::move(element));
    return *this;
}

ParquetBuilder& ParquetBuilder::rowGroup(std::int64_t rows, std::vector<Chunk> chunks) {
    groups_.push_back({rows, std::move(chunks)});
    return *this;
}

ParquetBuilder& ParquetBuilder::statedRows(std::int64_t rows) {
    statedRows_ = rows;
    return *this;
}

// Leaves the builder as it is, so more can be set on it and bytes() called again.
std::string ParquetBuilder::bytes() const {
    std::string file = "PAR1";
    FileMetaData metadata;
    metadata.version = 1;
    // The schema is a flattened tree: the root comes first, and its child count says how many of
    // the following elements are its own.
    auto root = gshim_object_new<SchemaElement>();
    root->name = "schema";
    root->num_children.set(static_cast<std::int32_t>(columns_.size()));
    metadata.schema.add(std::move(root));
    for (const SchemaElement& column : columns_) {
        auto element = gshim_object_new<SchemaElement>();
        *element = column;
        metadata.schema.add(std::move(element));
    }

    for (const Group& group : groups_) {
        auto rowGroup = gshim_object_new<RowGroup>();
        rowGroup->num_rows = group.rows;
        metadata.num_rows += group.rows;
        for (std::size_t j = 0; j < group.chunks.size(); ++j) {
            const Chunk& chunk = group.chunks[j];
            auto columnChunk = gshim_object_new<ColumnChunk>();
            ColumnMetaData& meta = columnChunk->meta_data.value;
            columnChunk->meta_data.isSet = true;
            columnChunk->file_offset = static_cast<std::int64_t>(file.size());
            // at() throws when a group has more chunks than there are columns; fewer are written
            // as they are.
            meta.type = columns_.at(j).type.value;
            meta.path_in_schema.add(std::make_unique<std::string>(columns_[j].name));
            meta.codec = chunk.codec;
            meta.num_values = group.rows;
            // Negative until the first data page is met; a chunk without one keeps -1.
            meta.data_page_offset = -1;
            for (const Page& page : chunk.pages) {
                const bool second = page.type == kDataPageV2;
                // Levels of a second-version page stay outside the compressed part, and only such
                // a page can opt out of compression through `compressed`.
                const std::string data = second && !page.compressed ? page.body : compressed(chunk.codec, page.body);
                PageHeader header;
                header.type = page.type;
                header.uncompressed_page_size =
                    page.statedSize.value_or(static_cast<std::int32_t>(page.levels.size() + page.body.size()));
                header.compressed_page_size =
                    page.storedSize.value_or(static_cast<std::int32_t>(page.levels.size() + data.size()));
                if (page.type == kDictionaryPage) {
                    header.dictionary_page_header.set({page.values, page.encoding, {}});
                    meta.dictionary_page_offset.set(static_cast<std::int64_t>(file.size()));
                } else if (second) {
                    DataPageHeaderV2 v2;
                    v2.num_values = page.values;
                    v2.num_rows = page.values;
                    v2.encoding = page.encoding;
                    v2.definition_levels_byte_length = static_cast<std::int32_t>(page.levels.size());
                    v2.is_compressed.set(page.compressed);
                    header.data_page_header_v2.set(v2);
                } else {
                    header.data_page_header.set({page.values, page.encoding, kRle, kBitPacked, {}});
                }
                if (page.type != kDictionaryPage && meta.data_page_offset < 0) {
                    meta.data_page_offset = static_cast<std::int64_t>(file.size());
                }
                // The offsets above were taken before this append, so they point at page headers.
                // A header given in the page replaces the serialized one, together with the sizes
                // computed for it.
                file += (page.header.empty() ? serialized(header) : page.header) + page.levels + data;
            }
            meta.total_compressed_size = static_cast<std::int64_t>(file.size()) - columnChunk->file_offset;
            meta.total_uncompressed_size = meta.total_compressed_size;
            rowGroup->columns.add(std::move(columnChunk));
        }
        metadata.row_groups.add(std::move(rowGroup));
    }
    // Being optional, a stated count of 0 takes effect too.
    if (statedRows_) metadata.num_rows = *statedRows_;

    const std::string footer = serialized(metadata);
    std::string length(4, '\0');
    storeLittle(length.data(), static_cast<std::uint32_t>(footer.size()));
    return file + footer + length + "PAR1";
}

std::string plainInt32s(const std::vector<std::int32_t>& values) { return plainOf(values); }
std::string plainInt64s(const std::vector<std::int64_t>& values) { return plainOf(values); }
std::string plainDoubles(const std::vector<double>& values) { return plainOf(values); }

// An empty text still takes the four bytes of its length, unlike a null, which takes none.
std::string plainTexts(const std::vector<std::string>& texts) {
    std::string bytes;
    for (const std::string& text : texts) {
        std::string length(4, '\0');
        storeLittle(length.data(), static_cast<std::uint32_t>(text.size()));
        bytes += length + text;
    }
    return bytes;
}

// A first-version page keeps the levels inside its body and needs the length to find where the
// values start. A second-version page states it in its header, hence `bare`.
std::string levelsOf(const std::vector<bool>& present, bool bare) {
    const std::string hybrid = bitPacked({present.begin(), present.end()}, 1);
    return bare ? hybrid : withLength(hybrid);
}

std::string indicesOf(const std::vector<std::uint32_t>& indices, int bitWidth) {
    return static_cast<char>(bitWidth) + bitPacked(indices, bitWidth);
}

// An RLE header is the count doubled, with the low bit clear. Widening to 64 bits first keeps a
// count of 2^31 or more from wrapping. For (3, true) the length 2 is followed by 06 01.
std::string levelRun(std::uint32_t count, bool present) {
    return withLength(uleb128(std::uint64_t{count} * 2) + static_cast<char>(present ? 1 : 0));
}

// The repeated value is written as a single byte, which suits bit widths from 1 to 8.
std::string indexRun(std::uint32_t count, std::uint8_t index, int bitWidth) {
    return static_cast<char>(bitWidth) + uleb128(std::uint64_t{count} * 2) + static_cast<char>(index);
}

}  // namespace brisvane::parquet
