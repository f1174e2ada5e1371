#include "platform/ui/keys.h"

#include <QKeyEvent>
#include <QObject>
#include <QVariant>

namespace lunor::ui {

namespace {

// X11 keysyms of remote keys, for builds of Qt whose key table lacks them.
constexpr quint32 kXF86Red = 0x1008FFA3;
constexpr quint32 kXF86Green = 0x1008FFA4;
constexpr quint32 kXF86Yellow = 0x1008FFA5;
constexpr quint32 kXF86Blue = 0x1008FFA6;
constexpr quint32 kXF86Back = 0x1008FF26;
constexpr quint32 kXF86AudioRewind = 0x1008FF3E;
constexpr quint32 kXF86AudioForward = 0x1008FF97;
constexpr quint32 kXF86Subtitle = 0x1008FF9A;

Modifiers heldModifiers(Qt::KeyboardModifiers mods)
{
    Modifiers out;
    if (mods & Qt::ShiftModifier)
        out |= Modifier::Shift;
    if (mods & Qt::ControlModifier)
        out |= Modifier::Control;
    if (mods & Qt::AltModifier)
        out |= Modifier::Alt;
    if (mods & Qt::MetaModifier)
        out |= Modifier::Meta;
    return out;
}

KeyInput build(int qtKey, quint32 nativeKey, Qt::KeyboardModifiers mods, KeyKind kind,
               const QString &text)
{
    KeyInput in;
    in.qtKey = qtKey;
    in.key = logicalKeyFor(qtKey, nativeKey);
    in.kind = kind;
    in.keypad = mods & Qt::KeypadModifier;
    in.modifiers = heldModifiers(mods);
    in.text = text;
    // Some keyboards report keypad Enter as Return with the keypad flag.
    if (in.key == LogicalKey::Enter && in.keypad)
        in.key = LogicalKey::KeypadEnter;
    return in;
}

} // namespace

int KeyInput::digit() const
{
    if (key >= LogicalKey::Digit0 && key <= LogicalKey::Digit9)
        return int(key) - int(LogicalKey::Digit0);
    return -1;
}

bool KeyInput::isArrow() const
{
    return key == LogicalKey::Up || key == LogicalKey::Down || key == LogicalKey::Left
        || key == LogicalKey::Right;
}

LogicalKey logicalKeyFor(int qtKey, quint32 nativeVirtualKey)
{
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return LogicalKey(int(LogicalKey::Digit0) + (qtKey - Qt::Key_0));
    switch (qtKey) {
    case Qt::Key_Up: return LogicalKey::Up;
    case Qt::Key_Down: return LogicalKey::Down;
    case Qt::Key_Left: return LogicalKey::Left;
    case Qt::Key_Right: return LogicalKey::Right;
    case Qt::Key_Select: return LogicalKey::Select;
    case Qt::Key_Return: return LogicalKey::Enter;
    case Qt::Key_Enter: return LogicalKey::KeypadEnter;
    case kGamepadAKey: return LogicalKey::GamepadA;
    case Qt::Key_Space: return LogicalKey::Space;
    case Qt::Key_Escape: return LogicalKey::Escape;
    case Qt::Key_Back: return LogicalKey::Back;
    case Qt::Key_PageUp: return LogicalKey::PageUp;
    case Qt::Key_PageDown: return LogicalKey::PageDown;
    case Qt::Key_Home: return LogicalKey::Home;
    case Qt::Key_End: return LogicalKey::End;
    case Qt::Key_Tab: return LogicalKey::Tab;
    case Qt::Key_Backspace: return LogicalKey::Backspace;
    case Qt::Key_ChannelUp: return LogicalKey::ChannelUp;
    case Qt::Key_ChannelDown: return LogicalKey::ChannelDown;
    case Qt::Key_Guide: return LogicalKey::Guide;
    case Qt::Key_Info: return LogicalKey::Info;
    case Qt::Key_Menu: return LogicalKey::Menu;
    case Qt::Key_Red: return LogicalKey::Red;
    case Qt::Key_Green: return LogicalKey::Green;
    case Qt::Key_Yellow: return LogicalKey::Yellow;
    case Qt::Key_Blue: return LogicalKey::Blue;
    // A desktop keyboard has no colour or guide keys: F1 to F4 stand for red, green,
    // yellow and blue, F5 for the guide key.
    case Qt::Key_F1: return LogicalKey::Red;
    case Qt::Key_F2: return LogicalKey::Green;
    case Qt::Key_F3: return LogicalKey::Yellow;
    case Qt::Key_F4: return LogicalKey::Blue;
    case Qt::Key_F5: return LogicalKey::Guide;
    case Qt::Key_MediaTogglePlayPause: return LogicalKey::MediaPlayPause;
    case Qt::Key_MediaPlay: return LogicalKey::MediaPlay;
    case Qt::Key_MediaPause: return LogicalKey::MediaPause;
    case Qt::Key_MediaStop: return LogicalKey::MediaStop;
    case Qt::Key_AudioRewind: return LogicalKey::Rewind;
    case Qt::Key_AudioForward: return LogicalKey::FastForward;
    case Qt::Key_MediaNext: return LogicalKey::TrackNext;
    case Qt::Key_MediaPrevious: return LogicalKey::TrackPrevious;
    case Qt::Key_Subtitle: return LogicalKey::Subtitle;
    case Qt::Key_VolumeUp: return LogicalKey::VolumeUp;
    case Qt::Key_VolumeDown: return LogicalKey::VolumeDown;
    case Qt::Key_VolumeMute: return LogicalKey::VolumeMute;
    case Qt::Key_Plus: return LogicalKey::Plus;
    case Qt::Key_Minus: return LogicalKey::Minus;
    case Qt::Key_Equal: return LogicalKey::Equal;
    default: break;
    }
    if (qtKey == 0 || qtKey == Qt::Key_unknown) {
        switch (nativeVirtualKey) {
        case kXF86Red: return LogicalKey::Red;
        case kXF86Green: return LogicalKey::Green;
        case kXF86Yellow: return LogicalKey::Yellow;
        case kXF86Blue: return LogicalKey::Blue;
        case kXF86Back: return LogicalKey::Back;
        case kXF86AudioRewind: return LogicalKey::Rewind;
        case kXF86AudioForward: return LogicalKey::FastForward;
        case kXF86Subtitle: return LogicalKey::Subtitle;
        default: return LogicalKey::Unknown;
        }
    }
    // Printable keys (letters and punctuation) keep their Qt code and text.
    if (qtKey >= Qt::Key_Space && qtKey <= Qt::Key_ydiaeresis)
        return LogicalKey::Character;
    return LogicalKey::Unknown;
}

std::optional<KeyInput> normaliseKey(const QKeyEvent &event)
{
    KeyKind kind;
    if (event.type() == QEvent::KeyPress || event.type() == QEvent::ShortcutOverride)
        kind = event.isAutoRepeat() ? KeyKind::Repeat : KeyKind::Down;
    else if (event.type() == QEvent::KeyRelease)
        kind = KeyKind::Up;
    else
        return std::nullopt;
    if (kind == KeyKind::Up && event.isAutoRepeat())
        return std::nullopt;
    return build(event.key(), event.nativeVirtualKey(), event.modifiers(), kind, event.text());
}

std::optional<KeyInput> normaliseQuickKey(const QObject *event, bool pressed)
{
    if (!event)
        return std::nullopt;
    const QVariant key = event->property("key");
    if (!key.isValid())
        return std::nullopt;
    const bool autoRepeat = event->property("isAutoRepeat").toBool();
    if (!pressed && autoRepeat)
        return std::nullopt;
    const auto mods = Qt::KeyboardModifiers(event->property("modifiers").toInt());
    const KeyKind kind = pressed ? (autoRepeat ? KeyKind::Repeat : KeyKind::Down) : KeyKind::Up;
    // Keys that Qt only knows by their native code were already translated by the
    // application's input filter (see input_mode.h).
    return build(key.toInt(), 0, mods, kind, event->property("text").toString());
}

KeyInput makeKey(LogicalKey key, KeyKind kind, Modifiers mods, bool keypad)
{
    KeyInput in;
    in.key = key;
    in.kind = kind;
    in.modifiers = mods;
    in.keypad = keypad;
    return in;
}

const char *logicalKeyName(LogicalKey key)
{
    static const char *const names[] = {
        "Unknown", "Up", "Down", "Left", "Right", "Select", "Enter", "KeypadEnter",
        "GamepadA", "Space", "Escape", "Back", "PageUp", "PageDown", "Home", "End", "Tab",
        "Backspace", "ChannelUp", "ChannelDown", "Guide", "Info", "Menu", "Red", "Green",
        "Yellow", "Blue", "MediaPlayPause", "MediaPlay", "MediaPause", "MediaStop", "Rewind",
        "FastForward", "TrackNext", "TrackPrevious", "Subtitle", "VolumeUp", "VolumeDown",
        "VolumeMute", "Digit0", "Digit1", "Digit2", "Digit3", "Digit4", "Digit5", "Digit6",
        "Digit7", "Digit8", "Digit9", "Plus", "Minus", "Equal", "Character",
    };
    const auto i = std::size_t(key);
    return i < std::size(names) ? names[i] : "Unknown";
}

} // namespace lunor::ui
