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

// Reads the values of one column of a flat schema, chunk by chunk, into windows of cells that the reader fills for
// all columns at once.
//
// A page is checked and its levels and dictionary indices decoded when it is read, but its cells are made a window
// at a time: the cells and converted values of a window stay in the cache, and the memory stays small whatever the
// size of the pages. A window never reaches past the page, so that the cells that point into it stay valid.
class ParquetColumnReader {
public:
    // Pages of more values are refused, so that a damaged header cannot take all memory.
    static constexpr std::int64_t kLargestPage = std::int64_t{1} << 23;

    // Where the cells of a window go, and which of its values are present.
    struct Window {
        const std::uint8_t* levels;  // one for each value, or none when all are present
        std::size_t count;           // values, nulls included
        std::size_t present;
        Cell* out;           // the first value's cell
        std::size_t stride;  // cells from one value's to the next one's
    };

    // Fails with the reason for a type, a repetition or a length that it cannot read.
    static Result<std::unique_ptr<ParquetColumnReader>> make(const SchemaElement& element, int chunkIndex,
                                                             bool int64ToKey);
    virtual ~ParquetColumnReader() = default;

    virtual MetaType metaType() const = 0;

    // Each of these fails with a reason.
    Status startChunk(const RowGroup& group, ChunkSource source);
    // The values that the current page still has, the next page read when it is used up.
    Status valuesInPage(std::size_t& count);
    // The cells of the next `count` values, at most those of valuesInPage. They stay valid until the next call.
    Status take(Cell* out, std::size_t stride, std::size_t count);
    const QString& reason() const { return reason_; }

protected:
    // `missing` is the cell of a null.
    ParquetColumnReader(int chunkIndex, bool optional, Cell missing);

    // Whether `bytes` hold `count` values of PLAIN encoding.
    virtual bool holdsPlain(std::size_t count, std::span<const std::uint8_t> bytes) const = 0;
    // Turns the next `window.present` values of `in` into the window's cells, the missing cell where its levels say.
    // Converted values go into `storage`, which is the window's alone. Fails when the bytes end first.
    virtual Status decodePlain(const Window& window, PlainValues& in, PageBuffer<char16_t>& storage) = 0;
    virtual bool takesDictionary() const { return true; }

    // Puts `next()` into the cell of each present value of the window, and the missing cell into the others.
    template <class Next>
    void place(const Window& window, Next next) const {
        Cell* out = window.out;
        if (!window.levels) {
            for (std::size_t i = 0; i < window.count; ++i, out += window.stride) *out = next();
            return;
        }
        for (std::size_t i = 0; i < window.count; ++i, out += window.stride) {
            *out = window.levels[i] ? next() : missing_;
        }
    }

private:
    Status refuse(const QString& reason);
    Status readNextPage();
    Status fillHeld(std::size_t room);
    Status readPageHeader(PageHeader& header);
    Result<std::span<const std::uint8_t>> readPageBody(std::size_t size);
    Status uncompress(std::span<const std::uint8_t>& data, std::int64_t size, PageBuffer<std::uint8_t>* kept);
    static void keepBytes(std::span<const std::uint8_t>& data, PageBuffer<std::uint8_t>& kept);
    Status readDataPage(const PageHeader& header, std::span<const std::uint8_t> stored);
    Status decodeLevels(std::int32_t encoding, bool withLength, std::span<const std::uint8_t>& data, std::size_t count);
    Status takeValues(std::int32_t encoding, std::span<const std::uint8_t> data, std::size_t count);
    Status decodeIndices(std::span<const std::uint8_t> data, std::size_t count);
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
    PageBuffer<std::uint8_t> pageBytes_;  // what it decompressed to, or its own copy, when its values are PLAIN
    PageBuffer<std::uint8_t> levels_;     // one byte for each value
    PageBuffer<std::uint32_t> indices_;   // one for each present value, when it refers to the dictionary
    bool indexed_ = false;
    PlainValues plain_;
    std::size_t pageValues_ = 0;  // nulls included
    std::size_t pageTaken_ = 0;   // values that went into windows, nulls included
    std::size_t indexTaken_ = 0;

    PageBuffer<char16_t> storage_;  // the values that the window's cells point to, when they are converted

    // The current chunk's dictionary: its entries' cells, the values they point to and its own copy of its bytes.
    PageBuffer<Cell> entries_;
    PageBuffer<char16_t> entryStorage_;
    PageBuffer<std::uint8_t> entryBytes_;
    bool hasDictionary_ = false;
    QString reason_;
};

}  // namespace brisvane::parquet
