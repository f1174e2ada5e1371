#pragma once
// What the top channels and continue watching rails share: they follow the local
// store's history (LocalStorageNotifier: recently watched, resume points, open counts)
// and their route's status.
//
// - A notification while the rail's route is the current one, or while the rail is in
//   no route, re-resolves at once; while the route is covered it only marks the rail
//   stale, so a covered rail does no work. The route becoming current again
//   re-resolves a stale rail.
// - A rail that is gone hears nothing (the connections die with it).
//
// The rail finds its route when its view is complete; tests call attachTo.

#include "platform/ui/navigator.h"
#include "widgets/rails/rail_state.h"

#include <QPointer>

namespace lunor {

class HistoryRailState : public RailStateBase
{
    Q_OBJECT

public:
    explicit HistoryRailState(QQuickItem *parent = nullptr);

    bool isStale() const { return m_stale; }

    // Follows `route` (null: in no route).
    void attachTo(ui::Route *route);
    // A history change arrived (the notifier's listener).
    void onStorageChanged();

protected:
    void componentComplete() override;
    // Resolves the items from the last list and tells the view.
    virtual void resolveFromLast() = 0;
    // Called by a build that found its list unchanged: resolves when stale.
    void clearStaleByResolving();
    void setStale(bool stale) { m_stale = stale; }

private:
    void onRouteCurrentChanged();

    QPointer<ui::Route> m_route;
    QMetaObject::Connection m_routeConnection;
    bool m_stale = false;
};

} // namespace lunor
