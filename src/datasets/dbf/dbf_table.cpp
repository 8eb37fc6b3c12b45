/*
 * Cuts a table file into records and converts them to cells. The caller opens the memo file first,
 * then calls readBlock until it gives false, and after each block nextRecord until it gives null,
 * passing the records to convert. Records are pointers into the buffer, so they end with the next
 * readBlock.
 */
#include "datasets/dbf/dbf_table.h"

#include <cstring>

namespace brisvane {

// The buffer holds whole records and at least one: a size of 65536 with records of 100 bytes gives
// 656 records. The slack behind it lets the converters read past the last field.
DbfTable::DbfTable(InputFile file, const DbfHeader& header, const Options& options)
    : file_(std::move(file)),
      version_(header.version),
      recordsCounted_(header.recordCount),
      memoInRam_(options.memoInRam),
      run_(options.run),
      recordLength_(header.recordLength),
      conversion_{options.decoder, options.memosEndAtNul},
      bufferSize_((options.bufferSize / recordLength_ + 1) * recordLength_),
      buffer_(std::make_unique_for_overwrite<char[]>(bufferSize_ + kDbfFieldSlack)) {
    for (const DbfField& field : header.fields) {
        if (const auto type = columnTypeOf(field, header)) columns_.push_back({field, *type});
    }
}

Result<bool> DbfTable::openMemoFile(const QString& tablePath) {
    auto memo = MemoFile::openFor(tablePath, version_, memoInRam_, run_);
    if (!memo) return memo.failure();
    conversion_.memo = std::move(*memo);
    return conversion_.memo.has_value();
}

// The record count in the header is often out of date, so records are read up to the end of the file. A read takes
// what has come, and a record that it cuts off is completed by the next.
Result<bool> DbfTable::readBlock() {
    if (fileEnded_) {
        const auto verified = conversion_.memo ? conversion_.memo->verifyRest() : Result<>();
        if (!verified) return verified.failure();
        return false;
    }
    // nextRecord must have used up the whole records by now, so that less than one is left. With a
    // full buffer there would be no room to read into, and the empty read would pass for the end
    // of the file.
    const std::size_t kept = block_.size();
    if (kept > 0) std::memmove(buffer_.get(), block_.data(), kept);
    const auto count = file_.readSome({buffer_.get() + kept, bufferSize_ - kept});
    if (!count) return count.failure();
    block_ = {buffer_.get(), kept + *count};
    fileEnded_ = *count == 0;
    return true;
}

const char* DbfTable::nextRecord() {
    while (block_.size() >= recordLength_) {
        const char* const record = block_.data();
        block_.remove_prefix(recordLength_);
        ++recordsRead_;
        if (*record == kValidMark) return record;
    }
    return nullptr;
}

Result<> DbfTable::convert(const char* record, std::span<Cell> cells) {
    // This gives up the cells of the record before. `cells` needs room for as many as there are
    // columns.
    conversion_.cells.reset();
    auto cell = cells.begin();
    for (const Column& column : columns_) {
        *cell++ = column.type.convert(conversion_, {record + column.field.offset, column.field.length});
    }
    if (conversion_.failure) return *conversion_.failure;
    return {};
}

}  // namespace brisvane
