#pragma once
// TonightRailState: "Tonight on TV" on Discover: per channel, the first programme that
// starts later this evening, between 19:30:00 and 23:59:00 of today's local calendar
// day (so a 23- or 25-hour day keeps its evening).
//
// - Channels are walked in playlist order; a channel's pick is its first guide entry
//   with start >= 19:30, start >= now and start <= 23:59:00; a blank title gives that
//   channel no pick (a later entry does not replace it). The walk stops at twelve
//   picks, which are then sorted by start. A programme already on air is never picked.
// - Fewer than three picks hide the rail; at or after 23:59 there are none.
// - Resolved again on a different playlist or once the earliest pick has started
//   (checked when the view reads the picks; a single-shot timer at that moment only
//   tells the view to read again).
// - A tile tunes its channel (rail_play::tuneChannel); the programme plays no part.
// Now is the wall time of lunor::Clock.

#include "model/list.h"
#include "utils/clock.h"
#include "widgets/rails/rail_state.h"

#include <QVariantList>

#include <vector>

namespace lunor {

struct TonightPick
{
    int index = 0; // position in the playlist
    ListModelPtr channel;
    EPG programme;
    qint64 startMs = 0;
};

class TonightRailState : public RailItems<RailStateBase, TonightPick, ChannelList, 3>
{
    Q_OBJECT
    // One map per tile: logo, title, subtitle ("HH:mm · <channel name>").
    Q_PROPERTY(QVariantList items READ itemsValue NOTIFY itemsChanged)

public:
    static constexpr int kMaxPicks = 12;
    static constexpr int kMinShown = 3;

    using Pick = TonightPick;

    explicit TonightRailState(QQuickItem *parent = nullptr);

    // The picks for `playlist` at `nowMs`; `nextResolve` becomes the earliest pick's
    // start (or the window's close) and is left alone when the playlist is empty or
    // the window has closed.
    static std::vector<Pick> resolve(const ChannelList &playlist, qint64 nowMs, qint64 &nextResolve);
    // Today's window in local time, as epoch milliseconds: [19:30:00, 23:59:00].
    static std::pair<qint64, qint64> window(qint64 nowMs);

    // A build with the current playlist: resolves when it is a different list or the
    // next resolve time has come.
    void build(const ChannelList &playlist);
    // The picks as shown: empty while fewer than three exist.
    const std::vector<Pick> &picks() { return items(); }
    QVariantList itemsValue();
    qint64 nextResolveMs() const { return m_nextResolve; }

    // Tunes the tile at `row`; rows outside the picks do nothing.
    Q_INVOKABLE void tune(int row);

protected:
    void refreshIfDue() override;

private:
    void armRefresh();

    qint64 m_nextResolve = 0;
    Timer m_refresh;
};

} // namespace lunor
