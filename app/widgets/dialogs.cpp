/*
 * Builds the routes for dialogs and sheets and, on top of the dialog route, two yes/no questions.
 * Each question pushes its route on the given navigator and waits for the result; they differ in
 * what a dismissal answers, false for the plain confirmation and true for leaving the application.
 */
#include "widgets/dialogs.h"

#include "platform/ui/navigator.h"
#include "theme/app_theme.h"

namespace lunor {

ui::Route *makeDialogRoute(const QUrl &source, const QVariant &dismissResult, const QString &screen,
                           bool barrierDismissible, const QVariantMap &properties)
{
    ui::Route::Spec spec;
    spec.source = source;
    spec.properties = properties;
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

// Differs from a dialog in its transition and timing (250 ms in, 200 ms out). Its barrier can
// always be dismissed, and no dismiss result is set.
ui::Route *makeSheetRoute(const QUrl &source, const QString &screen, const QVariantMap &properties)
{
    ui::Route::Spec spec;
    spec.source = source;
    spec.properties = properties;
    spec.transition = ui::Route::Transition::Sheet;
    spec.enterMs = 250;
    spec.exitMs = 200;
    spec.popup = true;
    spec.barrierColor = palette::barrier;
    spec.barrierDismissible = true;
    spec.screen = screen;
    return new ui::Route(std::move(spec));
}

namespace {

// True only when the dialog closed with the answer true.
QCoro::Task<bool> askYesNo(ui::Navigator &navigator, const QUrl &source, bool dismissAnswer,
                           const QString &screen)
{
    // `screen` refers to a temporary of the caller, so it may be read here but not after the wait.
    const QVariant answer = co_await navigator.push(makeDialogRoute(source, dismissAnswer, screen));
    // The type is checked because toBool() alone would also accept other values, such as a
    // non-zero number or the text "true".
    co_return answer.typeId() == QMetaType::Bool && answer.toBool();
}

} // namespace

namespace confirm_dialog {

QCoro::Task<bool> showConfirm(ui::Navigator &navigator)
{
    return askYesNo(navigator, kSource, false, QStringLiteral("ConfirmDialog"));
}

} // namespace confirm_dialog

namespace back_exit_guard {

QCoro::Task<bool> showExitConfirm(ui::Navigator &navigator)
{
    // Back, Escape and the barrier answer Yes: a viewer who keeps pressing Back leaves.
    return askYesNo(navigator, kSource, true, QStringLiteral("ExitDialog"));
}

} // namespace back_exit_guard

} // namespace lunor
