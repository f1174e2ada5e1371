#include "screens/player/player_volume.h"

#include "platform/registry.h"
#include "platform/services.h"
#include "services/local_storage.h"
#include "utils/async.h"

#include <algorithm>
#include <cmath>

namespace lunor {

namespace {

QPointer<PlayerVolume> g_active;
bool g_listenerInstalled = false;

std::shared_ptr<platform::SystemVolume> systemVolume()
{
    return platform::Registry::instance().get<platform::SystemVolume>();
}

std::shared_ptr<platform::ScreenBrightness> screenBrightness()
{
    return platform::Registry::instance().get<platform::ScreenBrightness>();
}

} // namespace

PlayerVolume::PlayerVolume(Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
{
}

PlayerVolume::~PlayerVolume()
{
    release();
}

PlayerVolume *PlayerVolume::active()
{
    return g_active.data();
}

void PlayerVolume::makeActive()
{
    g_active = this;
}

void PlayerVolume::release()
{
    if (g_active != this)
        return;
    g_active = nullptr;
    if (g_listenerInstalled) {
        if (auto system = systemVolume())
            system->setListener({});
        g_listenerInstalled = false;
    }
}

void PlayerVolume::resetListenerForTests()
{
    g_listenerInstalled = false;
    g_active = nullptr;
}

bool PlayerVolume::usesSystemVolume() const
{
    return systemVolume() != nullptr;
}

int PlayerVolume::percent(double level)
{
    return int(std::trunc(level * 100.0));
}

void PlayerVolume::setOutput(double level)
{
    if (auto system = systemVolume())
        system->setVolume(level);
    else if (m_hooks.setEngineVolume)
        m_hooks.setEngineVolume(level);
}

// --- Volume ----------------------------------------------------------------------------

QCoro::Task<> PlayerVolume::initVolume()
{
    QPointer<PlayerVolume> self(this);
    double level = kDefaultVolume;
    std::optional<double> audible;
    // The system Back gesture needs no call on this platform.
    if (auto system = systemVolume()) {
        if (auto read = system->volume(); read && !std::isnan(*read))
            level = std::clamp(*read, 0.0, 1.0);
    } else {
        // The engine's volume starts where the last player left it.
        if (auto stored = LocalStorage::getPlayerVolume())
            level = *stored;
        if (LocalStorage::getPlayerMuted()) {
            audible = level > 0 ? level : kDefaultVolume;
            level = 0.0;
        }
    }
    if (!self || !self->mounted())
        co_return;
    self->m_volume = level;
    self->m_muted = level == 0.0;
    self->m_lastAudibleVolume = audible.value_or(level > 0 ? level : kDefaultVolume);
    if (!self->usesSystemVolume())
        self->setOutput(level);
    Q_EMIT self->changed();
    if (g_active == self && !g_listenerInstalled) {
        if (auto system = systemVolume()) {
            system->setListener([](double x) {
                if (PlayerVolume *target = PlayerVolume::active())
                    target->onSystemVolumeChanged(x);
            });
            g_listenerInstalled = true;
        }
    }
}

void PlayerVolume::onSystemVolumeChanged(double level)
{
    if (!mounted() || m_dragVolume || std::isnan(level))
        return;
    const double v = std::clamp(level, 0.0, 1.0);
    if (std::abs(v - m_volume) < 0.001 && (v == 0.0) == m_muted)
        return;
    m_volume = v;
    m_muted = v == 0.0;
    if (v > 0)
        m_lastAudibleVolume = v;
    Q_EMIT changed();
    queueVolumePrefs(v == 0.0, v);
}

QCoro::Task<> PlayerVolume::changeVolume(double step)
{
    const double v = std::clamp(m_volume + step, 0.0, 1.0);
    m_volume = v;
    if (v > 0) {
        m_muted = false;
        m_lastAudibleVolume = v;
    }
    Q_EMIT changed();
    setOutput(v);
    queueVolumePrefs(v == 0.0, v);
    co_return;
}

QCoro::Task<> PlayerVolume::toggleMute()
{
    if (m_muted) {
        const double level = m_lastAudibleVolume > 0 ? m_lastAudibleVolume : 0.5;
        m_muted = false;
        m_volume = level;
        Q_EMIT changed();
        setOutput(level);
        queueVolumePrefs(false, level);
    } else {
        m_lastAudibleVolume = m_volume > 0 ? m_volume : kDefaultVolume;
        m_muted = true;
        m_volume = 0.0;
        Q_EMIT changed();
        setOutput(0.0);
        queueVolumePrefs(true, std::nullopt);
    }
    showOverlay(false);
    co_return;
}

// --- Drags -----------------------------------------------------------------------------

void PlayerVolume::startVerticalDrag(double x, double width)
{
    const bool brightness = x < width / 2.0;
    m_dragOnBrightness = brightness;
    if (!brightness)
        m_dragVolume = m_volume;
}

void PlayerVolume::updateVerticalDrag(double dy, double height)
{
    if (!m_dragOnBrightness || height <= 0)
        return;
    if (std::isnan(dy))
        dy = 0;
    if (*m_dragOnBrightness) {
        detach(setBrightness(m_brightness - 2.0 * dy / height), "brightness");
        showOverlay(true);
    } else {
        dragVolumeBy(-dy / height);
        showOverlay(false);
    }
}

void PlayerVolume::dragVolumeBy(double change)
{
    const double v = std::clamp(m_dragVolume.value_or(m_volume) + change, 0.0, 1.0);
    m_dragVolume = v;
    m_volume = v;
    m_muted = v == 0.0;
    if (v > 0)
        m_lastAudibleVolume = v;
    Q_EMIT changed();
    if (!m_dragVolumeTimer.isActive()) {
        m_dragVolumeTimer.start(kDragVolumeEvery, [this] {
            if (m_dragVolume)
                setOutput(*m_dragVolume);
        });
    }
}

void PlayerVolume::endVerticalDrag()
{
    const std::optional<bool> side = std::exchange(m_dragOnBrightness, std::nullopt);
    if (!side || *side)
        return;
    m_dragVolumeTimer.stop();
    const double v = std::exchange(m_dragVolume, std::nullopt).value_or(m_volume);
    setOutput(v);
    queueVolumePrefs(v == 0.0, v);
}

// --- Brightness ------------------------------------------------------------------------

QCoro::Task<> PlayerVolume::initBrightness()
{
    auto service = screenBrightness();
    if (!service)
        co_return;
    const double level = service->brightness();
    if (!mounted() || std::isnan(level))
        co_return;
    m_brightness = std::clamp(level, 0.0, 1.0);
    Q_EMIT changed();
}

QCoro::Task<> PlayerVolume::setBrightness(double level)
{
    const double v = std::clamp(std::isnan(level) ? m_brightness : level, 0.0, 1.0);
    auto service = screenBrightness();
    if (!service)
        co_return; // nothing confirmed: the shown level stays
    service->setBrightness(v);
    if (!mounted())
        co_return;
    m_brightness = v;
    Q_EMIT changed();
}

void PlayerVolume::resetBrightness()
{
    if (auto service = screenBrightness())
        service->reset();
    Q_EMIT changed();
}

double PlayerVolume::appliedBrightness() const
{
    auto service = screenBrightness();
    return service ? std::clamp(service->brightness(), 0.0, 1.0) : 1.0;
}

// --- Card --------------------------------------------------------------------------------

void PlayerVolume::showOverlay(bool brightness)
{
    m_showBrightnessOverlay = brightness;
    m_showVolumeOverlay = !brightness;
    Q_EMIT changed();
    m_feedbackTimer.start(kFeedbackTime, [this] {
        if (!mounted())
            return;
        m_showBrightnessOverlay = false;
        m_showVolumeOverlay = false;
        Q_EMIT changed();
    });
}

// --- Preferences -------------------------------------------------------------------------

void PlayerVolume::queueVolumePrefs(bool muted, std::optional<double> volume)
{
    if (volume)
        m_pendingVolume = volume;
    m_pendingMuted = muted;
    m_prefsTimer.start(kPrefsDelay, [this] { detach(flushPendingVolumePrefs(), "volume prefs"); });
}

QCoro::Task<> PlayerVolume::flushPendingVolumePrefs()
{
    const std::optional<double> volume = std::exchange(m_pendingVolume, std::nullopt);
    const std::optional<bool> muted = std::exchange(m_pendingMuted, std::nullopt);
    if (volume)
        co_await LocalStorage::setPlayerVolume(*volume);
    if (muted)
        co_await LocalStorage::setPlayerMuted(*muted);
}

QCoro::Task<> PlayerVolume::persistVolumeBeforeNavigation()
{
    m_prefsTimer.stop();
    m_pendingVolume.reset();
    m_pendingMuted.reset();
    const bool muted = m_muted;
    const double volume = muted ? (m_lastAudibleVolume > 0 ? m_lastAudibleVolume : 0.5) : m_volume;
    co_await LocalStorage::setPlayerVolume(volume);
    co_await LocalStorage::setPlayerMuted(muted);
}

void PlayerVolume::flushOnDispose()
{
    m_prefsTimer.stop();
    if (m_pendingVolume || m_pendingMuted)
        detach(flushPendingVolumePrefs(), "volume prefs");
}

void PlayerVolume::stopTimers()
{
    m_feedbackTimer.stop();
    m_dragVolumeTimer.stop();
    m_prefsTimer.stop();
}

} // namespace lunor
