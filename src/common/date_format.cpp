#include "common/date_format.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

namespace brisvane {
namespace {

// Whether a Qt date-time format reads a time zone: the letter t outside quotes.
bool namesTimeZone(const QString& format) {
    bool quoted = false;
    for (const QChar c : format) {
        if (c == u'\'') {
            quoted = !quoted;  // two quotes in a row stand for one, and leave the state as it was
        } else if (!quoted && c == u't') {
            return true;
        }
    }
    return false;
}

}  // namespace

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
    if (!namesTimeZone(format)) {
        const QDateTime moment = QDateTime::fromString(QLatin1String("Z|") + text, QLatin1String("t|") + format);
        if (!moment.isValid()) return std::nullopt;
        return moment.toMSecsSinceEpoch();
    }
    // A time that a zone's change to summer time skips is not valid there, but its date and time are still read.
    const QDateTime moment = QDateTime::fromString(text, format);
    if (!moment.date().isValid() || !moment.time().isValid()) return std::nullopt;
    return QDateTime(moment.date(), moment.time(), QTimeZone::utc()).toMSecsSinceEpoch();
}

}  // namespace brisvane
