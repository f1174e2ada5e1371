#include "platform/ui/directional_focus.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <cmath>
#include <limits>

namespace lunor::ui {

namespace {

constexpr qreal kEdgeTolerance = 0.5;

bool horizontal(Direction d)
{
    return d == Direction::Left || d == Direction::Right;
}

bool liesInDirection(const QRectF &from, const QRectF &c, Direction d)
{
    const QPointF cc = c.center();
    switch (d) {
    case Direction::Right: return cc.x() >= from.right() - kEdgeTolerance;
    case Direction::Left: return cc.x() <= from.left() + kEdgeTolerance;
    case Direction::Down: return cc.y() >= from.bottom() - kEdgeTolerance;
    case Direction::Up: return cc.y() <= from.top() + kEdgeTolerance;
    }
    return false;
}

// Gap between the near edges along the direction; 0 when they overlap.
qreal primaryGap(const QRectF &from, const QRectF &c, Direction d)
{
    switch (d) {
    case Direction::Right: return std::max<qreal>(0, c.left() - from.right());
    case Direction::Left: return std::max<qreal>(0, from.left() - c.right());
    case Direction::Down: return std::max<qreal>(0, c.top() - from.bottom());
    case Direction::Up: return std::max<qreal>(0, from.top() - c.bottom());
    }
    return 0;
}

// Gap between the two rectangles across the direction; 0 when they overlap there.
qreal crossGap(const QRectF &from, const QRectF &c, Direction d)
{
    if (horizontal(d))
        return std::max<qreal>({0, c.top() - from.bottom(), from.top() - c.bottom()});
    return std::max<qreal>({0, c.left() - from.right(), from.left() - c.right()});
}

qreal centreOffset(const QRectF &from, const QRectF &c, Direction d)
{
    return horizontal(d) ? std::abs(c.center().y() - from.center().y())
                         : std::abs(c.center().x() - from.center().x());
}

bool usable(const QQuickItem *item)
{
    return item->isVisible() && item->isEnabled() && item->opacity() > 0.0;
}

void collect(QQuickItem *item, QList<QQuickItem *> &out)
{
    const auto children = item->childItems();
    for (QQuickItem *child : children) {
        if (!usable(child))
            continue;
        if (child->activeFocusOnTab() && child->width() > 0 && child->height() > 0)
            out.append(child);
        collect(child, out);
    }
}

QRectF sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

bool isInside(const QQuickItem *item, const QQuickItem *scope)
{
    for (const QQuickItem *p = item; p; p = p->parentItem()) {
        if (p == scope)
            return true;
    }
    return false;
}

} // namespace

int pickInDirection(const QRectF &from, Direction direction, const QList<QRectF> &candidates)
{
    int bestBeam = -1;
    qreal bestBeamGap = 0, bestBeamOffset = 0;
    int bestOther = -1;
    qreal bestOtherScore = std::numeric_limits<qreal>::infinity();
    for (int i = 0; i < candidates.size(); ++i) {
        const QRectF &c = candidates.at(i);
        if (c.isEmpty() || c == from || !liesInDirection(from, c, direction))
            continue;
        const qreal gap = primaryGap(from, c, direction);
        const qreal cross = crossGap(from, c, direction);
        if (cross == 0) {
            const qreal offset = centreOffset(from, c, direction);
            if (bestBeam < 0 || gap < bestBeamGap || (gap == bestBeamGap && offset < bestBeamOffset)) {
                bestBeam = i;
                bestBeamGap = gap;
                bestBeamOffset = offset;
            }
        } else if (bestBeam < 0) {
            const qreal score = gap + 2 * cross;
            if (score < bestOtherScore) {
                bestOther = i;
                bestOtherScore = score;
            }
        }
    }
    return bestBeam >= 0 ? bestBeam : bestOther;
}

QList<QQuickItem *> focusableItems(QQuickItem *scope)
{
    QList<QQuickItem *> out;
    if (scope)
        collect(scope, out);
    return out;
}

bool moveFocus(QQuickItem *scope, Direction direction)
{
    if (!scope || !scope->window())
        return false;
    const QList<QQuickItem *> items = focusableItems(scope);
    if (items.isEmpty())
        return false;
    QQuickItem *current = scope->window()->activeFocusItem();
    // The focused control may be a part inside a focusable control.
    while (current && current != scope && !items.contains(current))
        current = current->parentItem();
    QQuickItem *target = nullptr;
    if (!current || current == scope) {
        QRectF first;
        for (QQuickItem *item : items) {
            const QRectF r = sceneRect(item);
            if (!target || r.top() < first.top() || (r.top() == first.top() && r.left() < first.left())) {
                target = item;
                first = r;
            }
        }
    } else {
        QList<QRectF> rects;
        rects.reserve(items.size());
        for (QQuickItem *item : items)
            rects.append(item == current ? QRectF() : sceneRect(item));
        const int i = pickInDirection(sceneRect(current), direction, rects);
        if (i >= 0)
            target = items.at(i);
    }
    if (!target || !isInside(target, scope))
        return false;
    target->forceActiveFocus(Qt::OtherFocusReason);
    return true;
}

} // namespace lunor::ui
