#pragma once
// The remote-control key rules shared by every key handler.
//
// Select keys (for screen key handlers): the remote's select key, Enter, keypad Enter
// and gamepad A — not Space.
// Activation keys (for the focus kit's controls): the select keys and Space, each only
// with none of Control, Shift, Alt or Meta held (the keypad flag does not count); a key
// that is held activates again on each auto-repeat; key releases never activate.

#include "platform/ui/keys.h"

#include <QObject>

#include <functional>

namespace lunor::remote_keys {

bool isSelectKey(ui::LogicalKey key);
bool isActivationKey(ui::LogicalKey key);
// Whether the key input activates a focused control.
bool activates(const ui::KeyInput &input);
// The kit's activate action: runs `onSelect` when `input` activates; answers whether it
// did (the key is then consumed).
bool runActivation(const ui::KeyInput &input, const std::function<void()> &onSelect);

} // namespace lunor::remote_keys

namespace lunor {

// The same rules for QML key handlers, on Qt Quick's KeyEvent:
//   Keys.onPressed: (e) => { if (RemoteKeys.activates(e)) { select(); e.accepted = true } }
class RemoteKeys : public QObject
{
    Q_OBJECT
public:
    static RemoteKeys &instance();

    // On a key press: whether it activates a focused control.
    Q_INVOKABLE bool activates(QObject *keyEvent) const;
    // On a key press: whether it is a select key (any modifiers).
    Q_INVOKABLE bool isSelect(QObject *keyEvent) const;
    // On a key press: whether it is the system Back (Escape or Back).
    Q_INVOKABLE bool isBack(QObject *keyEvent) const;
    // On a key press: whether it is an arrow key.
    Q_INVOKABLE bool isArrow(QObject *keyEvent) const;
    // On a key press: which arrow it is, for the few handlers that take one arrow
    // themselves (moving between controls is DirectionalFocus's job).
    enum Arrow { NoArrow, Up, Down, Left, Right };
    Q_ENUM(Arrow)
    Q_INVOKABLE int arrow(QObject *keyEvent) const;
};

} // namespace lunor
