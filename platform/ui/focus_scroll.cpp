#include "platform/ui/focus_scroll.h"

#include <QEasingCurve>
#include <QPointer>
#include <QPropertyAnimation>
#include <QQuickItem>

#include <cmath>

namespace lunor::ui {

qreal centredContentPos(qreal itemStart, qreal itemSize, qreal viewSize, qreal contentSize,
                        qreal origin)
{
    const qreal wanted = itemStart + itemSize / 2 - viewSize / 2;
    const qreal maxPos = origin + std::max<qreal>(0, contentSize - viewSize);
    return std::clamp(wanted, origin, maxPos);
}

FocusScroll &FocusScroll::instance()
{
    static FocusScroll *scroll = new FocusScroll;
    return *scroll;
}

namespace {

bool animateTo(QQuickItem *flick, const char *property, qreal target, int ms)
{
    const qreal now = flick->property(property).toReal();
    if (std::abs(target - now) < 0.5)
        return false;
    // The running scroll of this property is a child of the flickable under its tag; a
    // finished one has deleted itself and is no longer found.
    const QString tag = QStringLiteral("_lunorScroll_") + QLatin1String(property);
    if (auto *old = flick->findChild<QPropertyAnimation *>(tag, Qt::FindDirectChildrenOnly))
        old->stop();
    auto *anim = new QPropertyAnimation(flick, property, flick);
    anim->setObjectName(tag);
    anim->setDuration(ms);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    anim->setStartValue(now);
    anim->setEndValue(target);
    anim->start(QAbstractAnimation::DeleteWhenStopped);
    return true;
}

} // namespace

namespace {
constexpr int kStrictlyEnforceRange = 2; // QQuickItemView::StrictlyEnforceRange
}

int FocusScroll::centreInView(QQuickItem *item, int durationMs)
{
    int started = 0;
    if (!item)
        return 0;
    for (QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
        if (!p->inherits("QQuickFlickable"))
            continue;
        // A list that keeps its current item in its highlight range places itself: moving
        // its content would pick another current item (a pager would turn back).
        if (p->inherits("QQuickItemView") && p->property("highlightRangeMode").toInt() == kStrictlyEnforceRange)
            continue;
        auto *content = p->property("contentItem").value<QQuickItem *>();
        if (!content)
            continue;
        const QRectF r = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
        const qreal contentW = p->property("contentWidth").toReal();
        const qreal contentH = p->property("contentHeight").toReal();
        if (contentH > p->height()) {
            const qreal y = centredContentPos(r.top(), r.height(), p->height(), contentH,
                                              p->property("originY").toReal());
            started += animateTo(p, "contentY", y, durationMs);
        }
        if (contentW > p->width()) {
            const qreal x = centredContentPos(r.left(), r.width(), p->width(), contentW,
                                              p->property("originX").toReal());
            started += animateTo(p, "contentX", x, durationMs);
        }
    }
    return started;
}

} // namespace lunor::ui
