#pragma once
// Catch-up of a channel's guide entry: which kind it offers, the tap flow with its
// start-over question, and playing it from the panel's archive.
//
// - The archive window is the channel's archive days; a channel without archive days
//   offers nothing and never asks the panel. "Now" is lunor::Clock's wall time.
// - Archive playback runs in film mode: Controller.liveMode is false from the push of
//   the player until its route completes (the player leaves by replacing itself with
//   the Home browser, which completes the route too), then true again.
// - The archive address comes from the adapter (the panel's time zone is its business);
//   no stream address is built here. Catch-up counts no channel open and records no
//   recently watched entry.
// - `context` is the object of the screen that started the flow: once it is gone after
//   a question, the PIN or the recorded check, nothing more is shown or played.
//
// Everything runs on the UI event loop.

#include "model/list.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace lunor::ui {
class Navigator;
}

namespace lunor::sw_catchup {

enum class CatchupKind { none = 0, past = 1, startOver = 2 };

inline constexpr qint64 kDayMs = 86'400'000;

// none without archive days or without both times; past when the programme has ended
// and started within the window; startOver when it is on air (start <= now < stop) and
// started within the window; none otherwise.
CatchupKind catchupKind(const ListModel &channel, const EPG &entry);

// The badge icon of a kind: "replay" for startOver, "history" for past, "" for none.
QString badgeIcon(CatchupKind kind);

// Plays the channel live by the caller's own road (started, not awaited).
using WatchLive = std::function<void()>;

// False for kind none (nothing shown). past: plays the programme from the archive.
// startOver: asks "Start over" / "Watch live"; "start" plays from the archive, "live"
// runs `watchLive`, a dismissed question does nothing. True in every case but none.
QCoro::Task<bool> catchupTap(QObject *context, ListModelPtr channel, EPG entry, WatchLive watchLive);

// Opens the player on the archive address of `entry` after the PIN of a locked channel
// and, for an ended programme, the panel's recorded check (false: the not-recorded
// notice, no player). Completes when the player's route has completed, or at once when
// nothing is played.
QCoro::Task<> playCatchup(QObject *context, ListModelPtr channel, EPG entry);

// What the routines use of the outside world; tests replace parts of it.
struct Services
{
    std::function<QCoro::Task<bool>(QObject *context, QString channelName)> promptParentalPin;
    std::function<std::optional<QString>(const ListModel &channel, QDateTime start, QDateTime end)> catchupUrl;
    std::function<QCoro::Task<bool>(ListModelPtr channel, QDateTime start)> catchupRecorded;
    std::function<ui::Navigator *()> navigator;
};
// Defaults: the PIN question, the adapter and the application's navigator.
Services &services();
void resetServices();

inline const QUrl kChoiceDialogSource{QStringLiteral("qrc:/Lunor/widgets/catchup_choice_dialog.qml")};
inline const QUrl kNotRecordedDialogSource{QStringLiteral("qrc:/Lunor/widgets/catchup_not_recorded_dialog.qml")};

// The player's title for an archive programme: "<channel name> - <title>".
QString catchupTitle(const ListModel &channel, const EPG &entry);

} // namespace lunor::sw_catchup
