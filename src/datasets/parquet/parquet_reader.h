#pragma once

#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/one_row.h"
#include "datasets/parquet/parquet_column_reader.h"
#include "datasets/parquet/parquet_metadata.h"
#include "io/readable_file.h"

namespace brisvane::parquet {

// Reads one Parquet file of a flat schema into rows, one column reader for each column it gives.
class ParquetReader {
public:
    enum class Outcome { Row = 0, End = 1, Failed = 2, NoData = 10 };

    // The rows that the row groups have, when it is not the number that the file states.
    struct RowCountMismatch {
        std::int64_t read;
        std::int64_t stated;
    };

    // Fails when the file does not open. `selection` empty: all columns.
    Status open(OneRow& row, const QString& name, bool int64ToKey, const QStringList& selection);
    // The first row declares the columns. After End the reader has let go of the file.
    Outcome readRow();
    // Why the last readRow failed.
    const QString& reason() const { return reason_; }
    std::optional<RowCountMismatch> rowCountMismatch() const { return mismatch_; }

    // From any thread.
    float computeCompletion() const;
    void close();

private:
    Outcome fail(const QString& reason);
    Outcome failInColumn(std::size_t column);
    Status readFooter();
    Outcome start();
    Status makeColumns(QStringList& names, std::vector<MetaInfo>& metas);
    Status startGroup();
    Outcome nextGroup();
    Outcome nextWindow();

    OneRow* row_ = nullptr;
    QStringList selection_;
    bool int64ToKey_ = true;
    ReadableFileHandle file_;
    std::int64_t fileSize_ = 0;
    bool started_ = false;
    gshim_object<FileMetaData> metadata_;
    std::vector<std::unique_ptr<ParquetColumnReader>> columns_;
    PageScratch scratch_;

    std::size_t group_ = 0;
    std::int64_t groupRows_ = 0;
    // The rows whose cells are made at once, a column at a time: the cells and converted values of a window stay in
    // the cache.
    static constexpr std::int64_t kWindowRows = 1024;
    static constexpr std::int64_t kWindowCells = 65536;
    PageBuffer<Cell> window_;  // a row after another
    std::size_t windowRows_ = 0;
    std::size_t windowNext_ = 0;
    std::int64_t delivered_ = 0;  // from the current group, into windows
    std::int64_t finished_ = 0;   // rows of the groups before
    // For the completion, which comes from another thread.
    std::atomic<std::int64_t> rowsRead_ = 0;
    std::atomic<std::int64_t> stated_ = 0;
    std::optional<RowCountMismatch> mismatch_;
    QString reason_;
};

}  // namespace brisvane::parquet
