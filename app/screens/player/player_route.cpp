#include "screens/player/player_route.h"

#include "platform/ui/navigator.h"
#include "theme/page_transitions.h"
#include "utils/async.h"

namespace lunor::player {

ui::Route *makePlayerRoute(const QString &url, const QString &name, std::optional<int> resumeAt)
{
    const QVariantMap properties{{QStringLiteral("url"), url},
                                 {QStringLiteral("name"), name},
                                 {QStringLiteral("resumeAt"), resumeAt.value_or(-1)}};
    return makeCinemaSlideRoute(kPlayerSource, properties, SlideDirection::right, QStringLiteral("Player"));
}

void openPlayer(ui::Navigator &navigator, const QString &url, const QString &name, std::optional<int> resumeAt,
                bool replace)
{
    ui::Route *route = makePlayerRoute(url, name, resumeAt);
    if (replace)
        detach(navigator.pushReplacement(route), "open player");
    else
        detach(navigator.push(route), "open player");
}

} // namespace lunor::player
