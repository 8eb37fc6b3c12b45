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
#include "datasets/parquet/rle_bit_packed.h"
#include "io/readable_file.h"

namespace brisvane::parquet {

// The PLAIN values of a page or of a dictionary, and how far they have been taken.
struct PlainValues {
    std::span<const std::uint8_t> bytes;  // all of them
    std::size_t taken = 0;                // values
    std::size_t offset = 0;               // bytes of the values taken, where each takes whole bytes
};

// What the columns of a file share: the codecs, each made when a chunk first needs it, and the memory of a page that
// is longer than the bytes that a column holds, until it is decompressed or copied.
struct PageScratch {
    std::unique_ptr<SnappyDecompressor> snappy;
    std::unique_ptr<GzipDecompressor> gzip;
    PageBuffer<std::uint8_t> stored;
};

// Where the reader of a column takes its pages from.
struct ChunkSource {
    ReadableFile& file;
    std::int64_t fileSize;
    PageScratch& scratch;
};

// The definition levels of a page, decoded a window at a time: in the hybrid encoding, or bit-packed from the highest
// bit on, as the format's older encoding has them.
class PageLevels {
public:
    void setHybrid(std::span<const std::uint8_t> data) {
        hybrid_ = RleBitPackedDecoder(data, 1);
        highestFirst_ = {};
        isHybrid_ = true;
    }
    void setHighestFirst(std::span<const std::uint8_t> bits) {
        highestFirst_ = bits;
        taken_ = 0;
        isHybrid_ = false;
    }

    // How many of the first `count` levels are 1, before any is decoded; none when the levels end first.
    std::optional<std::size_t> present(std::size_t count) const;
    // One byte for each of the next `count` levels. False when they end first.
    [[nodiscard]] bool decode(std::uint8_t* out, std::size_t count);

private:
    bool isHybrid_ = true;
    RleBitPackedDecoder hybrid_;
    std::span<const std::uint8_t> highestFirst_;
    std::size_t taken_ = 0;
};

// Reads the values of one column of a flat schema, chunk by chunk, into windows of cells that the reader fills for
// all columns at once.
//
// A page is checked whole when it is read: its levels are counted, its dictionary indices looked at and its PLAIN
// values measured. Its levels, indices and cells are then decoded a window at a time: the memory follows the size of
// the window, whatever the number of values of the page, and the cells and converted values of a window stay in the
// cache. A window never reaches past the page, so that the cells that point into it stay valid.
class ParquetColumnReader {
public:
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
    Status uncompress(std::span<const std::uint8_t>& data, std::int64_t size, PageBuffer<std::uint8_t>& kept);
    static void keepBytes(std::span<const std::uint8_t>& data, PageBuffer<std::uint8_t>& kept);
    Status readDataPage(const PageHeader& header, std::span<const std::uint8_t> stored);
    Status startLevels(std::int32_t encoding, bool withLength, std::span<const std::uint8_t>& data, std::size_t count,
                       std::size_t& present);
    Status takeValues(std::int32_t encoding, std::span<const std::uint8_t> data, std::size_t count);
    Status startIndices(std::span<const std::uint8_t> data, std::size_t count);
    Status setDictionary(const PageHeader& header, std::span<const std::uint8_t> stored);

    const int chunkIndex_;
    const bool optional_;
    const Cell missing_;

    std::optional<ChunkSource> source_;
    ParquetDecompressor* decompressor_ = nullptr;
    std::int64_t position_ = 0;    // of the next byte to be held
    std::int64_t chunkEnd_ = 0;    // as the chunk states it, where that lies in the file
    std::int64_t valuesLeft_ = 0;  // in the row group
    bool endOfFile_ = false;
    std::shared_ptr<ParquetMemoryTransport> held_;
    std::unique_ptr<CompactProtocol<ParquetMemoryTransport>> protocol_;

    // The current page: what it decompressed to, or its own copy, which its levels, indices and values are read from
    // until it is used up.
    PageBuffer<std::uint8_t> pageBytes_;
    PageBuffer<std::uint8_t> levelBytes_;  // of a page of the second version, whose levels stand apart
    PageLevels levels_;
    bool indexed_ = false;
    RleBitPackedDecoder indices_;
    PlainValues plain_;
    std::size_t pageValues_ = 0;  // nulls included
    std::size_t pageTaken_ = 0;   // values that went into windows, nulls included

    // The current window.
    PageBuffer<std::uint8_t> windowLevels_;    // one for each value
    PageBuffer<std::uint32_t> windowIndices_;  // one for each present value, when they refer to the dictionary
    PageBuffer<char16_t> storage_;             // the values that the window's cells point to, when they are converted

    // The current chunk's dictionary: its entries' cells, the values they point to and its own copy of its bytes.
    PageBuffer<Cell> entries_;
    PageBuffer<char16_t> entryStorage_;
    PageBuffer<std::uint8_t> entryBytes_;
    bool hasDictionary_ = false;
    QString reason_;
};

}  // namespace brisvane::parquet
