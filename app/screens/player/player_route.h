#pragma once
// Opening the player: every road into playback builds its route here, with the stream
// address, the display title and (films only) the resume position, and opens it with the
// cinema slide over the current screen or in its place. The opener sets
// Controller::liveMode first.

#include <QString>
#include <QUrl>

#include <optional>

namespace lunor::ui {
class Navigator;
class Route;
} // namespace lunor::ui

namespace lunor::player {

inline const QUrl kPlayerSource{QStringLiteral("qrc:/Lunor/screens/player/player_screen.qml")};
inline const QString kPlayerScreen{QStringLiteral("Player")};

// What a player route answers when a newer player takes its place (openPlayer), so a
// road that waits for its player to return can tell "returned" from "replaced".
inline const QString kReplacedByPlayer{QStringLiteral("replaced-by-player")};

// A new route showing the player (the navigator that gets it takes ownership).
ui::Route *makePlayerRoute(const QString &url, const QString &name, std::optional<int> resumeAt = std::nullopt);

// Pushes the player onto `navigator`, or replaces the current route with it. A player
// already open stops its engine first and leaves the stack.
void openPlayer(ui::Navigator &navigator, const QString &url, const QString &name,
                std::optional<int> resumeAt = std::nullopt, bool replace = false);

} // namespace lunor::player
