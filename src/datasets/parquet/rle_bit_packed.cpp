#include "datasets/parquet/rle_bit_packed.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "common/byte_order.h"

namespace brisvane::parquet {

namespace {

// The whole groups of eight values whose loads stay within `available` bytes, for a width known when compiled: each
// value is one load at a fixed offset from its group. Gives the number of values taken.
template <std::size_t kWidth, class T>
std::size_t unpackGroups(const std::uint8_t* bytes, std::size_t available, T* out, std::size_t count) {
    constexpr std::uint64_t kMask = (std::uint64_t{1} << kWidth) - 1;
    // Group g loads up to byte (g + 1) * kWidth + 8.
    const std::size_t groups = std::min(count / 8, available >= 8 ? (available - 8) / kWidth : 0);
    for (std::size_t group = 0; group < groups; ++group, bytes += kWidth, out += 8) {
        [&]<std::size_t... kValue>(std::index_sequence<kValue...>) {
            ((out[kValue] = static_cast<T>(
                  (loadLittle<std::uint64_t>(bytes + kValue * kWidth / 8) >> (kValue * kWidth % 8)) & kMask)),
             ...);
        }
        (std::make_index_sequence<8>{});
    }
    return groups * 8;
}

template <class T>
using GroupUnpacker = std::size_t (*)(const std::uint8_t*, std::size_t, T*, std::size_t);

template <class T, std::size_t... kWidth>
constexpr std::array<GroupUnpacker<T>, sizeof...(kWidth) + 1> groupUnpackers(std::index_sequence<kWidth...>) {
    return {nullptr, &unpackGroups<kWidth + 1, T>...};
}

// `available` bytes from `bytes` on may be read. Each value is taken with one load of eight bytes where they are all
// there; the last few values take the bytes that they need, and no more.
template <class T>
void unpack(const std::uint8_t* bytes, std::size_t available, std::size_t width, std::uint64_t mask, T* out,
            std::size_t count) {
    static constexpr auto kUnpackers = groupUnpackers<T>(std::make_index_sequence<32>{});
    std::size_t i = kUnpackers[width](bytes, available, out, count);
    for (; i < count && (i * width) / 8 + sizeof(std::uint64_t) <= available; ++i) {
        const std::size_t bit = i * width;
        out[i] = static_cast<T>((loadLittle<std::uint64_t>(bytes + bit / 8) >> (bit % 8)) & mask);
    }
    if (i == count) return;
    const std::size_t bit = i * width;
    bytes += bit / 8;
    std::uint64_t buffer = 0;
    std::size_t bits = 0;
    if (bit % 8 != 0) {
        buffer = *bytes++ >> (bit % 8);
        bits = 8 - bit % 8;
    }
    for (; i < count; ++i) {
        for (; bits < width; bits += 8) buffer |= std::uint64_t{*bytes++} << bits;
        out[i] = static_cast<T>(buffer & mask);
        buffer >>= width;
        bits -= width;
    }
}

// Each bit of a byte as a byte of its own, the lowest first.
constexpr auto kBitsAsBytes = [] {
    std::array<std::uint64_t, 256> table{};
    for (std::size_t byte = 0; byte < table.size(); ++byte) {
        for (std::size_t bit = 0; bit < 8; ++bit) table[byte] |= std::uint64_t{(byte >> bit) & 1} << (8 * bit);
    }
    return table;
}();

template <class T>
void unpackBits(const std::uint8_t* bytes, T* out, std::size_t count) {
    std::size_t i = 0;
    if constexpr (sizeof(T) == 1) {
        for (; i + 8 <= count; i += 8) std::memcpy(out + i, &kBitsAsBytes[bytes[i / 8]], 8);
    }
    for (; i < count; ++i) out[i] = static_cast<T>((bytes[i / 8] >> (i % 8)) & 1U);
}

}  // namespace

// The next run's header, at a byte boundary. A run of bit-packed values takes the bytes that the data have of it.
bool RleBitPackedDecoder::startRun() {
    std::uint64_t header = 0;
    for (int shift = 0;; shift += 7) {
        if (shift >= 64 || data_.empty()) return false;
        const std::uint8_t byte = data_.front();
        data_ = data_.subspan(1);
        header |= std::uint64_t{byte & 0x7FU} << shift;
        if (byte < 0x80) break;
    }
    const auto width = static_cast<std::size_t>(bitWidth_);
    packed_ = (header & 1) != 0;
    if (packed_) {
        // More values than any page has, and no overflow below.
        const std::uint64_t groups = std::min<std::uint64_t>(header >> 1, std::uint64_t{1} << 40);
        const auto bytes = static_cast<std::size_t>(std::min<std::uint64_t>(groups * width, data_.size()));
        run_ = data_.first(bytes);
        data_ = data_.subspan(bytes);
        left_ = groups * 8;
        taken_ = 0;
        return true;
    }
    const std::size_t valueBytes = (width + 7) / 8;
    if (valueBytes > data_.size()) return false;
    std::uint64_t value = 0;
    if (valueBytes > 0) std::memcpy(&value, data_.data(), valueBytes);
    data_ = data_.subspan(valueBytes);
    value_ = static_cast<std::uint32_t>(value & ((std::uint64_t{1} << width) - 1));
    left_ = header >> 1;
    return true;
}

// The next `count` values of the current bit-packed run, whose bytes hold them.
template <class T>
void RleBitPackedDecoder::unpackRun(T* out, std::size_t count) const {
    const auto width = static_cast<std::size_t>(bitWidth_);
    if (width == 0) {
        std::fill_n(out, count, T{0});
        return;
    }
    const std::uint64_t mask = (std::uint64_t{1} << width) - 1;
    auto at = static_cast<std::size_t>(taken_);
    // A window that begins inside a group of eight takes the values up to the group's end one by one; each group
    // begins at a byte.
    for (; at % 8 != 0 && count > 0; ++at, --count) {
        const std::size_t bit = at * width;
        std::uint64_t bits = 0;
        for (std::size_t byte = bit / 8; byte <= (bit + width - 1) / 8; ++byte) {
            bits |= std::uint64_t{run_[byte]} << (8 * (byte - bit / 8));
        }
        *out++ = static_cast<T>((bits >> (bit % 8)) & mask);
    }
    if (count == 0) return;
    const std::size_t start = at / 8 * width;
    if (width == 1) {
        unpackBits(run_.data() + start, out, count);
    } else {
        unpack(run_.data() + start, run_.size() - start, width, mask, out, count);
    }
}

template <class T>
bool RleBitPackedDecoder::decodeInto(T* out, std::size_t count) {
    const auto width = static_cast<std::size_t>(bitWidth_);
    while (count > 0) {
        if (left_ == 0 && !startRun()) return false;
        const auto taken = static_cast<std::size_t>(std::min<std::uint64_t>(left_, count));
        if (packed_) {
            if (((taken_ + taken) * width + 7) / 8 > run_.size()) return false;
            unpackRun(out, taken);
            taken_ += taken;
        } else {
            std::fill_n(out, taken, static_cast<T>(value_));
        }
        left_ -= taken;
        out += taken;
        count -= taken;
    }
    return true;
}

namespace {

// The bits that are 1 among `count` of them from bit `first` on, the lowest bit of each byte first.
std::size_t onesAmong(std::span<const std::uint8_t> bytes, std::size_t first, std::size_t count) {
    std::size_t ones = 0;
    for (; count > 0 && first % 8 != 0; ++first, --count) ones += (bytes[first / 8] >> (first % 8)) & 1U;
    std::size_t at = first / 8;
    for (; count >= 64; count -= 64, at += 8) {
        ones += static_cast<std::size_t>(std::popcount(loadLittle<std::uint64_t>(bytes.data() + at)));
    }
    for (; count >= 8; count -= 8, ++at) ones += static_cast<std::size_t>(std::popcount(bytes[at]));
    if (count > 0) ones += static_cast<std::size_t>(std::popcount(static_cast<std::uint8_t>(bytes[at] << (8 - count))));
    return ones;
}

}  // namespace

std::optional<std::size_t> RleBitPackedDecoder::countOnes(std::size_t count) const {
    RleBitPackedDecoder copy = *this;
    std::size_t ones = 0;
    while (count > 0) {
        if (copy.left_ == 0 && !copy.startRun()) return std::nullopt;
        const auto taken = static_cast<std::size_t>(std::min<std::uint64_t>(copy.left_, count));
        if (copy.packed_) {
            if (copy.taken_ + taken > copy.run_.size() * 8) return std::nullopt;
            ones += onesAmong(copy.run_, static_cast<std::size_t>(copy.taken_), taken);
            copy.taken_ += taken;
        } else if (copy.value_ != 0) {
            ones += taken;
        }
        copy.left_ -= taken;
        count -= taken;
    }
    return ones;
}

bool RleBitPackedDecoder::decode(std::uint8_t* out, std::size_t count) { return decodeInto(out, count); }
bool RleBitPackedDecoder::decode(std::uint32_t* out, std::size_t count) { return decodeInto(out, count); }

void RleBitPackedEncoder::reset() {
    current_ = 0;
    inByte_ = 0;
    runValue_ = kNone;
    runLength_ = 0;
    groups_ = 0;
    headerAt_ = 0;
    output_.clear();
}

void RleBitPackedEncoder::writeRun() {
    for (std::uint32_t rest = runLength_ * 2;; rest >>= 7) {
        if (rest < 0x80) {
            output_ += static_cast<char>(rest);
            break;
        }
        output_ += static_cast<char>((rest & 0x7F) | 0x80);
    }
    output_ += static_cast<char>(runValue_ == 0xFF ? 1 : 0);
    runLength_ = 0;
}

void RleBitPackedEncoder::closeGroups() {
    output_[headerAt_] = static_cast<char>(groups_ * 2 + 1);
    groups_ = 0;
}

void RleBitPackedEncoder::addByte() {
    const std::uint8_t byte = current_;
    inByte_ = 0;
    current_ = 0;
    if ((byte == 0x00 || byte == 0xFF) && (runValue_ == kNone || runValue_ == byte)) {
        if (groups_ > 0) closeGroups();
        if (runLength_ == 0 && runValue_ == byte) {
            // The previous byte went into a bit-packed run: it begins this RLE run instead.
            const auto header = static_cast<std::uint8_t>(output_[headerAt_]) - 2;
            output_[headerAt_] = static_cast<char>(header);
            output_.resize(output_.size() - (header == 1 ? 2 : 1));
            runLength_ = 8;
        }
        runValue_ = byte;
        runLength_ += 8;
        return;
    }
    if (runLength_ > 0) writeRun();
    if (groups_ == 0) {
        headerAt_ = output_.size();
        output_ += '\0';
    }
    ++groups_;
    output_ += static_cast<char>(byte);
    constexpr int kLongestRun = 63;
    if (groups_ < kLongestRun) {
        runValue_ = byte;
    } else {
        closeGroups();
        runValue_ = kClosedRun;
    }
}

void RleBitPackedEncoder::finish() {
    if (inByte_ > 0 && runLength_ > 0) {
        const auto full = static_cast<std::uint8_t>((1U << inByte_) - 1);
        if ((current_ == 0 && runValue_ == 0x00) || (current_ == full && runValue_ == 0xFF)) {
            runLength_ += static_cast<std::uint32_t>(inByte_);
            inByte_ = 0;
        }
    }
    if (runLength_ > 0) writeRun();
    if (inByte_ > 0) {
        if (groups_ == 0) {
            headerAt_ = output_.size();
            output_ += '\0';
        }
        ++groups_;
        output_ += static_cast<char>(current_);
        closeGroups();
    } else if (groups_ > 0) {
        closeGroups();
    }
}

}  // namespace brisvane::parquet
