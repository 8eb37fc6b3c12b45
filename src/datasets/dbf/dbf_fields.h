#pragma once

#include <optional>
#include <string_view>

#include "common/byte_block.h"
#include "common/text_decoder.h"
#include "core/meta_info.h"
#include "core/row_buffer.h"
#include "datasets/dbf/dbf_header.h"
#include "datasets/dbf/memo_file.h"

namespace brisvane {

// What the converters work with, and where they leave what went wrong.
struct DbfConversion {
    TextDecoder& decoder;
    bool memosEndAtNul;
    std::optional<MemoFile> memo = {};
    RowBuffer cells = RowBuffer();

    int lostMemos = 0;  // that the memo file does not hold
    std::optional<Failure> failure = {};
};

// So many bytes behind a field must be readable, whatever they hold.
inline constexpr std::size_t kDbfFieldSlack = 2 * ByteBlock::kSize;

// The cell lies in `conversion.cells`, in the field's own bytes, or is a constant.
using DbfFieldConverter = Cell (*)(DbfConversion& conversion, std::string_view field);

struct DbfColumnType {
    MetaType type;
    DbfFieldConverter convert;
};

// Nothing for a field that gives no column: one of a type that is not read, or too short for its type.
std::optional<DbfColumnType> columnTypeOf(const DbfField& field, const DbfHeader& header);

}  // namespace brisvane
