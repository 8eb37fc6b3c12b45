#pragma once

#include <cstdint>
#include <vector>

#include "common/byte_order.h"
#include "core/packed_utf16_string.h"
#include "core/row_buffer.h"

namespace brisvane {

// Room for a text that is yet to be converted. PackedUtf16String::seal makes a cell of it afterwards.
[[nodiscard]] inline char16_t* reserveUnits(RowBuffer& buffer, std::size_t maxUnits) {
    constexpr std::size_t kPrefix = PackedUtf16String::kMaxPrefixBytes;
    return static_cast<char16_t*>(buffer.alloc(kPrefix + 2 * maxUnits)) + kPrefix / 2;
}

inline Cell doubleCell(RowBuffer& buffer, double value) {
    void* const cell = buffer.alloc(sizeof value);
    storeLittle(cell, value);
    return cell;
}

inline Cell keyCell(RowBuffer& buffer, std::uint32_t value) {
    void* const cell = buffer.alloc(sizeof value);
    storeLittle(cell, value);
    return cell;
}

// A text cell that outlives a row, such as a file's name.
class OwnedTextCell {
public:
    OwnedTextCell() = default;
    explicit OwnedTextCell(QStringView text)
        : memory_(memConsumptionInByte(text.size()) / 2), cell_(bytesFromQString(memory_.data(), text)) {}
    OwnedTextCell(OwnedTextCell&&) = default;
    OwnedTextCell& operator=(OwnedTextCell&&) = default;

    Cell cell() const { return cell_; }

private:
    std::vector<char16_t> memory_;
    Cell cell_ = kMissingTextCell;
};

}  // namespace brisvane
