#include "core/to_xml_string_tool.h"

namespace brisvane {
namespace {

const char* referenceFor(QChar character) {
    switch (character.unicode()) {
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '\'':
            return "&apos;";
        case '"':
            return "&quot;";
        // A parser would turn these three into blanks or line feeds.
        case '\t':
            return "&#9;";
        case '\n':
            return "&#10;";
        case '\r':
            return "&#13;";
        default:
            return nullptr;
    }
}

}  // namespace

const QString& ToXMLStringTool::toXML(QStringView text) {
    buffer_.resize(0);
    for (const QChar character : text) {
        if (const char* reference = referenceFor(character)) {
            buffer_ += QLatin1String(reference);
        } else {
            buffer_ += character;
        }
    }
    return buffer_;
}

}  // namespace brisvane
