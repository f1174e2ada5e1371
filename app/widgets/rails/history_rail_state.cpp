/*
 * Turns store notifications and route changes into calls of the subclass's resolveFromLast. A
 * change under a covered route is held in m_stale until the route is current again or a build asks
 * through clearStaleByResolving.
 */
#include "widgets/rails/history_rail_state.h"

#include "providers/local_storage_notifier.h"

namespace lunor {

HistoryRailState::HistoryRailState(QQuickItem *parent)
    : RailStateBase(parent)
{
    connect(&LocalStorageNotifier::instance(), &LocalStorageNotifier::changed, this,
            &HistoryRailState::onStorageChanged);
}

void HistoryRailState::componentComplete()
{
    RailStateBase::componentComplete();
    if (!m_route)
        attachTo(ui::Navigator::instance().routeOf(this));
}

void HistoryRailState::attachTo(ui::Route *route)
{
    // Without this the former route would go on calling onRouteCurrentChanged.
    disconnect(m_routeConnection);
    m_route = route;
    if (route)
        m_routeConnection = connect(route, &ui::Route::currentChanged, this, &HistoryRailState::onRouteCurrentChanged);
}

void HistoryRailState::onStorageChanged()
{
    if (m_route && !m_route->isCurrent()) {
        m_stale = true;
        return;
    }
    m_stale = false;
    resolveFromLast();
}

void HistoryRailState::onRouteCurrentChanged()
{
    if (m_route && m_route->isCurrent() && m_stale)
        clearStaleByResolving();
}

void HistoryRailState::clearStaleByResolving()
{
    if (!m_stale)
        return;
    // Lowered before the resolve, so a mark set while it runs is not wiped.
    m_stale = false;
    resolveFromLast();
}

} // namespace lunor
