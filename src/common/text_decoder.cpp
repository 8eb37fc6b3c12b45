/*
 * Decodes the texts that the shortcut in cell could not finish. An encoding opened by name is
 * first probed byte by byte, which decides between a lookup table and a call of iconv for each
 * text. Whichever way is taken, the result replaces the Latin-1 units that cell has already
 * written, and bad input is remembered in a flag until the caller takes it.
 */
#include "common/text_decoder.h"

#include <array>

namespace brisvane {
namespace {

using Outcome = IconvConverter::Outcome;

constexpr char16_t kReplacement = u'\uFFFD';

std::span<char> asBytes(char16_t* units, std::size_t count) { return {reinterpret_cast<char*>(units), 2 * count}; }

}  // namespace

std::optional<TextDecoder> TextDecoder::forEncoding(const std::string& name) {
    TextDecoder decoder(Method::Table);
    decoder.converter_ = IconvConverter::open(name, "UTF-16LE");
    if (!decoder.converter_) return std::nullopt;
    decoder.probeBytes();
    return decoder;
}

// Converts each byte alone. The table serves unless some byte wants more behind it or gives other than one unit.
void TextDecoder::probeBytes() {
    for (int value = 0; value < 256; ++value) {
        const auto byte = static_cast<char>(value);
        std::string_view input(&byte, 1);
        std::array<char16_t, 8> units{};
        std::span<char> room = asBytes(units.data(), units.size());
        const Outcome outcome = converter_->convert(input, room);
        // finish runs for each byte, even after an error, so that no state leaks into the next
        // probe. One unit leaves 14 of the 16 bytes of room.
        const bool oneUnit = converter_->finish(room) == Outcome::Done && room.size() == 2 * (units.size() - 1);

        if (outcome == Outcome::InvalidSequence) {
            // Windows gives the control characters for the few holes that its code pages have among them.
            units[0] = value >= 0x80 && value < 0xA0 ? static_cast<char16_t>(value) : kReplacement;
        } else if (outcome != Outcome::Done || !oneUnit) {
            // A single such byte settles the method for the whole encoding.
            method_ = Method::Iconv;
            units[0] = kReplacement;
        }
        // This turns off the ASCII shortcut in cell, which would otherwise return the bytes
        // unchanged.
        if (value < 0x80 && units[0] != value) keepsAscii_ = false;
        table_ += units[0];
    }
}

QString TextDecoder::text(std::string_view bytes) {
    RowBuffer buffer;
    return qStringFromBytes(cell(bytes, buffer));
}

Cell TextDecoder::decodeSlowly(std::string_view bytes, char16_t* units) {
    if (method_ == Method::Iconv) return PackedUtf16String::seal(units, convert(bytes, units));
    if (method_ == Method::Utf8) {
        bool badByte = false;
        const Cell decoded = utf8ToPackedUtf16(bytes, units, badByte);
        badByte_ |= badByte;
        return decoded;
    }
    // Works in place: each unit still holds its byte, so it is an index below 256.
    for (char16_t& unit : std::span(units, bytes.size())) {
        unit = table_[unit];
        badByte_ |= unit == kReplacement;
    }
    return PackedUtf16String::seal(units, bytes.size());
}

// The room is one unit for each byte, which is what cell reserved. Output that would need more is
// cut off and flagged.
std::size_t TextDecoder::convert(std::string_view bytes, char16_t* units) {
    const std::size_t capacity = bytes.size();
    std::span<char> room = asBytes(units, capacity);
    while (converter_->convert(bytes, room) != Outcome::Done) {
        badByte_ = true;
        if (room.empty() || bytes.empty()) break;
        storeLittle(room.data(), kReplacement);
        // One replacement unit pays for one skipped byte, and conversion resumes at the byte after
        // it.
        room = room.subspan(2);
        bytes.remove_prefix(1);
    }
    // Needed after a failure too, since the next text uses the same converter and must start from
    // its initial state.
    badByte_ |= converter_->finish(room) != Outcome::Done;
    return capacity - room.size() / 2;
}

}  // namespace brisvane
