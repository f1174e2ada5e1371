#pragma once
// The More sheet of the top-level screens: quick actions, preferences and the account
// entries in a modal sheet rising from the bottom (view: more_menu.qml).
//
// The sheet knows no screens: a chosen entry closes the sheet first and then calls the
// owner's callback with a route name, or its Profile or Log out action. Closing it any
// other way (the close button, the barrier, Back) calls nothing.

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>

namespace lunor::ui {
class Route;
}

namespace lunor::more_menu {

inline const QUrl kSource{QStringLiteral("qrc:/Lunor/widgets/more_menu.qml")};

// What the sheet closes with for Profile and Log out; any other text is a route name.
inline constexpr const char *kProfileChoice = "profile";
inline constexpr const char *kLogoutChoice = "logout";

// The sheet's popup route (barrier 0xCC000000; Back and the barrier close it without a
// choice).
ui::Route *makeMoreSheetRoute();

// Opens the sheet over `context`'s screen; completes once it has closed and the chosen
// callback (if any) has run.
QCoro::Task<> showAppMoreSheet(QObject *context, std::function<void()> onLogout, std::function<void()> onProfile,
                               std::function<void(QString)> onNavigate);

// Runs the callback a sheet's closing `choice` asks for; none for an empty choice.
void dispatch(const QVariant &choice, const std::function<void()> &onLogout, const std::function<void()> &onProfile,
              const std::function<void(QString)> &onNavigate);

} // namespace lunor::more_menu

namespace lunor {

// The sheet's entries for the view: each a map of label, icon, color and choice (a
// route name, "profile" or "logout").
class MoreMenuEntries : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList quickEntries READ quickEntries CONSTANT)
    Q_PROPERTY(QVariantList preferenceEntries READ preferenceEntries CONSTANT)
    Q_PROPERTY(QVariantMap profileEntry READ profileEntry CONSTANT)
    Q_PROPERTY(QVariantMap logoutEntry READ logoutEntry CONSTANT)
public:
    static MoreMenuEntries &instance();
    static QVariantList quickEntries();
    static QVariantList preferenceEntries();
    static QVariantMap profileEntry();
    static QVariantMap logoutEntry();
};

} // namespace lunor
