#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brisvane {

// ReadStat's SAS7BDAT writer ends each column-text subheader with text, where SAS ends it with 12 zero bytes; a
// reader that takes the subheader's size field as the length of its text block, as pandas does, never sees those last
// 12 bytes, and with them the names that stand there. This holds the header and the meta pages back as the library
// writes them, until the first data page begins, then gives every column-text subheader the 12 zero bytes (and the
// size field that goes with them) and lays the subheaders out on the pages again, in their order.
class Sas7bdatMetaPages {
public:
    // Whether bytes are still held back.
    bool holding() const { return holding_; }
    // Whether the texts of the columns fill a subheader larger than its size field can tell. ReadStat writes such a
    // file where its pages are larger than 64 KiB, and no reader opens it.
    bool textsTooLong() const { return textsTooLong_; }

    // Takes what the library writes. Answers true once the first data page has begun: `out` then holds the mended
    // header and meta pages and all that came behind them, and later bytes no longer come here. After that, check
    // textsTooLong.
    [[nodiscard]] bool add(std::string_view bytes, std::string& out);
    // At the end of writing, when no data page came: the mended header and meta pages.
    std::string release();

private:
    std::string mended();

    bool holding_ = true;
    bool textsTooLong_ = false;
    std::string held_;
};

}  // namespace brisvane
