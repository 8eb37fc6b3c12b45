#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

namespace brisvane::parquet {

// Memory that is used again for every page. It grows without being filled first, and never shrinks.
template <class T>
class PageBuffer {
public:
    // Keeps the first elements in use. Throws std::bad_alloc.
    T* resize(std::size_t size) {
        if (size > capacity_) {
            const std::size_t capacity = std::max(size, capacity_ + capacity_ / 2);
            auto grown = std::make_unique_for_overwrite<T[]>(capacity);
            if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_ * sizeof(T));
            data_ = std::move(grown);
            capacity_ = capacity;
        }
        size_ = size;
        return data_.get();
    }
    void clear() { size_ = 0; }

    T* data() { return data_.get(); }
    const T* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T& operator[](std::size_t index) { return data_[index]; }
    const T& operator[](std::size_t index) const { return data_[index]; }

private:
    std::unique_ptr<T[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace brisvane::parquet
