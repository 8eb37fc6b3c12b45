#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "datasets/dbf/dbf_fields.h"

namespace brisvane {

// One open table with its memo file, read a block of records at a time.
class DbfTable {
public:
    struct Options {
        TextDecoder& decoder;
        bool memosEndAtNul;
        bool memoInRam;
        std::size_t bufferSize;
        const GlobalParameters* run;  // whose stop ends a wait for a pipe's bytes
    };

    struct Column {
        DbfField field;
        DbfColumnType type;
    };

    // `file` stands at the first record.
    DbfTable(InputFile file, const DbfHeader& header, const Options& options);

    // Whether a memo file was found and opened. Without one, memos are missing values.
    Result<bool> openMemoFile(const QString& tablePath);

    const std::vector<Column>& columns() const { return columns_; }
    float progress() { return file_.progress(); }

    // Reads the next block; false at the end of the table.
    Result<bool> readBlock();
    // The next record of the block that is not deleted, or null.
    const char* nextRecord();
    // The cells stay valid until the next call of this or of readBlock.
    Result<> convert(const char* record, std::span<Cell> cells);

    // These are final at the end of the table.
    bool endsInsideRecord() const { return block_.starts_with(kValidMark); }
    int lostMemos() const { return conversion_.lostMemos; }
    // The whole records read, deleted ones too.
    std::uint64_t recordsRead() const { return recordsRead_; }
    std::uint32_t recordsCounted() const { return recordsCounted_; }

private:
    static constexpr char kValidMark = ' ';

    InputFile file_;
    std::uint8_t version_;
    std::uint32_t recordsCounted_;
    bool memoInRam_;
    const GlobalParameters* run_;
    std::size_t recordLength_;
    std::vector<Column> columns_;
    DbfConversion conversion_;

    std::size_t bufferSize_;  // whole records
    std::unique_ptr<char[]> buffer_;
    std::string_view block_;  // what is left of the buffer's data
    std::uint64_t recordsRead_ = 0;
    bool fileEnded_ = false;
};

}  // namespace brisvane
