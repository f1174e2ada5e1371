#pragma once
// Catch-up of a channel's guide entry: which kind it offers and the tap flow.
// (The archive playback itself comes with the live channels screens.)

#include "model/list.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>

namespace lunor::sw_catchup {

enum class CatchupKind { none = 0, past = 1, startOver = 2 };

inline constexpr qint64 kDayMs = 86'400'000;

// none without archive days or without both times; past when the programme has ended
// and started within the window; startOver when it is on air (start <= now < stop) and
// started within the window; none otherwise.
CatchupKind catchupKind(const ListModel &channel, const EPG &entry);

// The badge icon of a kind: "replay" for startOver, "history" for past, "" for none.
QString badgeIcon(CatchupKind kind);

// Plays the channel live by the caller's own road.
using WatchLive = std::function<QCoro::Task<>()>;

// False when the entry offers no catch-up (nothing shown); true when the tap was taken.
QCoro::Task<bool> catchupTap(QObject *context, ListModelPtr channel, EPG entry, WatchLive watchLive);

} // namespace lunor::sw_catchup
