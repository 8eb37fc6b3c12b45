#pragma once

#include <QString>

namespace brisvane {

// Escapes texts for a settings document, so that they read back the same from an attribute or an element.
class ToXMLStringTool {
public:
    // Valid until the next call of either function.
    const QString& toXML(QStringView text);
    void freeBuffer() { buffer_.clear(); }

private:
    QString buffer_;
};

}  // namespace brisvane
