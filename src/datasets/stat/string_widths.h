#pragma once

#include <QString>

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
    char16_t seen = 0;
    for (std::size_t i = 0; i < units.size(); ++i) {
        seen |= units[i];
        out[i] = static_cast<char>(units[i]);
    }
    return seen < 0x80;
}

// The longest start of a UTF-8 text that fits in so many bytes, without cutting a character.
std::string_view utf8Prefix(std::string_view text, std::size_t bytes);

}  // namespace brisvane
