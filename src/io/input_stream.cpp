/*
 * Passes over data by reading it into a throwaway buffer, piece by piece. Data that ends before
 * `count` is no failure.
 */
#include "io/input_stream.h"

#include <algorithm>
#include <array>

namespace brisvane {

Result<> InputStream::skip(std::int64_t count) {
    std::array<char, 32 << 10> discarded;
    while (count > 0) {
        const auto got = read(std::span(discarded).first(std::min<std::size_t>(count, discarded.size())));
        if (!got) return got.failure();
        if (*got == 0) break;
        count -= static_cast<std::int64_t>(*got);
    }
    return {};
}

}  // namespace brisvane
