#pragma once
// The shared one-button alert (title, message, "OK") that the application shows over
// the current screen: the signed-out notice, the sign-in form's errors.
//
// It opens as a popup route over a barrier of 0xCC000000; a tap on the barrier, Back
// or Escape close it as any dialog. Around its content the select key, Enter, keypad
// Enter and the four arrows are consumed in every event kind, and only the first key
// down of any of them closes it: a second Enter during the closing animation reaches
// neither the alert nor the screen beneath.

#include "platform/ui/keys.h"

#include <QObject>
#include <QString>
#include <QUrl>

namespace lunor::ui {
class Navigator;
class Route;
}

namespace lunor {

class AlertDialogState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool closing READ closing NOTIFY closingChanged)

public:
    using QObject::QObject;

    bool closing() const { return m_closing; }

    // A key reaching the alert: true when the alert consumes it.
    bool handleKey(const ui::KeyInput &key);
    // The same for Qt Quick's key event of `Keys.onPressed` / `Keys.onReleased`.
    Q_INVOKABLE bool handleKeyEvent(QObject *keyEvent, bool pressed);
    // "OK" was tapped.
    Q_INVOKABLE void activate();

Q_SIGNALS:
    // The alert is to close; said once.
    void closeRequested();
    void closingChanged();

private:
    void close();
    bool m_closing = false;
};

namespace main {

inline const QUrl kAlertSource{QStringLiteral("qrc:/Lunor/main/alert_dialog.qml")};

// The alert's route for `title` and `message` (dialog transition, barrier 0xCC000000,
// dismissed by a tap on the barrier).
ui::Route *makeAlertRoute(const QString &title, const QString &message);

// Opens the alert over `navigator` and returns at once; the alert gives no result.
void showAlert(ui::Navigator &navigator, const QString &title, const QString &message);
// The same over the application's navigator; nothing when no navigator is shown yet.
void showAlert(const QString &title, const QString &message);

} // namespace main

} // namespace lunor
