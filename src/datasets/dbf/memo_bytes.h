#pragma once

#include <QString>

#include <cstdint>
#include <span>

#include "io/input_file.h"

namespace brisvane {

// The bytes of a memo file, at any position. In a packed file going back would mean unpacking it from its start
// again, so what is unpacked of one is kept in a temporary file and read from there: the file is unpacked once, front
// to back, whatever the order of its memos.
class MemoBytes {
public:
    // `forwardOnly`: for a file that is read from front to back, which needs no copy. `run` may be null.
    MemoBytes(const QString& name, bool forwardOnly, const GlobalParameters* run);
    MemoBytes(MemoBytes&& other) noexcept;
    MemoBytes& operator=(MemoBytes&& other) noexcept;
    ~MemoBytes();

    bool isOpen() const { return file_.isOpen(); }
    Result<> seek(std::int64_t position);
    // Less than asked for only at the end of the file.
    Result<std::size_t> read(std::span<char> bytes);
    Result<> verifyRest() { return file_.verifyRest(); }

private:
    Result<> keepMore();

    InputFile file_;
    bool packed_;
    std::int64_t unpacked_ = 0;  // what has been read of the file
    std::int64_t position_ = 0;
    int kept_ = -1;  // the temporary file, which holds the first `unpacked_` bytes
};

}  // namespace brisvane
