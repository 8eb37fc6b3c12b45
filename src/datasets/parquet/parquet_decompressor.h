#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "core/status.h"
#include "datasets/parquet/page_buffer.h"
#include "io/inflater.h"

namespace brisvane::parquet {

// Decompresses one page into exactly its stated size, at the start of `out`.
class ParquetDecompressor {
public:
    virtual ~ParquetDecompressor() = default;
    virtual Status decompress(std::span<const std::uint8_t> compressed, std::size_t size,
                              PageBuffer<std::uint8_t>& out) = 0;
    // The largest size that a page of so many compressed bytes can have.
    virtual std::uint64_t largestSize(std::uint64_t compressedSize) const = 0;
};

class SnappyDecompressor final : public ParquetDecompressor {
public:
    Status decompress(std::span<const std::uint8_t> compressed, std::size_t size,
                      PageBuffer<std::uint8_t>& out) override;
    std::uint64_t largestSize(std::uint64_t compressedSize) const override;
};

// Takes a zlib or gzip stream, also several gzip members one after another. Its memory grows with what the stream
// gives, since a damaged size can claim a thousand times its compressed bytes.
class GzipDecompressor final : public ParquetDecompressor {
public:
    Status decompress(std::span<const std::uint8_t> compressed, std::size_t size,
                      PageBuffer<std::uint8_t>& out) override;
    std::uint64_t largestSize(std::uint64_t compressedSize) const override;

private:
    Inflater inflater_{Inflater::Format::ZlibOrGzip};
};

}  // namespace brisvane::parquet
