#include "utils/epg_helpers.h"

#include "utils/clock.h"

#include <algorithm>

namespace lunor::epg_helpers {

std::optional<QDateTime> epgProgramStartTime(const EPG &entry)
{
    const std::optional<qint64> start = entry.startMs();
    if (!start)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*start, Qt::LocalTime);
}

std::optional<double> epgLiveProgress(const EPG *entry)
{
    if (!entry)
        return std::nullopt;
    const std::optional<qint64> start = entry->startMs();
    const std::optional<qint64> stop = entry->stopMs();
    if (!start || !stop || *stop <= *start)
        return std::nullopt;
    const qint64 now = Clock::instance().wallNowMs();
    // In doubles: far-apart instants would overflow as integer differences.
    const double progress = (double(now) - double(*start)) / (double(*stop) - double(*start));
    return std::clamp(progress, 0.0, 1.0);
}

const EPG *epgCurrentProgram(const std::vector<EPG> &entries)
{
    if (entries.empty())
        return nullptr;
    const qint64 now = Clock::instance().wallNowMs();
    for (const EPG &entry : entries) {
        const std::optional<qint64> start = entry.startMs();
        const std::optional<qint64> stop = entry.stopMs();
        if (start && stop && *start <= now && now <= *stop)
            return &entry;
    }
    return nullptr;
}

} // namespace lunor::epg_helpers
