#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// The RLE/bit-packing hybrid of the Parquet format, for definition levels and dictionary indices.
namespace brisvane::parquet {

// Reads values of up to 32 bits. The last bit-packed run may be cut short where the values needed are there.
class RleBitPackedDecoder {
public:
    RleBitPackedDecoder(std::span<const std::uint8_t> data, int bitWidth) : data_(data), bitWidth_(bitWidth) {}

    // False when the data end before `count` values.
    [[nodiscard]] bool decode(std::uint8_t* out, std::size_t count);
    [[nodiscard]] bool decode(std::uint32_t* out, std::size_t count);

private:
    template <class T>
    bool decodeInto(T* out, std::size_t count);
    bool readHeader(std::uint64_t& header);

    std::span<const std::uint8_t> data_;
    int bitWidth_;
};

// Encodes levels of one bit: runs of eight or more equal bytes of levels as RLE, the rest bit-packed.
class RleBitPackedEncoder {
public:
    void add(bool level) {
        current_ = static_cast<std::uint8_t>(current_ | (level ? 1U << inByte_ : 0U));
        if (++inByte_ == 8) addByte();
    }
    // Completes the output. The bits of a last partial group beyond the levels are 0.
    void finish();
    void reset();

    const std::string& output() const { return output_; }

private:
    static constexpr int kNone = -1;
    static constexpr int kClosedRun = -2;

    void addByte();
    void writeRun();
    void closeGroups();

    std::uint8_t current_ = 0;
    int inByte_ = 0;
    int runValue_ = kNone;  // the last full byte, or a mark
    std::uint32_t runLength_ = 0;
    int groups_ = 0;
    std::size_t headerAt_ = 0;
    std::string output_;
};

}  // namespace brisvane::parquet
