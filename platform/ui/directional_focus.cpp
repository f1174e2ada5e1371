#include "platform/ui/directional_focus.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqml.h>

#include <algorithm>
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

// The first focusable item in reading order: top-most, then left-most.
QQuickItem *firstInReadingOrder(const QList<QQuickItem *> &items)
{
    QQuickItem *first = nullptr;
    QRectF best;
    for (QQuickItem *item : items) {
        const QRectF r = sceneRect(item);
        if (!first || r.top() < best.top() || (r.top() == best.top() && r.left() < best.left())) {
            first = item;
            best = r;
        }
    }
    return first;
}

bool focusable(const QQuickItem *item)
{
    return item->isVisible() && item->isEnabled() && item->opacity() > 0.0 && item->activeFocusOnTab()
        && item->width() > 0 && item->height() > 0;
}

// Where a named neighbour hands focus: itself when it is a control, holds none (a text
// field) or is a focus scope; else its control nearest in `direction` from `from`, else
// its first one.
QQuickItem *resolveNeighbour(QQuickItem *neighbour, const QRectF &from, Direction direction)
{
    if (!neighbour->isVisible() || !neighbour->isEnabled() || neighbour->opacity() <= 0.0)
        return nullptr;
    if (focusable(neighbour))
        return neighbour;
    const QList<QQuickItem *> inside = focusableItems(neighbour);
    // An item holding no controls (a text field) takes focus itself.
    if (inside.isEmpty())
        return neighbour->width() > 0 && neighbour->height() > 0 ? neighbour : nullptr;
    // A focus scope (a list) takes focus itself and hands it to its current control.
    if (neighbour->flags() & QQuickItem::ItemIsFocusScope)
        return neighbour;
    QList<QRectF> rects;
    rects.reserve(inside.size());
    for (QQuickItem *item : inside)
        rects.append(sceneRect(item));
    const int i = pickInDirection(from, direction, rects);
    return i >= 0 ? inside.at(i) : firstInReadingOrder(inside);
}

// The neighbour named for `direction` by `focused` or the nearest item around it (up
// to `scope`) that names one, resolved to a control inside `scope`.
QQuickItem *namedNeighbour(QQuickItem *focused, QQuickItem *scope, Direction direction)
{
    for (QQuickItem *p = focused; p && p != scope; p = p->parentItem()) {
        auto *names = qobject_cast<DirectionalFocusAttached *>(
            qmlAttachedPropertiesObject<DirectionalFocus>(p, false));
        QQuickItem *neighbour = names ? names->neighbour(direction) : nullptr;
        if (!neighbour)
            continue;
        if (!isInside(neighbour, scope))
            return nullptr;
        return resolveNeighbour(neighbour, sceneRect(focused), direction);
    }
    return nullptr;
}

} // namespace

DirectionalFocusAttached::DirectionalFocusAttached(QObject *parent)
    : QObject(parent)
{
}

QQuickItem *DirectionalFocusAttached::neighbour(Direction d) const
{
    return m_neighbours[int(d)];
}

void DirectionalFocusAttached::setNeighbour(Direction d, QQuickItem *item)
{
    if (m_neighbours[int(d)] == item)
        return;
    m_neighbours[int(d)] = item;
    Q_EMIT neighboursChanged();
}

DirectionalFocusAttached *DirectionalFocus::qmlAttachedProperties(QObject *object)
{
    return new DirectionalFocusAttached(object);
}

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
    QQuickItem *focused = scope->window()->activeFocusItem();
    if (focused && (focused == scope || !isInside(focused, scope)))
        focused = nullptr;
    if (focused) {
        if (QQuickItem *named = namedNeighbour(focused, scope, direction)) {
            named->forceActiveFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    const QList<QQuickItem *> items = focusableItems(scope);
    if (items.isEmpty())
        return false;
    // The focused control may be a part inside a focusable control.
    QQuickItem *current = focused;
    while (current && current != scope && !items.contains(current))
        current = current->parentItem();
    if (current == scope)
        current = nullptr;
    QRectF from;
    if (current) {
        from = sceneRect(current);
    } else if (focused) {
        // A shown focused item that holds none of the controls (a text field) moves
        // from its own place; one around them (the screen's root), or one not shown (an
        // empty list), hands focus to the first.
        const QRectF own = sceneRect(focused);
        const bool holdsControls = std::any_of(items.cbegin(), items.cend(),
                                               [&](QQuickItem *item) { return isInside(item, focused); });
        if (!holdsControls && !own.isEmpty() && usable(focused))
            from = own;
    }
    QQuickItem *target = nullptr;
    if (from.isNull()) {
        target = firstInReadingOrder(items);
    } else {
        QList<QRectF> rects;
        rects.reserve(items.size());
        for (QQuickItem *item : items)
            rects.append(item == current ? QRectF() : sceneRect(item));
        const int i = pickInDirection(from, direction, rects);
        if (i >= 0)
            target = items.at(i);
    }
    if (!target || !isInside(target, scope))
        return false;
    target->forceActiveFocus(Qt::OtherFocusReason);
    return true;
}

} // namespace lunor::ui
