#include "screens/player/player_route.h"

#include "platform/ui/navigator.h"
#include "screens/player/player_state.h"
#include "theme/page_transitions.h"
#include "utils/async.h"

namespace lunor::player {

ui::Route *makePlayerRoute(const QString &url, const QString &name, std::optional<int> resumeAt)
{
    const QVariantMap properties{{QStringLiteral("url"), url},
                                 {QStringLiteral("name"), name},
                                 {QStringLiteral("resumeAt"), resumeAt.value_or(-1)}};
    return makeCinemaSlideRoute(kPlayerSource, properties, SlideDirection::right, kPlayerScreen);
}

void openPlayer(ui::Navigator &navigator, const QString &url, const QString &name, std::optional<int> resumeAt,
                bool replace)
{
    // One player plays at a time: an older one stops its engine now and leaves the
    // stack, so two engines never play side by side.
    if (PlayerState *older = PlayerState::activePlayer())
        older->stopForNewPlayer();
    const QList<ui::Route *> stack = navigator.stack();
    for (ui::Route *old : stack) {
        if (old->screen() == kPlayerScreen && !(replace && old == navigator.currentRoute()))
            navigator.removeRoute(old, kReplacedByPlayer);
    }
    ui::Route *route = makePlayerRoute(url, name, resumeAt);
    const ui::Route *current = navigator.currentRoute();
    const bool overPlayer = current && current->screen() == kPlayerScreen;
    if (replace)
        detach(navigator.pushReplacement(route, overPlayer ? QVariant(kReplacedByPlayer) : QVariant()), "open player");
    else
        detach(navigator.push(route), "open player");
}

} // namespace lunor::player
