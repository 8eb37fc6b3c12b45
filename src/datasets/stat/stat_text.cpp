#include "datasets/stat/stat_text.h"

#include <span>
#include <utility>
#include <vector>

#include "common/utf.h"

namespace brisvane {

using Outcome = IconvConverter::Outcome;

std::optional<StatText> StatText::forEncoding(const std::string& name) {
    auto converter = IconvConverter::open(name, "UTF-16LE");
    if (!converter) return std::nullopt;
    return StatText(std::move(*converter));
}

char16_t* StatText::convert(std::string_view bytes, char16_t* units) {
    // Every encoding that these files name writes ASCII as itself.
    if (latin1ToUtf16(bytes, units)) return units + bytes.size();
    return convertSlowly(bytes, units);
}

char16_t* StatText::convertSlowly(std::string_view bytes, char16_t* units) {
    std::span<char> room(reinterpret_cast<char*>(units), 2 * bytes.size());
    for (;;) {
        const Outcome outcome = converter_.convert(bytes, room);
        if (outcome == Outcome::Done || outcome == Outcome::OutputFull || bytes.empty()) break;
        // An invalid or cut sequence loses its first byte, and the conversion goes on behind it.
        lost_ = true;
        bytes.remove_prefix(1);
    }
    if (converter_.finish(room) != Outcome::Done) lost_ = true;
    return reinterpret_cast<char16_t*>(room.data());
}

QString StatText::text(std::string_view bytes) {
    std::vector<char16_t> units(bytes.size());
    const char16_t* const end = convert(bytes, units.data());
    return QString(reinterpret_cast<const QChar*>(units.data()), end - units.data());
}

}  // namespace brisvane
