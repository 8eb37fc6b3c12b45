/*
 * Keeps a decoder's unused bytes at the front of one buffer and fills up behind them.
 */
#include "io/read_ahead.h"

#include <algorithm>
#include <cstring>

namespace brisvane {

Result<std::size_t> ReadAhead::refill(ReadableFile& file, std::size_t wanted, std::uint64_t limit) {
    if (pending_.size() >= wanted) return std::size_t{0};
    std::size_t end = pending_.size();
    // The ranges may overlap, hence memmove.
    if (end > 0) std::memmove(buffer_.data(), pending_.data(), end);
    std::size_t taken = 0;
    while (end < wanted && taken < limit && end < buffer_.size()) {
        const std::size_t room = std::min<std::uint64_t>(buffer_.size() - end, limit - taken);
        const auto count = file.readSome(std::span(buffer_).subspan(end, room));
        if (!count) {
            // Bytes that came before the failure stay pending.
            pending_ = {buffer_.data(), end};
            return count.failure();
        }
        if (*count == 0) break;
        end += *count;
        taken += *count;
    }
    pending_ = {buffer_.data(), end};
    // 0 can also mean that the file has ended.
    return taken;
}

}  // namespace brisvane
