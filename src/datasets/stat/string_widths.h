#pragma once

#include <QString>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/xml_node.h"

namespace brisvane {

// The widths of the text columns that the SAS writers know, from their "StringColDef" list.
class StringWidths {
public:
    struct Definition {
        QString name;
        int width = 0;        // bytes
        int otherLength = 0;  // kept and saved only
    };

    // From the children of `parent` named "StringColDef".
    static StringWidths from(const XMLNode& parent);

    // Of several definitions of a column, the last one counts.
    std::optional<int> widthOf(const QString& column) const;
    // The list as it is saved, or nothing when it is empty.
    QString markup() const;

private:
    std::vector<Definition> definitions_;
};

// Writes an ASCII text as its bytes, and says whether it was ASCII; `out` has room for every unit.
inline bool narrowAscii(std::u16string_view units, char* out) {
    const char16_t* const in = units.data();
    const std::size_t size = units.size();
    if (size < 8) {
        char16_t seen = 0;
        for (std::size_t i = 0; i < size; ++i) {
            seen |= in[i];
            out[i] = static_cast<char>(in[i]);
        }
        return seen < 0x80;
    }
    // Eight units at a time; the last eight overlap the ones before them, so no unit is left for a loop of its own.
    using Units = unsigned short __attribute__((vector_size(16)));
    using Bytes = unsigned char __attribute__((vector_size(8)));
    Units seen{};
    const auto narrow = [&](std::size_t i) {
        Units word;
        std::memcpy(&word, in + i, sizeof word);
        seen |= word;
        const Bytes bytes = __builtin_convertvector(word, Bytes);
        std::memcpy(out + i, &bytes, sizeof bytes);
    };
    for (std::size_t i = 0; i + 8 < size; i += 8) narrow(i);
    narrow(size - 8);
    std::uint64_t halves[2];
    std::memcpy(halves, &seen, sizeof halves);
    return ((halves[0] | halves[1]) & 0xFF80FF80FF80FF80) == 0;
}

// The longest start of a UTF-8 text that fits in so many bytes, without cutting a character.
std::string_view utf8Prefix(std::string_view text, std::size_t bytes);

}  // namespace brisvane
