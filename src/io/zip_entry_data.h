#pragma once

#include <cstdint>
#include <optional>

#include "io/inflater.h"
#include "io/read_ahead.h"
#include "io/readable_file.h"

namespace brisvane {

// Unpacks and checks the data of one zip entry.
class ZipEntryData {
public:
    struct Description {
        bool deflated;  // else stored
        std::uint64_t packedSize;
        std::uint64_t size;
        std::uint64_t checksum;
    };

    explicit ZipEntryData(const Description& description);

    // `file` stands at the entry's data for the first call, and is not moved by others afterwards.
    Result<std::size_t> read(ReadableFileHandle& file, std::span<char> buffer);
    std::int64_t position() const { return static_cast<std::int64_t>(position_); }

private:
    Result<> refill(ReadableFileHandle& file);
    Result<> unpack(std::span<char>& room);

    Description description_;
    std::optional<Inflater> inflater_;
    ReadAhead input_;
    std::uint64_t packedLeft_;
    std::uint64_t position_ = 0;
    uLong checksum_ = 0;
};

}  // namespace brisvane
