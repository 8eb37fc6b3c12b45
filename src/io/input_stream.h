#pragma once

#include <cstdint>
#include <span>

#include "core/status.h"

namespace brisvane {

// The unpacked bytes of one kind of input file. InputFile keeps the position and makes seeks of `rewind` and `skip`.
class InputStream {
public:
    virtual ~InputStream() = default;

    // Fills a buffer that is not empty, in part if it likes, and waits only until it has something: a pipe's bytes
    // are to be used as they arrive. 0 means that the data has ended and has proved whole.
    virtual Result<std::size_t> read(std::span<char> buffer) = 0;
    virtual Result<> rewind() = 0;
    // Passes over so many bytes, or all that are left; by default by reading them.
    virtual Result<> skip(std::int64_t count);

    // What InputFile::size and InputFile::progress answer.
    virtual std::int64_t size() = 0;
    virtual float progress() = 0;

protected:
    static float fraction(std::int64_t part, std::int64_t whole) {
        return part >= 0 && whole > 0 ? static_cast<float>(part) / static_cast<float>(whole) : 0;
    }
};

}  // namespace brisvane
