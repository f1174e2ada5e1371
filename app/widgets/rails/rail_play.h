#pragma once
// The roads from a Discover tile into the player.
//
// - A channel (top channels, tonight on TV, the Discover cards): when parental control
//   is on and the channel is locked, the PIN question first (a no, or a caller that is
//   gone by the answer, stops here); then live mode, the selected channel index, one
//   more open for the channel, a recently watched entry (not awaited) and the player
//   pushed over the current screen, under the channel's display title.
// - A film (continue watching): film mode, no selected film, the player pushed with no
//   resume position and no recently watched entry.
//
// Everything runs on the UI event loop.

#include "model/list.h"
#include "model/vod.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>

namespace lunor::rail_play {

// What the roads use of the outside world; tests replace parts of it.
struct Services
{
    // The PIN question over the screen of `context`; true only for the right PIN.
    std::function<QCoro::Task<bool>(QObject *context, QString channelName)> promptParentalPin;
    // Pushes the player with the stream address and the display title.
    std::function<void(QString url, QString title)> openPlayer;
};
// Defaults: the parental PIN dialog and the application's navigator.
Services &services();
void resetServices();

// Plays `channel`, the entry at `index` of the playlist. `context` is the caller (the
// rail or the screen); the road goes on after the PIN question only while it lives.
// Answers whether the player was opened.
QCoro::Task<bool> tuneChannel(QObject *context, ListModelPtr channel, int index);

// Plays `film` from the start or its stored position (the player decides).
void playFilm(const VodModel &film);

} // namespace lunor::rail_play
