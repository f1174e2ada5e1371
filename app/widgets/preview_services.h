#pragma once
// What the inline preview tile (LivePreviewState) and the phone channel preview
// (ChannelPreviewState) share: both play on an engine of their own beside the player's
// and, after a failure, ask the profile again so that their failure text can tell an
// expired subscription. Their Services default to these.

#include "widgets/video/media_engine.h"

#include <QCoroTask>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

namespace lunor::preview_services {

// The least time between two profile requests of a failing preview.
inline constexpr std::chrono::milliseconds kProfileRefreshGap{15000};

// A new MpvEngine.
std::shared_ptr<MediaEngine> createEngine();
// The catalogue's profile asked again, at most once per kProfileRefreshGap; never fails.
QCoro::Task<> refreshProfile();
// The held profile's subscription has ended.
bool profileExpired();

// After a failure: runs `refresh` (when set), then redraws `preview` (its changed())
// if it is still there and mounted.
template<class Preview>
QCoro::Task<> refreshThenRedraw(QPointer<Preview> preview, std::function<QCoro::Task<>()> refresh)
{
    if (refresh)
        co_await refresh();
    if (preview && preview->isMounted())
        Q_EMIT preview->changed();
}

} // namespace lunor::preview_services
