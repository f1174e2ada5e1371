#include "screens/signin/signin_dialogs.h"

#include "platform/ui/navigator.h"
#include "widgets/dialogs.h"

namespace lunor::signin_dialogs {

ui::Route *makePopupRoute(const QUrl &source, QVariantMap properties, const QString &screen)
{
    return makeDialogRoute(source, QVariant(), screen, true, properties);
}

QCoro::Task<> showPasswordHelp(ui::Navigator &navigator)
{
    co_await navigator.push(makePopupRoute(kHelpSource, {}, QStringLiteral("PasswordHelp")));
}

} // namespace lunor::signin_dialogs
