/*
 * Carries bytes for Thrift in two ways: out to a file through a fixed buffer, or in and out of a
 * block of memory at a single cursor. Calls that cannot be met throw TTransportException, and a
 * file write counts towards the total only once it has succeeded.
 */
#include "datasets/parquet/parquet_transports.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace brisvane {

using apache::thrift::transport::TTransportException;

ParquetFileTransport::ParquetFileTransport(WritableFile& file, std::size_t bufferSize) : file_(file) {
    if (buffer_.set_size(bufferSize)) throw std::bad_alloc();
}

void ParquetFileTransport::pass(const std::uint8_t* bytes, std::size_t count) {
    if (count == 0) return;
    if (failed(file_.write({reinterpret_cast<const char*>(bytes), count}))) {
        throw TTransportException(TTransportException::UNKNOWN, "the file cannot be written");
    }
    total_ += static_cast<std::int64_t>(count);
}

void ParquetFileTransport::write(const std::uint8_t* bytes, std::uint32_t count) {
    if (used_ + count > buffer_.length()) {
        // What is buffered goes first, to keep the bytes in order. With a buffer of 4096 holding
        // 4000, a write of 200 passes on the 4000 and buffers the 200; one of 5000 then goes
        // straight to the file.
        pass(buffer_.data(), std::exchange(used_, 0));
        if (count > buffer_.length()) return pass(bytes, count);
    }
    std::memcpy(buffer_.data() + used_, bytes, count);
    used_ += count;
}

void ParquetFileTransport::flush() { pass(buffer_.data(), std::exchange(used_, 0)); }

ParquetMemoryTransport::ParquetMemoryTransport(std::size_t length) {
    if (buffer_.set_size(length)) throw std::bad_alloc();
}

std::uint32_t ParquetMemoryTransport::read(std::uint8_t* out, std::uint32_t count) {
    const auto taken = static_cast<std::uint32_t>(std::min<std::size_t>(count, remaining()));
    if (taken > 0) std::memcpy(out, buffer_.data() + cursor_, taken);
    cursor_ += taken;
    return taken;
}

std::uint32_t ParquetMemoryTransport::readAll(std::uint8_t* out, std::uint32_t count) {
    if (read(out, count) < count) runOut();
    return count;
}

void ParquetMemoryTransport::runOut() {
    ranOut_ = true;
    throw TTransportException(TTransportException::END_OF_FILE, "the bytes end");
}

void ParquetMemoryTransport::write(const std::uint8_t* bytes, std::uint32_t count) {
    if (cursor_ + count > buffer_.length()) throw TTransportException(TTransportException::UNKNOWN, "no room");
    std::memcpy(buffer_.data() + cursor_, bytes, count);
    cursor_ += count;
}

// Lends the bytes without moving the cursor; consume does that afterwards. On success count is
// raised to all that remains.
const std::uint8_t* ParquetMemoryTransport::borrow(std::uint8_t* /*out*/, std::uint32_t* count) {
    if (remaining() < *count) return nullptr;
    *count = static_cast<std::uint32_t>(std::min<std::size_t>(remaining(), UINT32_MAX));
    return buffer_.data() + cursor_;
}

void ParquetMemoryTransport::consume(std::uint32_t count) {
    if (count > remaining()) runOut();
    cursor_ += count;
}

void ParquetMemoryTransport::compact() {
    if (cursor_ == 0) return;
    const std::size_t rest = remaining();
    // The two ranges can overlap, hence memmove. With 10 bytes and the cursor at 7, the last 3
    // move to the front and the length becomes 3.
    if (rest > 0) std::memmove(buffer_.data(), buffer_.data() + cursor_, rest);
    static_cast<void>(buffer_.set_size(rest));
    cursor_ = 0;
}

}  // namespace brisvane
