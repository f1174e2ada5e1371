#pragma once
// Scrolls the scroll views (Flickables) around an item so that it stands in the middle
// of each one's viewport, animated with an ease-out cubic curve.

#include <QObject>

class QQuickItem;

namespace lunor::ui {

// The content position that centres `item` in `flickable` along one axis, clamped to
// the content's range. Pure arithmetic, exposed for tests.
qreal centredContentPos(qreal itemStart, qreal itemSize, qreal viewSize, qreal contentSize,
                        qreal origin);

class FocusScroll : public QObject
{
    Q_OBJECT
public:
    static FocusScroll &instance();

    // Starts the scroll of every enclosing Flickable; one that would move by less than
    // half a pixel is left alone. Returns how many scroll animations started.
    Q_INVOKABLE int centreInView(QQuickItem *item, int durationMs = 180);
};

} // namespace lunor::ui
