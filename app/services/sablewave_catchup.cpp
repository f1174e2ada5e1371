#include "services/sablewave_catchup.h"

#include "model/list.h"
#include "services/sablewave_backend.h"
#include "services/sablewave_logic.h"
#include "utils/clock.h"
#include "utils/json.h"
#include "utils/log.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimeZone>

#include <algorithm>
#include <cstdlib>

namespace lunor {

namespace sablewave_logic {

namespace {

std::optional<QString> decodeComponent(const QString &encoded)
{
    // Only "%" followed by two hex digits is an escape; "+" is a plus.
    const QByteArray bytes = QByteArray::fromPercentEncoding(encoded.toUtf8());
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

} // namespace

std::optional<LiveAddress> parseLiveUrl(const QString &address)
{
    static const QRegularExpression pattern(QStringLiteral("/live/([^/]+)/([^/]+)/(\\d+)\\.\\w+$"));
    const QRegularExpressionMatch m = pattern.match(address);
    if (!m.hasMatch())
        return std::nullopt;
    auto user = decodeComponent(m.captured(1));
    auto pass = decodeComponent(m.captured(2));
    if (!user || !pass)
        return std::nullopt;
    return LiveAddress{*user, *pass, m.captured(3)};
}

void ensureTz()
{
    // Qt reads the system database on first use of a zone; asking for the list of
    // known zones once loads it up front. Nothing to do when it cannot.
    static const bool loaded = !QTimeZone::availableTimeZoneIds().isEmpty();
    Q_UNUSED(loaded);
}

QString timeshiftStart(const QDateTime &start, std::optional<qint64> offset, const QString &timeZone)
{
    QDateTime wall;
    if (!timeZone.isEmpty()) {
        ensureTz();
        const QTimeZone zone(timeZone.toUtf8());
        if (zone.isValid())
            wall = start.toTimeZone(zone);
    }
    if (!wall.isValid()) {
        // The panel's wall clock as UTC shifted by its offset, written as it stands.
        wall = start.toUTC().addSecs(offset.value_or(0));
    }
    const QDate d = wall.date();
    const QTime t = wall.time();
    return QStringLiteral("%1-%2-%3:%4-%5")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'));
}

int timeshiftMinutes(const QDateTime &start, const QDateTime &end)
{
    // Whole seconds (the fraction dropped), then minutes rounded up.
    const qint64 seconds = (end.toMSecsSinceEpoch() - start.toMSecsSinceEpoch()) / 1000;
    qint64 minutes = seconds / 60;
    if (seconds > 0 && seconds % 60 != 0)
        ++minutes;
    return int(std::clamp<qint64>(minutes, 1, 1440));
}

QString timeshiftUrl(std::optional<qint64> offset, const QString &password, const QDateTime &start,
                     const QDateTime &end, const QString &streamId, const QString &timeZone, const QString &user)
{
    const QUrl origin = SablewaveBackend::origin();
    if (origin.isEmpty())
        return QString();
    const bool onAir = end > Clock::instance().wallNow();
    const QByteArray address = origin.toEncoded() + "/timeshift/" + SablewaveBackend::encodePathComponent(user)
                               + '/' + SablewaveBackend::encodePathComponent(password) + '/'
                               + QByteArray::number(timeshiftMinutes(start, end)) + '/'
                               + timeshiftStart(start, offset, timeZone).toLatin1() + '/'
                               + SablewaveBackend::encodePathComponent(streamId) + '.'
                               + (onAir ? "ts" : "m3u8");
    return QString::fromLatin1(address);
}

bool archiveListed(const Json &reply, qint64 startEpochSeconds)
{
    const Json &listings = reply["epg_listings"];
    if (!reply.isObject() || !listings.isArray())
        return true;
    for (const Json &listing : listings.items()) {
        if (!listing.isObject())
            continue;
        bool ok = false;
        const qint64 listed = listing["start_timestamp"].text().trimmed().toLongLong(&ok);
        if (!ok || listed < kMinEpochSeconds || listed > kMaxEpochSeconds)
            continue;
        if (std::llabs(listed - startEpochSeconds) < 60)
            return listing["has_archive"].text() == u"1";
    }
    return true;
}

} // namespace sablewave_logic

std::optional<QString> SablewaveBackend::catchupUrl(const ListModel &channel, QDateTime start, QDateTime end)
{
    const auto live = sablewave_logic::parseLiveUrl(channel.url());
    if (!live)
        return std::nullopt;
    QString address = sablewave_logic::timeshiftUrl(serverOffset, live->pass, start, end, live->streamId,
                                                    serverTimezone, live->user);
    if (address.isEmpty())
        return std::nullopt;
    return address;
}

QCoro::Task<bool> SablewaveBackend::catchupRecorded(ListModelPtr channel, QDateTime start)
{
    if (!channel)
        co_return true;
    const auto live = sablewave_logic::parseLiveUrl(channel->url());
    if (!live)
        co_return true;
    const PanelFields fields{{QStringLiteral("action"), QStringLiteral("get_simple_data_table")},
                             {QStringLiteral("stream_id"), live->streamId}};
    const QUrl address = api(live->user, live->pass, fields);
    const qint64 startSeconds = start.toSecsSinceEpoch();
    try {
        const Json reply = co_await get(address);
        co_return sablewave_logic::archiveListed(reply, startSeconds);
    } catch (const std::exception &e) {
        // The panel could not say: count it as recorded and let the player try.
        qCDebug(lcApi, "[API] sablewave get_simple_data_table error: %s", e.what());
    }
    co_return true;
}

} // namespace lunor
