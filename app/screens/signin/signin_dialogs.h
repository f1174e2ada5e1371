#pragma once
// The sign-in screens' dialogs, shown as popup routes of the application's navigator
// over the 0xCC000000 barrier.

#include <QCoroTask>
#include <QString>
#include <QUrl>

namespace lunor::ui {
class Navigator;
class Route;
}

namespace lunor::signin_dialogs {

inline const QUrl kHelpSource{QStringLiteral("qrc:/Lunor/screens/signin/password_help_dialog.qml")};

// A popup route for `source` with its initial properties; Back and a tap outside close
// it without an answer.
ui::Route *makePopupRoute(const QUrl &source, QVariantMap properties, const QString &screen);

// "Forgot your password?": completes when it closes.
QCoro::Task<> showPasswordHelp(ui::Navigator &navigator);

} // namespace lunor::signin_dialogs
