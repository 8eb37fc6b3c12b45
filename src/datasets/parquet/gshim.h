#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <tuple>
#include <utility>
#include <vector>

// The small object layer that the Parquet metadata, its transports and the compact protocol run on: owning handles
// on objects, byte buffers, pointer arrays that own their elements, and the record of each structure's fields.
namespace brisvane {

// An owning handle on one object. Releasing the handle releases what the object owns.
template <class T>
using gshim_object = std::unique_ptr<T>;

// A new object with the defaults of its type.
template <class T>
gshim_object<T> gshim_object_new() {
    return std::make_unique<T>();
}

// A byte buffer: `length` bytes in use, room for `capacity`.
class gshim_byte_array {
public:
    std::uint8_t* data() { return data_.get(); }
    const std::uint8_t* data() const { return data_.get(); }
    std::size_t length() const { return length_; }

    // Makes room for n bytes and keeps those in use. True when there is no room afterwards.
    [[nodiscard]] bool reserve(std::size_t n) {
        if (data_ && capacity_ >= n) return false;
        try {
            auto grown = std::make_unique_for_overwrite<std::uint8_t[]>(n);
            if (length_ > 0) std::memcpy(grown.get(), data_.get(), std::min(length_, n));
            data_ = std::move(grown);
            capacity_ = n;
        } catch (const std::bad_alloc&) {
            return true;
        }
        return false;
    }

    // Sets the bytes in use to n, with room for them. True when there is no room.
    [[nodiscard]] bool set_size(std::size_t n) {
        if (reserve(n)) return true;
        length_ = n;
        return false;
    }

private:
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t length_ = 0;
    std::size_t capacity_ = 0;
};

// An array of objects that it owns and releases from the last to the first.
template <class T>
class gshim_ptr_array {
public:
    gshim_ptr_array() = default;
    gshim_ptr_array(gshim_ptr_array&&) noexcept = default;
    gshim_ptr_array& operator=(gshim_ptr_array&& other) noexcept {
        clear();
        items_ = std::move(other.items_);
        return *this;
    }
    ~gshim_ptr_array() { clear(); }

    // The capacity grows from 0 to 1, then fourfold below 256, and twofold from there on, so that a list of millions
    // of items is moved a few times, not once for every 256 of them.
    void add(gshim_object<T> item) {
        if (items_.size() == items_.capacity()) {
            const std::size_t capacity = items_.capacity();
            items_.reserve(capacity == 0 ? 1 : capacity < 256 ? 4 * capacity : 2 * capacity);
        }
        items_.push_back(std::move(item));
    }
    std::size_t size() const { return items_.size(); }
    std::size_t capacity() const { return items_.capacity(); }
    bool empty() const { return items_.empty(); }
    T& operator[](std::size_t index) { return *items_[index]; }
    const T& operator[](std::size_t index) const { return *items_[index]; }

    void clear() {
        while (!items_.empty()) items_.pop_back();
    }

private:
    std::vector<gshim_object<T>> items_;
};

// A field of a structure: its id, its name and where the structure holds it.
template <class Structure, class Member>
struct gshim_field {
    std::int16_t id;
    const char* name;
    Member Structure::*member;
};

// The record of a structure's type: its name and its fields in id order. Reading and writing both follow from it.
template <class Structure, class... Members>
struct gshim_type_info {
    const char* name;
    std::tuple<gshim_field<Structure, Members>...> fields;
};

template <class Structure, class... Members>
constexpr gshim_type_info<Structure, Members...> gshim_type(const char* name,
                                                            gshim_field<Structure, Members>... fields) {
    return {name, {fields...}};
}

}  // namespace brisvane
