#include "widgets/sw_catchup.h"

#include "utils/clock.h"

namespace lunor::sw_catchup {

CatchupKind catchupKind(const ListModel &channel, const EPG &entry)
{
    const auto start = entry.startMs();
    const auto stop = entry.stopMs();
    if (channel.archiveDays() <= 0 || !start || !stop)
        return CatchupKind::none;
    const qint64 now = Clock::instance().wallNowMs();
    if (*start < now - qint64(channel.archiveDays()) * kDayMs)
        return CatchupKind::none;
    if (*stop <= now)
        return CatchupKind::past;
    if (*start <= now)
        return CatchupKind::startOver;
    return CatchupKind::none;
}

QString badgeIcon(CatchupKind kind)
{
    switch (kind) {
    case CatchupKind::startOver:
        return QStringLiteral("replay");
    case CatchupKind::past:
        return QStringLiteral("history");
    case CatchupKind::none:
        break;
    }
    return {};
}

QCoro::Task<bool> catchupTap(QObject *context, ListModelPtr channel, EPG entry, WatchLive watchLive)
{
    Q_UNUSED(context);
    Q_UNUSED(channel);
    Q_UNUSED(entry);
    Q_UNUSED(watchLive);
    co_return false;
}

} // namespace lunor::sw_catchup
