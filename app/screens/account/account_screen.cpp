#include "screens/account/account_screen.h"

#include "platform/ui/navigator.h"
#include "theme/page_transitions.h"

namespace lunor::account_screen {

ui::Route *makeRoute()
{
    return makeCinemaPageRoute(kSource, {}, QStringLiteral("AccountScreen"));
}

QCoro::Task<QVariant> openAccount(ui::Navigator &navigator)
{
    return navigator.push(makeRoute());
}

} // namespace lunor::account_screen
