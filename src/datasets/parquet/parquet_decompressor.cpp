#include "datasets/parquet/parquet_decompressor.h"

#include <snappy.h>

#include <algorithm>

namespace brisvane::parquet {

Status SnappyDecompressor::decompress(std::span<const std::uint8_t> compressed, std::size_t size,
                                      PageBuffer<std::uint8_t>& out) {
    const auto* const input = reinterpret_cast<const char*>(compressed.data());
    std::size_t stated = 0;
    if (!snappy::GetUncompressedLength(input, compressed.size(), &stated) || stated != size) return Status::Failed;
    // Snappy wants memory to write to even for a page of nothing, such as the dictionary of a column of nulls.
    return okIf(snappy::RawUncompress(input, compressed.size(),
                                      reinterpret_cast<char*>(out.resize(std::max<std::size_t>(size, 1)))));
}

// A Snappy copy of two bytes gives at most 64.
std::uint64_t SnappyDecompressor::largestSize(std::uint64_t compressedSize) const { return 32 * compressedSize + 64; }

Status GzipDecompressor::decompress(std::span<const std::uint8_t> compressed, std::size_t size,
                                    PageBuffer<std::uint8_t>& out) {
    constexpr std::size_t kFirstRoom = std::size_t{64} << 10;
    std::string_view input(reinterpret_cast<const char*>(compressed.data()), compressed.size());
    std::size_t room = std::min(size, std::max(kFirstRoom, 4 * compressed.size()));
    std::size_t filled = 0;
    out.resize(std::max<std::size_t>(room, 1));
    inflater_.restart();
    for (;;) {
        std::span<char> output(reinterpret_cast<char*>(out.data()) + filled, room - filled);
        const std::size_t before = input.size() + output.size();
        const auto progress = inflater_.inflate(input, output);
        if (!progress) return Status::Failed;
        filled = room - output.size();
        if (*progress == Inflater::Progress::Ended) {
            if (filled == size) return Status::Ok;
            if (input.empty()) return Status::Failed;  // shorter than stated
            inflater_.restart();                       // the next member
        } else if (output.empty() && room < size) {
            room = std::min(size, 2 * room);
            out.resize(room);
        } else if (input.size() + output.size() == before) {
            return Status::Failed;  // cut short, or longer than stated
        }
    }
}

// Deflate's best ratio is 1032 to 1.
std::uint64_t GzipDecompressor::largestSize(std::uint64_t compressedSize) const { return 1032 * compressedSize + 1024; }

}  // namespace brisvane::parquet
