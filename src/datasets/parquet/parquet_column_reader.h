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
    PageBuffer<std::uint8_t> bytes;  // a copy of the values, for those that are taken where they lie

    void clear() {
        cells.clear();
        storage.clear();
    }
};

// The PLAIN values of a page or of a dictionary, and how far they have been taken.
struct PlainValues {
    std::span<const std::uint8_t> bytes;  // all of them
    std::size_t taken = 0;                // values
    std::size_t offset = 0;               // bytes of the values taken, where each takes whole bytes
};

// What the columns of a file share: the codecs, each made when a chunk first needs it, and the memory of the steps
// that leave nothing behind.
struct PageScratch {
    std::unique_ptr<SnappyDecompressor> snappy;
    std::unique_ptr<GzipDecompressor> gzip;
    PageBuffer<std::uint8_t> stored;
    PageBuffer<std::uint8_t> decompressed;
};

// Where the reader of a column takes its pages from.
struct ChunkSource {
    ReadableFile& file;
    std::int64_t fileSize;
    PageScratch& scratch;
};

// Reads the values of one column of a flat schema, chunk by chunk. A cell stays valid until the next value.
//
// A page is checked and its levels and dictionary indices decoded when it is read, but its cells are made a window
// at a time: the cells and converted values of a window stay in the cache, and the memory stays small whatever the
// size of the pages.
class ParquetColumnReader {
public:
    // Pages of more values are refused, so that a damaged header cannot take all memory.
    static constexpr std::int64_t kLargestPage = std::int64_t{1} << 23;
    // The values, nulls included, that are turned into cells at once.
    static constexpr std::size_t kWindow = 1024;

    // Fails with the reason for a type, a repetition or a length that it cannot read.
    static Result<std::unique_ptr<ParquetColumnReader>> make(const SchemaElement& element, int chunkIndex,
                                                             bool int64ToKey);
    virtual ~ParquetColumnReader() = default;

    virtual MetaType metaType() const = 0;

    // Each of these fails with a reason.
    Status startChunk(const RowGroup& group, ChunkSource source);
    // Null on failure.
    Cell nextValue() {
        if (next_ == end_ && failed(nextWindow())) return nullptr;
        return *next_++;
    }
    const QString& reason() const { return reason_; }

protected:
    // `missing` is the cell of a null.
    ParquetColumnReader(int chunkIndex, bool optional, Cell missing);

    // Whether `bytes` hold `count` values of PLAIN encoding.
    virtual bool holdsPlain(std::size_t count, std::span<const std::uint8_t> bytes) const = 0;
    // Turns the next `count` values of `in` into cells, appended to `out`. The bytes stay until the cells go. Fails
    // when the bytes end first.
    virtual Status decodePlain(std::size_t count, PlainValues& in, DecodedValues& out) = 0;
    virtual bool takesDictionary() const { return true; }

private:
    Status refuse(const QString& reason);
    Status nextWindow();
    Status decodeWindow(const std::uint8_t* levels, std::size_t count);
    Status readNextPage();
    Status fillHeld(std::size_t room);
    Status readPageHeader(PageHeader& header);
    Result<std::span<const std::uint8_t>> readPageBody(std::size_t size);
    Status uncompress(std::span<const std::uint8_t>& data, std::int64_t size, bool kept);
    void keepBytes(std::span<const std::uint8_t>& data);
    Status readDataPage(const PageHeader& header, std::span<const std::uint8_t> stored);
    Status decodeLevels(std::int32_t encoding, bool withLength, std::span<const std::uint8_t>& data, std::size_t count);
    Status takeValues(std::int32_t encoding, std::span<const std::uint8_t> data, std::size_t count);
    Status decodeIndices(std::span<const std::uint8_t> data, std::size_t count);
    void spreadOverLevels(const std::uint8_t* levels, std::size_t count);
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

    // The current page.
    PageBuffer<std::uint8_t> pageBytes_;  // its own copy, or what it decompressed to, when its values are PLAIN
    PageBuffer<std::uint8_t> levels_;     // one byte for each value
    PageBuffer<std::uint32_t> indices_;   // one for each present value, when it refers to the dictionary
    bool indexed_ = false;
    PlainValues plain_;
    std::size_t pageValues_ = 0;  // nulls included
    std::size_t pageTaken_ = 0;   // values that went into windows, nulls included
    std::size_t indexTaken_ = 0;

    DecodedValues values_;        // the window's, nulls included
    const Cell* next_ = nullptr;  // among the window's cells
    const Cell* end_ = nullptr;
    DecodedValues dictionary_;
    bool hasDictionary_ = false;
    QString reason_;
};

}  // namespace brisvane::parquet
