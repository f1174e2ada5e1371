#pragma once
// The application's lifecycle as screens expect it: resumed (shown and active),
// inactive (shown, not active: another window has the input), paused (not shown:
// minimised or hidden) and detached (no window yet, or gone).
//
// A desktop window that merely lost the input is inactive, not paused: video keeps
// playing beside another window and stops when the window is minimised.

#include <QObject>
#include <QPointer>
#include <QWindow>

namespace lunor::ui {

class AppLifecycle : public QObject
{
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged)

public:
    enum class State { Detached, Resumed, Inactive, Paused };
    Q_ENUM(State)

    static AppLifecycle &instance();
    static State stateFor(Qt::ApplicationState app, QWindow::Visibility visibility);

    State state() const { return m_state; }
    // Follows `window` and the application's state from now on.
    void watch(QWindow *window);
    // Recomputes from the given inputs (the watch calls this; tests may too).
    void update(Qt::ApplicationState app, QWindow::Visibility visibility);

Q_SIGNALS:
    void stateChanged(lunor::ui::AppLifecycle::State state);

private:
    void refresh();
    QPointer<QWindow> m_window;
    State m_state = State::Detached;
    bool m_connectedApp = false;
};

} // namespace lunor::ui
