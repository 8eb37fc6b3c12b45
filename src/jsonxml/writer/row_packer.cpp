/*
 * Copies chosen cells of a row into one block, so that they outlive the row. prepare sorts the
 * columns by type; packedSize then tells how large a block the cells need, and pack fills it with
 * keys, doubles and texts in that order. Both must be given the same cells.
 */
#include "jsonxml/writer/row_packer.h"

#include <cstdint>
#include <cstring>

namespace brisvane {
namespace {

// The bytes of a text cell: its prefix and its units.
std::size_t textBytes(Cell cell) {
    const PackedUtf16String text(cell);
    const auto units = text.units();
    if (units.empty()) return 1;
    // The prefix is the distance from the start of the cell to its first unit: a prefix of 1 byte
    // and 3 units make 1 + 6 = 7 bytes.
    return static_cast<std::size_t>(reinterpret_cast<const std::byte*>(units.data()) -
                                    static_cast<const std::byte*>(cell)) +
           2 * units.size();
}

// Where a copy of a text of so many bytes starts, when the next free byte is at `offset` of an even block.
std::size_t textStart(std::size_t offset, Cell cell, std::size_t bytes) {
    // One byte means an empty text, which has no units to align.
    if (bytes == 1) return offset;
    const std::size_t prefix = bytes - 2 * PackedUtf16String(cell).units().size();
    return offset + ((offset + prefix) & 1);
}

}  // namespace

void RowPacker::prepare(const OneRow& row, std::span<const int> columns) {
    release();
    for (const int column : columns) {
        switch (row.getMetaType(column)) {
            case MetaType::Key:
                keys_.push_back(column);
                break;
            case MetaType::Double:
                doubles_.push_back(column);
                break;
            default:
                texts_.push_back(column);
        }
    }
}

void RowPacker::release() {
    keys_.clear();
    doubles_.clear();
    texts_.clear();
}

std::size_t RowPacker::packedSize(std::span<const Cell> cells) const {
    std::size_t size = sizeof(std::uint32_t) * keys_.size() + sizeof(double) * doubles_.size();
    for (const int column : texts_) {
        const std::size_t bytes = textBytes(cells[column]);
        // This must follow the same steps as pack, or the block would be too small. A key and a
        // double take 12 bytes; a text of 7 bytes with a prefix of 1 then starts at 13, so its
        // units lie at 14, and the size is 20.
        size = textStart(size, cells[column], bytes) + bytes;
    }
    return size;
}

std::byte* RowPacker::pack(std::span<const Cell> cells, std::span<Cell> out, std::byte* block) const {
    std::byte* const start = block;
    const auto copy = [&block, &out, &cells](int column, std::size_t bytes) {
        std::memcpy(block, cells[column], bytes);
        // Only the entries of packed columns are set; the others keep what the caller put there.
        out[column] = block;
        block += bytes;
    };
    for (const int column : keys_) copy(column, sizeof(std::uint32_t));
    for (const int column : doubles_) copy(column, sizeof(double));
    for (const int column : texts_) {
        const std::size_t bytes = textBytes(cells[column]);
        block = start + textStart(static_cast<std::size_t>(block - start), cells[column], bytes);
        copy(column, bytes);
    }
    return block;
}

}  // namespace brisvane
