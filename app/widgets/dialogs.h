#pragma once
// The shell's modal questions, shown as popup routes of a navigator over a barrier of
// 0xCC000000.
//
// - confirm_dialog::showConfirm: "Clear watch history?" — true only for "Clear"; a tap
//   outside, Back or Escape gives false. The focus starts on "Cancel".
// - back_exit_guard::showExitConfirm: "Exit LUNOR?" — false only for "No" (focused when
//   it opens); "Yes", Back, Escape and a tap outside give true.

#include <QCoroTask>
#include <QUrl>
#include <QVariantMap>

namespace lunor::ui {
class Navigator;
class Route;
}

namespace lunor {

// A dialog route for the QML view `source` (dialog transition, barrier 0xCC000000).
ui::Route *makeDialogRoute(const QUrl &source, const QVariant &dismissResult, const QString &screen,
                           bool barrierDismissible = true, const QVariantMap &properties = {});
// A bottom-sheet route for the QML view `source` (sheet transition, barrier 0xCC000000;
// Back and the barrier close it without a result).
ui::Route *makeSheetRoute(const QUrl &source, const QString &screen, const QVariantMap &properties = {});

namespace confirm_dialog {
inline const QUrl kSource{QStringLiteral("qrc:/Lunor/widgets/confirm_dialog.qml")};
QCoro::Task<bool> showConfirm(ui::Navigator &navigator);
} // namespace confirm_dialog

namespace back_exit_guard {
inline const QUrl kSource{QStringLiteral("qrc:/Lunor/widgets/exit_dialog.qml")};
QCoro::Task<bool> showExitConfirm(ui::Navigator &navigator);
} // namespace back_exit_guard

} // namespace lunor
