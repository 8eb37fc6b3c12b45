/*
 * Gives the rows of a flat Parquet file one at a time, while decoding them a column at a time into
 * windows. The first readRow reads the footer at the file's end, makes the column readers and
 * starts the first row group. Later calls copy a row out of the window, refill it when it is used
 * up, and move on to the next group when the current one is. Inside these steps Outcome::Row means
 * go on, and any other outcome is handed up to the caller.
 */
#include "datasets/parquet/parquet_reader.h"

#include <algorithm>
#include <string_view>

#include "common/byte_order.h"
#include "common/message.h"
#include "datasets/parquet/metadata_io.h"

namespace brisvane::parquet {
namespace {

constexpr std::string_view kMagic = "PAR1";
constexpr std::int64_t kTailSize = 8;  // the footer's length and the magic

}  // namespace

// Nothing of the file is parsed yet: the footer waits for the first readRow. The row is kept as a
// pointer, so it has to outlive the reading.
Status ParquetReader::open(OneRow& row, const QString& name, bool int64ToKey, const QStringList& selection) {
    row_ = &row;
    int64ToKey_ = int64ToKey;
    selection_ = selection;
    return file_.open(name, ReadableFileHandle::Access::Sequential);
}

ParquetReader::Outcome ParquetReader::fail(const QString& reason) {
    reason_ = reason;
    return Outcome::Failed;
}

Status ParquetReader::readFooter() {
    if (!file_) {
        reason_ = "it is not open";
        return Status::Failed;
    }
    // The footer is found by counting back from the size, so a file that cannot tell its size
    // cannot be read.
    fileSize_ = file_->size();
    if (fileSize_ < 0) {
        reason_ = "it is not a plain file, such as a pipe, and a Parquet file is read from its end";
        return Status::Failed;
    }
    if (fileSize_ < kTailSize) {
        reason_ = "the file is too short for a Parquet file";
        return Status::Failed;
    }
    char tail[kTailSize];
    // A failed seek becomes a failed read, so that the check below covers both, along with a read
    // that gives too few bytes.
    const auto read = failed(file_.seek(fileSize_ - kTailSize)) ? Result<std::size_t>(Failure{"it cannot be read"})
                                                                : file_->read(tail);
    if (!read || *read != sizeof tail || std::string_view(tail + 4, 4) != kMagic) {
        reason_ = "the file does not end as a Parquet file does";
        return Status::Failed;
    }
    const auto length = loadLittle<std::uint32_t>(tail);
    // This also bounds the memory taken next by the file's own size. In a file of 1000 bytes the
    // footer can have at most 992.
    if (length > fileSize_ - kTailSize) {
        reason_ = "the length of its footer is damaged";
        return Status::Failed;
    }

    auto transport = std::make_shared<ParquetMemoryTransport>(length);
    if (failed(file_.seek(fileSize_ - kTailSize - length))) {
        reason_ = "the footer cannot be read";
        return Status::Failed;
    }
    // The bytes go straight into the transport's buffer and leave its cursor at 0, where the
    // protocol begins to read.
    const auto footer = file_->read({reinterpret_cast<char*>(transport->buffer().data()), length});
    if (!footer || *footer != length) {
        reason_ = "the footer cannot be read";
        return Status::Failed;
    }
    const auto protocol = makeCompactProtocol(transport, static_cast<std::int32_t>(length));
    metadata_ = gshim_object_new<FileMetaData>();
    const auto parsed = readMetadata(*protocol, *metadata_);
    if (!parsed) {
        reason_ = "Error (1) deserializing thrift meta-data: " + parsed.reason();
        return Status::Failed;
    }
    return Status::Ok;
}

ParquetReader::Outcome ParquetReader::start() {
    if (failed(readFooter())) return Outcome::Failed;
    const FileMetaData& metadata = *metadata_;
    // The schema's root counts as an element, so a single element means no columns.
    const std::size_t elements = metadata.schema.size();
    // A file without rows has no row group, or only empty ones, and is read as such; one without columns cannot be.
    if (elements <= 1) {
        reason_ = formatMessage("Error (2) deserializing thrift meta-data (%1,%2,%3)", elements,
                                metadata.row_groups.size(), metadata.num_rows);
        return Outcome::NoData;
    }
    if (metadata.num_rows < 0) return fail("the number of rows in its footer is damaged");
    stated_.store(metadata.num_rows, std::memory_order_relaxed);

    QStringList names;
    std::vector<MetaInfo> metas;
    if (failed(makeColumns(names, metas))) return Outcome::Failed;
    // The columns are declared before startGroup runs, since its failure message takes the
    // column's name from the row.
    row_->setNumberOfColumns(static_cast<int>(names.size()));
    row_->setColName(names);
    row_->setMetaData(metas);

    group_ = 0;
    // A first group without rows is not started: delivered_ then equals groupRows_ at 0, and
    // nextWindow moves on at once.
    groupRows_ = metadata.row_groups.empty() ? 0 : metadata.row_groups[0].num_rows;
    delivered_ = 0;
    windowNext_ = windowRows_ = 0;
    finished_ = 0;
    if (groupRows_ < 0) return fail("the number of rows of a row group is damaged");
    if (groupRows_ > 0 && failed(startGroup())) return Outcome::Failed;
    return Outcome::Row;
}

// The n-th leaf of a flat schema is the n-th chunk of every row group.
Status ParquetReader::makeColumns(QStringList& names, std::vector<MetaInfo>& metas) {
    const gshim_ptr_array<SchemaElement>& schema = metadata_->schema;
    const auto& root = schema[0].num_children;
    // With 4 elements, a root that states 3 children is flat and one that states 2 is not. A root
    // without the number is judged by the other elements alone.
    bool nested = root.isSet && root.value != static_cast<std::int32_t>(schema.size() - 1);
    for (std::size_t i = 1; i < schema.size(); ++i)
        nested |= schema[i].num_children.isSet && schema[i].num_children.value > 0;
    if (nested) {
        reason_ = "it has nested columns, which are not read";
        return Status::Failed;
    }

    // Every column needs a chunk in every row group that has rows: a file that lacks one is refused before its
    // columns take memory.
    const gshim_ptr_array<RowGroup>& groups = metadata_->row_groups;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        // A group without rows may lack chunks, because startGroup is not called for it.
        if (groups[i].num_rows != 0 && groups[i].columns.size() < schema.size() - 1) {
            reason_ = formatMessage("a row group has chunks for %1 of its %2 columns", groups[i].columns.size(),
                                    schema.size() - 1);
            return Status::Failed;
        }
    }
    for (std::size_t i = 1; i < schema.size(); ++i) {
        const QString name = QString::fromStdString(schema[i].name);
        if (!selection_.isEmpty() && !selection_.contains(name)) continue;
        // The index counts the columns of the file, also the ones passed over. With columns a, b
        // and c and only c selected, the reader gets index 2 but stands at 0 in columns_. The
        // result keeps the file's order, not that of the selection.
        auto column = ParquetColumnReader::make(schema[i], static_cast<int>(i - 1), int64ToKey_);
        if (!column) {
            reason_ = formatMessage("the column '%1' cannot be read: %2", name, column.reason());
            return Status::Failed;
        }
        names << name;
        metas.push_back({(*column)->metaType()});
        columns_.push_back(std::move(*column));
    }
    for (const QString& selected : selection_) {
        if (!names.contains(selected)) {
            reason_ = formatMessage("it has no column '%1'", selected);
            return Status::Failed;
        }
    }
    return Status::Ok;
}

Status ParquetReader::startGroup() {
    const RowGroup& group = metadata_->row_groups[group_];
    const ChunkSource source{*file_.operator->(), fileSize_, scratch_};
    // Goes from the last column to the first; the test comes before the decrement, so the unsigned
    // index stops at 0 without wrapping. If several columns would fail, the last of them is the
    // one reported.
    for (std::size_t i = columns_.size(); i-- > 0;) {
        if (failed(columns_[i]->startChunk(group, source))) {
            reason_ = formatMessage("the column '%1' cannot be read: %2", row_->colName(static_cast<int>(i)),
                                    columns_[i]->reason());
            return Status::Failed;
        }
    }
    return Status::Ok;
}

ParquetReader::Outcome ParquetReader::nextGroup() {
    // Has to come before groupRows_ changes, since finished_ counts the rows of the groups left
    // behind.
    finished_ += groupRows_;
    delivered_ = 0;
    const gshim_ptr_array<RowGroup>& groups = metadata_->row_groups;
    do {
        // Groups of 100, 0 and 50 rows go from the first straight to the third. A negative number
        // does stop the loop, and is refused below.
        ++group_;
    } while (group_ < groups.size() && groups[group_].num_rows == 0);
    if (group_ >= groups.size()) {
        if (finished_ != stated_.load()) mismatch_ = RowCountMismatch{finished_, stated_.load()};
        // This frees the metadata that groups refers to, so groups must not be used after it.
        close();
        return Outcome::End;
    }
    groupRows_ = groups[group_].num_rows;
    if (groupRows_ < 0) return fail("the number of rows of a row group is damaged");
    return failed(startGroup()) ? Outcome::Failed : Outcome::Row;
}

ParquetReader::Outcome ParquetReader::readRow() {
    if (!started_) {
        started_ = true;
        if (const Outcome outcome = start(); outcome != Outcome::Row) return outcome;
    }
    // The metadata is gone once the end was reached, so further calls give End again.
    if (!metadata_) return Outcome::End;
    if (windowNext_ == windowRows_) {
        if (const Outcome outcome = nextWindow(); outcome != Outcome::Row) return outcome;
    }
    const std::size_t columns = columns_.size();
    // The window holds whole rows one after another: with 3 columns, row 2 starts at cell 6.
    std::copy_n(window_.data() + windowNext_ * columns, columns, row_->getAllColForWrite().data());
    ++windowNext_;
    return Outcome::Row;
}

// The cells of the next rows of the row group, of as many rows as every column's page still has.
ParquetReader::Outcome ParquetReader::nextWindow() {
    while (delivered_ == groupRows_) {
        if (const Outcome outcome = nextGroup(); outcome != Outcome::Row) return outcome;
    }
    // A window of a file of many columns holds fewer rows, so that its cells take the same memory.
    const std::int64_t fit = std::max<std::int64_t>(1, kWindowCells / static_cast<std::int64_t>(columns_.size()));
    auto rows = static_cast<std::size_t>(std::min({kWindowRows, fit, groupRows_ - delivered_}));
    // The number of rows must be settled over all columns before any of them takes values, or they
    // would get out of step. If one page has 700 values left and another 300, the window gets 300
    // rows.
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        std::size_t inPage = 0;
        if (failed(columns_[i]->valuesInPage(inPage))) return failInColumn(i);
        rows = std::min(rows, inPage);
    }
    const std::size_t columns = columns_.size();
    Cell* const cells = window_.resize(rows * columns);
    for (std::size_t i = 0; i < columns; ++i) {
        // Each column begins at its own cell of the first row and steps by the number of columns.
        if (failed(columns_[i]->take(cells + i, columns, rows))) return failInColumn(i);
    }
    windowNext_ = 0;
    windowRows_ = rows;
    delivered_ += static_cast<std::int64_t>(rows);
    // Counts rows put into windows, so it can be ahead of the rows handed out by up to a window.
    // Relaxed order is enough for a progress figure that guards no other data.
    rowsRead_.store(finished_ + delivered_, std::memory_order_relaxed);
    return Outcome::Row;
}

ParquetReader::Outcome ParquetReader::failInColumn(std::size_t column) {
    return fail(formatMessage("the column '%1' cannot be read: %2", row_->colName(static_cast<int>(column)),
                              columns_[column]->reason()));
}

float ParquetReader::computeCompletion() const {
    const std::int64_t stated = stated_.load(std::memory_order_relaxed);
    // Covers the time before the footer is read as well as a file that states no rows.
    if (stated <= 0) return 0;
    return static_cast<float>(static_cast<double>(rowsRead_.load(std::memory_order_relaxed)) /
                              static_cast<double>(stated));
}

// Leaves mismatch_, reason_ and the two counters alone, so they can still be asked for after the
// end.
void ParquetReader::close() {
    selection_.clear();
    metadata_.reset();
    file_.releaseOwnedObject();
    while (!columns_.empty()) columns_.pop_back();
    scratch_ = {};
}

}  // namespace brisvane::parquet
