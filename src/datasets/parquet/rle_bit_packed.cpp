#include "datasets/parquet/rle_bit_packed.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "common/byte_order.h"

namespace brisvane::parquet {

bool RleBitPackedDecoder::readHeader(std::uint64_t& header) {
    header = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (data_.empty()) return false;
        const std::uint8_t byte = data_.front();
        data_ = data_.subspan(1);
        header |= std::uint64_t{byte & 0x7FU} << shift;
        if (byte < 0x80) return true;
    }
    return false;
}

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

template <class T>
bool RleBitPackedDecoder::decodeInto(T* out, std::size_t count) {
    const auto width = static_cast<std::size_t>(bitWidth_);
    const std::uint64_t mask = (std::uint64_t{1} << width) - 1;
    while (count > 0) {
        std::uint64_t header = 0;
        if (!readHeader(header)) return false;
        if (header & 1) {
            // At most (2^63 / 8) groups: this cannot overflow.
            const std::uint64_t values = (header >> 1) * 8;
            const std::size_t taken = static_cast<std::size_t>(std::min<std::uint64_t>(values, count));
            if ((taken * width + 7) / 8 > data_.size()) return false;
            const std::uint8_t* const bytes = data_.data();
            if (width == 0) {
                std::fill_n(out, taken, T{0});
            } else if (width == 1) {
                unpackBits(bytes, out, taken);
            } else {
                unpack(bytes, data_.size(), width, mask, out, taken);
            }
            const std::uint64_t runBytes = (header >> 1) * width;
            data_ = data_.subspan(static_cast<std::size_t>(std::min<std::uint64_t>(runBytes, data_.size())));
            out += taken;
            count -= taken;
        } else {
            const std::size_t valueBytes = (width + 7) / 8;
            if (valueBytes > data_.size()) return false;
            std::uint64_t value = 0;
            if (valueBytes > 0) std::memcpy(&value, data_.data(), valueBytes);
            data_ = data_.subspan(valueBytes);
            const std::size_t taken = static_cast<std::size_t>(std::min<std::uint64_t>(header >> 1, count));
            std::fill_n(out, taken, static_cast<T>(value & mask));
            out += taken;
            count -= taken;
        }
    }
    return true;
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
