#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string_view>

#include "core/status.h"

namespace brisvane {

// The text of a document as it is being composed: UTF-16 units in a staging area, which is converted to UTF-8 and
// written out in large blocks. The conversion writes into the lower part of the same block; it stays behind the unit
// that it reads, since it writes at most three bytes for every unit, each of which takes two.
class StagedText {
public:
    static constexpr std::size_t kCapacity = 1'999'999;  // units

    // Empties the area when it is full, and says whether that worked. A failure has been reported.
    class Flusher {
    public:
        virtual Status flushStaged() = 0;
        // A text longer than the whole area.
        virtual void reportTooLong() = 0;

    protected:
        ~Flusher() = default;
    };

    explicit StagedText(Flusher& flusher) : flusher_(flusher) {}

    // Throws std::bad_alloc.
    void allocate();
    void release();
    bool isAllocated() const { return block_ != nullptr; }

    bool isEmpty() const { return cursor_ == start_; }
    std::size_t room() const { return static_cast<std::size_t>(end_ - cursor_); }

    // Makes room for so many units, by flushing when it has to.
    Status makeRoom(std::size_t units) { return units <= room() ? Status::Ok : flusher_.flushStaged(); }
    // The same for a text that has to stand in one piece; one longer than the area is an error.
    Status makeRoomForText(std::size_t units) { return units <= room() ? Status::Ok : flushForText(units); }

    // Where the next unit goes. Whoever writes there has made room first, and moves the cursor on.
    char16_t*& cursor() { return cursor_; }
    void put(char16_t unit) { *cursor_++ = unit; }
    void put(std::u16string_view units) { cursor_ = std::copy(units.begin(), units.end(), cursor_); }

    // The staged text as UTF-8, valid until the next change. Clear it once it has been written.
    std::string_view convert();
    void clear() { cursor_ = start_; }

private:
    Status flushForText(std::size_t units);

    Flusher& flusher_;
    std::unique_ptr<char[]> block_;
    char16_t* start_ = nullptr;
    char16_t* cursor_ = nullptr;
    char16_t* end_ = nullptr;
};

}  // namespace brisvane
