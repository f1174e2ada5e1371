#pragma once
// Game controllers as keys. A controller's D-pad, A and B buttons reach the application
// as the arrow keys, the gamepad select key (kGamepadAKey) and Back: key presses and
// releases sent to the window that has the focus, so they pass through the key
// normaliser like any keyboard or remote key. A held button repeats as a held key
// does. Controllers are read through SDL2's game-controller API and may be plugged in
// or pulled out at any time.

#include "platform/ui/keys.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <vector>

namespace lunor::ui {

// The buttons' meaning and the repeat of a held button, without any device: presses
// and releases of SDL game-controller buttons in, key steps out. Times are monotonic
// milliseconds.
class GamepadKeys
{
public:
    static constexpr qint64 kRepeatDelayMs = 500;
    static constexpr qint64 kRepeatIntervalMs = 40;

    struct Step
    {
        int qtKey = 0;
        KeyKind kind = KeyKind::Down;
        bool operator==(const Step &) const = default;
    };

    // The key code for an SDL_GameControllerButton value; 0 for a button without a key.
    static int keyForButton(int button);

    // A button went down: its key goes down and, until released, repeats (the last
    // button pressed is the one that repeats, as on a keyboard).
    std::vector<Step> press(int button, qint64 nowMs);
    // A button came up: its key comes up.
    std::vector<Step> release(int button);
    // The repeat due by `nowMs`, if any: at most one, however late the call comes.
    std::vector<Step> repeatsDue(qint64 nowMs);
    // Every held key comes up (the controller went away).
    std::vector<Step> releaseAll();

private:
    std::vector<int> m_held; // keys down, in the order pressed
    int m_repeating = 0;
    qint64 m_nextRepeatAt = 0;
};

class GamepadBridge : public QObject
{
    Q_OBJECT
public:
    static GamepadBridge &instance();
    ~GamepadBridge() override;

    // Starts SDL's game-controller subsystem and reads the controllers from then on.
    // False (logged) when SDL cannot start it: the application then has no gamepads.
    bool start();
    // Releases the held keys, closes the controllers and stops SDL.
    void stop();
    bool running() const { return m_running; }

    // Reads what the controllers did since the last call and sends the keys. The
    // running bridge calls this on its own timer.
    void poll();
    // Controllers open now.
    int controllerCount() const { return int(m_controllers.size()); }

    // Where keys go: the focus window unless a target is set (tests); null: the focus
    // window again.
    void setTarget(QObject *target) { m_target = target; }
    // Monotonic milliseconds for the repeat (tests); null restores the steady clock.
    void setTimeSource(std::function<qint64()> nowMs);

private:
    GamepadBridge() = default;
    void deliver(const std::vector<GamepadKeys::Step> &steps);
    void openController(int deviceIndex);
    void closeController(int instanceId);
    void adjustPollRate();
    qint64 now() const;

    bool m_running = false;
    QPointer<QTimer> m_timer; // lives with the application object
    GamepadKeys m_keys;
    std::vector<std::pair<int, void *>> m_controllers; // instance id, SDL_GameController*
    QPointer<QObject> m_target;
    std::function<qint64()> m_now;
};

} // namespace lunor::ui
