#include "core/row_buffer.h"

#include <algorithm>

namespace brisvane {

void RowBuffer::deepReset(std::size_t size) {
    blocks_.clear();
    totalSize_ = 0;
    start_ = cursor_ = end_ = nullptr;
    if (size > 0) addBlock(size);
}

void RowBuffer::grow(std::size_t needed) {
    constexpr std::size_t kSmallestBlock = 4 << 10;
    constexpr std::size_t kLargestStep = 16 << 20;
    addBlock(std::max(needed, std::clamp(totalSize_, kSmallestBlock, kLargestStep)));
}

void RowBuffer::addBlock(std::size_t size) {
    start_ = cursor_ = blocks_.emplace_back(std::make_unique_for_overwrite<std::byte[]>(size)).get();
    end_ = start_ + size;
    totalSize_ += size;
}

}  // namespace brisvane
