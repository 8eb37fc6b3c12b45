#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "core/status.h"
#include "io/inflater.h"

namespace brisvane::parquet {

// Decompresses one page into exactly its stated size.
class ParquetDecompressor {
public:
    virtual ~ParquetDecompressor() = default;
    virtual Status decompress(std::span<const std::uint8_t> compressed, std::span<std::uint8_t> out) = 0;
    // The largest size that a page of so many compressed bytes can have.
    virtual std::uint64_t largestSize(std::uint64_t compressedSize) const = 0;
};

class SnappyDecompressor final : public ParquetDecompressor {
public:
    Status decompress(std::span<const std::uint8_t> compressed, std::span<std::uint8_t> out) override;
    std::uint64_t largestSize(std::uint64_t compressedSize) const override;
};

// Takes a zlib or gzip stream, also several gzip members one after another.
class GzipDecompressor final : public ParquetDecompressor {
public:
    Status decompress(std::span<const std::uint8_t> compressed, std::span<std::uint8_t> out) override;
    std::uint64_t largestSize(std::uint64_t compressedSize) const override;

private:
    Inflater inflater_{Inflater::Format::ZlibOrGzip};
};

}  // namespace brisvane::parquet
