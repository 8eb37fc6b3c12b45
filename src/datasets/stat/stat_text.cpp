#include "datasets/stat/stat_text.h"

#include <QByteArray>

#include <span>
#include <utility>
#include <vector>

#include "common/utf.h"

namespace brisvane {

using Outcome = IconvConverter::Outcome;

namespace {

// Character sets that ReadStat names otherwise than glibc's iconv does.
std::string iconvName(const std::string& name) {
    static const std::pair<const char*, const char*> kNames[] = {
        {"MACROMAN", "MACINTOSH"}, {"MACICELAND", "MAC-IS"}, {"MACUKRAINE", "MACUKRAINIAN"}};
    const QByteArray spelt = QByteArray::fromStdString(name).toUpper();
    for (const auto& [readStatName, glibcName] : kNames) {
        if (spelt == readStatName) return glibcName;
    }
    return name;
}

}  // namespace

std::optional<StatText> StatText::forEncoding(const std::string& name) {
    auto converter = IconvConverter::open(name, "UTF-16LE");
    if (!converter) converter = IconvConverter::open(iconvName(name), "UTF-16LE");
    if (!converter) return std::nullopt;
    const QString spelt = QString::fromStdString(name).toUpper();
    return StatText(std::move(*converter), spelt == "UTF-8" || spelt == "UTF8");
}

char16_t* StatText::convert(std::string_view bytes, char16_t* units) {
    // Every encoding that these files name writes ASCII as itself.
    if (latin1ToUtf16(bytes, units)) return units + bytes.size();
    return convertSlowly(bytes, units);
}

char16_t* StatText::convertSlowly(std::string_view bytes, char16_t* units) {
    if (utf8_) return decodeUtf8(bytes, units);
    std::span<char> room(reinterpret_cast<char*>(units), 2 * bytes.size());
    for (;;) {
        const Outcome outcome = converter_.convert(bytes, room);
        if (outcome == Outcome::Done) break;
        // No encoding of these files gives more units than bytes, so a full output is lost text too.
        lost_ = true;
        if (outcome == Outcome::OutputFull || bytes.empty()) break;
        // An invalid or cut sequence loses its first byte, and the conversion goes on behind it.
        bytes.remove_prefix(1);
    }
    if (converter_.finish(room) != Outcome::Done) lost_ = true;
    return reinterpret_cast<char16_t*>(room.data());
}

// As iconv does here: a byte that does not begin a whole, shortest sequence of a character is dropped.
char16_t* StatText::decodeUtf8(std::string_view bytes, char16_t* units) {
    const auto* byte = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = byte + bytes.size();
    while (byte < end) {
        const unsigned lead = *byte;
        if (lead < 0x80) {
            *units++ = static_cast<char16_t>(lead);
            ++byte;
            continue;
        }
        const int following = (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
        char32_t codePoint = following > 0 ? lead & (0x3Fu >> following) : 0;
        bool whole = following > 0 && end - byte > following;
        for (int i = 1; whole && i <= following; ++i) {
            whole = (byte[i] & 0xC0) == 0x80;
            codePoint = (codePoint << 6) | (byte[i] & 0x3F);
        }
        constexpr char32_t kShortest[] = {0, 0x80, 0x800, 0x10000};
        if (!whole || codePoint < kShortest[following] || codePoint > 0x10FFFF ||
            (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
            lost_ = true;
            ++byte;
            continue;
        }
        units = appendUtf16(units, codePoint);
        byte += following + 1;
    }
    return units;
}

QString StatText::text(std::string_view bytes) {
    std::vector<char16_t> units(bytes.size());
    const char16_t* const end = convert(bytes, units.data());
    return QString(reinterpret_cast<const QChar*>(units.data()), end - units.data());
}

}  // namespace brisvane
