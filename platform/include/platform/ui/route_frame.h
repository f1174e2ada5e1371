#pragma once
// The item that frames one route in the navigator's QML host. It is a focus scope: the
// current route's frame holds the focus, and an arrow key that nothing inside the route
// consumed moves focus to the nearest focusable control in that direction.

#include "platform/ui/navigator.h"

#include <QPointer>
#include <QQuickItem>

namespace lunor::ui {

class RouteFrameItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(lunor::ui::Route *route READ route WRITE setRoute NOTIFY routeChanged)

public:
    explicit RouteFrameItem(QQuickItem *parent = nullptr);
    ~RouteFrameItem() override;

    Route *route() const { return m_route; }
    void setRoute(Route *route);

Q_SIGNALS:
    void routeChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPointer<Route> m_route;
};

} // namespace lunor::ui
