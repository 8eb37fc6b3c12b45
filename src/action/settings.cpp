/*
 * Turns settings into the texts that are saved. A settings struct's `visit` fills one
 * `SettingsTexts` with its values and another with the defaults, and `writeAttributes` compares
 * the two. Lists are kept apart as markup, because they become child elements.
 */
#include "action/settings.h"

#include <QLocale>

#include "core/to_xml_string_tool.h"

namespace brisvane {

QString settingsEscaped(QStringView text) {
    // One for each text: its buffer would be freed after the text anyway, and the host may save from any thread.
    ToXMLStringTool tool;
    return tool.toXML(text);
}

namespace detail {

void SettingsTexts::file(const char* name, const QString& value) {
    always(name, parameters_ ? parameters_->contractFile(value) : value);
}

// Stored as an ordinary attribute, so it is left out when its text equals the default's. Without
// parameters the path stays as it is.
void SettingsTexts::optionalFile(const char* name, const QString& value) {
    (*this)(name, parameters_ ? parameters_->contractFile(value) : value);
}

void SettingsTexts::list(const char* name, const QStringList& value) {
    if (value.isEmpty()) return;
    QTextStream out(&lists_, QTextStream::Append);
    out << "  <" << name << '>';
    toXML(value, out);
    out << "</" << name << ">\n";
}

void SettingsTexts::writeAttributes(QTextStream& out, const SettingsTexts& defaults) const {
    for (std::size_t i = 0; i < attributes_.size(); ++i) {
        const Attribute& attribute = attributes_[i];
        // Both sides come from the same `visit`, so position i must mean the same setting in each.
        // A `visit` that skipped a setting depending on its values would break this pairing.
        if (attribute.always || attribute.text != defaults.attributes_.at(i).text) {
            out << ' ' << attribute.name << "='" << settingsEscaped(attribute.text) << '\'';
        }
    }
}

// The shortest text that reads back as the same number: 0.1 is saved as 0.1, not as
// 0.10000000000000001.
QString SettingsTexts::textOf(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }

}  // namespace detail
}  // namespace brisvane
