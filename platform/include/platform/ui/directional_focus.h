#pragma once
// Directional focus: an arrow key that no handler consumed moves focus to the nearest
// focusable control in that direction, inside one scope (the current route).
//
// A control is focusable when it is visible, enabled, not fully transparent and has
// `activeFocusOnTab` set (the focus kit's controls set it).

#include <QList>
#include <QRectF>

#include <optional>

class QQuickItem;

namespace lunor::ui {

enum class Direction { Up, Down, Left, Right };

// Picks the candidate to move to from `from` in `direction`; -1 when none lies that way.
//
// A candidate lies that way when its centre is past the near edge of `from` (for Right:
// centre x >= from.right). Among those, the ones that overlap `from` across the
// direction (its "beam": for Right the rows between from.top and from.bottom) win; the
// nearest along the direction is taken, then the one best aligned with `from`'s centre,
// then the earliest. Without any in the beam, the nearest by edge gap (the gap across the
// direction counting double) is taken.
int pickInDirection(const QRectF &from, Direction direction, const QList<QRectF> &candidates);

// The focusable items inside `scope` (not `scope` itself), in tree order.
QList<QQuickItem *> focusableItems(QQuickItem *scope);

// Moves active focus from the item that holds it inside `scope` to the nearest focusable
// item in `direction`. When no item inside `scope` holds focus, the first focusable item
// (top-most, then left-most) takes it. Returns whether focus moved.
bool moveFocus(QQuickItem *scope, Direction direction);

} // namespace lunor::ui
