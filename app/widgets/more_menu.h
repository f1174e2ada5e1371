#pragma once
// The shared More sheet.

#include <QCoroTask>
#include <QString>

#include <functional>

class QObject;

namespace lunor::more_menu {

// Opens the sheet over `context`'s screen; completes once it has closed and the chosen
// callback (if any) has run.
QCoro::Task<> showAppMoreSheet(QObject *context, std::function<void()> onLogout, std::function<void()> onProfile,
                               std::function<void(QString)> onNavigate);

} // namespace lunor::more_menu
