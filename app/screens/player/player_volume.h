#pragma once
// PlayerVolume: the player's output volume and application brightness, with their
// feedback card, vertical drags and the debounced preference write.
//
// - The volume is the system output volume (platform::SystemVolume) when the platform
//   provides one; where no sound server answers, the engine's own volume stands in
//   (`Hooks::setEngineVolume`) and starts from the stored "player_volume" and
//   "player_muted".
// - One system-volume listener serves the process: it is installed by the first
//   active controller that finds it missing and calls whichever controller is active
//   when a change arrives.
// - Brightness is the application's own (platform::ScreenBrightness, a dim layer);
//   the owner resets it when the player goes.
//
// Everything runs on the UI event loop; times come from lunor::Clock.

#include "utils/clock.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <optional>

namespace lunor {

class PlayerVolume : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kFeedbackTime{800};
    static constexpr std::chrono::milliseconds kDragVolumeEvery{80};
    static constexpr std::chrono::milliseconds kPrefsDelay{250};
    static constexpr double kDefaultVolume = 0.8;
    static constexpr double kDefaultBrightness = 0.5;

    struct Hooks
    {
        // The owner is still on screen.
        std::function<bool()> mounted;
        // Where no system volume answers: the engine's volume (0..1).
        std::function<void(double)> setEngineVolume;
    };

    explicit PlayerVolume(Hooks hooks, QObject *parent = nullptr);
    ~PlayerVolume() override;

    // The controller that receives system-volume changes (the one made active last).
    static PlayerVolume *active();
    void makeActive();
    // Gives up the active role (when this one holds it) and with it the listener.
    void release();
    // Forgets the listener flag between tests.
    static void resetListenerForTests();

    QCoro::Task<> initVolume();
    QCoro::Task<> initBrightness();
    void onSystemVolumeChanged(double level);
    QCoro::Task<> changeVolume(double step);
    QCoro::Task<> toggleMute();

    // Vertical drags: `x` and `width` decide the side (the middle line is volume).
    void startVerticalDrag(double x, double width);
    void updateVerticalDrag(double dy, double height);
    void endVerticalDrag();
    void dragVolumeBy(double change);
    QCoro::Task<> setBrightness(double level);
    // Gives the screen its own brightness back.
    void resetBrightness();

    // One feedback card for 800 ms (the other one hides at once).
    void showOverlay(bool brightness);

    void queueVolumePrefs(bool muted, std::optional<double> volume);
    QCoro::Task<> flushPendingVolumePrefs();
    QCoro::Task<> persistVolumeBeforeNavigation();
    // The pending write with the values of now, not awaited (the owner is going).
    void flushOnDispose();
    void stopTimers();

    double volume() const { return m_volume; }
    bool muted() const { return m_muted; }
    double lastAudibleVolume() const { return m_lastAudibleVolume; }
    double brightness() const { return m_brightness; }
    // The level the screen is drawn at (1: the system's own).
    double appliedBrightness() const;
    bool showBrightnessOverlay() const { return m_showBrightnessOverlay; }
    bool showVolumeOverlay() const { return m_showVolumeOverlay; }
    std::optional<bool> dragOnBrightness() const { return m_dragOnBrightness; }
    std::optional<double> dragVolume() const { return m_dragVolume; }
    std::optional<double> pendingVolume() const { return m_pendingVolume; }
    std::optional<bool> pendingMuted() const { return m_pendingMuted; }
    // The system output volume answers (else the engine's stands in).
    bool usesSystemVolume() const;

    // The card's figure: the whole percent, truncated.
    static int percent(double level);

Q_SIGNALS:
    void changed();

private:
    bool mounted() const { return !m_hooks.mounted || m_hooks.mounted(); }
    void setOutput(double level);

    Hooks m_hooks;
    double m_volume = 0.0;
    bool m_muted = false;
    double m_lastAudibleVolume = kDefaultVolume;
    double m_brightness = kDefaultBrightness;
    bool m_showBrightnessOverlay = false;
    bool m_showVolumeOverlay = false;
    std::optional<bool> m_dragOnBrightness;
    std::optional<double> m_dragVolume;
    std::optional<double> m_pendingVolume;
    std::optional<bool> m_pendingMuted;
    Timer m_feedbackTimer;
    Timer m_dragVolumeTimer;
    Timer m_prefsTimer;
};

} // namespace lunor
