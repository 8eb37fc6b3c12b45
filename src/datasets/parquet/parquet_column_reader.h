#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/meta_info.h"
#include "core/status.h"
#include "datasets/parquet/page_buffer.h"
#include "datasets/parquet/parquet_decompressor.h"
#include "datasets/parquet/parquet_metadata.h"
#include "datasets/parquet/parquet_transports.h"
#include "io/readable_file.h"

namespace brisvane::parquet {

// Values as cells, and the memory that those cells point into.
struct DecodedValues {
    PageBuffer<Cell> cells;
    PageBuffer<char16_t> storage;    // converted values
    PageBuffer<std::uint8_t> bytes;  // the page's own bytes, for values that are taken where they lie

    void clear() {
        cells.clear();
        storage.clear();
    }
};

// What the columns of a file share: the codecs, each made when a chunk first needs it, and the memory of the steps
// that leave nothing behind.
struct PageScratch {
    std::unique_ptr<SnappyDecompressor> snappy;
    std::unique_ptr<GzipDecompressor> gzip;
    PageBuffer<std::uint8_t> stored;
    PageBuffer<std::uint8_t> decompressed;
    PageBuffer<std::uint8_t> levels;
    PageBuffer<std::uint32_t> indices;
};

// Where the reader of a column takes its pages from.
struct ChunkSource {
    ReadableFile& file;
    std::int64_t fileSize;
    PageScratch& scratch;
};

// Reads the values of one column of a flat schema, chunk by chunk. A cell stays valid until the next value.
class ParquetColumnReader {
public:
    // Pages of more values are refused, so that a damaged header cannot take all memory.
    static constexpr std::int64_t kLargestPage = std::int64_t{1} << 23;

    // Fails with the reason for a type, a repetition or a length that it cannot read.
    static Result<std::unique_ptr<ParquetColumnReader>> make(const SchemaElement& element, int chunkIndex,
                                                             bool int64ToKey);
    virtual ~ParquetColumnReader() = default;

    virtual MetaType metaType() const = 0;

    // Each of these fails with a reason.
    Status startChunk(const RowGroup& group, ChunkSource source);
    // Null on failure.
    Cell nextValue() {
        if (next_ == end_ && failed(readNextPage())) return nullptr;
        return *next_++;
    }
    const QString& reason() const { return reason_; }

protected:
    // `missing` is the cell of a null.
    ParquetColumnReader(int chunkIndex, bool optional, Cell missing);

    // Turns `count` values of PLAIN encoding into cells, appended to `out`. The bytes stay until the cells go.
    virtual Status decodePlain(std::size_t count, std::span<const std::uint8_t> bytes, DecodedValues& out) = 0;
    virtual bool takesDictionary() const { return true; }
    // Whether the cells of PLAIN values point into the page.
    virtual bool keepsPageBytes() const { return false; }

private:
    Status refuse(const QString& reason);
    Status readNextPage();
    Status fillHeld(std::size_t room);
    Status readPageHeader(PageHeader& header);
    Result<std::span<const std::uint8_t>> readPageBody(std::size_t size);
    Status uncompress(std::span<const std::uint8_t>& data, std::int64_t size, bool kept);
    void keepBytes(std::span<const std::uint8_t>& data);
    Status readDataPage(const PageHeader& header, std::span<const std::uint8_t> stored);
    Status decodeLevels(std::int32_t encoding, bool withLength, std::span<const std::uint8_t>& data, std::size_t count);
    Status decodeValues(std::int32_t encoding, std::span<const std::uint8_t> data, std::size_t count);
    Status decodeIndices(std::span<const std::uint8_t> data, std::size_t count);
    void spreadOverLevels(std::size_t count);
    Status setDictionary(const PageHeader& header, std::span<const std::uint8_t> stored);

    const int chunkIndex_;
    const bool optional_;
    const Cell missing_;

    std::optional<ChunkSource> source_;
    ParquetDecompressor* decompressor_ = nullptr;
    std::int64_t position_ = 0;    // of the next byte to be held
    std::int64_t valuesLeft_ = 0;  // in the row group
    bool endOfFile_ = false;
    std::shared_ptr<ParquetMemoryTransport> held_;
    std::unique_ptr<CompactProtocol<ParquetMemoryTransport>> protocol_;

    DecodedValues values_;        // the page's, nulls included
    const Cell* next_ = nullptr;  // among the page's cells
    const Cell* end_ = nullptr;
    DecodedValues dictionary_;
    bool hasDictionary_ = false;
    QString reason_;
};

}  // namespace brisvane::parquet
