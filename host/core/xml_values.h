#pragma once

#include <QStringList>
#include <QTextStream>

#include <cstdint>
#include <optional>

#include "core/xml_node.h"

namespace brisvane {

// The value of an attribute, or the fallback when it is absent or does not read as that type.
QString xmltoa(const std::optional<QString>& text, const QString& fallback = {});
// True is a number other than 0, "true", "yes" or "on"; false is 0, "false", "no" or "off".
bool xmltob(const std::optional<QString>& text, bool fallback);
// Whole numbers lose their fraction and stop at the limits of their type.
int xmltoi(const std::optional<QString>& text, int fallback);
std::int64_t xmltol(const std::optional<QString>& text, std::int64_t fallback);
double xmltof(const std::optional<QString>& text, double fallback);

// A list of texts is a sequence of <c> elements.
QStringList fromXMLSL(const XMLNode& parent);
void toXML(const QStringList& list, QTextStream& out);

}  // namespace brisvane
