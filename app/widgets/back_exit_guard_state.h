#pragma once
// The behaviour of BackExitGuard (back_exit_guard.qml), the wrapper of the top-level
// screens that never lets Back leave the application directly.
//
// It refuses every pop of its route (the system Back, or any "close if possible"), and
// each refused pop is a Back press:
//   1. ignored while the exit question is open;
//   2. ignored, and not counted, within 1.2 s of the guard's creation (1.2 s counts);
//   3. counted; a press more than 2 s after the last counted one starts the count anew;
//   4. at two counted presses the exit question opens; Yes closes the application, No
//      starts the count anew. A guard that is gone when the question closes does
//      nothing.
// Times come from lunor::Clock (monotonic).

#include "platform/ui/navigator.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>

#include <functional>
#include <optional>

namespace lunor {

class BackExitGuardState : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(int backCount READ backCount NOTIFY changed)
    Q_PROPERTY(bool dialogOpen READ dialogOpen NOTIFY changed)

public:
    static constexpr qint64 kGraceMs = 1200;
    static constexpr qint64 kWindowMs = 2000;

    explicit BackExitGuardState(QQuickItem *parent = nullptr);
    ~BackExitGuardState() override;

    int backCount() const { return m_backCount; }
    bool dialogOpen() const { return m_dialogOpen; }

    // Guards `route` (the route of the frame around this item, found when the view is
    // complete; tests call it directly).
    void attachTo(ui::Route *route);
    // One Back press (what a refused pop runs).
    Q_INVOKABLE void handleBack();

    // Seams: the exit question (default: back_exit_guard::showExitConfirm on the app's
    // navigator) and closing the application (default: quit the event loop).
    void setExitConfirm(std::function<QCoro::Task<bool>()> ask) { m_ask = std::move(ask); }
    void setQuit(std::function<void()> quit) { m_quit = std::move(quit); }

Q_SIGNALS:
    void changed();

protected:
    void componentComplete() override;

private:
    QCoro::Task<> ask();

    qint64 m_createdAt = 0;
    std::optional<qint64> m_lastBackAt;
    int m_backCount = 0;
    bool m_dialogOpen = false;
    QPointer<ui::Route> m_route;
    int m_guardId = 0;
    std::function<QCoro::Task<bool>()> m_ask;
    std::function<void()> m_quit;
};

} // namespace lunor
