#pragma once

#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "io/readable_file.h"

namespace brisvane {

// The bytes of a file that a decoder takes off the front as it uses them, read a buffer at a time.
class ReadAhead {
public:
    explicit ReadAhead(std::size_t capacity) : buffer_(capacity) {}

    // When fewer than `wanted` bytes are pending, moves them to the front and reads behind them until there are so
    // many, the file ends or `limit` more bytes have come. Answers how many came. `wanted` must not exceed the
    // capacity. Each read takes what the file has, so the bytes of a pipe are used as they arrive.
    Result<std::size_t> refill(ReadableFile& file, std::size_t wanted,
                               std::uint64_t limit = std::numeric_limits<std::uint64_t>::max());

    // What has been read and not taken off yet.
    std::string_view& pending() { return pending_; }
    void clear() { pending_ = {}; }

private:
    std::vector<char> buffer_;
    std::string_view pending_;
};

}  // namespace brisvane
