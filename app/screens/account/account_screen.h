#pragma once
// The account screen's roads in: the route the settings screen, the expiry notice and
// the player push ("My account", shown with the page transition).

#include <QCoroTask>
#include <QUrl>
#include <QVariant>

namespace lunor::ui {
class Navigator;
class Route;
}

namespace lunor::account_screen {

inline const QUrl kSource{QStringLiteral("qrc:/Lunor/screens/account/account_screen.qml")};

// A page route showing the account screen.
ui::Route *makeRoute();
// Pushes the account screen on `navigator`; completes when it closes. Callers do not
// read its value.
QCoro::Task<QVariant> openAccount(ui::Navigator &navigator);

} // namespace lunor::account_screen
