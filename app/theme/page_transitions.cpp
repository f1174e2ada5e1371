#include "theme/page_transitions.h"

#include "services/local_storage.h"

namespace lunor {

namespace page_transitions {

namespace {
std::function<bool()> &reduceMotionSource()
{
    static std::function<bool()> source;
    return source;
}

bool reduceMotion()
{
    const auto &source = reduceMotionSource();
    return source ? source() : LocalStorage::getReduceMotion();
}
} // namespace

int enterDuration(int given)
{
    return reduceMotion() ? kReducedEnterMs : given;
}

int exitDuration(int given)
{
    return reduceMotion() ? kReducedExitMs : given;
}

void setReduceMotionSource(std::function<bool()> source)
{
    reduceMotionSource() = std::move(source);
}

ui::Route::Side sideFor(SlideDirection direction)
{
    switch (direction) {
    case SlideDirection::up: return ui::Route::Side::Top;
    case SlideDirection::right: return ui::Route::Side::Right;
    case SlideDirection::down: return ui::Route::Side::Bottom;
    case SlideDirection::left: return ui::Route::Side::Left;
    }
    return ui::Route::Side::Right;
}

} // namespace page_transitions

ui::Route *makeCinemaPageRoute(const QUrl &source, const QVariantMap &properties, const QString &screen)
{
    ui::Route::Spec spec;
    spec.source = source;
    spec.properties = properties;
    spec.transition = ui::Route::Transition::Page;
    // Read once, now: the durations stay what they were when the route was made.
    spec.enterMs = page_transitions::enterDuration(page_transitions::kPageEnterMs);
    spec.exitMs = page_transitions::exitDuration(page_transitions::kPageExitMs);
    spec.screen = screen;
    return new ui::Route(std::move(spec));
}

ui::Route *makeCinemaSlideRoute(const QUrl &source, const QVariantMap &properties,
                                SlideDirection direction, const QString &screen)
{
    ui::Route::Spec spec;
    spec.source = source;
    spec.properties = properties;
    spec.transition = ui::Route::Transition::Slide;
    spec.side = page_transitions::sideFor(direction);
    spec.enterMs = page_transitions::enterDuration(page_transitions::kSlideEnterMs);
    spec.exitMs = page_transitions::exitDuration(page_transitions::kSlideExitMs);
    spec.screen = screen;
    return new ui::Route(std::move(spec));
}

} // namespace lunor
