#include "common/date_format.h"

#include <QDateTime>
#include <QLocale>

namespace brisvane {

QString chosenDateFormat(int choice, const QString& own) {
    const QLocale system = QLocale::system();
    switch (choice) {
        case 0:
            return own;
        case 1:
            return system.dateFormat(QLocale::ShortFormat);
        case 2:
            return system.dateFormat(QLocale::LongFormat);
        case 3:
            return system.timeFormat(QLocale::ShortFormat);
        case 4:
            return system.timeFormat(QLocale::LongFormat);
        case 5:
            return system.dateTimeFormat(QLocale::ShortFormat);
        case 6:
            return system.dateTimeFormat(QLocale::LongFormat);
        default:
            return {};
    }
}

std::optional<std::int64_t> utcMilliseconds(const QString& text, const QString& format) {
    if (format.isEmpty() || text.isEmpty()) return std::nullopt;
    const QDateTime moment = QDateTime::fromString(QLatin1String("Z|") + text, QLatin1String("t|") + format);
    if (!moment.isValid()) return std::nullopt;
    return moment.toMSecsSinceEpoch();
}

}  // namespace brisvane
