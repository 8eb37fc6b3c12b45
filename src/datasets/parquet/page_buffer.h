#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace brisvane::parquet {

// Memory that is used again for every page. It grows without being filled first, and never shrinks. A large buffer is
// mapped whole as soon as it is made, so it is sized by what has come, or by a size that the bytes at hand bound.
template <class T>
class PageBuffer {
public:
    // Keeps the first elements in use. Throws std::bad_alloc.
    T* resize(std::size_t size) {
        // Pages of a column differ by a few bytes: a little room spares a new buffer, and the faults of its memory,
        // for each page that is a little larger than the ones before.
        if (size > capacity_) grow(size + size / 16);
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
    // Large buffers take huge pages where the system has them: a page's buffers are touched once each, and the faults
    // of small pages would cost more than the work.
    static constexpr std::size_t kHugePage = std::size_t{2} << 20;
    // Smaller buffers come from memory that the heap has mapped already.
    static constexpr std::size_t kPrefaulted = std::size_t{64} << 10;

    struct Release {
        std::size_t alignment;
        void operator()(T* memory) const { ::operator delete (memory, std::align_val_t{alignment}); }
    };

    void grow(std::size_t capacity) {
        std::size_t bytes = capacity * sizeof(T);
        const bool huge = bytes >= kHugePage;
        const std::size_t alignment = huge ? kHugePage : alignof(std::max_align_t);
        std::unique_ptr<T[], Release> grown(static_cast<T*>(::operator new (bytes, std::align_val_t{alignment})),
                                            Release{alignment});
        // Only whole huge pages: the system clears all of one on its first touch.
        if (huge) ::madvise(grown.get(), bytes / kHugePage * kHugePage, MADV_HUGEPAGE);
        if (bytes >= kPrefaulted) prefault(grown.get(), bytes);
        if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_ * sizeof(T));
        data_ = std::move(grown);
        capacity_ = bytes / sizeof(T);
    }

    // Maps the whole buffer in one call, which costs less than a fault for each of its pages, above all in a virtual
    // machine. Where the system cannot, the faults map it as before.
    static void prefault(void* memory, std::size_t bytes) {
        static const auto kPage = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        const auto address = reinterpret_cast<std::uintptr_t>(memory);
        const std::uintptr_t start = (address + kPage - 1) / kPage * kPage;
        const std::uintptr_t end = (address + bytes) / kPage * kPage;
        if (end > start) static_cast<void>(::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE));
    }

    std::unique_ptr<T[], Release> data_{nullptr, Release{0}};
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace brisvane::parquet
