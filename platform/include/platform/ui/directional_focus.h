#pragma once
// Directional focus, the one way focus moves between controls: an arrow key that no
// handler consumed moves focus inside one scope (the current route's frame).
//
// - A control may name its neighbours (`DirectionalFocus.down: cancelButton` in QML);
//   so may any item around it, for every control inside (a chip row naming the list
//   below it). The named neighbour of the focused control, or of the nearest item
//   around it that names one for that direction, takes focus. A control, or an item
//   holding none (a text field), takes it itself; a focus scope (a list) takes it and
//   hands it to its current control; any other group hands it to its control nearest
//   in that direction (else its first).
// - Without a named neighbour, or when the named one is hidden, disabled or outside
//   the scope, the nearest focusable control in that direction takes it (the
//   geometric pick below). An arrow that finds nothing leaves focus where it is.
//
// A control is focusable when it is visible, enabled, not fully transparent and has
// `activeFocusOnTab` set (the focus kit's controls set it).

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace lunor::ui {

enum class Direction { Up, Down, Left, Right };

// The neighbours one item names, as QML's `DirectionalFocus.up` ... `.right`.
class DirectionalFocusAttached : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QQuickItem *up READ up WRITE setUp NOTIFY neighboursChanged)
    Q_PROPERTY(QQuickItem *down READ down WRITE setDown NOTIFY neighboursChanged)
    Q_PROPERTY(QQuickItem *left READ left WRITE setLeft NOTIFY neighboursChanged)
    Q_PROPERTY(QQuickItem *right READ right WRITE setRight NOTIFY neighboursChanged)

public:
    explicit DirectionalFocusAttached(QObject *parent = nullptr);

    QQuickItem *neighbour(Direction d) const;
    void setNeighbour(Direction d, QQuickItem *item);

    QQuickItem *up() const { return neighbour(Direction::Up); }
    QQuickItem *down() const { return neighbour(Direction::Down); }
    QQuickItem *left() const { return neighbour(Direction::Left); }
    QQuickItem *right() const { return neighbour(Direction::Right); }
    void setUp(QQuickItem *item) { setNeighbour(Direction::Up, item); }
    void setDown(QQuickItem *item) { setNeighbour(Direction::Down, item); }
    void setLeft(QQuickItem *item) { setNeighbour(Direction::Left, item); }
    void setRight(QQuickItem *item) { setNeighbour(Direction::Right, item); }

Q_SIGNALS:
    void neighboursChanged();

private:
    QPointer<QQuickItem> m_neighbours[4];
};

// The QML attached type `DirectionalFocus`; it is never created itself.
class DirectionalFocus : public QObject
{
    Q_OBJECT
    QML_ATTACHED(DirectionalFocusAttached)

public:
    static DirectionalFocusAttached *qmlAttachedProperties(QObject *object);
};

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

// Moves active focus from the item that holds it inside `scope` to its named neighbour
// or the nearest focusable item in `direction`. A focused item that is not focusable
// itself (a text field) counts as its nearest focusable ancestor, or else by its own
// place. When no item inside `scope` holds focus, or only an item around every control
// (the screen's root) or a hidden one (an empty list) does, the first focusable item
// (top-most, then left-most) takes it. Returns whether focus moved.
bool moveFocus(QQuickItem *scope, Direction direction);

} // namespace lunor::ui
