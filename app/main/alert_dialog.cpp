#include "main/alert_dialog.h"

#include "platform/ui/navigator.h"
#include "utils/async.h"
#include "utils/remote_keys.h"
#include "widgets/dialogs.h"

namespace lunor {

namespace {

bool closesAlert(ui::LogicalKey key)
{
    using ui::LogicalKey;
    return key == LogicalKey::Select || key == LogicalKey::Enter || key == LogicalKey::KeypadEnter
        || key == LogicalKey::Up || key == LogicalKey::Down || key == LogicalKey::Left
        || key == LogicalKey::Right;
}

} // namespace

bool AlertDialogState::handleKey(const ui::KeyInput &key)
{
    if (!closesAlert(key.key))
        return false;
    if (key.isDown())
        close();
    return true;
}

bool AlertDialogState::handleKeyEvent(QObject *keyEvent, bool pressed)
{
    const std::optional<ui::KeyInput> key = ui::normaliseQuickKey(keyEvent, pressed);
    if (!key) {
        // An auto-repeat release of a key the alert consumes stays consumed.
        const auto press = ui::normaliseQuickKey(keyEvent, true);
        return press && closesAlert(press->key);
    }
    return handleKey(*key);
}

void AlertDialogState::activate()
{
    close();
}

void AlertDialogState::close()
{
    if (m_closing)
        return;
    m_closing = true;
    emit closingChanged();
    emit closeRequested();
}

namespace main {

ui::Route *makeAlertRoute(const QString &title, const QString &message)
{
    return makeDialogRoute(kAlertSource, QVariant(), QStringLiteral("AlertDialog"), true,
                           {{QStringLiteral("title"), title}, {QStringLiteral("message"), message}});
}

void showAlert(ui::Navigator &navigator, const QString &title, const QString &message)
{
    detach(navigator.push(makeAlertRoute(title, message)), "alert");
}

void showAlert(const QString &title, const QString &message)
{
    if (ui::Navigator *navigator = ui::Navigator::app())
        showAlert(*navigator, title, message);
}

} // namespace main

} // namespace lunor
