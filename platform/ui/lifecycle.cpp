#include "platform/ui/lifecycle.h"

#include <QGuiApplication>

namespace lunor::ui {

AppLifecycle &AppLifecycle::instance()
{
    static AppLifecycle *lifecycle = new AppLifecycle;
    return *lifecycle;
}

AppLifecycle::State AppLifecycle::stateFor(Qt::ApplicationState app, QWindow::Visibility visibility)
{
    if (visibility == QWindow::Minimized || visibility == QWindow::Hidden)
        return State::Paused;
    switch (app) {
    case Qt::ApplicationActive: return State::Resumed;
    case Qt::ApplicationInactive: return State::Inactive;
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended: return State::Paused;
    }
    return State::Inactive;
}

void AppLifecycle::watch(QWindow *window)
{
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_window = window;
    if (window) {
        connect(window, &QWindow::visibilityChanged, this, [this] { refresh(); });
        connect(window, &QObject::destroyed, this, [this] {
            if (m_state != State::Detached) {
                m_state = State::Detached;
                Q_EMIT stateChanged(m_state);
            }
        });
    }
    if (!m_connectedApp && qGuiApp) {
        m_connectedApp = true;
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this] { refresh(); });
    }
    refresh();
}

void AppLifecycle::refresh()
{
    if (!m_window)
        return;
    update(QGuiApplication::applicationState(), m_window->visibility());
}

void AppLifecycle::update(Qt::ApplicationState app, QWindow::Visibility visibility)
{
    const State next = stateFor(app, visibility);
    if (next == m_state)
        return;
    m_state = next;
    Q_EMIT stateChanged(next);
}

} // namespace lunor::ui
