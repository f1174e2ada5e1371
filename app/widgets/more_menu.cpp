/*
 * Builds the More sheet's entries, shows the sheet and acts on what was picked. Each entry carries
 * a choice string; the route gives back a value when it closes, and dispatch matches that value to
 * one of three callbacks. The strings in the entry methods and the tests in dispatch must
 * therefore stay in step.
 */
#include "widgets/more_menu.h"

#include "platform/ui/navigator.h"
#include "theme/app_theme.h"

#include <QColor>
#include <QPointer>

namespace lunor::more_menu {

namespace {
QVariantMap entry(const char *label, const char *icon, QRgb color, const char *choice)
{
    // The color is read as 0xAARRGGBB, alpha included, so a value without the leading FF would
    // come out transparent.
    return {{QStringLiteral("label"), QString::fromLatin1(label)},
            {QStringLiteral("icon"), QString::fromLatin1(icon)},
            {QStringLiteral("color"), QColor::fromRgba(color)},
            {QStringLiteral("choice"), QString::fromLatin1(choice)}};
}
} // namespace

ui::Route *makeMoreSheetRoute()
{
    ui::Route::Spec spec;
    spec.source = kSource;
    spec.transition = ui::Route::Transition::Sheet;
    spec.enterMs = 250;
    spec.exitMs = 200;
    spec.popup = true;
    spec.barrierColor = palette::barrier;
    spec.barrierDismissible = true;
    spec.screen = QStringLiteral("MoreSheet");
    return new ui::Route(std::move(spec));
}

void dispatch(const QVariant &choice, const std::function<void()> &onLogout, const std::function<void()> &onProfile,
              const std::function<void(QString)> &onNavigate)
{
    // Checked before converting, because toString would also turn a number into text; an invalid
    // variant stops here as well.
    if (choice.typeId() != QMetaType::QString)
        return;
    const QString c = choice.toString();
    if (c.isEmpty())
        return;
    if (c == QLatin1String(kLogoutChoice)) {
        if (onLogout)
            onLogout();
    } else if (c == QLatin1String(kProfileChoice)) {
        if (onProfile)
            onProfile();
    } else if (c.startsWith(QLatin1Char('/')) && onNavigate) {
        // The leading slash marks a route name: "/search" navigates, while "search" matches no
        // branch and is dropped.
        onNavigate(c);
    }
}

QCoro::Task<> showAppMoreSheet(QObject *context, std::function<void()> onLogout, std::function<void()> onProfile,
                               std::function<void(QString)> onNavigate)
{
    // Tells after the wait whether context was destroyed meanwhile. The callbacks are taken by
    // value so that they live in the coroutine until the sheet closes.
    QPointer<QObject> owner(context);
    ui::Navigator *nav = &ui::Navigator::instance();
    // The route's result arrives once the sheet has left the stack.
    const QVariant choice = co_await nav->push(makeMoreSheetRoute());
    // With its owner gone a callback could reach into a destroyed object, so none runs. A null
    // context has no lifetime to watch, and the choice is still dispatched.
    if (context && !owner)
        co_return;
    dispatch(choice, onLogout, onProfile, onNavigate);
}

} // namespace lunor::more_menu

namespace lunor {

MoreMenuEntries &MoreMenuEntries::instance()
{
    static MoreMenuEntries *const menu = new MoreMenuEntries;
    return *menu;
}

QVariantList MoreMenuEntries::quickEntries()
{
    using more_menu::entry;
    return {entry("Search", "search", 0xFF9FE36E, "/search"),
            entry("Recent", "history", 0xFF2FA8E0, "/recently-watched"),
            entry("Subscription", "card_membership", 0xFF76B74F, "/subscription"),
            entry("Settings", "settings", 0xFFB5BAC7, "/settings")};
}

QVariantList MoreMenuEntries::preferenceEntries()
{
    using more_menu::entry;
    return {entry("Reminders", "notifications_active", 0xFF9FE36E, "/reminders"),
            entry("Parental Controls", "lock", 0xFFFF3B5C, "/parental-controls"),
            entry("Data Usage", "data_usage", 0xFF2FA8E0, "/data-usage")};
}

QVariantMap MoreMenuEntries::profileEntry()
{
    return more_menu::entry("Profile", "person", 0xFFF5F6F8, more_menu::kProfileChoice);
}

QVariantMap MoreMenuEntries::logoutEntry()
{
    return more_menu::entry("Log out", "logout", 0xFFFF3B5C, more_menu::kLogoutChoice);
}

} // namespace lunor
