#pragma once
// The roads into the player from the guide, search, the watch history and the reminder
// watcher. At most one player plays at a time: a player that is still on the stack
// below (the guide or search opened over it) is closed before the new one opens.

#include <QString>

namespace lunor::ui {
class Navigator;
}

namespace lunor::player_roads {

// Closes every player route on `navigator`'s stack, then pushes the player on top of
// the current route, or in its place when `replace` is set.
void openPlayer(ui::Navigator &navigator, const QString &url, const QString &name, bool replace);

} // namespace lunor::player_roads
