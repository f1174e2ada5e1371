/*
 * Picks tonight's programmes from the playlist and renews them as the evening goes on. A read
 * through items() first calls refreshIfDue, which builds from the held list and resolves only when
 * m_nextResolve has come. Each resolve made by build also arms the timer for the next such moment;
 * the timer only signals, and the read that follows does the work.
 */
#include "widgets/rails/tonight_rail_state.h"

#include "providers/list_provider.h"
#include "utils/async.h"
#include "widgets/rails/rail_play.h"

#include <algorithm>

namespace lunor {

TonightRailState::TonightRailState(QQuickItem *parent)
    : RailItems(parent)
{
    connect(&ListProvider::instance(), &ListNotifier::changed, this, [this] {
        build(ListProvider::instance().list());
        // build itself is silent because reads run it too, and a signal from there would call for
        // another read.
        Q_EMIT itemsChanged();
    });
    build(ListProvider::instance().list());
}

std::pair<qint64, qint64> TonightRailState::window(qint64 nowMs)
{
    const QDate today = QDateTime::fromMSecsSinceEpoch(nowMs).toLocalTime().date();
    const qint64 open = QDateTime(today, QTime(19, 30), Qt::LocalTime).toMSecsSinceEpoch();
    const qint64 close = QDateTime(today, QTime(23, 59), Qt::LocalTime).toMSecsSinceEpoch();
    return {open, close};
}

std::vector<TonightRailState::Pick> TonightRailState::resolve(const ChannelList &playlist, qint64 nowMs,
                                                              qint64 &nextResolve)
{
    std::vector<Pick> picks;
    if (!playlist || playlist->empty())
        return picks;
    const auto [open, close] = window(nowMs);
    // nextResolve keeps its old value here, so later reads find it due and resolve again, which
    // after midnight gives the new day's window.
    if (nowMs >= close)
        return picks;
    qint64 earliest = close;
    for (int i = 0; i < int(playlist->size()) && int(picks.size()) < kMaxPicks; ++i) {
        const ListModelPtr &channel = playlist->at(size_t(i));
        for (const EPG &entry : *channel->epg()) {
            const std::optional<qint64> start = entry.startMs();
            // At 20:15 an entry from 20:00 is passed over and one at 20:30 is taken; a start
            // exactly at nowMs still counts.
            if (!start || *start < open || *start < nowMs || *start > close)
                continue;
            if (!entry.title().trimmed().isEmpty()) {
                picks.push_back({i, channel, entry, *start});
                earliest = std::min(earliest, *start);
            }
            break; // the channel is done either way
        }
    }
    // Equal starts stay in playlist order.
    std::stable_sort(picks.begin(), picks.end(), [](const Pick &a, const Pick &b) { return a.startMs < b.startMs; });
    nextResolve = earliest;
    return picks;
}

void TonightRailState::build(const ChannelList &playlist)
{
    const qint64 now = Clock::instance().wallNowMs();
    // takeList comes first because it also stores the list: with the tests swapped, a new playlist
    // that arrives when a resolve is due would not be kept.
    if (!takeList(playlist) && now < m_nextResolve)
        return;
    setItems(resolve(lastList(), now, m_nextResolve));
    armRefresh();
}

void TonightRailState::refreshIfDue()
{
    build(lastList());
}

void TonightRailState::armRefresh()
{
    // With the next resolve at 20:30 and now 20:10 the timer runs for 1,200,000 ms. A moment
    // already reached needs no timer, as the next read resolves anyway.
    const qint64 wait = m_nextResolve - Clock::instance().wallNowMs();
    if (wait <= 0) {
        m_refresh.stop();
        return;
    }
    m_refresh.start(std::chrono::milliseconds(wait), [this] { Q_EMIT itemsChanged(); });
}

QVariantList TonightRailState::itemsValue()
{
    QVariantList out;
    for (const Pick &pick : picks()) {
        const QString time = QDateTime::fromMSecsSinceEpoch(pick.startMs).toLocalTime().toString(QStringLiteral("HH:mm"));
        out.append(QVariantMap{
            {QStringLiteral("logo"), pick.channel->image()},
            {QStringLiteral("title"), pick.programme.title()},
            {QStringLiteral("subtitle"), time + QStringLiteral(" \u00B7 ") + pick.channel->name()},
        });
    }
    return out;
}

void TonightRailState::tune(int row)
{
    const Pick *pick = itemAt(row);
    if (!pick)
        return;
    detach(rail_play::tuneChannel(this, pick->channel, pick->index), "tonight tune");
}

} // namespace lunor
