/*
 * Reads lzop files block by block. openLzopStream checks the header and moves the input to the
 * first block. From there nextBlockLength consumes a block's unpacked length, and either readBlock
 * or passBlock must consume the rest of that block before the next length is read. A block too
 * large for the caller's buffer is unpacked to decoded_, and left_ marks what later reads still
 * have to hand out. Input that ends without the end mark counts as cut short.
 */
#include "io/lzop_stream.h"

#include <lzo/lzo1x.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <vector>

#include "common/byte_order.h"
#include "io/buffered_input.h"

namespace brisvane {
namespace {

// The length is given because the magic contains a zero byte, at which the literal would otherwise
// end.
constexpr std::string_view kMagic("\x89LZO\0\r\n\x1A\n", 9);
constexpr std::size_t kFixedHeader = 34;  // from the magic to the length of the stored name
constexpr std::uint32_t kMaxBlock = 0x40000;

enum Flag : std::uint32_t {
    Adler32OfData = 0x1,
    Adler32OfPacked = 0x2,
    ExtraField = 0x40,
    Crc32OfData = 0x100,
    Crc32OfPacked = 0x200,
    Filter = 0x800,
};

struct Header {
    std::uint32_t flags;
    std::int64_t firstBlock;
};

// Numbers in the lzop header and block heads are big-endian.
std::uint32_t word(std::string_view bytes, std::size_t at) { return loadBig<std::uint32_t>(bytes.data() + at); }
std::uint16_t half(std::string_view bytes, std::size_t at) { return loadBig<std::uint16_t>(bytes.data() + at); }

// Only peeks, so the input still stands at the file's start afterwards and firstBlock is the
// distance to skip from there. A failed read gives nothing too, like a header that does not fit.
std::optional<Header> readHeader(BufferedInput& input) {
    constexpr std::size_t kLongest = kFixedHeader + 255 + 4 + 4;
    const auto bytes = input.peek(kLongest);
    if (!bytes || bytes->size() < kFixedHeader || !bytes->starts_with(kMagic)) return std::nullopt;
    const std::uint16_t version = half(*bytes, 9);
    const std::uint16_t needed = half(*bytes, 13);
    const auto method = static_cast<std::uint8_t>((*bytes)[15]);
    const auto level = static_cast<std::uint8_t>((*bytes)[16]);
    const std::uint32_t flags = word(*bytes, 17);
    // Checksums of packed data are refused because blockHeadSize leaves no place for them, and a
    // filter because nothing here would undo it.
    if (version < 0x0940 || needed > 0x1010 || method < 1 || method > 3 || level > 9 ||
        (flags & (Filter | Adler32OfPacked | Crc32OfPacked)) != 0) {
        return std::nullopt;
    }
    // The name and the header's checksum follow; then an extra field, which nothing writes today.
    std::size_t end = kFixedHeader + static_cast<std::uint8_t>((*bytes)[kFixedHeader - 1]) + 4;
    if (bytes->size() < end) return std::nullopt;
    // A name of 5 bytes puts this at 34 + 5 + 4 = 43; an extra field of 10 bytes moves it to 43 +
    // 4 + 10 + 4 = 61.
    std::int64_t firstBlock = static_cast<std::int64_t>(end);
    if (flags & ExtraField) {
        if (bytes->size() < end + 4) return std::nullopt;
        firstBlock += 4 + std::int64_t{word(*bytes, end)} + 4;
    }
    return Header{flags, firstBlock};
}

class LzopStream final : public InputStream {
public:
    LzopStream(BufferedInput input, const Header& header)
        : input_(std::move(input)),
          header_(header),
          checksums_(std::popcount(header.flags & (Adler32OfData | Crc32OfData))) {}

    Result<std::size_t> read(std::span<char> buffer) override {
        const std::size_t copied = left_.copy(buffer.data(), buffer.size());
        left_.remove_prefix(copied);
        if (copied > 0 || ended_) return copied;

        const auto length = nextBlockLength();
        if (!length) return length.failure();
        if (*length == 0) return std::size_t{0};
        // With room for the whole block, it is unpacked straight into the caller's buffer.
        if (*length <= buffer.size()) return readBlock(*length, buffer.data());
        if (const auto decoded = readBlock(*length, decoded_.data()); !decoded) return decoded;
        left_ = std::string_view(decoded_.data(), *length);
        // left_ now holds at least one byte, so this call returns from its first lines and goes no
        // deeper.
        return read(buffer);
    }

    Result<> rewind() override {
        // The leftovers and the end mark belong to the old position.
        left_ = {};
        ended_ = false;
        return input_.seek(header_.firstBlock);
    }

    // Whole blocks are passed over without unpacking them.
    Result<> skip(std::int64_t count) override {
        // Bytes already unpacked come first, since the input stands behind their block.
        const std::size_t passed = std::min<std::size_t>(left_.size(), count);
        left_.remove_prefix(passed);
        count -= static_cast<std::int64_t>(passed);
        while (count > 0 && !ended_) {
            const auto length = nextBlockLength();
            if (!length) return length.failure();
            if (*length == 0) break;
            // Skipping 300000 over blocks of 262144: the first is passed, 37856 remain, and the
            // second is unpacked with left_ starting at its byte 37856.
            if (*length <= count) {
                if (const auto passedOver = passBlock(*length); !passedOver) return passedOver;
                count -= *length;
            } else {
                if (const auto decoded = readBlock(*length, decoded_.data()); !decoded) return decoded.failure();
                left_ = std::string_view(decoded_.data(), *length).substr(static_cast<std::size_t>(count));
                count = 0;
            }
        }
        return {};
    }

    std::int64_t size() override { return input_.fileSize(); }
    float progress() override { return fraction(input_.position(), size()); }

private:
    static Failure cutShort() { return {"the lzop data is cut short"}; }
    static Failure damaged() { return {"the lzop data is damaged"}; }

    // The length of the next block's unpacked data, 0 at the end mark.
    Result<std::uint32_t> nextBlockLength() {
        const auto bytes = input_.peek(4);
        if (!bytes) return bytes.failure();
        if (bytes->size() < 4) return cutShort();
        const std::uint32_t length = word(*bytes, 0);
        // Keeps each block within decoded_, which has room for kMaxBlock bytes.
        if (length > kMaxBlock) return damaged();
        input_.consume(4);
        // Remembered, so that later reads return 0 and do not take bytes behind the end mark for a
        // block.
        ended_ = length == 0;
        return length;
    }

    // The packed length and the checksums that follow the unpacked length.
    std::size_t blockHeadSize() const { return 4 + 4 * checksums_; }

    Result<std::string_view> blockHead(std::uint32_t length) {
        const auto bytes = input_.peek(blockHeadSize());
        if (!bytes) return bytes;
        if (bytes->size() < blockHeadSize()) return cutShort();
        // A block that packing does not shrink is stored as it is, so a larger packed length can
        // only be damage.
        if (word(*bytes, 0) > length) return damaged();
        return bytes->substr(0, blockHeadSize());
    }

    Result<> passBlock(std::uint32_t length) {
        const auto head = blockHead(length);
        if (!head) return head.failure();
        const std::uint32_t packed = word(*head, 0);
        input_.consume(head->size());
        return input_.skip(packed);
    }

    // Unpacks the rest of a block of `length` bytes to `target`, and checks it.
    Result<std::size_t> readBlock(std::uint32_t length, char* target) {
        const auto head = blockHead(length);
        if (!head) return head.failure();
        const std::uint32_t packed = word(*head, 0);
        // Nothing has been consumed since blockHead's peek, so this one starts at the head again,
        // with the packed data behind it in one view.
        const auto bytes = input_.peek(head->size() + packed);
        if (!bytes) return bytes.failure();
        if (bytes->size() < head->size() + packed) return cutShort();
        const char* const data = bytes->data() + head->size();

        // Equal lengths mark a block that was stored without packing.
        if (packed == length) {
            std::memcpy(target, data, length);
        } else {
            // Goes in as the room in `target` and comes out as the bytes written; fewer than
            // `length` is damage as well.
            lzo_uint unpacked = length;
            const int outcome = lzo1x_decompress_safe(reinterpret_cast<const unsigned char*>(data), packed,
                                                      reinterpret_cast<unsigned char*>(target), &unpacked, nullptr);
            if (outcome != LZO_E_OK || unpacked != length) return damaged();
        }
        if (!checksumsMatch(bytes->substr(4, 4 * checksums_), target, length)) {
            return Failure{"the lzop data fails its checksum"};
        }
        // Leaves the input at the next block's length.
        input_.consume(head->size() + packed);
        return std::size_t{length};
    }

    // Adler-32 comes before CRC-32 where a file has both.
    bool checksumsMatch(std::string_view stored, const char* data, std::uint32_t length) const {
        const auto* const bytes = reinterpret_cast<const Bytef*>(data);
        if (header_.flags & Adler32OfData) {
            // Both checksums cover the unpacked data; 1 and 0 are the start values of Adler-32 and
            // CRC-32.
            if (word(stored, 0) != adler32(1, bytes, length)) return false;
            // Brings the CRC-32 to the front, where it already stands in a file without Adler-32.
            stored.remove_prefix(4);
        }
        return (header_.flags & Crc32OfData) == 0 || word(stored, 0) == crc32(0, bytes, length);
    }

    BufferedInput input_;
    Header header_;
    int checksums_;
    std::vector<char> decoded_ = std::vector<char>(kMaxBlock);
    std::string_view left_;  // the part of `decoded_` not handed out yet
    bool ended_ = false;
};

}  // namespace

std::unique_ptr<InputStream> openLzopStream(ReadableFileHandle file) {
    // The LZO library must be initialised before it is used; the static does so once, at the first
    // call.
    static const bool ready = lzo_init() == LZO_E_OK;
    BufferedInput input(std::move(file));
    const auto header = readHeader(input);
    // Passed over rather than sought, which a pipe cannot do.
    if (!ready || !header || !input.skip(header->firstBlock)) return nullptr;
    return std::make_unique<LzopStream>(std::move(input), *header);
}

}  // namespace brisvane
