/*
 * Converts optional setting texts to values and stores text lists as c elements. xmltoi relies on
 * xmltol, which turns to xmltof for what is no plain whole number; xmltob ends there too when no
 * word matches.
 */
#include "core/xml_values.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/to_xml_string_tool.h"

namespace brisvane {

QString xmltoa(const std::optional<QString>& text, const QString& fallback) { return text.value_or(fallback); }

bool xmltob(const std::optional<QString>& text, bool fallback) {
    const QString word = xmltoa(text).trimmed().toLower();
    if (word == "true" || word == "yes" || word == "on") return true;
    if (word == "false" || word == "no" || word == "off") return false;
    return xmltof(text, fallback ? 1 : 0) != 0;
}

int xmltoi(const std::optional<QString>& text, int fallback) {
    using Limits = std::numeric_limits<int>;
    // Clamped in 64 bits before narrowing: 3000000000 gives 2147483647.
    return static_cast<int>(std::clamp<std::int64_t>(xmltol(text, fallback), Limits::min(), Limits::max()));
}

std::int64_t xmltol(const std::optional<QString>& text, std::int64_t fallback) {
    using Limits = std::numeric_limits<std::int64_t>;
    bool isWhole = false;
    // Tried first because a double would round some whole numbers beyond 2^53.
    const std::int64_t whole = xmltoa(text).toLongLong(&isWhole);
    if (isWhole) return whole;

    // NaN can mark failure because xmltof returns only finite numbers or this fallback; 2.9 goes
    // on and becomes 2.
    const double number = xmltof(text, NAN);
    if (std::isnan(number)) return fallback;
    // Casting such a double would be undefined, so 1e19 stops at the maximum.
    if (std::abs(number) >= 0x1p63) return number < 0 ? Limits::min() : Limits::max();
    return static_cast<std::int64_t>(number);
}

double xmltof(const std::optional<QString>& text, double fallback) {
    bool isNumber = false;
    const double number = xmltoa(text).toDouble(&isNumber);
    return isNumber && std::isfinite(number) ? number : fallback;
}

QStringList fromXMLSL(const XMLNode& parent) {
    QStringList list;
    for (const XMLNode& child : parent.children()) {
        if (child.getName() == "c") list << child.getText();
    }
    return list;
}

void toXML(const QStringList& list, QTextStream& out) {
    ToXMLStringTool tool;
    for (const QString& text : list) out << "<c>" << tool.toXML(text) << "</c>";
}

}  // namespace brisvane
