#include "screens/signin/signin_dialogs.h"

#include "platform/ui/navigator.h"
#include "theme/app_theme.h"

namespace lunor::signin_dialogs {

ui::Route *makePopupRoute(const QUrl &source, QVariantMap properties, const QString &screen)
{
    ui::Route::Spec spec;
    spec.source = source;
    spec.properties = std::move(properties);
    spec.transition = ui::Route::Transition::Dialog;
    spec.enterMs = 150;
    spec.exitMs = 150;
    spec.popup = true;
    spec.barrierColor = palette::barrier;
    spec.barrierDismissible = true;
    spec.screen = screen;
    return new ui::Route(std::move(spec));
}

QCoro::Task<> showPasswordHelp(ui::Navigator &navigator)
{
    co_await navigator.push(makePopupRoute(kHelpSource, {}, QStringLiteral("PasswordHelp")));
}

} // namespace lunor::signin_dialogs
