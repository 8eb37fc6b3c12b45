#pragma once

#include <thrift/protocol/TCompactProtocol.h>
#include <thrift/transport/TVirtualTransport.h>

#include <cstdint>
#include <limits>
#include <memory>

#include "datasets/parquet/gshim.h"
#include "io/writable_file.h"

// The two transports that carry the Parquet metadata, and the compact protocol on them. Failures are thrown as
// Thrift's exceptions, which the metadata's read and write turn into a failure.
namespace brisvane {

// Writes through a buffer of fixed size into an output file, which it does not own.
class ParquetFileTransport final : public apache::thrift::transport::TVirtualTransport<ParquetFileTransport> {
public:
    ParquetFileTransport(WritableFile& file, std::size_t bufferSize);

    bool isOpen() const override { return true; }
    void write(const std::uint8_t* bytes, std::uint32_t count);
    std::uint32_t writeEnd() override { return 0; }
    void flush() override;

    // What has been written through the transport so far.
    std::int64_t produced() const { return total_ + static_cast<std::int64_t>(used_); }

private:
    void pass(const std::uint8_t* bytes, std::size_t count);

    gshim_byte_array buffer_;
    std::size_t used_ = 0;
    std::int64_t total_ = 0;
    WritableFile& file_;
};

// A byte buffer that is written from its cursor or read from it. Reading past its length fails.
class ParquetMemoryTransport final : public apache::thrift::transport::TVirtualTransport<ParquetMemoryTransport> {
public:
    // Throws std::bad_alloc when there is no room.
    explicit ParquetMemoryTransport(std::size_t length);

    bool isOpen() const override { return true; }
    void open() override {}
    void close() override {}

    std::uint32_t read(std::uint8_t* out, std::uint32_t count);
    std::uint32_t readAll(std::uint8_t* out, std::uint32_t count);
    void write(const std::uint8_t* bytes, std::uint32_t count);
    const std::uint8_t* borrow(std::uint8_t* out, std::uint32_t* count);
    void consume(std::uint32_t count);

    // Moves the bytes after the cursor to the front, and the cursor with them.
    void compact();

    gshim_byte_array& buffer() { return buffer_; }
    const std::uint8_t* begin() const { return buffer_.data(); }
    std::size_t length() const { return buffer_.length(); }
    std::size_t cursor() const { return cursor_; }
    std::size_t remaining() const { return buffer_.length() - cursor_; }
    void setCursor(std::size_t cursor) {
        cursor_ = cursor;
        ranOut_ = false;
    }
    // A read since the cursor was last set wanted more bytes than the buffer holds.
    bool ranOut() const { return ranOut_; }

private:
    [[noreturn]] void runOut();

    gshim_byte_array buffer_;
    std::size_t cursor_ = 0;
    bool ranOut_ = false;
};

template <class Transport>
using CompactProtocol = apache::thrift::protocol::TCompactProtocolT<Transport>;

// At most 100 structures deep, and no text longer than the transport can hold. A list or map may not claim more
// items than the protocol can multiply by their least size (at most 16 bytes) without overflowing: no real one comes
// near, since each item takes a byte at least.
template <class Transport>
std::unique_ptr<CompactProtocol<Transport>> makeCompactProtocol(std::shared_ptr<Transport> transport,
                                                                std::int32_t longestText) {
    constexpr std::uint32_t kDeepestNesting = 100;
    constexpr std::int32_t kMostItems = std::numeric_limits<std::int32_t>::max() / 16;
    auto protocol = std::make_unique<CompactProtocol<Transport>>(std::move(transport), longestText, kMostItems);
    protocol->setRecurisionLimit(kDeepestNesting);
    return protocol;
}

}  // namespace brisvane
