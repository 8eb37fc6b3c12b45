/*
 * Serves bytes from a read-ahead buffer, with position_ kept at the first byte still pending.
 */
#include "io/buffered_input.h"

namespace brisvane {

BufferedInput::BufferedInput(ReadableFileHandle file, std::size_t capacity)
    : file_(std::move(file)), ahead_(capacity) {}

Result<std::string_view> BufferedInput::peek(std::size_t count) {
    if (const auto read = ahead_.refill(*file_, count); !read) return read.failure();
    return ahead_.pending();
}

Result<> BufferedInput::skip(std::int64_t count) {
    if (count <= static_cast<std::int64_t>(ahead_.pending().size())) {
        consume(static_cast<std::size_t>(count));
        return {};
    }
    // Counted from position_, since the file itself has been read on to the end of the pending
    // bytes.
    return seek(position_ + count);
}

Result<> BufferedInput::seek(std::int64_t position) {
    if (failed(file_.seek(position))) return Failure{"seeking in the file failed"};
    // Comes after the check, so that a failed seek leaves the pending bytes and position_ in step.
    ahead_.clear();
    position_ = position;
    return {};
}

}  // namespace brisvane
