/*
 * Turns the pages of a Parquet column chunk into cells, a window at a time. startChunk comes first
 * and picks the start offset and the decompressor; then valuesInPage and take alternate, take
 * asking for no more than valuesInPage gave. valuesInPage goes through readNextPage, which parses
 * a header, fetches the body and hands it to setDictionary or readDataPage; these check the page
 * and leave decoders over memory that the column owns, which take advances. Bytes read ahead stay
 * in held_, with position_ the file offset just behind them, and a failure leaves its text in
 * reason_.
 */
#include "datasets/parquet/parquet_column_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "common/byte_order.h"
#include "common/message.h"
#include "datasets/parquet/metadata_io.h"
#include "datasets/parquet/rle_bit_packed.h"

namespace brisvane::parquet {
namespace {

// The usual read-ahead for a header. A page body that fits into the same bytes needs no second
// read.
constexpr std::size_t kHeldBytes = 16384;
// Where the search for a header's end stops. Doubling from 16384 reaches this size in ten steps,
// and a header that still runs out of bytes then is refused.
constexpr std::size_t kLargestHeader = 16777216;

// The array's length is part of its type, so the bound follows the table when names are added. The
// number is printed beside the name, which keeps a value without a name traceable.
template <std::size_t kCount>
QString nameOf(std::int32_t value, const char* const (&names)[kCount]) {
    // The sign is tested before the value is used as an index. An empty name marks a gap in the
    // table: encoding 1 prints as "unknown (1)", just as a number past the end does.
    const bool named = value >= 0 && value < static_cast<std::int32_t>(kCount) && names[value][0] != '\0';
    return formatMessage("%1 (%2)", named ? names[value] : "unknown", value);
}

QString codecName(std::int32_t codec) {
    static constexpr const char* kNames[] = {"UNCOMPRESSED", "SNAPPY", "GZIP", "LZO",
                                             "BROTLI",       "LZ4",    "ZSTD", "LZ4_RAW"};
    return nameOf(codec, kNames);
}

QString encodingName(std::int32_t encoding) {
    static constexpr const char* kNames[] = {"PLAIN",
                                             "",
                                             "PLAIN_DICTIONARY",
                                             "RLE",
                                             "BIT_PACKED",
                                             "DELTA_BINARY_PACKED",
                                             "DELTA_LENGTH_BYTE_ARRAY",
                                             "DELTA_BYTE_ARRAY",
                                             "RLE_DICTIONARY",
                                             "BYTE_STREAM_SPLIT"};
    return nameOf(encoding, kNames);
}

// The present values among levels of one bit, one byte each: a sum that the compiler does sixteen bytes at a time.
std::size_t presentAmong(const std::uint8_t* levels, std::size_t count) {
    // The sum is a count only because each level is 0 or 1.
    std::size_t present = 0;
    for (std::size_t i = 0; i < count; ++i) present += levels[i];
    return present;
}

}  // namespace

// Counts from the page's first level and moves nothing, so that decode can still start at the
// beginning.
std::optional<std::size_t> PageLevels::present(std::size_t count) const {
    if (isHybrid_) return hybrid_.countOnes(count);
    if (count > highestFirst_.size() * 8) return std::nullopt;
    // Whole bytes, then the highest bits of a last partial one.
    std::size_t present = 0;
    for (std::size_t i = 0; i < count / 8; ++i) present += static_cast<std::size_t>(std::popcount(highestFirst_[i]));
    if (count % 8 != 0) {
        // Levels fill a byte from the top, so the shift drops the unused low bits, which may hold
        // anything. With a count of 10, the second byte is shifted by 6 and its two highest bits
        // are counted.
        const auto last = static_cast<std::uint8_t>(highestFirst_[count / 8] >> (8 - count % 8));
        present += static_cast<std::size_t>(std::popcount(last));
    }
    return present;
}

bool PageLevels::decode(std::uint8_t* out, std::size_t count) {
    if (isHybrid_) return hybrid_.decode(out, count);
    // Tested before the first write: a refused call leaves both the output and the position as
    // they were.
    if (taken_ + count > highestFirst_.size() * 8) return false;
    for (std::size_t i = 0; i < count; ++i, ++taken_) {
        // Level 0 is bit 7 of byte 0; level 9 is in byte 1, shifted down by 6. The position lasts
        // across calls, so a window may begin in the middle of a byte.
        out[i] = static_cast<std::uint8_t>((highestFirst_[taken_ / 8] >> (7 - taken_ % 8)) & 1U);
    }
    return true;
}

ParquetColumnReader::ParquetColumnReader(int chunkIndex, bool optional, Cell missing)
    : chunkIndex_(chunkIndex), optional_(optional), missing_(missing) {}

// Lets a failing step end in one return. Callers that merely pass the failure on add no text, so
// the reason of the innermost step is the one that is kept.
Status ParquetColumnReader::refuse(const QString& reason) {
    reason_ = reason;
    return Status::Failed;
}

Status ParquetColumnReader::startChunk(const RowGroup& group, ChunkSource source) {
    // With both counts equal, the next valuesInPage reads a page, and what was left of the chunk
    // before is dropped. The dictionary goes too, since it belongs to one chunk.
    pageValues_ = pageTaken_ = 0;
    hasDictionary_ = false;
    endOfFile_ = false;
    // The memory of a column is taken when its first chunk is met, so that a schema costs nothing by itself.
    if (!held_) {
        held_ = std::make_shared<ParquetMemoryTransport>(0);
        protocol_ = makeCompactProtocol(held_, static_cast<std::int32_t>(kLargestHeader));
    }
    // Marks what the last chunk left as used, then drops it: those bytes come from another place
    // in the file and must not be parsed as this chunk's first header.
    held_->setCursor(held_->length());
    held_->compact();
    // The source holds references, which cannot be assigned anew, so it is constructed in place.
    // The file and the scratch memory must outlive the reading of the chunk.
    source_.emplace(source);
    // In a flat schema each row has one value or null, so the row count bounds the values of the
    // chunk.
    valuesLeft_ = group.num_rows;

    // A negative index becomes a huge one in the cast and is refused here as well.
    if (static_cast<std::size_t>(chunkIndex_) >= group.columns.size() || !group.columns[chunkIndex_].meta_data.isSet) {
        return refuse(formatMessage("a row group has no chunk for column %1", chunkIndex_ + 1));
    }
    const ColumnMetaData& meta = group.columns[chunkIndex_].meta_data.value;
    position_ = meta.data_page_offset;
    const auto& dictionaryOffset = meta.dictionary_page_offset;
    // Some writers set 0 where there is no dictionary.
    if (dictionaryOffset.isSet && dictionaryOffset.value > 0 && dictionaryOffset.value < position_) {
        position_ = dictionaryOffset.value;
    }
    if (position_ < 0 || position_ >= source.fileSize) return refuse("a column chunk lies outside the file");
    const std::int64_t stated = meta.total_compressed_size;
    // Compared by subtraction, since adding a damaged size to the position could overflow. In a
    // file of 1000 bytes, a chunk at 400 that states 700 ends at 1000. This end only limits the
    // read-ahead; pages are checked against the file's size.
    chunkEnd_ = stated > 0 && stated <= source.fileSize - position_ ? position_ + stated : source.fileSize;

    PageScratch& scratch = source.scratch;
    switch (meta.codec) {
        case kUncompressed:
            // No decompressor means that the bytes are copied as they are. In the other cases the
            // pointer is borrowed from the scratch memory, which owns the codec and shares it
            // among columns.
            decompressor_ = nullptr;
            return Status::Ok;
        case kSnappy:
            if (!scratch.snappy) scratch.snappy = std::make_unique<SnappyDecompressor>();
            decompressor_ = scratch.snappy.get();
            return Status::Ok;
        case kGzip:
            if (!scratch.gzip) scratch.gzip = std::make_unique<GzipDecompressor>();
            decompressor_ = scratch.gzip.get();
            return Status::Ok;
        default:
            return refuse(formatMessage("the codec %1 is not supported", codecName(meta.codec)));
    }
}

// Reads from the file until `room` bytes are held, or the file ends.
Status ParquetColumnReader::fillHeld(std::size_t room) {
    const std::size_t held = held_->length();
    if (endOfFile_ || held >= room) return Status::Ok;
    // Enlarged before the read, so that the file writes straight behind the held bytes. The data
    // pointer is fetched again afterwards because growing may move the buffer.
    if (held_->buffer().set_size(room)) throw std::bad_alloc();
    const std::size_t wanted = room - held;
    // Each read seeks first: the file is shared, and another reader may have moved its position in
    // between.
    if (failed(source_->file.seek(position_))) return refuse("the file cannot be read");
    const auto count = source_->file.read({reinterpret_cast<char*>(held_->buffer().data() + held), wanted});
    if (!count) return refuse(count.reason());
    // Cuts the size back to what really came, or the parser would take the unread rest for data.
    static_cast<void>(held_->buffer().set_size(held + *count));
    position_ += static_cast<std::int64_t>(*count);
    // A short read is taken as the file's end, after which further calls return at once and a
    // header that runs out of bytes is damaged.
    endOfFile_ = *count < wanted;
    if (*count == 0) return refuse("a column chunk goes past the end of the file");
    return Status::Ok;
}

// The bytes of a small chunk are held no further than its stated end, so that the memory of a file of many columns
// follows its size. A header that does not parse may only need more bytes: the held bytes grow, up to a limit.
Status ParquetColumnReader::readPageHeader(PageHeader& header) {
    // May move or overwrite held bytes, which ends the life of the span that readPageBody gave for
    // the page before. This is why each page is copied or decompressed before the next header is
    // read.
    held_->compact();
    // The position may already be past the stated end, because of read-ahead or a stated size that
    // is too small; the difference is then taken as 0.
    const auto toEnd = static_cast<std::uint64_t>(std::max<std::int64_t>(chunkEnd_ - position_, 0));
    std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(kHeldBytes, held_->length() + toEnd));
    if (failed(fillHeld(room))) return Status::Failed;
    for (;;) {
        // Each attempt parses from the first byte into a fresh header, so that no field of a
        // broken attempt remains set.
        held_->setCursor(0);
        header = PageHeader();
        const auto parsed = readMetadata(*protocol_, header);
        if (parsed) return Status::Ok;
        // More bytes help only a header that ran out of them before the file's end.
        if (endOfFile_ || !held_->ranOut()) return refuse("a page header is damaged: " + parsed.reason());
        if (room >= kLargestHeader) {
            return refuse(
                formatMessage("a page header is longer than %1 bytes, the most that is read", kLargestHeader));
        }
        // Doubling keeps the repeated parsing in proportion to the header's length. For a chunk of
        // 300 bytes the first attempt has 300, the second asks for 16384 and the third for 32768.
        room = std::max(kHeldBytes, 2 * std::max(room, held_->length()));
        if (failed(fillHeld(room))) return Status::Failed;
    }
}

// The bytes of a page behind its header: among the held ones, or read into the scratch memory.
Result<std::span<const std::uint8_t>> ParquetColumnReader::readPageBody(std::size_t size) {
    const std::size_t held = held_->remaining();
    const std::uint8_t* const start = held_->begin() + held_->cursor();
    // The whole page is held already: the span points into the held bytes, and only the cursor
    // moves.
    if (size <= held) {
        held_->setCursor(held_->cursor() + size);
        return std::span<const std::uint8_t>(start, size);
    }
    // Only the missing part is read. For a page of 40000 bytes with 16000 held, those are copied
    // and 24000 are read behind them. Other columns use this memory too, so the span must be used
    // up before another of them reads.
    std::uint8_t* const body = source_->scratch.stored.resize(size);
    std::memcpy(body, start, held);
    // The held bytes are now used up, so the next header is read from the position behind this
    // page.
    held_->setCursor(held_->length());
    const std::size_t rest = size - held;
    if (failed(source_->file.seek(position_))) return Failure{"the file cannot be read"};
    const auto count = source_->file.read({reinterpret_cast<char*>(body + held), rest});
    if (!count) return count.failure();
    if (*count < rest) return Failure{"a page is cut short"};
    position_ += static_cast<std::int64_t>(rest);
    return std::span<const std::uint8_t>(body, size);
}

Status ParquetColumnReader::valuesInPage(std::size_t& count) {
    // Also true before the first page of a chunk, when both counts are 0.
    if (pageTaken_ == pageValues_ && failed(readNextPage())) return Status::Failed;
    count = pageValues_ - pageTaken_;
    return Status::Ok;
}

Status ParquetColumnReader::take(Cell* out, std::size_t stride, std::size_t count) {
    std::uint8_t* levels = nullptr;
    std::size_t present = count;
    if (optional_) {
        // A required column has no levels; the null pointer then tells place that all values are
        // present.
        levels = windowLevels_.resize(count);
        if (!levels_.decode(levels, count)) return refuse("the definition levels of a page are cut short");
        present = presentAmong(levels, count);
    }
    const Window window{.levels = levels, .count = count, .present = present, .out = out, .stride = stride};
    // Counts nulls too, like pageValues_, since both measure rows and not stored values.
    pageTaken_ += count;
    if (!indexed_) {
        // The converted values of the previous window are overwritten from here on, which is why
        // its cells are valid only until this call.
        storage_.clear();
        if (failed(decodePlain(window, plain_, storage_)))
            return refuse("the values of a page are damaged or cut short");
        return Status::Ok;
    }
    // Nulls have no index in the page. For the levels 1, 0, 1, 1, 0 three indices are decoded, and
    // place uses them for the first, third and fourth cells.
    std::uint32_t* const indices = windowIndices_.resize(present);
    if (!indices_.decode(indices, present)) return refuse("the dictionary indices of a page are cut short");
    // No bound is tested here, because startIndices has compared the indices of the whole page
    // with the number of entries.
    const Cell* const entries = entries_.data();
    const std::uint32_t* index = indices;
    place(window, [&] { return entries[*index++]; });
    return Status::Ok;
}

Status ParquetColumnReader::readNextPage() {
    // Cleared first, so that a page that fails leaves no values to take.
    pageValues_ = pageTaken_ = 0;
    // One call may pass several pages: a dictionary, a page without values or one of another type
    // leaves the count at 0.
    while (pageValues_ == 0) {
        if (valuesLeft_ <= 0) return refuse("a column chunk has more values than its row group has rows");
        PageHeader header;
        if (failed(readPageHeader(header))) return Status::Failed;
        const std::int64_t stored = header.compressed_page_size;
        // The body starts at the cursor, not at the position, which is behind the read-ahead. With
        // the position at 16384 and 16000 bytes unread, it starts at 384. The size is tested
        // against the rest of the file before memory is taken for it.
        const std::int64_t pageStart = position_ - static_cast<std::int64_t>(held_->remaining());
        if (stored < 0 || header.uncompressed_page_size < 0 || stored > source_->fileSize - pageStart) {
            return refuse("a page goes past the end of the file");
        }
        // Fetched before the type is looked at, so that the cursor also gets past a page that is
        // not used.
        const auto bytes = readPageBody(static_cast<std::size_t>(stored));
        if (!bytes) return refuse(bytes.reason());

        if (header.type == kDictionaryPage) {
            if (failed(setDictionary(header, *bytes))) return Status::Failed;
        } else if (header.type == kDataPage || header.type == kDataPageV2) {
            if (failed(readDataPage(header, *bytes))) return Status::Failed;
        }
    }
    return Status::Ok;
}

// Decompresses into `kept`, memory of the column's own that the cells may point into, or copies there. The size is
// checked against the compressed bytes before any memory is taken for it.
Status ParquetColumnReader::uncompress(std::span<const std::uint8_t>& data, std::int64_t size,
                                       PageBuffer<std::uint8_t>& kept) {
    if (!decompressor_) {
        keepBytes(data, kept);
        return Status::Ok;
    }
    if (size < 0 || static_cast<std::uint64_t>(size) > decompressor_->largestSize(data.size())) {
        return refuse("a page is damaged: its size does not fit its compressed size");
    }
    const auto length = static_cast<std::size_t>(size);
    if (failed(decompressor_->decompress(data, length, kept))) {
        return refuse("a page is damaged: it does not decompress to its stated size");
    }
    // From here the caller's span refers to the column's memory, no longer to the held or shared
    // bytes.
    data = {kept.data(), length};
    return Status::Ok;
}

// Copies bytes that are not the column's own, so that cells can point into them.
void ParquetColumnReader::keepBytes(std::span<const std::uint8_t>& data, PageBuffer<std::uint8_t>& kept) {
    std::uint8_t* const copy = kept.resize(data.size());
    // An empty span may have a null pointer, which memcpy does not allow even for 0 bytes.
    if (!data.empty()) std::memcpy(copy, data.data(), data.size());
    data = {copy, data.size()};
}

Status ParquetColumnReader::setDictionary(const PageHeader& header, std::span<const std::uint8_t> stored) {
    if (!header.dictionary_page_header.isSet) return refuse("a dictionary page has no header");
    const DictionaryPageHeader& dictionary = header.dictionary_page_header.value;
    if (dictionary.encoding != kPlain && dictionary.encoding != kPlainDictionary) {
        return refuse(formatMessage("the dictionary encoding %1 is not supported", encodingName(dictionary.encoding)));
    }
    if (!takesDictionary()) return refuse("a BOOLEAN column cannot have a dictionary");
    if (dictionary.num_values < 0) return refuse("a dictionary page is damaged: it has a negative number of entries");
    // The old entries point into memory that the next steps overwrite. The flag is set again only
    // after all steps succeed, so no page can use a half-made dictionary.
    hasDictionary_ = false;
    std::span<const std::uint8_t> data = stored;
    if (failed(uncompress(data, header.uncompressed_page_size, entryBytes_))) return Status::Failed;
    const auto count = static_cast<std::size_t>(dictionary.num_values);
    // Measured before the entries' cells are made: a damaged count takes no memory.
    if (!holdsPlain(count, data)) return refuse("a dictionary page is damaged: its entries are cut short");
    PlainValues entries{.bytes = data};
    entryStorage_.clear();
    // Entries are never null: without levels and with a stride of 1, entry i becomes cell i, which
    // is how an index finds it.
    const Window all{.levels = nullptr, .count = count, .present = count, .out = entries_.resize(count), .stride = 1};
    if (failed(decodePlain(all, entries, entryStorage_))) return refuse("a dictionary page is damaged");
    hasDictionary_ = true;
    return Status::Ok;
}

Status ParquetColumnReader::readDataPage(const PageHeader& header, std::span<const std::uint8_t> stored) {
    const bool second = header.type == kDataPageV2;
    if (second ? !header.data_page_header_v2.isSet : !header.data_page_header.isSet) {
        return refuse("a data page has no header");
    }
    const std::int32_t count =
        second ? header.data_page_header_v2.value.num_values : header.data_page_header.value.num_values;
    const std::int32_t encoding =
        second ? header.data_page_header_v2.value.encoding : header.data_page_header.value.encoding;
    // A page is bounded by the rows of its row group that are left, whatever its number of values.
    if (count < 0) return refuse("a data page is damaged: it has a negative number of values");
    if (count > valuesLeft_) return refuse("a data page holds more values than its row group has rows left");
    const auto values = static_cast<std::size_t>(count);
    // Levels, indices and values are decoded a window at a time: they need bytes of the column's own until the page is
    // used up.
    std::span<const std::uint8_t> data = stored;
    // Holds for a required column; for an optional one startLevels replaces it with the count of
    // levels that are 1.
    std::size_t present = values;
    if (!second) {
        // In the first version levels and values are compressed together, so the levels can be
        // found only after this. startLevels then moves the span on to the values.
        if (failed(uncompress(data, header.uncompressed_page_size, pageBytes_))) return Status::Failed;
        if (optional_ &&
            failed(startLevels(header.data_page_header.value.definition_level_encoding, true, data, values, present))) {
            return Status::Failed;
        }
    } else {
        // The levels of a page of the second version are never compressed; only the values may be.
        const DataPageHeaderV2& v2 = header.data_page_header_v2.value;
        const std::int64_t repeated = v2.repetition_levels_byte_length;
        const std::int64_t defined = v2.definition_levels_byte_length;
        // Both lengths are added as 64-bit numbers, so the sum cannot overflow, and the subspans
        // below stay within the page.
        if (repeated < 0 || defined < 0 || repeated + defined > static_cast<std::int64_t>(data.size())) {
            return refuse("a data page is damaged");
        }
        // Repetition levels come first and are skipped, as a flat schema has no use for them. With
        // lengths 0 and 6 in a page of 100 bytes, the levels are the first 6 and the values the
        // other 94.
        std::span<const std::uint8_t> levels =
            data.subspan(static_cast<std::size_t>(repeated), static_cast<std::size_t>(defined));
        data = data.subspan(static_cast<std::size_t>(repeated + defined));
        if (optional_) {
            keepBytes(levels, levelBytes_);
            if (failed(startLevels(kRle, false, levels, values, present))) return Status::Failed;
        }
        // A page of nulls alone may have no value bytes, and there is then nothing to give to the
        // codec.
        if (v2.is_compressed.value && !data.empty()) {
            // The stated size includes both kinds of levels, which are not part of what is
            // decompressed: 206 with 6 bytes of levels leaves 200 for the values.
            if (failed(uncompress(data, header.uncompressed_page_size - repeated - defined, pageBytes_))) {
                return Status::Failed;
            }
        } else {
            keepBytes(data, pageBytes_);
        }
    }
    indexed_ = false;
    // With no present value takeValues is not called. The page then counts as PLAIN with no bytes,
    // and take fills its windows with missing cells.
    plain_ = {};
    if (present > 0 && failed(takeValues(encoding, data, present))) return Status::Failed;
    // Set last, once the checks have passed: these counts are what makes the page's values
    // available.
    pageValues_ = values;
    valuesLeft_ -= count;
    return Status::Ok;
}

// Definition levels of one bit, which the values follow. Gives the number of present values.
Status ParquetColumnReader::startLevels(std::int32_t encoding, bool withLength, std::span<const std::uint8_t>& data,
                                        std::size_t count, std::size_t& present) {
    if (encoding == kBitPacked) {
        // This encoding states no length, so it follows from the count: 10 levels take 2 bytes.
        const std::size_t size = (count + 7) / 8;
        if (size > data.size()) return refuse("the definition levels of a page are cut short");
        levels_.setHighestFirst(data.first(size));
        data = data.subspan(size);
    } else if (encoding == kRle) {
        std::span<const std::uint8_t> hybrid = data;
        if (withLength) {
            // The length prefix takes 4 bytes. A prefix of 3 puts the levels in bytes 4 to 6 and
            // the values from byte 7 on. In the second version the page header has the length, and
            // the whole span is levels.
            if (data.size() < 4) return refuse("the definition levels of a page are cut short");
            const std::uint32_t size = loadLittle<std::uint32_t>(data.data());
            if (size > data.size() - 4) return refuse("the definition levels of a page are cut short");
            hybrid = data.subspan(4, size);
            data = data.subspan(4 + size);
        }
        levels_.setHybrid(hybrid);
    } else {
        return refuse(formatMessage("the level encoding %1 is not supported", encodingName(encoding)));
    }
    // Counting now finds levels that end too early, and tells how many values must follow before
    // any of them is decoded.
    const auto counted = levels_.present(count);
    if (!counted) return refuse("the definition levels of a page are cut short");
    present = *counted;
    return Status::Ok;
}

// Checks the page's values, and decodes its dictionary indices. PLAIN values wait for their windows.
Status ParquetColumnReader::takeValues(std::int32_t encoding, std::span<const std::uint8_t> data, std::size_t count) {
    indexed_ = encoding != kPlain;
    if (!indexed_) {
        // Measured for the whole page, but not converted: decodePlain takes the values from plain_
        // as the windows ask for them.
        if (!holdsPlain(count, data)) return refuse("the values of a page are damaged or cut short");
        plain_ = {.bytes = data};
        return Status::Ok;
    }
    const bool indexed = encoding == kPlainDictionary || encoding == kRleDictionary || encoding == kRle;
    if (!indexed || !takesDictionary()) {
        return refuse(formatMessage("the encoding %1 is not supported%2", encodingName(encoding),
                                    takesDictionary() ? "" : " for BOOLEAN columns"));
    }
    return startIndices(data, count);
}

// Looks at all indices of the page, which are decoded a window at a time.
Status ParquetColumnReader::startIndices(std::span<const std::uint8_t> data, std::size_t count) {
    if (!hasDictionary_) return refuse("a page refers to a dictionary that the column does not have");
    // The first byte is the width of an index in bits, at most 32 because indices are decoded into
    // 32-bit numbers.
    if (data.empty() || data[0] > 32) return refuse("the dictionary indices of a page are damaged");
    // The width alone does not keep an index in range: 3 bits reach up to 7 even if the dictionary
    // has 5 entries, hence the scan. take decodes from the first index later, so the scan must
    // leave the decoder's position alone.
    indices_ = RleBitPackedDecoder(data.subspan(1), data[0]);
    const std::size_t entries = entries_.size();
    bool inRange = true;
    const bool whole = indices_.scan<std::uint32_t>(
        count,
        [&](std::uint32_t index, std::size_t /*n*/) {
            // A repeated index is compared once for its whole run, however long.
            inRange = index < entries;
            return inRange;
        },
        [&](std::span<const std::uint32_t> indices) {
            // For indices that are packed singly, the largest one stands for the group.
            inRange = *std::max_element(indices.begin(), indices.end()) < entries;
            return inRange;
        });
    // Tested before completeness: a scan that a bad index stopped has not seen the whole page
    // either, and would be reported as cut short.
    if (!inRange) return refuse("a dictionary index of a page is out of range");
    if (!whole) return refuse("the dictionary indices of a page are cut short");
    return Status::Ok;
}

}  // namespace brisvane::parquet
