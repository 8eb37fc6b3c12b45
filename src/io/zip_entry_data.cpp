/*
 * Turns an entry's packed bytes into plain ones: read alternates between fetching input and
 * inflating or copying it until the caller's buffer is full, then updates a running CRC. That CRC
 * is compared once position_ reaches the entry's size, so bytes handed out earlier are not yet
 * checked.
 */
#include "io/zip_entry_data.h"

#include <algorithm>

namespace brisvane {

ZipEntryData::ZipEntryData(const Description& description)
    : description_(description),
      input_(std::min<std::uint64_t>(description.packedSize, 128 << 10)),
      packedLeft_(description.packedSize) {
    if (description.deflated) inflater_.emplace(Inflater::Format::Deflate);
}

Result<std::size_t> ZipEntryData::read(ReadableFileHandle& file, std::span<char> buffer) {
    // Cut to what is left of the entry: at position 90 of 100 a buffer of 64 becomes 10.
    buffer = buffer.first(std::min<std::uint64_t>(buffer.size(), description_.size - position_));
    for (std::span<char> room = buffer; !room.empty();) {
        if (const auto filled = refill(file); !filled) return filled.failure();
        if (const auto unpacked = unpack(room); !unpacked) return unpacked.failure();
    }
    // crc32_z answers a null pointer with the initial checksum, so an empty buffer must not reach
    // it.
    if (!buffer.empty()) checksum_ = crc32_z(checksum_, reinterpret_cast<const Bytef*>(buffer.data()), buffer.size());
    position_ += buffer.size();
    if (position_ == description_.size && checksum_ != description_.checksum) {
        return Failure{"the zip entry fails its checksum"};
    }
    return buffer.size();
}

Result<> ZipEntryData::refill(ReadableFileHandle& file) {
    const auto count = input_.refill(*file, 1, packedLeft_);
    if (!count) return count.failure();
    packedLeft_ -= *count;
    return {};
}

Result<> ZipEntryData::unpack(std::span<char>& room) {
    std::string_view& pending = input_.pending();
    const std::size_t before = pending.size() + room.size();
    if (inflater_) {
        if (const auto progress = inflater_->inflate(pending, room); !progress) return progress.failure();
    } else {
        const std::size_t count = pending.copy(room.data(), room.size());
        pending.remove_prefix(count);
        room = room.subspan(count);
    }
    // Input used and output made both lower the sum. If it stands still, read would loop for ever.
    if (pending.size() + room.size() == before) return Failure{"the zip entry is cut short"};
    return {};
}

}  // namespace brisvane
