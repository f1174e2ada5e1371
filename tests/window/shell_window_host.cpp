// Window tests of the shell kit: the real application root in a real window, with a
// test screen pushed onto its navigator, driven by key events through the window
// system. Keeps a screenshot of what it saw.
//
//   shell_window_host exit-guard DIR   two Back presses on a guarded screen ask
//                                      "Exit LUNOR?" with "No" focused; a third Back
//                                      answers Yes and the program ends with 0
//   shell_window_host gallery DIR      the kit's controls on one screen
//   shell_window_host confirm DIR      the "Clear watch history?" question, Cancel focused

#include "main/app_entry.h"
#include "platform/ui/navigator.h"
#include "theme/page_transitions.h"
#include "utils/clock.h"
#include "widgets/dialogs.h"
#include "widgets/offline_state.h"
#include "widgets/snack_bars.h"

#include "window_host.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>

using namespace lunor;
using namespace std::chrono_literals;

using namespace lunor::test::window;

namespace {

QString focusedName(QQuickView &view)
{
    for (QQuickItem *i = view.activeFocusItem(); i; i = i->parentItem()) {
        if (!i->objectName().isEmpty())
            return i->objectName();
    }
    return {};
}

ui::Route *testRoute(const char *file, const char *screen)
{
    return makeCinemaPageRoute(QUrl::fromLocalFile(QStringLiteral(LUNOR_SOURCE_DIR "/tests/window/") + QLatin1String(file)),
                               {}, QString::fromLatin1(screen));
}

int exitGuard(QQuickView &view, const QString &dir, VirtualClock &clock)
{
    auto &nav = ui::Navigator::instance();
    nav.pushReplacement(testRoute("shell_exit_guard_view.qml", "Guarded"));
    if (!waitUntil([&] { return settledOn("Guarded"); }))
        return fail("the guarded screen did not come in");
    if (focusedName(view) != QLatin1String("primaryAction"))
        return fail("the screen's autofocus button does not hold the focus");

    // Within the first 1.2 s Back is ignored.
    QTest::keyClick(&view, Qt::Key_Escape);
    QTest::keyClick(&view, Qt::Key_Escape);
    if (nav.currentRoute()->screen() != QLatin1String("Guarded"))
        return fail("Back within the grace period did something");

    clock.advance(1300ms);
    QTest::keyClick(&view, Qt::Key_Escape);
    if (nav.currentRoute()->screen() != QLatin1String("Guarded"))
        return fail("a single Back asked already");
    clock.advance(500ms);
    QTest::keyClick(&view, Qt::Key_Escape);
    if (!waitUntil([&] { return settledOn("ExitDialog"); }))
        return fail("two Back presses did not ask \"Exit LUNOR?\"");
    if (focusedName(view) != QLatin1String("exitNo"))
        return fail("\"No\" does not hold the focus");
    shoot(view, dir, QStringLiteral("shell_exit_guard.png"));

    // Moving to Yes and back with the arrows, then Back once more: the dialog answers Yes.
    QTest::keyClick(&view, Qt::Key_Right);
    if (focusedName(view) != QLatin1String("exitYes"))
        return fail("Right did not move the focus to \"Yes\"");
    QTest::keyClick(&view, Qt::Key_Left);
    if (focusedName(view) != QLatin1String("exitNo"))
        return fail("Left did not move the focus back to \"No\"");
    // The third Back answers Yes, and the guard ends the event loop: press it from
    // inside the loop and run the loop until it ends.
    QTimer::singleShot(0, &view, [&view] { QTest::keyClick(&view, Qt::Key_Escape); });
    QTimer::singleShot(5000, qApp, [] {
        std::fprintf(stderr, "FAIL: the third Back did not close the application\n");
        QCoreApplication::exit(1);
    });
    return QCoreApplication::exec();
}

// A coroutine's parameters live in its frame (a lambda's captures would not).
QCoro::Task<> askConfirm(ui::Navigator &nav, bool *answered, bool *answer)
{
    *answer = co_await confirm_dialog::showConfirm(nav);
    *answered = true;
}

int confirm(QQuickView &view, const QString &dir)
{
    auto &nav = ui::Navigator::instance();
    nav.pushReplacement(testRoute("shell_gallery_view.qml", "Gallery"));
    if (!waitUntil([&] { return settledOn("Gallery"); }, 30000)) // a busy machine compiles the view slowly
        return fail("the gallery did not come in");
    bool answered = false, answer = true;
    askConfirm(nav, &answered, &answer);
    if (!waitUntil([&] { return settledOn("ConfirmDialog"); }))
        return fail("the question did not open");
    if (focusedName(view) != QLatin1String("confirmCancel"))
        return fail("\"Cancel\" does not hold the focus");
    shoot(view, dir, QStringLiteral("shell_confirm.png"));
    // A tap outside the panel: no answer, so false.
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(20, view.height() - 20));
    if (!waitUntil([&] { return answered; }))
        return fail("a tap outside did not close the question");
    if (answer)
        return fail("a tap outside answered true");
    return 0;
}

int gallery(QQuickView &view, const QString &dir)
{
    auto &nav = ui::Navigator::instance();
    nav.pushReplacement(testRoute("shell_gallery_view.qml", "Gallery"));
    if (!waitUntil([&] { return settledOn("Gallery"); }, 30000)) // a busy machine compiles the view slowly
        return fail("the gallery did not come in");
    QTest::qWait(300); // the focus lift of the focused button
    if (!shoot(view, dir, QStringLiteral("shell_gallery.png")))
        return fail("no screenshot");
    // Offline: the red strip slides over the top; a snack bar floats at the bottom.
    OfflineState::instance().setOffline(true);
    SnackBars::instance().show(QStringLiteral("Reminder set for 20:15"), 4s, QStringLiteral("Undo"));
    auto *strip = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("offlineStrip"));
    if (!strip)
        return fail("no offline strip");
    if (!waitUntil([&] { return strip->y() == 0; }))
        return fail("the offline strip did not come down");
    QTest::qWait(300);
    shoot(view, dir, QStringLiteral("shell_offline.png"));
    OfflineState::instance().setOffline(false);
    if (!waitUntil([&] { return strip->y() <= -strip->height(); }))
        return fail("the offline strip did not go up");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const auto [mode, dir] = hostArgs(argc, argv);
    if (dir.isEmpty())
        return fail("usage: shell_window_host exit-guard|gallery|confirm SCREENSHOT_DIR");

    auto clock = std::make_shared<VirtualClock>();
    Clock::setInstance(clock);
    page_transitions::setReduceMotionSource([] { return false; });

    QQuickView view;
    if (const int failed = showApplication(view))
        return failed;

    if (mode == QLatin1String("exit-guard"))
        return exitGuard(view, dir, *clock);
    if (mode == QLatin1String("confirm"))
        return confirm(view, dir);
    return gallery(view, dir);
}
