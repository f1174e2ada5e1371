#include "widgets/more_menu.h"

namespace lunor::more_menu {

// Until the sheet exists, More opens the settings.
QCoro::Task<> showAppMoreSheet(QObject *, std::function<void()>, std::function<void()>,
                               std::function<void(QString)> onNavigate)
{
    if (onNavigate)
        onNavigate(QStringLiteral("/settings"));
    co_return;
}

} // namespace lunor::more_menu
