#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace brisvane {

// File names are bytes, and Qt's own conversion loses those that are not UTF-8. Here such a byte becomes the lone
// surrogate U+DC00 + byte, and back, so that every file can be named. Use these in place of QFile, QDir and QFileInfo.
QString decodeFileName(std::string_view bytes);
// A name with a NUL in it gives the empty name, which no file has.
std::string encodeFileName(QStringView name);

}  // namespace brisvane
