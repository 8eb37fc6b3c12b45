/*
 * Copies the pattern unit by unit and swaps each %n for its value, while a % with no matching
 * value, as in "%3" with two values, stays as written.
 */
#include "common/message.h"

namespace brisvane::detail {

QString fillPlaceholders(QStringView pattern, std::initializer_list<QString> values) {
    QString message;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const int index = pattern[i] == '%' && i + 1 < pattern.size() ? pattern[i + 1].unicode() - '1' : -1;
        if (index >= 0 && index < std::ssize(values)) {
            message += values.begin()[index];
            ++i;
        } else {
            message += pattern[i];
        }
    }
    return message;
}

}  // namespace brisvane::detail
