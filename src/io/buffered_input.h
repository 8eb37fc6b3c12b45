#pragma once

#include <string_view>

#include "io/read_ahead.h"
#include "io/readable_file.h"

namespace brisvane {

// A ReadableFile taken in large blocks, for decoders that look at their input a few bytes at a time.
class BufferedInput {
public:
    explicit BufferedInput(ReadableFileHandle file, std::size_t capacity = std::size_t{1} << 20);

    // At least `count` bytes from the current position, and fewer only where the file ends. `count` must not
    // exceed the capacity.
    Result<std::string_view> peek(std::size_t count);
    // Takes bytes that `peek` has shown off the front.
    void consume(std::size_t count) {
        ahead_.pending().remove_prefix(count);
        position_ += static_cast<std::int64_t>(count);
    }
    // Passes over bytes without reading them, also beyond the end of the file: the next peek then shows nothing.
    Result<> skip(std::int64_t count);
    Result<> seek(std::int64_t position);

    // Of the next byte to be shown.
    std::int64_t position() const { return position_; }
    std::int64_t fileSize() { return file_->size(); }

private:
    ReadableFileHandle file_;
    ReadAhead ahead_;
    std::int64_t position_ = 0;
};

}  // namespace brisvane
