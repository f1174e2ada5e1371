#pragma once
// Key input as the application sees it: one logical key, whether it went down, repeats
// or came up, and the modifier keys that are held.
//
// Built from Qt's key events by one normaliser, so every handler agrees on:
// - X11 auto-repeat: a held key arrives as release+press pairs, both flagged as
//   auto-repeat. The press becomes a Repeat; the release is dropped (no KeyInput).
// - Keypad keys carry Qt::KeypadModifier. It is reported as `keypad`, never as a held
//   modifier; Num Lock plays no part.
// - Remote-control keys (select, colour keys, channel, guide, media keys, back) map to
//   their own logical keys; a gamepad's A button arrives as kGamepadAKey.

#include <QFlags>
#include <QString>
#include <QtGlobal>

#include <optional>

class QKeyEvent;
class QObject;

namespace lunor::ui {

// The key code that the gamepad bridge sends for button A. It lies outside every range
// Qt uses for its own key codes.
inline constexpr int kGamepadAKey = 0x0110'0A01;

enum class LogicalKey {
    Unknown,
    Up, Down, Left, Right,
    Select,       // the remote's select (OK) key
    Enter,        // Return on a keyboard
    KeypadEnter,  // Enter on the numeric keypad
    GamepadA,
    Space,
    Escape,
    Back,         // the remote's / browser's Go Back key, the mouse back button
    PageUp, PageDown, Home, End, Tab, Backspace,
    ChannelUp, ChannelDown, Guide, Info, Menu,
    Red, Green, Yellow, Blue,
    MediaPlayPause, MediaPlay, MediaPause, MediaStop,
    Rewind, FastForward, TrackNext, TrackPrevious,
    Subtitle, VolumeUp, VolumeDown, VolumeMute,
    Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
    Plus, Minus, Equal,
    Character,    // any other key that types a character (see KeyInput::text)
};

enum class KeyKind { Down, Repeat, Up };

// The modifier keys that count as "held". Keypad and group-switch state never do.
enum class Modifier { Shift = 0x1, Control = 0x2, Alt = 0x4, Meta = 0x8 };
Q_DECLARE_FLAGS(Modifiers, Modifier)

struct KeyInput
{
    LogicalKey key = LogicalKey::Unknown;
    KeyKind kind = KeyKind::Down;
    Modifiers modifiers;
    bool keypad = false; // came from the numeric keypad
    int qtKey = 0;       // Qt's key code as delivered
    QString text;        // the typed text, if any

    bool isDown() const { return kind == KeyKind::Down; }
    bool isRepeat() const { return kind == KeyKind::Repeat; }
    bool isUp() const { return kind == KeyKind::Up; }
    // Down or Repeat: the key is pressed.
    bool isPress() const { return kind != KeyKind::Up; }
    bool noModifiers() const { return !modifiers; }
    // 0..9 for the digit keys, -1 otherwise.
    int digit() const;
    bool isArrow() const;
};

// The logical key for a Qt key code (and, for keys Qt does not know, the native
// virtual key / X11 keysym).
LogicalKey logicalKeyFor(int qtKey, quint32 nativeVirtualKey = 0);

// Normalises a QKeyEvent (KeyPress or KeyRelease). Returns nothing for events that a
// handler must not see: auto-repeat releases and events of other types.
std::optional<KeyInput> normaliseKey(const QKeyEvent &event);

// The same for Qt Quick's KeyEvent as handed to `Keys.onPressed` (pressed = true) or
// `Keys.onReleased` (pressed = false). Returns nothing for an auto-repeat release or
// when `event` is not a key event.
std::optional<KeyInput> normaliseQuickKey(const QObject *event, bool pressed);

// For tests and synthetic input.
KeyInput makeKey(LogicalKey key, KeyKind kind = KeyKind::Down, Modifiers mods = {},
                 bool keypad = false);

const char *logicalKeyName(LogicalKey key);

} // namespace lunor::ui

Q_DECLARE_OPERATORS_FOR_FLAGS(lunor::ui::Modifiers)
