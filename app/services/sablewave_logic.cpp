#include "services/sablewave_logic.h"

#include "services/sablewave_backend.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>
#include <QTimeZone>

#include <cmath>

namespace lunor::sablewave_logic {

std::optional<qint64> readInt(const Json &value)
{
    if (value.isNull())
        return std::nullopt;
    QString text = value.text();
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        text.truncate(dot);
    text = text.trimmed();
    if (text.startsWith(QLatin1Char('+')))
        text.remove(0, 1);
    if (text.isEmpty())
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && !(i == 0 && c == QLatin1Char('-')))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

qint64 toInt(const Json &value)
{
    return readInt(value).value_or(0);
}

std::optional<qint64> offsetFromServerClock(const QString &wallClock, std::optional<qint64> epochSeconds)
{
    if (!epochSeconds)
        return std::nullopt;
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})[ T](\\d{2}):(\\d{2}):(\\d{2})"));
    const QRegularExpressionMatch match = pattern.match(wallClock.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const qint64 wall = QDateTime(date, time, QTimeZone::utc()).toSecsSinceEpoch();
    const double quarters = std::round(double(wall - *epochSeconds) / 900.0);
    return qint64(quarters) * 900;
}

// The record parsers arrive with the series screens; until then every answer reads as
// empty (never as made-up records).
QList<SwCategory> parseCategories(const Json &)
{
    return {};
}

QList<SwSeries> parseSeriesList(const Json &)
{
    return {};
}

SwSeriesInfo parseSeriesInfo(const Json &)
{
    return {};
}

// The rails are computed with the film list; until then every rail is empty.
Json homeSectionRows(qint64, qint64, const Json &, const Json &)
{
    return Json::array();
}

QString episodeUrl(const QString &user, const QString &password, const SwEpisode &episode)
{
    const QByteArray path = "/series/" + SablewaveBackend::encodePathComponent(user) + '/'
                            + SablewaveBackend::encodePathComponent(password) + '/'
                            + SablewaveBackend::encodePathComponent(episode.id) + '.'
                            + SablewaveBackend::encodePathComponent(episode.extension);
    return QString::fromLatin1(SablewaveBackend::originUrl(path).toEncoded());
}

} // namespace lunor::sablewave_logic
