#pragma once

#include <readstat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace brisvane {

// The file as the library reads it. It can present a SAS7BDAT file whose encoding code the library does not know
// as a UTF-8 one; the parser then decodes its texts with the encoding that the user chose.
//
// The library asks for small pieces, a page or just a page's header at a time, and walks the whole file more than
// once. They are copied out of a window of the file read in one piece, which saves a system call for each of them.
// The window is read, not mapped: a file that another program cuts short must give a short read, not a fault.
class StatInput {
public:
    // `presentAsUtf8`: the SAS7BDAT header's encoding code is read as that of UTF-8.
    explicit StatInput(bool presentAsUtf8) : patchEncoding_(presentAsUtf8) {}

    // The library's handlers; `context` is the input.
    static int open(const char* path, void* context);
    static int close(void* context);
    static readstat_off_t seek(readstat_off_t offset, readstat_io_flags_t whence, void* context);
    static ssize_t read(void* buffer, size_t bytes, void* context);
    static readstat_error_t update(long fileSize, readstat_progress_handler progress, void* user, void* context);

private:
    // The library moves between places of the file, so a small window costs little to refill.
    static constexpr std::int64_t kWindow = std::int64_t{64} << 10;

    // Whether the window that starts at `start` holds its bytes.
    bool loadWindow(std::int64_t start);
    ssize_t readHere(char* buffer, std::size_t bytes);

    const bool patchEncoding_;
    int descriptor_ = -1;
    std::int64_t size_ = 0;
    std::int64_t position_ = 0;
    std::vector<char> window_;
    std::int64_t windowStart_ = -1;
};

struct ParserDeleter {
    void operator()(readstat_parser_t* parser) const { readstat_parser_free(parser); }
};
using ParserHandle = std::unique_ptr<readstat_parser_t, ParserDeleter>;

// A parser that reads through `input` and hands texts over as the file's bytes.
ParserHandle parserOn(StatInput& input);

}  // namespace brisvane
