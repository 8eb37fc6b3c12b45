/*
 * Reads the width definitions of text columns from a settings node, looks widths up by column name
 * and writes the definitions back as markup. A repeated definition is kept, so saving gives back
 * the list in its order. The UTF-8 cutter works apart from the list.
 */
#include "datasets/stat/string_widths.h"

#include "action/settings.h"
#include "core/xml_values.h"

namespace brisvane {

StringWidths StringWidths::from(const XMLNode& parent) {
    StringWidths widths;
    const XMLNode list = parent.getChildNode("StringColDef");
    for (int i = 0; i < list.nChildNode("CD"); ++i) {
        const XMLNode definition = list.getChildNode("CD", i);
        // A missing "l" or "ol" counts as 0, and a missing "n" as an empty name.
        widths.definitions_.push_back({.name = xmltoa(definition.getAttribute("n"), {}),
                                       .width = xmltoi(definition.getAttribute("l"), 0),
                                       .otherLength = xmltoi(definition.getAttribute("ol"), 0)});
    }
    return widths;
}

std::optional<int> StringWidths::widthOf(const QString& column) const {
    for (auto definition = definitions_.rbegin(); definition != definitions_.rend(); ++definition) {
        if (definition->name == column) return definition->width;
    }
    return std::nullopt;
}

QString StringWidths::markup() const {
    if (definitions_.empty()) return {};
    QString text = "  <StringColDef>";
    for (const Definition& definition : definitions_) {
        text += "<CD n='" + settingsEscaped(definition.name) + "' l='" + QString::number(definition.width) + "' ol='" +
                QString::number(definition.otherLength) + "'/>";
    }
    return text + "</StringColDef>\n";
}

std::string_view utf8Prefix(std::string_view text, std::size_t bytes) {
    // This also keeps text[bytes] below within the text. With "aé" (61 C3 A9) and 2 bytes, text[2]
    // is a continuation byte, so the cut moves back to 1 and leaves "a".
    if (text.size() <= bytes) return text;
    // Step back over continuation bytes to the start of the character that does not fit.
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
    return text.substr(0, bytes);
}

}  // namespace brisvane
