#include "datasets/parquet/parquet_decompressor.h"

#include <snappy.h>

namespace brisvane::parquet {

Status SnappyDecompressor::decompress(std::span<const std::uint8_t> compressed, std::span<std::uint8_t> out) {
    const auto* const input = reinterpret_cast<const char*>(compressed.data());
    std::size_t size = 0;
    if (!snappy::GetUncompressedLength(input, compressed.size(), &size) || size != out.size()) return Status::Failed;
    return okIf(snappy::RawUncompress(input, compressed.size(), reinterpret_cast<char*>(out.data())));
}

// A Snappy copy of two bytes gives at most 64.
std::uint64_t SnappyDecompressor::largestSize(std::uint64_t compressedSize) const { return 32 * compressedSize + 64; }

Status GzipDecompressor::decompress(std::span<const std::uint8_t> compressed, std::span<std::uint8_t> out) {
    std::string_view input(reinterpret_cast<const char*>(compressed.data()), compressed.size());
    std::span<char> output(reinterpret_cast<char*>(out.data()), out.size());
    inflater_.restart();
    for (;;) {
        const std::size_t before = input.size() + output.size();
        const auto progress = inflater_.inflate(input, output);
        if (!progress) return Status::Failed;
        if (*progress == Inflater::Progress::Ended) {
            if (output.empty()) return Status::Ok;
            if (input.empty()) return Status::Failed;  // shorter than stated
            inflater_.restart();                       // the next member
        } else if (input.size() + output.size() == before) {
            return Status::Failed;  // cut short, or longer than stated
        }
    }
}

// Deflate's best ratio is 1032 to 1.
std::uint64_t GzipDecompressor::largestSize(std::uint64_t compressedSize) const { return 1032 * compressedSize + 1024; }

}  // namespace brisvane::parquet
