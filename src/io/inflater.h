/*
 * Runs zlib over the caller's input and output ranges. Callers repeat inflate until
 * Progress::Ended and call restart before the next member; GoesOn does not tell whether bytes
 * moved, so they compare sizes for that.
 */
#pragma once

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <new>
#include <span>
#include <string_view>

#include "core/status.h"

namespace brisvane {

// zlib's decompressor, for one gzip member, zlib stream or bare deflate stream at a time.
class Inflater {
public:
    enum class Format { Gzip, Deflate, ZlibOrGzip };
    enum class Progress { GoesOn, Ended };

    explicit Inflater(Format format) {
        // zlib takes the wrapper as part of the window size: with MAX_WBITS at 15, 31 means gzip,
        // 47 detects gzip or zlib, and -15 means bare deflate.
        constexpr int kGzipWrapper = 16;
        constexpr int kEitherWrapper = 32;
        const int windowBits = format == Format::Gzip         ? MAX_WBITS + kGzipWrapper
                               : format == Format::ZlibOrGzip ? MAX_WBITS + kEitherWrapper
                                                              : -MAX_WBITS;
        if (inflateInit2(&stream_, windowBits) != Z_OK) throw std::bad_alloc();
    }
    // zlib's state points back to this very z_stream, so a copy would not work.
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    ~Inflater() { inflateEnd(&stream_); }

    void restart() { inflateReset(&stream_); }

    // Goes as far as it can, and takes what it has used off the front of both arguments.
    Result<Progress> inflate(std::string_view& input, std::span<char>& output) {
        stream_.next_in = reinterpret_cast<const Bytef*>(input.data());
        stream_.avail_in = limited(input.size());
        stream_.next_out = reinterpret_cast<Bytef*>(output.data());
        stream_.avail_out = limited(output.size());
        const int code = ::inflate(&stream_, Z_NO_FLUSH);
        // With 10 bytes offered and 3 left over, 7 come off the front.
        input.remove_prefix(limited(input.size()) - stream_.avail_in);
        output = output.subspan(limited(output.size()) - stream_.avail_out);

        if (code == Z_STREAM_END) return Progress::Ended;
        // Z_BUF_ERROR only says that no progress was possible; a call with more input or room can
        // go on.
        if (code == Z_OK || code == Z_BUF_ERROR) return Progress::GoesOn;
        return Failure{QString("the compressed data is damaged (%1)").arg(stream_.msg ? stream_.msg : zError(code))};
    }

private:
    // zlib counts in uInt; what exceeds that waits for the next call.
    static uInt limited(std::size_t size) {
        return static_cast<uInt>(std::min<std::size_t>(size, std::numeric_limits<uInt>::max()));
    }

    z_stream stream_{};
};

}  // namespace brisvane
