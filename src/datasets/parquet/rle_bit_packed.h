#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// The RLE/bit-packing hybrid of the Parquet format, for definition levels and dictionary indices.
namespace brisvane::parquet {

// Reads values of up to 32 bits, a few at a time: a call may end inside a run, and the next one goes on from there.
// The last bit-packed run may be cut short where the values needed are there.
class RleBitPackedDecoder {
public:
    RleBitPackedDecoder() = default;
    RleBitPackedDecoder(std::span<const std::uint8_t> data, int bitWidth) : data_(data), bitWidth_(bitWidth) {}

    // False when the data end before `count` more values.
    [[nodiscard]] bool decode(std::uint8_t* out, std::size_t count);
    [[nodiscard]] bool decode(std::uint32_t* out, std::size_t count);

    // Looks at the next `count` values and leaves them to be decoded: `run(value, n)` for n equal values of an RLE run,
    // `values(span)` for a piece of a bit-packed run, decoded as T. False when the data end first, or when a call
    // answers false.
    template <class T, class Run, class Values>
    [[nodiscard]] bool scan(std::size_t count, Run run, Values values) const;
    // Of values of one bit: how many of the next `count` are 1, leaving them to be decoded. None when the data end
    // first.
    std::optional<std::size_t> countOnes(std::size_t count) const;

private:
    template <class T>
    bool decodeInto(T* out, std::size_t count);
    bool startRun();
    template <class T>
    void unpackRun(T* out, std::size_t count) const;

    std::span<const std::uint8_t> data_;  // behind the current run
    int bitWidth_ = 0;
    // The current run: its values not yet taken, and of a bit-packed one its bytes and the values taken.
    std::uint64_t left_ = 0;
    bool packed_ = false;
    std::uint32_t value_ = 0;
    std::span<const std::uint8_t> run_;
    std::uint64_t taken_ = 0;
};

template <class T, class Run, class Values>
bool RleBitPackedDecoder::scan(std::size_t count, Run run, Values values) const {
    RleBitPackedDecoder copy = *this;
    constexpr std::size_t kPiece = 1024;
    T piece[kPiece];
    while (count > 0) {
        if (copy.left_ == 0 && !copy.startRun()) return false;
        // An RLE run is looked at whole, a bit-packed one a piece at a time.
        const std::uint64_t most = copy.packed_ ? kPiece : count;
        const auto taken = static_cast<std::size_t>(std::min<std::uint64_t>({copy.left_, count, most}));
        if (!copy.packed_) {
            if (!run(copy.value_, taken)) return false;
            copy.left_ -= taken;
        } else {
            if (!copy.decode(piece, taken) || !values(std::span<const T>(piece, taken))) return false;
        }
        count -= taken;
    }
    return true;
}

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
