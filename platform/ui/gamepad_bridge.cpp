#include "platform/ui/gamepad_bridge.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QWindow>

#include <SDL.h>

#include <algorithm>
#include <chrono>

Q_LOGGING_CATEGORY(lcGamepad, "lunor.gamepad", QtInfoMsg)

namespace lunor::ui {

namespace {

// Polling while a controller is open (about a frame), and while none is (to notice one
// being plugged in).
constexpr int kActivePollMs = 16;
constexpr int kIdlePollMs = 500;

qint64 steadyNowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

int GamepadKeys::keyForButton(int button)
{
    switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return Qt::Key_Up;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return Qt::Key_Down;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return Qt::Key_Left;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return Qt::Key_Right;
    case SDL_CONTROLLER_BUTTON_A: return kGamepadAKey;
    case SDL_CONTROLLER_BUTTON_B: return Qt::Key_Back;
    default: return 0;
    }
}

std::vector<GamepadKeys::Step> GamepadKeys::press(int button, qint64 nowMs)
{
    const int key = keyForButton(button);
    if (!key || std::find(m_held.begin(), m_held.end(), key) != m_held.end())
        return {};
    m_held.push_back(key);
    m_repeating = key;
    m_nextRepeatAt = nowMs + kRepeatDelayMs;
    return {{key, KeyKind::Down}};
}

std::vector<GamepadKeys::Step> GamepadKeys::release(int button)
{
    const int key = keyForButton(button);
    const auto it = std::find(m_held.begin(), m_held.end(), key);
    if (!key || it == m_held.end())
        return {};
    m_held.erase(it);
    if (m_repeating == key)
        m_repeating = 0;
    return {{key, KeyKind::Up}};
}

std::vector<GamepadKeys::Step> GamepadKeys::repeatsDue(qint64 nowMs)
{
    if (!m_repeating || nowMs < m_nextRepeatAt)
        return {};
    m_nextRepeatAt += kRepeatIntervalMs;
    if (m_nextRepeatAt <= nowMs)
        m_nextRepeatAt = nowMs + kRepeatIntervalMs;
    return {{m_repeating, KeyKind::Repeat}};
}

std::vector<GamepadKeys::Step> GamepadKeys::releaseAll()
{
    std::vector<Step> out;
    for (int key : m_held)
        out.push_back({key, KeyKind::Up});
    m_held.clear();
    m_repeating = 0;
    return out;
}

GamepadBridge &GamepadBridge::instance()
{
    static GamepadBridge bridge;
    return bridge;
}

GamepadBridge::~GamepadBridge()
{
    stop();
}

void GamepadBridge::setTimeSource(std::function<qint64()> nowMs)
{
    m_now = std::move(nowMs);
}

qint64 GamepadBridge::now() const
{
    return m_now ? m_now() : steadyNowMs();
}

bool GamepadBridge::start()
{
    if (m_running)
        return true;
    // Qt owns the process's signals; SDL reads no video or audio here.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        qCWarning(lcGamepad) << "game controllers are not available:" << SDL_GetError();
        return false;
    }
    m_running = true;
    if (!m_timer) {
        auto *app = QCoreApplication::instance();
        m_timer = new QTimer(app);
        QObject::connect(m_timer, &QTimer::timeout, this, &GamepadBridge::poll);
        if (app)
            QObject::connect(app, &QCoreApplication::aboutToQuit, this, &GamepadBridge::stop);
    }
    // Controllers already plugged in arrive as "added" events on the first poll.
    adjustPollRate();
    m_timer->start();
    return true;
}

void GamepadBridge::stop()
{
    if (!m_running)
        return;
    if (m_timer)
        m_timer->stop();
    deliver(m_keys.releaseAll());
    for (auto &[id, controller] : m_controllers)
        SDL_GameControllerClose(static_cast<SDL_GameController *>(controller));
    m_controllers.clear();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    SDL_Quit();
    m_running = false;
}

void GamepadBridge::openController(int deviceIndex)
{
    if (!SDL_IsGameController(deviceIndex))
        return;
    const int id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    for (const auto &entry : m_controllers) {
        if (entry.first == id)
            return;
    }
    SDL_GameController *controller = SDL_GameControllerOpen(deviceIndex);
    if (!controller) {
        qCWarning(lcGamepad) << "a game controller could not be opened:" << SDL_GetError();
        return;
    }
    qCInfo(lcGamepad) << "game controller" << SDL_GameControllerName(controller) << "connected";
    m_controllers.emplace_back(id, controller);
    adjustPollRate();
}

void GamepadBridge::closeController(int instanceId)
{
    const auto it = std::find_if(m_controllers.begin(), m_controllers.end(),
                                 [&](const auto &entry) { return entry.first == instanceId; });
    if (it == m_controllers.end())
        return;
    SDL_GameControllerClose(static_cast<SDL_GameController *>(it->second));
    m_controllers.erase(it);
    // A button held on the controller that went away comes up.
    deliver(m_keys.releaseAll());
    adjustPollRate();
}

void GamepadBridge::adjustPollRate()
{
    if (m_timer)
        m_timer->setInterval(m_controllers.empty() ? kIdlePollMs : kActivePollMs);
}

void GamepadBridge::poll()
{
    if (!m_running)
        return;
    SDL_Event event;
    // Only the controller events: anything else SDL queues is left alone (none is
    // expected: no video or audio subsystem is started).
    SDL_PumpEvents();
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_CONTROLLERAXISMOTION, SDL_CONTROLLERDEVICEREMAPPED) > 0) {
        switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED:
            openController(event.cdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            closeController(event.cdevice.which);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
            deliver(m_keys.press(event.cbutton.button, now()));
            break;
        case SDL_CONTROLLERBUTTONUP:
            deliver(m_keys.release(event.cbutton.button));
            break;
        default:
            break;
        }
    }
    // Raw joystick events are read through the controller events above.
    SDL_FlushEvents(SDL_JOYAXISMOTION, SDL_JOYBATTERYUPDATED);
    deliver(m_keys.repeatsDue(now()));
}

void GamepadBridge::deliver(const std::vector<GamepadKeys::Step> &steps)
{
    for (const GamepadKeys::Step &step : steps) {
        QObject *target = m_target ? m_target.data() : QGuiApplication::focusWindow();
        if (!target)
            return;
        QKeyEvent event(step.kind == KeyKind::Up ? QEvent::KeyRelease : QEvent::KeyPress, step.qtKey,
                        Qt::NoModifier, QString(), step.kind == KeyKind::Repeat);
        QCoreApplication::sendEvent(target, &event);
    }
}

} // namespace lunor::ui
