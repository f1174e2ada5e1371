// What the screen window tests share: the host's arguments, the application shown in
// its window and the run's end on the sign-in screen, the failure line, waiting on the
// event loop, the window's screenshot kept in a folder, finding shown items by name, the
// navigator having settled on a screen, typing and clicking.
#pragma once

#include "main/app_entry.h"
#include "platform/ui/navigator.h"

#include <QDir>
#include <QGuiApplication>
#include <QList>
#include <QPointF>
#include <QQuickItem>
#include <QSize>
#include <QQuickView>
#include <QQuickWindow>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <functional>

namespace lunor::test::window {

// What a window host's process starts with, in this order: a throw-away data and cache
// folder, the OpenGL scene graph (the video views draw through it), the application
// with its names, and the C numeric locale libmpv insists on.
class HostApplication
{
public:
    HostApplication(int &argc, char **argv)
        : m_app(argc, argv)
    {
        std::setlocale(LC_NUMERIC, "C");
        QGuiApplication::setApplicationName(QStringLiteral("lunor-live"));
        QGuiApplication::setOrganizationName(QStringLiteral("lunor"));
    }

private:
    struct Folders
    {
        Folders()
        {
            qputenv("XDG_DATA_HOME", dir.path().toLocal8Bit());
            qputenv("XDG_CACHE_HOME", dir.path().toLocal8Bit());
            QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
        }
        QTemporaryDir dir;
    };
    Folders m_folders; // before the application
    QGuiApplication m_app;
};

inline int fail(const char *what)
{
    std::fprintf(stderr, "FAIL: %s\n", what);
    return 1;
}

// What a host is run with: MODE SCREENSHOT_DIR; both empty when either is missing.
struct HostArgs
{
    QString mode;
    QString dir;
};

inline HostArgs hostArgs(int argc, char **argv)
{
    if (argc < 3)
        return {};
    return {QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2])};
}

// Starts the application root in `view` at `size`, shows the window and asks for the
// focus (without a window manager it may stay inactive). 0 when shown, else the
// printed failure's 1.
inline int showApplication(QQuickView &view, QSize size = QSize(1280, 720))
{
    view.resize(size);
    if (lunor_app_entry(&view) != 0)
        return fail("the application root did not load");
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return fail("the window was not shown");
    view.requestActivate();
    (void)QTest::qWaitForWindowActive(&view);
    return 0;
}

// Ends a run on the sign-in screen: the screens it opened stop their timers, requests
// and streams while the window still stands (a request still out gets a second to end,
// so that nothing is left suspended at exit).
inline void endOnLogin(int settleMs = 1000)
{
    ui::Navigator::instance().pushNamedAndRemoveAll(QStringLiteral("/login"));
    QTest::qWait(settleMs);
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

// Scrolls the flickables around `item` until its centre is inside the window, as a
// viewer's swipe would; a row below the fold cannot be clicked otherwise.
inline void scrollIntoView(QQuickView &view, QQuickItem *item)
{
    const auto inside = [&] {
        const QPointF c = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        return c.x() >= 0 && c.y() >= 0 && c.x() < view.width() && c.y() < view.height();
    };
    bool moved = false;
    for (QQuickItem *p = item->parentItem(); p && !inside(); p = p->parentItem()) {
        auto *content = p->property("contentItem").value<QQuickItem *>();
        if (!p->inherits("QQuickFlickable") || !content)
            continue;
        const qreal y = item->mapToItem(content, QPointF(0, 0)).y();
        const qreal most = std::max<qreal>(0, p->property("contentHeight").toReal() - p->height());
        p->setProperty("contentY", std::clamp(y - (p->height() - item->height()) / 2, 0.0, most));
        moved = true;
    }
    if (moved)
        QTest::qWait(100);
}

// A left click in the middle of `item`, scrolled into the window first.
inline void click(QQuickView &view, QQuickItem *item)
{
    scrollIntoView(view, item);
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
