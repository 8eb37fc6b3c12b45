#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/cells.h"
#include "common/iconv_converter.h"
#include "common/utf.h"

namespace brisvane {

// Turns whole texts of one encoding into cells. ASCII texts and single-byte code pages cost no call of iconv.
class TextDecoder {
public:
    static TextDecoder latin1() { return TextDecoder(Method::Latin1); }
    // Decodes as utf8ToPackedUtf16 does.
    static TextDecoder utf8() { return TextDecoder(Method::Utf8); }
    // By its iconv name; nothing when that is unknown. A byte that means nothing in it becomes U+FFFD.
    static std::optional<TextDecoder> forEncoding(const std::string& name);

    Cell cell(std::string_view bytes, RowBuffer& buffer) {
        char16_t* const units = reserveUnits(buffer, bytes.size());
        const bool ascii = latin1ToUtf16(bytes, units);
        const bool done = ascii ? keepsAscii_ && !endsInPadding(bytes) : method_ == Method::Latin1;
        return done ? PackedUtf16String::seal(units, bytes.size()) : decodeSlowly(bytes, units);
    }

    QString text(std::string_view bytes);

    // Whether a text of ASCII bytes is those very characters.
    bool keepsAscii() const { return keepsAscii_; }

    // Whether a bad byte has been met since the last call.
    bool takeBadByteFlag() { return std::exchange(badByte_, false); }

private:
    enum class Method { Latin1, Utf8, Table, Iconv };

    explicit TextDecoder(Method method) : method_(method) {}

    bool endsInPadding(std::string_view bytes) const { return bytes.ends_with('\0') && method_ == Method::Utf8; }
    void probeBytes();
    // `units` holds the bytes as Latin-1 on entry.
    Cell decodeSlowly(std::string_view bytes, char16_t* units);
    std::size_t convert(std::string_view bytes, char16_t* units);

    Method method_;
    bool keepsAscii_ = true;
    bool badByte_ = false;
    std::u16string table_;  // the unit of each byte
    std::optional<IconvConverter> converter_;
};

}  // namespace brisvane
