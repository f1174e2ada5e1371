// The gamepad bridge: what each button means, the repeat of a held button, and a
// virtual SDL controller whose buttons reach the focused window as keys.

#include "platform/ui/gamepad_bridge.h"
#include "utils/remote_keys.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWindow>

#include <SDL.h>

#include <gtest/gtest.h>

using namespace lunor;
using namespace lunor::ui;

namespace {

using Step = GamepadKeys::Step;
using Steps = std::vector<Step>;

// Each key event it receives, as the key normaliser reads it.
class KeyRecorder : public QWindow
{
public:
    std::vector<KeyInput> keys;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
            if (const auto in = normaliseKey(*static_cast<QKeyEvent *>(e)))
                keys.push_back(*in);
            return true;
        }
        return QWindow::event(e);
    }
};

} // namespace

TEST(GamepadKeys, ButtonsMapToArrowsSelectAndBack)
{
    struct Case { int button; LogicalKey key; bool select; };
    const Case cases[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, LogicalKey::Up, false},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, LogicalKey::Down, false},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, LogicalKey::Left, false},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, LogicalKey::Right, false},
        {SDL_CONTROLLER_BUTTON_A, LogicalKey::GamepadA, true},
        {SDL_CONTROLLER_BUTTON_B, LogicalKey::Back, false},
    };
    for (const Case &c : cases) {
        const int qtKey = GamepadKeys::keyForButton(c.button);
        const QKeyEvent event(QEvent::KeyPress, qtKey, Qt::NoModifier);
        const auto in = normaliseKey(event);
        ASSERT_TRUE(in) << c.button;
        EXPECT_EQ(in->key, c.key) << c.button;
        EXPECT_EQ(remote_keys::isSelectKey(in->key), c.select) << c.button;
        EXPECT_TRUE(remote_keys::activates(*in) == c.select) << c.button;
    }
    // The other buttons send nothing.
    for (int button : {SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_Y, SDL_CONTROLLER_BUTTON_START,
                       SDL_CONTROLLER_BUTTON_BACK, SDL_CONTROLLER_BUTTON_GUIDE, SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
                       SDL_CONTROLLER_BUTTON_INVALID, SDL_CONTROLLER_BUTTON_MAX}) {
        EXPECT_EQ(GamepadKeys::keyForButton(button), 0) << button;
        GamepadKeys keys;
        EXPECT_TRUE(keys.press(button, 0).empty());
        EXPECT_TRUE(keys.repeatsDue(10'000).empty());
        EXPECT_TRUE(keys.release(button).empty());
    }
}

TEST(GamepadKeys, AHeldButtonRepeatsLikeAHeldKey)
{
    constexpr qint64 delay = GamepadKeys::kRepeatDelayMs;
    constexpr qint64 every = GamepadKeys::kRepeatIntervalMs;
    GamepadKeys keys;
    EXPECT_EQ(keys.press(SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1000), (Steps{{Qt::Key_Down, KeyKind::Down}}));
    // A second "down" of a button already held changes nothing.
    EXPECT_TRUE(keys.press(SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1100).empty());
    EXPECT_TRUE(keys.repeatsDue(1000 + delay - 1).empty());
    EXPECT_EQ(keys.repeatsDue(1000 + delay), (Steps{{Qt::Key_Down, KeyKind::Repeat}}));
    EXPECT_TRUE(keys.repeatsDue(1000 + delay + every - 1).empty());
    EXPECT_EQ(keys.repeatsDue(1000 + delay + every), (Steps{{Qt::Key_Down, KeyKind::Repeat}}));
    // A late poll gets one repeat, not a burst of the missed ones.
    EXPECT_EQ(keys.repeatsDue(5000).size(), 1u);
    EXPECT_TRUE(keys.repeatsDue(5000 + every - 1).empty());

    // A pressed while Down is held: A goes down and now A repeats; Down's release does
    // not stop A's repeat.
    EXPECT_EQ(keys.press(SDL_CONTROLLER_BUTTON_A, 6000), (Steps{{kGamepadAKey, KeyKind::Down}}));
    EXPECT_EQ(keys.release(SDL_CONTROLLER_BUTTON_DPAD_DOWN), (Steps{{Qt::Key_Down, KeyKind::Up}}));
    EXPECT_EQ(keys.repeatsDue(6000 + delay), (Steps{{kGamepadAKey, KeyKind::Repeat}}));
    // A button released twice comes up once.
    EXPECT_TRUE(keys.release(SDL_CONTROLLER_BUTTON_DPAD_DOWN).empty());

    // B joins; the controller goes away: every held key comes up, nothing repeats.
    keys.press(SDL_CONTROLLER_BUTTON_B, 7000);
    EXPECT_EQ(keys.releaseAll(), (Steps{{kGamepadAKey, KeyKind::Up}, {Qt::Key_Back, KeyKind::Up}}));
    EXPECT_TRUE(keys.repeatsDue(100'000).empty());
    EXPECT_TRUE(keys.release(SDL_CONTROLLER_BUTTON_B).empty());
}

// A virtual controller (no device): its buttons go through SDL's event queue and the
// running bridge to the window that has the focus.
TEST(GamepadBridge, VirtualControllerReachesTheFocusedWindow)
{
    KeyRecorder window;
    window.resize(200, 100);
    window.show();
    window.requestActivate();
    if (!QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == &window; }, 2000))
        GTEST_SKIP() << "this platform gives no window the focus";

    qint64 now = 0;
    GamepadBridge &bridge = GamepadBridge::instance();
    bridge.setTimeSource([&] { return now; });
    ASSERT_TRUE(bridge.start()) << SDL_GetError();
    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                 SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(device, 0) << SDL_GetError();
    SDL_Joystick *joystick = SDL_JoystickOpen(device);
    ASSERT_NE(joystick, nullptr) << SDL_GetError();
    bridge.poll();
    EXPECT_EQ(bridge.controllerCount(), 1);

    auto set = [&](int button, bool down) {
        SDL_JoystickSetVirtualButton(joystick, button, down ? 1 : 0);
        bridge.poll();
    };
    set(SDL_CONTROLLER_BUTTON_A, true);
    set(SDL_CONTROLLER_BUTTON_A, false);
    set(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    set(SDL_CONTROLLER_BUTTON_DPAD_UP, false);
    set(SDL_CONTROLLER_BUTTON_B, true);
    set(SDL_CONTROLLER_BUTTON_B, false);
    set(SDL_CONTROLLER_BUTTON_X, true); // no key
    set(SDL_CONTROLLER_BUTTON_X, false);
    // Held Right: a repeat after the delay; pulled out while held: Right comes up.
    set(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    now += GamepadKeys::kRepeatDelayMs;
    bridge.poll();

    struct Seen { LogicalKey key; KeyKind kind; };
    const Seen expected[] = {
        {LogicalKey::GamepadA, KeyKind::Down}, {LogicalKey::GamepadA, KeyKind::Up},
        {LogicalKey::Up, KeyKind::Down},       {LogicalKey::Up, KeyKind::Up},
        {LogicalKey::Back, KeyKind::Down},     {LogicalKey::Back, KeyKind::Up},
        {LogicalKey::Right, KeyKind::Down},    {LogicalKey::Right, KeyKind::Repeat},
        {LogicalKey::Right, KeyKind::Up},
    };
    SDL_JoystickClose(joystick);
    SDL_JoystickDetachVirtual(device);
    bridge.poll();
    EXPECT_EQ(bridge.controllerCount(), 0);
    ASSERT_EQ(window.keys.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(window.keys[i].key, expected[i].key) << i;
        EXPECT_EQ(window.keys[i].kind, expected[i].kind) << i;
        EXPECT_TRUE(window.keys[i].noModifiers()) << i;
    }
    bridge.stop();
    bridge.setTimeSource(nullptr);
    EXPECT_FALSE(bridge.running());
}
