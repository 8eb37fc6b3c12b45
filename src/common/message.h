#pragma once

#include <QString>

#include <concepts>
#include <initializer_list>

namespace brisvane {
namespace detail {

QString fillPlaceholders(QStringView pattern, std::initializer_list<QString> values);

inline QString messagePiece(const QString& text) { return text; }
inline QString messagePiece(QStringView text) { return text.toString(); }
inline QString messagePiece(const char* text) { return text; }
inline QString messagePiece(char letter) { return QChar::fromLatin1(letter); }
template <std::integral Integer>
QString messagePiece(Integer number) {
    return QString::number(number);
}

}  // namespace detail

// Puts texts, letters and integers at %1 to %9, in one pass: a "%2" inside a file name stays as it is.
template <class... Values>
QString formatMessage(const QString& pattern, const Values&... values) {
    return detail::fillPlaceholders(pattern, {detail::messagePiece(values)...});
}

}  // namespace brisvane
