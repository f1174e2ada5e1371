#pragma once
// The two page transitions of full screens, and their durations.
//
// CinemaPageRoute: opaque; the new screen fades in (0 → 1) and grows from 96 % to full
// size on an ease-out cubic curve; 400 ms in, 300 ms back.
// CinemaSlideRoute: opaque; the new screen fades in and slides from one side (by its own
// size) on the same curve; 350 ms in, 280 ms back. "up" comes in from above, "right"
// from the right edge, "down" from below, "left" from the left edge.
//
// With reduced motion on (the "a11y_reduce_motion" setting, read when the route is
// made) both run 80 ms in and 60 ms back; a later change of the setting only affects
// routes made afterwards. Neither carries a route name.

#include "platform/ui/navigator.h"

#include <QUrl>
#include <QVariantMap>

#include <functional>

namespace lunor {

enum class SlideDirection { up, right, down, left };

namespace page_transitions {

inline constexpr int kPageEnterMs = 400;
inline constexpr int kPageExitMs = 300;
inline constexpr int kSlideEnterMs = 350;
inline constexpr int kSlideExitMs = 280;
inline constexpr int kReducedEnterMs = 80;
inline constexpr int kReducedExitMs = 60;

// 80 ms with reduced motion, else `given`.
int enterDuration(int given);
// 60 ms with reduced motion, else `given`.
int exitDuration(int given);

// Where the reduced-motion setting is read (the local store unless a test replaced it;
// nullptr restores the store).
void setReduceMotionSource(std::function<bool()> source);

ui::Route::Side sideFor(SlideDirection direction);

} // namespace page_transitions

// A CinemaPageRoute showing the QML view `source` with its initial properties.
ui::Route *makeCinemaPageRoute(const QUrl &source, const QVariantMap &properties = {},
                               const QString &screen = {});
// A CinemaSlideRoute (default direction: right).
ui::Route *makeCinemaSlideRoute(const QUrl &source, const QVariantMap &properties = {},
                                SlideDirection direction = SlideDirection::right,
                                const QString &screen = {});

} // namespace lunor
