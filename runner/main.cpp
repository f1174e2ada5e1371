// Lunor_Live: the desktop program. It opens the one window, registers the platform
// services in their fixed order, loads the application library next to the program
// and hands the window to its entry routine. It holds no application logic.

#include "main/app_entry.h"
#include "platform/linux_services.h"
#include "platform/registry.h"

#include <QDir>
#include <QGuiApplication>
#include <QLibrary>
#include <QQuickView>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>

#include <clocale>
#include <cstdio>

#ifdef LUNOR_TESTING
#include <QImage>
#endif

namespace {

// The library sits beside the program in the build tree and in an installed tree.
QString appLibraryPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libApp.so"));
}

#ifdef LUNOR_TESTING
// Test builds only: take a picture of the window and/or quit after a while, so window
// tests can check what a viewer would see.
void scheduleTestHooks(QQuickView &view, const QStringList &args)
{
    auto value = [&](const QString &name) {
        const int i = args.indexOf(name);
        return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : QString();
    };
    const QString grabPath = value(QStringLiteral("--grab"));
    const int grabAfter = value(QStringLiteral("--grab-after")).toInt();
    const int quitAfter = value(QStringLiteral("--quit-after")).toInt();
    if (!grabPath.isEmpty()) {
        QTimer::singleShot(grabAfter > 0 ? grabAfter : 1500, &view, [&view, grabPath] {
            const QImage image = view.grabWindow();
            std::fprintf(stderr, "grab %s: %s\n", qPrintable(grabPath),
                         image.save(grabPath) ? "saved" : "failed");
        });
    }
    if (quitAfter > 0)
        QTimer::singleShot(quitAfter, qApp, &QCoreApplication::quit);
}
#endif

} // namespace

int main(int argc, char **argv)
{
    // The video item draws through OpenGL; choose the scene graph before any window.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("lunor-live"));
    QGuiApplication::setOrganizationName(QStringLiteral("lunor"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Lunor Live"));
    QGuiApplication::setQuitOnLastWindowClosed(true);
    // The media engine refuses to start under a locale with another decimal point.
    std::setlocale(LC_NUMERIC, "C");

    QQuickView view;
    view.resize(1280, 720);

    auto &registry = lunor::platform::Registry::instance();
    lunor::platform::registerPlugins(registry);

    QLibrary library(appLibraryPath());
    if (!library.load()) {
        std::fprintf(stderr, "Lunor_Live: cannot load the application library: %s\n",
                     qPrintable(library.errorString()));
        return 1;
    }
    auto entry = reinterpret_cast<LunorAppEntry>(library.resolve(LUNOR_APP_ENTRY_SYMBOL));
    if (!entry) {
        std::fprintf(stderr, "Lunor_Live: the application library has no entry routine\n");
        return 1;
    }
    if (const int rc = entry(&view); rc != 0) {
        std::fprintf(stderr, "Lunor_Live: the application did not start (%d)\n", rc);
        return rc;
    }

    const QStringList args = QCoreApplication::arguments();
    if (args.contains(QStringLiteral("--fullscreen"))) {
        view.showFullScreen();
        // Without a window manager a full-screen request is ignored; size it ourselves.
        if (QScreen *screen = view.screen())
            view.setGeometry(screen->geometry());
    } else {
        view.show();
    }
#ifdef LUNOR_TESTING
    scheduleTestHooks(view, args);
#endif
    return app.exec();
}
