#include "widgets/player_roads.h"

#include "platform/ui/navigator.h"
#include "screens/player/player_route.h"

namespace lunor::player_roads {

namespace {
const QString kPlayerScreen = QStringLiteral("Player");
}

void openPlayer(ui::Navigator &navigator, const QString &url, const QString &name, bool replace)
{
    ui::Route *top = navigator.currentRoute();
    for (ui::Route *route : navigator.stack()) {
        // The current route itself is left to the push or the replacement.
        if (route != top && route->screen() == kPlayerScreen)
            navigator.removeRoute(route);
    }
    if (top && top->screen() == kPlayerScreen && !replace) {
        // Opened over a player without a screen in between: take its place.
        replace = true;
    }
    player::openPlayer(navigator, url, name, std::nullopt, replace);
}

} // namespace lunor::player_roads
