#include "widgets/dialogs.h"

#include "platform/ui/navigator.h"
#include "theme/app_theme.h"

namespace lunor {

ui::Route *makeDialogRoute(const QUrl &source, const QVariant &dismissResult, const QString &screen,
                           bool barrierDismissible)
{
    ui::Route::Spec spec;
    spec.source = source;
    spec.transition = ui::Route::Transition::Dialog;
    spec.enterMs = 150;
    spec.exitMs = 150;
    spec.popup = true;
    spec.barrierColor = palette::barrier;
    spec.barrierDismissible = barrierDismissible;
    spec.dismissResult = dismissResult;
    spec.screen = screen;
    return new ui::Route(std::move(spec));
}

namespace confirm_dialog {

QCoro::Task<bool> showConfirm(ui::Navigator &navigator)
{
    const QVariant answer = co_await navigator.push(
        makeDialogRoute(kSource, false, QStringLiteral("ConfirmDialog")));
    co_return answer.typeId() == QMetaType::Bool && answer.toBool();
}

} // namespace confirm_dialog

namespace back_exit_guard {

QCoro::Task<bool> showExitConfirm(ui::Navigator &navigator)
{
    // Back, Escape and the barrier answer Yes: a viewer who keeps pressing Back leaves.
    const QVariant answer = co_await navigator.push(
        makeDialogRoute(kSource, true, QStringLiteral("ExitDialog")));
    co_return answer.typeId() == QMetaType::Bool && answer.toBool();
}

} // namespace back_exit_guard

} // namespace lunor
