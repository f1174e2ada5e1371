// What the screen window tests share: the failure line, waiting on the event loop and
// the window's screenshot kept in a folder.
#pragma once

#include <QDir>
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

} // namespace lunor::test::window
