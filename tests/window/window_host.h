// What the screen window tests share: the failure line, waiting on the event loop, the
// window's screenshot kept in a folder, finding shown items by name, the navigator
// having settled on a screen, typing and clicking.
#pragma once

#include "platform/ui/navigator.h"

#include <QDir>
#include <QList>
#include <QPointF>
#include <QQuickItem>
#include <QQuickView>
#include <QString>
#include <QTest>

#include <cstdio>
#include <functional>

namespace lunor::test::window {

inline int fail(const char *what)
{
    std::fprintf(stderr, "FAIL: %s\n", what);
    return 1;
}

inline bool waitUntil(const std::function<bool()> &done, int ms = 10000)
{
    return QTest::qWaitFor(done, ms);
}

inline bool shoot(QQuickView &view, const QString &dir, const QString &name)
{
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(name);
    const bool ok = view.grabWindow().save(path);
    std::fprintf(stderr, "screenshot %s: %s\n", qPrintable(path), ok ? "saved" : "failed");
    return ok;
}

// Which of two shown items of the same name findItem returns: the first in tree order,
// or the one drawn on top (later siblings paint over earlier ones, so the newest
// route's item wins over one left below it).
enum class FindOrder { treeOrder, topmostFirst };

// The first shown item named `name` at or below `root`; an item that is not visible is
// passed over, its children are still searched.
inline QQuickItem *findItem(QQuickItem *root, const QString &name, FindOrder order = FindOrder::treeOrder)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name && root->isVisible())
        return root;
    const QList<QQuickItem *> children = root->childItems();
    for (qsizetype i = 0; i < children.size(); ++i) {
        QQuickItem *child = children.at(order == FindOrder::topmostFirst ? children.size() - 1 - i : i);
        if (QQuickItem *found = findItem(child, name, order))
            return found;
    }
    return nullptr;
}

inline QQuickItem *findItem(QQuickView &view, const QString &name)
{
    return findItem(view.contentItem(), name);
}

// Every item named `name` at or below `root`, in tree order; a hidden item hides its
// children too.
inline QList<QQuickItem *> findAll(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> out;
    if (!root || !root->isVisible())
        return out;
    if (root->objectName() == name)
        out.append(root);
    for (QQuickItem *child : root->childItems())
        out += findAll(child, name);
    return out;
}

// The `text` of the shown item `name`, empty when there is none.
inline QString textOf(QQuickView &view, const QString &name)
{
    QQuickItem *item = findItem(view, name);
    return item ? item->property("text").toString() : QString();
}

// The navigator's top route is `screen`, has come in, and every route of the stack is
// drawn.
inline bool settledOn(const QString &screen)
{
    auto &nav = ui::Navigator::instance();
    ui::Route *top = nav.currentRoute();
    return top && top->screen() == screen && top->isEntered() && nav.displayed().size() == nav.stack().size();
}

// Key clicks for each character of `text` into the focused item.
inline void typeText(QQuickView &view, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(&view, c.toLatin1());
}

// A left click in the middle of `item`.
inline void click(QQuickView &view, QQuickItem *item)
{
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&view, Qt::LeftButton, {}, centre.toPoint());
}

inline void clickItem(QQuickView &view, QQuickItem *item)
{
    click(view, item);
}

// A left click in the middle of the shown item `name`; false when there is none.
inline bool click(QQuickView &view, const QString &name)
{
    QQuickItem *item = findItem(view, name);
    if (!item)
        return false;
    click(view, item);
    return true;
}

} // namespace lunor::test::window
