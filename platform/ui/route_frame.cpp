#include "platform/ui/route_frame.h"
#include "platform/ui/directional_focus.h"
#include "platform/ui/keys.h"

#include <QKeyEvent>

namespace lunor::ui {

RouteFrameItem::RouteFrameItem(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemIsFocusScope);
}

RouteFrameItem::~RouteFrameItem()
{
    if (m_route)
        m_route->detachFrame();
}

void RouteFrameItem::setRoute(Route *route)
{
    if (m_route == route)
        return;
    if (m_route)
        m_route->detachFrame();
    m_route = route;
    if (m_route)
        m_route->attachFrame();
    Q_EMIT routeChanged();
}

void RouteFrameItem::keyPressEvent(QKeyEvent *event)
{
    const auto in = normaliseKey(*event);
    if (!in || !in->isArrow() || !in->noModifiers() || (m_route && !m_route->isCurrent())) {
        event->ignore();
        return;
    }
    Direction d = Direction::Up;
    switch (in->key) {
    case LogicalKey::Down: d = Direction::Down; break;
    case LogicalKey::Left: d = Direction::Left; break;
    case LogicalKey::Right: d = Direction::Right; break;
    default: break;
    }
    // An arrow that finds nothing in its direction is still the route's own: it does not
    // reach the routes beneath.
    moveFocus(this, d);
    event->accept();
}

} // namespace lunor::ui
