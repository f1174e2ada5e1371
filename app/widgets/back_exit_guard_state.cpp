/*
 * Holds a pop guard on the surrounding route whose callback refuses the pop and passes the press
 * to handleBack(). That counts presses against the monotonic clock and starts ask(), which runs on
 * by itself until the question is answered. The changed() signal follows each change of the count
 * or the dialog flag.
 */
#include "widgets/back_exit_guard_state.h"

#include "utils/clock.h"
#include "widgets/dialogs.h"

#include <QCoreApplication>

namespace lunor {

BackExitGuardState::BackExitGuardState(QQuickItem *parent)
    : QQuickItem(parent)
    , m_createdAt(Clock::instance().monotonicMs())
{
}

BackExitGuardState::~BackExitGuardState()
{
    if (m_route && m_guardId)
        m_route->removePopGuard(m_guardId);
}

void BackExitGuardState::componentComplete()
{
    QQuickItem::componentComplete();
    if (!m_route)
        attachTo(ui::Navigator::instance().routeOf(this));
}

void BackExitGuardState::attachTo(ui::Route *route)
{
    // Leaves the former route first, so that one item never counts presses from two routes.
    if (m_route && m_guardId)
        m_route->removePopGuard(m_guardId);
    m_route = route;
    m_guardId = 0;
    if (!route)
        return;
    QPointer<BackExitGuardState> self(this);
    m_guardId = route->addPopGuard([self] {
        if (self)
            self->handleBack();
        return false;
    });
}

void BackExitGuardState::handleBack()
{
    if (m_dialogOpen)
        return;
    const qint64 now = Clock::instance().monotonicMs();
    if (now - m_createdAt < kGraceMs)
        return;
    // Presses 1300 and 3000 ms after creation are 1700 ms apart and open the question; with the
    // second at 3400 the count restarts at one.
    if (!m_lastBackAt || now - *m_lastBackAt > kWindowMs)
        m_backCount = 0;
    m_lastBackAt = now;
    ++m_backCount;
    Q_EMIT changed();
    if (m_backCount < 2)
        return;
    ask();
}

QCoro::Task<> BackExitGuardState::ask()
{
    QPointer<BackExitGuardState> self(this);
    m_dialogOpen = true;
    Q_EMIT changed();
    auto question = m_ask ? m_ask() : back_exit_guard::showExitConfirm(ui::Navigator::instance());
    const bool yes = co_await std::move(question);
    // The item may have been destroyed during the wait, so no member may be touched before this
    // check.
    if (!self)
        co_return;
    m_dialogOpen = false;
    if (yes) {
        if (m_quit)
            m_quit();
        else
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    } else {
        m_backCount = 0;
    }
    Q_EMIT changed();
}

} // namespace lunor
