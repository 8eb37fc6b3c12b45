#pragma once

#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/cell.h"
#include "core/status.h"
#include "datasets/parquet/page_buffer.h"
#include "datasets/parquet/parquet_metadata.h"
#include "datasets/parquet/parquet_transports.h"
#include "datasets/parquet/rle_bit_packed.h"
#include "io/writable_file.h"

namespace brisvane::parquet {

class ParquetWriter;

// The pages of one column in the open row group, compressed, each with room for its header in front.
class ParquetColumnWriter {
public:
    // What a finished chunk takes in the file.
    struct ChunkTotals {
        std::int64_t start = 0;
        std::int64_t uncompressed = 0;
        std::int64_t compressed = 0;
    };

    ParquetColumnWriter(ParquetWriter& writer, std::int32_t physicalType, std::optional<std::int32_t> convertedType,
                        std::size_t valueSize);
    virtual ~ParquetColumnWriter() = default;

    // Each of these fails with the writer's reason.
    virtual Status addValue(Cell cell) = 0;
    // Writes the held pages into the file.
    Status finishChunk(ChunkTotals& totals);

    std::int32_t physicalType() const { return physicalType_; }
    std::optional<std::int32_t> convertedType() const { return convertedType_; }
    bool holdsValues() const { return count_ > 0 || !held_.empty(); }

protected:
    void addNull() {
        levels_.add(false);
        ++count_;
    }
    // Where the next value goes; `countPresent` then says how long it was. A value of fixed size always has room there;
    // a text has it after `makeRoom`.
    std::uint8_t* nextValue() { return page_.data() + levelRoom_ + used_; }
    void makeRoom(std::size_t bytes) {
        if (used_ + bytes > valueRoom_) growValues(used_ + bytes);
    }
    void countPresent(std::size_t bytes) {
        levels_.add(true);
        ++count_;
        used_ += bytes;
    }
    // The page is closed when it holds its limit of values; values of a fixed size get more room before.
    Status closeIfFull() { return count_ >= growAt_ ? growOrClose() : Status::Ok; }
    Status flushPage();
    Status refuse(const QString& reason);
    void noteReplacement();

    std::size_t used_ = 0;   // bytes of values in the open page
    std::size_t valueRoom_;  // for the bytes of values
    ParquetWriter& writer_;

private:
    struct HeldPage {
        std::unique_ptr<std::uint8_t[]> bytes;  // the header's room, then the compressed page
        std::size_t compressed;
        std::size_t uncompressed;
        std::int32_t values;
    };

    Status growOrClose();
    void growValues(std::size_t bytes);
    void resizePage();
    void updateGrowAt();

    const std::int32_t physicalType_;
    const std::optional<std::int32_t> convertedType_;
    RleBitPackedEncoder levels_;
    // Room for the levels, then for the values. Both grow as pages need them, up to what a page can need.
    PageBuffer<std::uint8_t> page_;
    std::size_t levelRoom_;
    std::size_t largestLevels_;
    std::size_t largestValues_;
    const std::size_t valueSize_;  // 0 for texts
    std::size_t limit_;            // values in a page
    std::size_t growAt_;           // values after which the page grows or is closed
    std::size_t count_ = 0;        // values in the open page, nulls included
    std::vector<HeldPage> held_;
};

// Writes one Parquet file of optional columns from rows: PLAIN values in Snappy pages, row groups held in memory
// until they pass a size. Nothing is logged: a failure has a reason.
class ParquetWriter {
public:
    // Letters: 'F' double, 'I' INT32, 'K' INT32 as UINT_32, 'L' INT64, 'S' and 'U' text.
    Status open(const QString& name, const QStringList& columnNames, const std::string& letters, std::int64_t pageSize,
                std::int64_t rowGroupSize);
    // The cells in the order of the columns.
    Status addRow(std::span<const Cell> cells);
    // Completes the file. The file is whole only when this succeeds.
    Status close();

    bool isOpen() const { return file_ != nullptr; }
    // The bytes written into the file so far.
    std::int64_t filePosition() const { return filePosition_; }
    std::int64_t rows() const { return rows_; }
    const QString& reason() const { return reason_; }
    // Whether a text held a lone surrogate, which was written as U+FFFD.
    bool replacedSurrogates() const { return replacedSurrogates_; }

private:
    friend class ParquetColumnWriter;

    Status fail(const QString& reason);
    Status makeColumns();
    Status flushRowGroup();
    Status writeFooter();

    struct RowGroupRecord {
        std::int64_t rows;
        std::int64_t bytes;
        std::vector<ParquetColumnWriter::ChunkTotals> chunks;
    };

    std::unique_ptr<WritableFile> file_;
    std::vector<std::string> names_;  // UTF-8
    std::string letters_;
    std::int64_t pageSize_ = 0;
    std::int64_t threshold_ = 0;
    std::vector<std::unique_ptr<ParquetColumnWriter>> columns_;
    PageBuffer<char> compressed_;
    PageHeader pageHeader_;
    std::shared_ptr<ParquetMemoryTransport> headerTransport_;
    std::unique_ptr<CompactProtocol<ParquetMemoryTransport>> headerProtocol_;
    std::int64_t filePosition_ = 0;
    std::int64_t groupStart_ = 0;
    std::int64_t heldBytes_ = 0;
    std::int64_t rows_ = 0;
    std::int64_t rowsFlushed_ = 0;
    std::vector<RowGroupRecord> groups_;
    bool replacedSurrogates_ = false;
    QString reason_;
};

}  // namespace brisvane::parquet
