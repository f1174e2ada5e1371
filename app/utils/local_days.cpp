#include "utils/local_days.h"

#include "utils/clock.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

namespace lunor::local_days {

QDate dateOf(qint64 epochMs)
{
    return QDateTime::fromMSecsSinceEpoch(epochMs, Qt::LocalTime).date();
}

qint64 dayStartMs(QDate day)
{
    return day.startOfDay(Qt::LocalTime).toMSecsSinceEpoch();
}

bool containsMs(QDate day, qint64 epochMs)
{
    return epochMs >= dayStartMs(day) && epochMs < dayStartMs(day.addDays(1));
}

QDate today()
{
    return dateOf(Clock::instance().wallNowMs());
}

qint64 daysBetween(QDate from, QDate to)
{
    return from.daysTo(to);
}

QString hourMinute24(std::optional<qint64> epochMs)
{
    if (!epochMs)
        return {};
    return QDateTime::fromMSecsSinceEpoch(*epochMs, Qt::LocalTime).toString(QStringLiteral("HH:mm"));
}

QString hourMinute12(const QDateTime &local)
{
    return QLocale().toString(local, QStringLiteral("h:mm AP")).replace(QChar(0x202F), QLatin1Char(' '));
}

QString monthDayTime(const QDateTime &local)
{
    return QLocale().toString(local, QStringLiteral("MMM d, HH:mm"));
}

std::optional<QDateTime> parseIso(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // ISO 8601 with a "T" or a blank between date and time; Qt reads a text without a
    // zone designator as local time.
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid()) {
        static const QRegularExpression blank(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}) (\\d)"));
        QString withT = t;
        withT.replace(blank, QStringLiteral("\\1T\\2"));
        dt = QDateTime::fromString(withT, Qt::ISODateWithMs);
    }
    if (!dt.isValid())
        return std::nullopt;
    return dt;
}

QString isoLocalMs(qint64 epochMs)
{
    return QDateTime::fromMSecsSinceEpoch(epochMs, Qt::LocalTime).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

} // namespace lunor::local_days
