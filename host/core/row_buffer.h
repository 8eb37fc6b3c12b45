#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace brisvane {

// An arena for cells. Once it has seen its largest row it takes no more memory from the system.
class RowBuffer {
public:
    static constexpr std::size_t kAlignment = 8;

    explicit RowBuffer(std::size_t initialSize = 0) { deepReset(initialSize); }
    RowBuffer(const RowBuffer&) = delete;
    RowBuffer& operator=(const RowBuffer&) = delete;

    // Uninitialised, aligned bytes that stay where they are until the next reset.
    [[nodiscard]] void* alloc(std::size_t size) {
        size = (size + kAlignment - 1) & ~(kAlignment - 1);
        if (size > static_cast<std::size_t>(end_ - cursor_)) grow(size);
        std::byte* const piece = cursor_;
        cursor_ += size;
        return piece;
    }

    // Gives all pieces up and keeps the memory.
    void reset() {
        if (blocks_.size() > 1) deepReset(totalSize_);
        cursor_ = start_;
    }

    // Gives the memory up too, and starts again with so many bytes.
    void deepReset(std::size_t size = 0);

    std::size_t totalSizeAllocated() const { return totalSize_; }

private:
    void grow(std::size_t needed);
    void addBlock(std::size_t size);

    std::vector<std::unique_ptr<std::byte[]>> blocks_;
    std::size_t totalSize_ = 0;
    std::byte* start_ = nullptr;  // these three are in the last block
    std::byte* cursor_ = nullptr;
    std::byte* end_ = nullptr;
};

}  // namespace brisvane
