#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "core/one_row.h"

namespace brisvane {

// Copies some cells of a row into one block, so that they outlive the row: an open record of an output level is
// finished by a later row with the cells of the row that opened it. The copy holds the keys, then the doubles, then
// the texts, each group in the order of the columns given. A text keeps its units at an even address, as every text
// cell does, so a byte of padding may stand in front of its prefix.
class RowPacker {
public:
    // `columns` are indexes into the row, in the order in which they are to be copied.
    void prepare(const OneRow& row, std::span<const int> columns);
    void release();
    bool isEmpty() const { return keys_.empty() && doubles_.empty() && texts_.empty(); }

    // The bytes that `pack` writes for these cells.
    std::size_t packedSize(std::span<const Cell> cells) const;
    // Copies the kept cells into `block`, which holds `packedSize` bytes at an even address, and points their slots in
    // `out` at the copies. Other slots stay as they are. Answers the end of what it wrote.
    std::byte* pack(std::span<const Cell> cells, std::span<Cell> out, std::byte* block) const;

private:
    std::vector<int> keys_;
    std::vector<int> doubles_;
    std::vector<int> texts_;
};

}  // namespace brisvane
