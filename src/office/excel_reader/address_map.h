#pragma once

#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/cell.h"

namespace brisvane {

// Cells by the address of what they were made from. Open addressing with one multiply for the hash: a lookup for
// each cell of a sheet costs a few nanoseconds, where a node-based map costs a cache miss or two.
static_assert(sizeof(std::uintptr_t) == 8, "the hash spreads 64-bit addresses");

class AddressMap {
public:
    // The cell made for this address, made by `make` on the first call.
    template <class Make>
    Cell findOrAdd(const void* address, Make&& make) {
        if (2 * (count_ + 1) > slots_.size()) grow();
        std::size_t slot = slotOf(address);
        for (; slots_[slot].first; slot = (slot + 1) & (slots_.size() - 1)) {
            if (slots_[slot].first == address) return slots_[slot].second;
        }
        ++count_;
        slots_[slot] = {address, std::forward<Make>(make)()};
        return slots_[slot].second;
    }

private:
    std::size_t slotOf(const void* address) const {
        const auto bits = reinterpret_cast<std::uintptr_t>(address) * std::uintptr_t{0x9E3779B97F4A7C15};
        return static_cast<std::size_t>(bits >> shift_);
    }

    void grow() {
        std::vector<std::pair<const void*, Cell>> old(slots_.empty() ? 64 : 2 * slots_.size());
        old.swap(slots_);
        shift_ = 64 - std::countr_zero(slots_.size());
        for (const auto& [address, cell] : old) {
            if (!address) continue;
            std::size_t slot = slotOf(address);
            while (slots_[slot].first) slot = (slot + 1) & (slots_.size() - 1);
            slots_[slot] = {address, cell};
        }
    }

    std::vector<std::pair<const void*, Cell>> slots_;  // a null address is a free slot
    std::size_t count_ = 0;
    int shift_ = 64;
};

}  // namespace brisvane
