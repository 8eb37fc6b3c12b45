/*
 * Turns rows of cells into a Parquet file. addRow hands each cell to its column's writer, which
 * gathers values and null levels in an open page; a full page is compressed and held in memory.
 * Once the held bytes pass the threshold, the columns write their pages one column after another,
 * since a row group keeps a column's pages together, and the group is recorded for the footer. The
 * column writers share the ParquetWriter's compression buffer, page header and byte counts. The
 * order of calls is open, addRow for the rows, then close, which writes the footer.
 */
#include "datasets/parquet/parquet_writer.h"

#include <snappy.h>

#include <algorithm>
#include <cstring>

#include "common/byte_order.h"
#include "common/message.h"
#include "common/utf.h"
#include "core/packed_utf16_string.h"
#include "datasets/parquet/metadata_io.h"

namespace brisvane::parquet {
namespace {

// Must not be less than the longest page header: finishChunk sets the header right against the
// compressed bytes, so one of 21 bytes starts at 46 - 21 = 25 and the bytes before it are not
// written.
constexpr std::size_t kHeaderRoom = 46;
// The first room of a page: the pages of a column that gets few values, such as one file of many of a split, stay
// small.
constexpr std::size_t kFirstLevelRoom = 256;
constexpr std::size_t kFirstValueRoom = 4096;
constexpr std::size_t kLongestPageHeader = 30;  // a PageHeader with its DataPageHeader takes 29 bytes at most
constexpr std::size_t kFooterBuffer = 51200;
constexpr char kMagic[] = "PAR1";

struct DoubleValues {
    static constexpr std::size_t kSize = 8;
    // The null is one exact bit pattern, compared as an integer: a NaN with other bits is written
    // as a value.
    static bool isNull(Cell cell) { return loadLittle<std::uint64_t>(cell) == kMissingDoubleBits; }
    static void store(std::uint8_t* out, Cell cell) { std::memcpy(out, cell, kSize); }
};

// Keys: only 0xFFFFFFFF is null.
struct Int32Values {
    static constexpr std::size_t kSize = 4;
    static bool isNull(Cell cell) { return keyIn(cell) == kMissingKey; }
    static void store(std::uint8_t* out, Cell cell) { std::memcpy(out, cell, kSize); }
};

struct Int64Values {
    static constexpr std::size_t kSize = 8;
    static bool isNull(Cell cell) { return keyIn(cell) == kMissingKey; }
    // The key is widened without a sign: 4294967294 is stored as itself, not as -2.
    static void store(std::uint8_t* out, Cell cell) { storeLittle(out, std::uint64_t{keyIn(cell)}); }
};

template <class Values>
class FixedColumnWriter final : public ParquetColumnWriter {
public:
    FixedColumnWriter(ParquetWriter& writer, std::int32_t type, std::optional<std::int32_t> converted)
        : ParquetColumnWriter(writer, type, converted, Values::kSize) {}

    // A null adds a level but no bytes. A value is stored without a test for room, because
    // closeIfFull, run after each one, grows or closes the page before the next comes.
    Status addValue(Cell cell) override {
        if (Values::isNull(cell)) {
            addNull();
        } else {
            Values::store(nextValue(), cell);
            countPresent(Values::kSize);
        }
        return closeIfFull();
    }
};

// A lone surrogate, which UTF-8 cannot hold, comes out of the conversion as the three bytes ED A0..BF xx, which no
// character gives: U+FFFD takes its place, in as many bytes. True when there was one.
bool replaceLoneSurrogates(char* bytes, std::size_t size) {
    bool replaced = false;
    char* const end = bytes + size;
    // 0xED can only begin a character, as the later bytes of a UTF-8 sequence are 80..BF. Once
    // nothing is found, memchr gives null and the loop ends.
    for (char* at = bytes; (at = static_cast<char*>(std::memchr(at, 0xED, static_cast<std::size_t>(end - at))));) {
        // ED 95 9C is the character U+D55C and stays; ED A0 80 comes from the lone unit D800 and
        // is replaced.
        if (end - at >= 3 && static_cast<unsigned char>(at[1]) >= 0xA0) {
            std::memcpy(at, "\xEF\xBF\xBD", 3);
            replaced = true;
        }
        at += end - at >= 3 ? 3 : 1;
    }
    return replaced;
}

// Each text is its length in 4 bytes, then its UTF-8 bytes. A text must fit in a page.
class TextColumnWriter final : public ParquetColumnWriter {
public:
    TextColumnWriter(ParquetWriter& writer, std::size_t pageSize)
        : ParquetColumnWriter(writer, kByteArray, kUtf8, 0), pageSize_(pageSize) {}

    Status addValue(Cell cell) override {
        const PackedUtf16String text(cell);
        if (text.isMissing()) {
            addNull();
            return closeIfFull();
        }
        const std::u16string_view units = text.units();
        // The length, the bytes and the NUL that the conversion puts behind them.
        constexpr std::size_t kFrame = 5;
        // A UTF-16 unit gives at most three UTF-8 bytes, so this bound needs no look at the text.
        // The exact length is counted only when the bound passes the page size.
        std::size_t most = kFrame + 3 * units.size();
        if (used_ + most > valueRoom_) {
            // With a page of 100 bytes, 40 of them used, a text of 30 ASCII units is first put at
            // 5 + 90 = 95 bytes, which is too many. Its exact need is 35, so it still goes into
            // this page. A text of 70 units needs 75, and the page is flushed first.
            if (used_ + most > pageSize_) {
                const std::size_t size = utf8LengthOfUtf16(units);
                // The NUL counts here although it is not kept: a page of 100 bytes takes texts of
                // up to 95.
                if (size + kFrame > pageSize_) return refuse("a text is longer than a page");
                if (used_ + size + kFrame > pageSize_ && failed(flushPage())) return Status::Failed;
                most = size + kFrame;
            }
            makeRoom(most);
        }
        // Taken only now, because flushPage and makeRoom can resize the page and so move its
        // bytes.
        std::uint8_t* const out = nextValue();
        char* const bytes = reinterpret_cast<char*>(out + 4);
        const auto size = static_cast<std::size_t>(utf16ToUtf8(bytes, units) - bytes);
        // A lone surrogate takes two bytes more than its unit: a text of fewer has none.
        if (size >= units.size() + 2 && replaceLoneSurrogates(bytes, size)) noteReplacement();
        storeLittle(out, static_cast<std::uint32_t>(size));
        // The NUL is left out of the count, so the next value overwrites it.
        countPresent(4 + size);
        return closeIfFull();
    }

private:
    std::size_t pageSize_;
};

}  // namespace

ParquetColumnWriter::ParquetColumnWriter(ParquetWriter& writer, std::int32_t physicalType,
                                         std::optional<std::int32_t> convertedType, std::size_t valueSize)
    : writer_(writer), physicalType_(physicalType), convertedType_(convertedType), valueSize_(valueSize) {
    // Read once, here: the writer's page size must be set before its columns are made.
    const auto pageSize = static_cast<std::size_t>(writer.pageSize_);
    // A page of 1048576 bytes holds 131072 doubles. A page size of 4 would hold none, so the limit
    // becomes 1 and largestValues_ 8, enough for that one value. For texts the limit is the page
    // size itself, which bounds a page of nulls.
    limit_ = std::max<std::size_t>(1, valueSize > 0 ? pageSize / valueSize : pageSize);
    // The levels take one byte for six values at most, with their length and a last partial group.
    largestLevels_ = limit_ / 6 + 16;
    largestValues_ = std::max(pageSize, limit_ * valueSize);
    levelRoom_ = std::min(largestLevels_, kFirstLevelRoom);
    valueRoom_ = std::min(largestValues_, kFirstValueRoom);
    resizePage();
}

void ParquetColumnWriter::resizePage() {
    page_.resize(levelRoom_ + valueRoom_);
    updateGrowAt();
}

// Nulls take no room: the values that still fit, from the open page's count on.
void ParquetColumnWriter::updateGrowAt() {
    // For doubles in a room of 4096 bytes, an empty page gives 512. If 100 of the first 512 values
    // are null, used_ is 3296, and the next call gives 512 + 800 / 8 = 612.
    growAt_ = valueSize_ > 0 ? std::min(limit_, count_ + (valueRoom_ - used_) / valueSize_) : limit_;
}

// Doubles the room of the values, keeping those of the open page, up to what a page can hold.
void ParquetColumnWriter::growValues(std::size_t bytes) {
    // The cap never cuts off bytes that are needed: fixed values grow only while count_ is below
    // limit_, and texts are measured against the page size first. levelRoom_ does not change here,
    // so the values keep their offset.
    valueRoom_ = std::min(largestValues_, std::max(bytes, 2 * valueRoom_));
    resizePage();
}

// Runs when count_ reaches growAt_. The limit is tested first, so a full page is closed, not
// grown. The last branch serves pages where nulls left room: only the next stop moves.
Status ParquetColumnWriter::growOrClose() {
    if (count_ >= limit_) return flushPage();
    if (used_ + valueSize_ > valueRoom_) {
        growValues(used_ + valueSize_);
    } else {
        updateGrowAt();
    }
    return Status::Ok;
}

Status ParquetColumnWriter::refuse(const QString& reason) { return writer_.fail(reason); }

void ParquetColumnWriter::noteReplacement() { writer_.replacedSurrogates_ = true; }

// Compresses the open page and holds it, with room for its header in front.
Status ParquetColumnWriter::flushPage() {
    levels_.finish();
    const std::string& levels = levels_.output();
    // The levels and their 4-byte length go right in front of the values, which makes the page one
    // run of bytes without moving the values. With a level room of 256 and 20 bytes of levels, the
    // page starts at 256 - 20 - 4 = 232.
    std::uint8_t* const values = page_.data() + levelRoom_;
    const std::size_t size = 4 + levels.size() + used_;
    std::uint8_t* start = values - levels.size() - 4;
    std::string apart;
    if (levels.size() + 4 > levelRoom_) {
        apart.resize(4);
        storeLittle(apart.data(), static_cast<std::uint32_t>(levels.size()));
        apart.append(levels).append(reinterpret_cast<const char*>(values), used_);
        start = reinterpret_cast<std::uint8_t*>(apart.data());
    } else {
        storeLittle(start, static_cast<std::uint32_t>(levels.size()));
        std::memcpy(start + 4, levels.data(), levels.size());
    }

    // This buffer is shared by the columns and sized for the worst case. The copy that is held has
    // the true size, so waiting pages take little more than what heldBytes_ counts.
    char* const compressed = writer_.compressed_.resize(snappy::MaxCompressedLength(size));
    std::size_t compressedSize = 0;
    snappy::RawCompress(reinterpret_cast<const char*>(start), size, compressed, &compressedSize);
    auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(kHeaderRoom + compressedSize);
    std::memcpy(bytes.get() + kHeaderRoom, compressed, compressedSize);
    held_.push_back({std::move(bytes), compressedSize, size, static_cast<std::int32_t>(count_)});
    writer_.heldBytes_ += static_cast<std::int64_t>(compressedSize);

    // Levels that did not fit in front of the values went apart; the room grows for the pages to come.
    if (!apart.empty()) {
        // Changing levelRoom_ moves the place of the values, so it must wait until they are
        // compressed.
        levelRoom_ = std::min(largestLevels_, std::max(2 * levelRoom_, levels.size() + 4));
        resizePage();
    }
    levels_.reset();
    count_ = 0;
    used_ = 0;
    // Needed again after a resize above, which still worked with the old count_ and used_.
    updateGrowAt();
    return Status::Ok;
}

Status ParquetColumnWriter::finishChunk(ChunkTotals& totals) {
    // The count decides, not used_: a page of nulls alone has no value bytes but must be written.
    if (count_ > 0 && failed(flushPage())) return Status::Failed;
    ParquetMemoryTransport& transport = *writer_.headerTransport_;
    PageHeader& header = writer_.pageHeader_;
    for (HeldPage& page : held_) {
        // Only these three fields differ from page to page; makeColumns has set the others. The
        // count of values includes the nulls.
        header.uncompressed_page_size = static_cast<std::int32_t>(page.uncompressed);
        header.compressed_page_size = static_cast<std::int32_t>(page.compressed);
        header.data_page_header.value.num_values = page.values;
        // Each header overwrites the one before in the same small buffer.
        transport.setCursor(0);
        const auto headerSize = writeMetadata(*writer_.headerProtocol_, header);
        if (!headerSize) return writer_.fail("a page header cannot be made: " + headerSize.reason());
        std::uint8_t* const start = page.bytes.get() + kHeaderRoom - *headerSize;
        std::memcpy(start, transport.begin(), *headerSize);
        const std::size_t written = *headerSize + page.compressed;
        if (failed(writer_.file_->write({reinterpret_cast<const char*>(start), written}))) {
            return writer_.fail("the file cannot be written");
        }
        writer_.filePosition_ += static_cast<std::int64_t>(written);
        // Both totals include the header, which is itself not compressed.
        totals.uncompressed += static_cast<std::int64_t>(*headerSize + page.uncompressed);
        totals.compressed += static_cast<std::int64_t>(written);
        page.bytes.reset();
    }
    held_.clear();
    return Status::Ok;
}

Status ParquetWriter::fail(const QString& reason) {
    reason_ = reason;
    return Status::Failed;
}

// The columns are made later, at the first row or in close, so an unknown letter fails there. Each
// letter needs a name at the same index.
Status ParquetWriter::open(const QString& name, const QStringList& columnNames, const std::string& letters,
                           std::int64_t pageSize, std::int64_t rowGroupSize) {
    file_ = openWritableFile(name, WriteMode::Replace);
    if (!file_) return fail("the file cannot be opened");
    if (failed(file_->write(kMagic))) return fail("the file cannot be written");
    names_.clear();
    for (const QString& columnName : columnNames) names_.push_back(columnName.toStdString());
    letters_ = letters;
    pageSize_ = pageSize;
    // A group gets space for about one page per column: 200 columns with pages of 1 MiB raise a
    // row group size of 128 MiB to 200 MiB.
    threshold_ = std::max(rowGroupSize, static_cast<std::int64_t>(names_.size()) * pageSize);
    // The magic takes the first 4 bytes, and the offsets in the footer count from the start of the
    // file.
    filePosition_ = groupStart_ = 4;
    heldBytes_ = rows_ = rowsFlushed_ = 0;
    replacedSurrogates_ = false;
    groups_.clear();
    columns_.clear();
    return Status::Ok;
}

Status ParquetWriter::makeColumns() {
    for (std::size_t i = 0; i < letters_.size(); ++i) {
        switch (letters_[i]) {
            case 'F':
                columns_.push_back(std::make_unique<FixedColumnWriter<DoubleValues>>(*this, kDouble, std::nullopt));
                break;
            case 'I':
                columns_.push_back(std::make_unique<FixedColumnWriter<Int32Values>>(*this, kInt32, std::nullopt));
                break;
            case 'K':
                columns_.push_back(std::make_unique<FixedColumnWriter<Int32Values>>(*this, kInt32, kUint32));
                break;
            case 'L':
                columns_.push_back(std::make_unique<FixedColumnWriter<Int64Values>>(*this, kInt64, std::nullopt));
                break;
            case 'S':
            case 'U':
                columns_.push_back(std::make_unique<TextColumnWriter>(*this, static_cast<std::size_t>(pageSize_)));
                break;
            default:
                // Emptied because addRow and close take a list that is not empty for a complete
                // one.
                columns_.clear();
                return fail(formatMessage("the column '%1' has a type that cannot be written",
                                          QString::fromStdString(names_[i])));
        }
    }
    pageHeader_ = PageHeader();
    pageHeader_.type = kDataPage;
    // The count 0 is replaced for each page in finishChunk. An encoding is named for repetition
    // levels too, though flushPage writes none: the columns are flat.
    pageHeader_.data_page_header.set({0, kPlain, kRle, kBitPacked, {}});
    headerTransport_ = std::make_shared<ParquetMemoryTransport>(kLongestPageHeader);
    headerProtocol_ = makeCompactProtocol(headerTransport_, 0);
    return Status::Ok;
}

Status ParquetWriter::addRow(std::span<const Cell> cells) {
    if (columns_.empty() && failed(makeColumns())) return Status::Failed;
    for (std::size_t i = columns_.size(); i-- > 0;) {
        // A failed row is not counted in rows_, but the columns after the failing one have already
        // taken their cells.
        if (failed(columns_[i]->addValue(cells[i]))) return Status::Failed;
    }
    ++rows_;
    // Tested only between rows, so that the columns of a group all have the same number of values.
    // Open pages are not yet in heldBytes_.
    return heldBytes_ > threshold_ ? flushRowGroup() : Status::Ok;
}

Status ParquetWriter::flushRowGroup() {
    RowGroupRecord group{rows_ - rowsFlushed_, 0, {}};
    rowsFlushed_ = rows_;
    for (const auto& column : columns_) {
        ParquetColumnWriter::ChunkTotals totals{.start = filePosition_};
        if (failed(column->finishChunk(totals))) return Status::Failed;
        group.chunks.push_back(totals);
    }
    group.bytes = filePosition_ - groupStart_;
    groupStart_ = filePosition_;
    groups_.push_back(std::move(group));
    // Must come after the loop, as finishChunk flushes open pages and so adds to this count.
    heldBytes_ = 0;
    return Status::Ok;
}

Status ParquetWriter::close() {
    if (!file_) return Status::Ok;
    // A file without rows still needs its columns for the schema; it then gets no row group.
    if (columns_.empty() && failed(makeColumns())) return Status::Failed;
    // The first column can speak for all, since a row gives each column a value or a null. Right
    // after a flush it holds nothing, and no empty group is written.
    if (columns_.front()->holdsValues() && failed(flushRowGroup())) return Status::Failed;
    if (failed(writeFooter())) return Status::Failed;
    const Status closed = file_->close({});
    file_.reset();
    return failed(closed) ? fail("the file cannot be closed") : Status::Ok;
}

Status ParquetWriter::writeFooter() {
    FileMetaData metadata;
    metadata.version = 1;
    // The schema is a flat list: the root with its number of children, then the columns in the
    // same order as the chunks of each group.
    auto root = gshim_object_new<SchemaElement>();
    root->name = "schema";
    root->num_children.set(static_cast<std::int32_t>(columns_.size()));
    metadata.schema.add(std::move(root));
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        auto element = gshim_object_new<SchemaElement>();
        element->type.set(columns_[i]->physicalType());
        // Optional columns are what the levels in the pages are for: one per value, telling null
        // from present.
        element->repetition_type.set(kOptional);
        element->name = names_[i];
        if (const auto converted = columns_[i]->convertedType()) element->converted_type.set(*converted);
        metadata.schema.add(std::move(element));
    }
    metadata.num_rows = rows_;
    for (const RowGroupRecord& record : groups_) {
        auto group = gshim_object_new<RowGroup>();
        group->total_byte_size = record.bytes;
        group->num_rows = record.rows;
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            const ParquetColumnWriter::ChunkTotals& totals = record.chunks[i];
            auto chunk = gshim_object_new<ColumnChunk>();
            chunk->file_offset = totals.start;
            ColumnMetaData& meta = chunk->meta_data.value;
            chunk->meta_data.isSet = true;
            meta.type = columns_[i]->physicalType();
            meta.encodings.value = kPlain;
            meta.path_in_schema.add(std::make_unique<std::string>(names_[i]));
            meta.codec = kSnappy;
            meta.num_values = record.rows;
            meta.total_uncompressed_size = totals.uncompressed;
            meta.total_compressed_size = totals.compressed;
            // The chunk begins with the header of its first data page; no dictionary page comes
            // before it.
            meta.data_page_offset = totals.start;
            group->columns.add(std::move(chunk));
        }
        metadata.row_groups.add(std::move(group));
    }
    metadata.created_by.set("Brisvane");

    auto transport = std::make_shared<ParquetFileTransport>(*file_, kFooterBuffer);
    const auto protocol = makeCompactProtocol(transport, 0);
    const auto size = writeMetadata(*protocol, metadata);
    if (!size) return fail("the footer cannot be written: " + size.reason());
    try {
        // The file ends with the footer's length in 4 bytes and the magic, from which a reader
        // finds the start of the footer. The transport reports failure by exception, turned into a
        // reason here.
        std::uint8_t tail[8];
        storeLittle(tail, *size);
        std::memcpy(tail + 4, kMagic, 4);
        transport->write(tail, sizeof tail);
        transport->flush();
    } catch (const apache::thrift::TException&) {
        return fail("the footer cannot be written");
    }
    filePosition_ += transport->produced();
    return Status::Ok;
}

}  // namespace brisvane::parquet
