#include "screens/player/player_platform.h"

#include "platform/registry.h"
#include "platform/services.h"
#include "platform/ui/lifecycle.h"
#include "utils/async.h"
#include "utils/orientation.h"
#include "utils/tv_detection.h"

namespace lunor {

PlayerPlatform::PlayerPlatform(QString owner, Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_owner(std::move(owner))
    , m_hooks(std::move(hooks))
{
}

void PlayerPlatform::start()
{
    m_lifecycleConnection =
        connect(&ui::AppLifecycle::instance(), &ui::AppLifecycle::stateChanged, this, &PlayerPlatform::onLifecycle);
    setWakeLock(true);
    detach(tv_detection::detectTV(), "tv detection");
}

void PlayerPlatform::stop(bool ownsBrightness)
{
    disconnect(m_lifecycleConnection);
    setWakeLock(false);
    if (ownsBrightness)
        resetBrightness();
}

void PlayerPlatform::resetBrightness()
{
    if (auto brightness = platform::Registry::instance().get<platform::ScreenBrightness>())
        brightness->reset();
}

void PlayerPlatform::setWakeLock(bool on)
{
    auto wakeLock = platform::Registry::instance().get<platform::WakeLock>();
    m_holdsWakeLock = on;
    if (!wakeLock)
        return;
    if (on)
        wakeLock->enable(m_owner);
    else
        wakeLock->disable(m_owner);
}

void PlayerPlatform::onLifecycle()
{
    if (!mounted())
        return;
    switch (ui::AppLifecycle::instance().state()) {
    case ui::AppLifecycle::State::Resumed:
        setWakeLock(true);
        break;
    case ui::AppLifecycle::State::Paused:
    case ui::AppLifecycle::State::Detached:
        detach(m_hooks.persistVolume(), "volume before leaving");
        resetBrightness();
        break;
    case ui::AppLifecycle::State::Inactive:
        break;
    }
}

QCoro::Task<> PlayerPlatform::orientForLeaving()
{
    // A copy: the player may go while the orientation changes.
    const auto endOfFrame = m_hooks.endOfFrame;
    if (m_hooks.shortestSide() >= kTabletSide) {
        co_await orientation_helper::unlockAllOrientations();
    } else {
        co_await orientation_helper::lockPortrait();
        co_await endOfFrame();
    }
}

} // namespace lunor
