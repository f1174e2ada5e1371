// Lunor_Live: the desktop program. It holds no application logic: it runs the
// application loop, opens the one main window, loads the application library beside
// the program into it and registers the platform services the library reaches.
//
// The program keeps the shape of a desktop shell of the kind its first platform has;
// what stands for each piece here:
// - the application object and its delegate: QGuiApplication, quitting when its last
//   window closes. "Restore windows securely" has no counterpart: nothing is restored.
// - the interface file with the main window: main_window.json, a resource with the
//   window's title, frame and smallest size.
// - the main window and its "loaded from the interface file" step: MainShellWindow
//   (a QQuickView) and its load().
// - the toolkit's view controller that hosts the application: ViewHost, which loads
//   libApp.so and hands the window to its entry routine on the next turn of the loop,
//   after the services are registered.
// - the native plug-ins: the platform services, registered by registerPlugins() in
//   their fixed order, each under its own key.
// - entitlements, the bundle and its signing: none on this platform.

#include "main/app_entry.h"
#include "platform/linux_services.h"
#include "platform/media/mpv_library.h"
#include "platform/registry.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <QQuickView>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <memory>
#include <thread>

#ifdef LUNOR_TESTING
#include <QImage>
#endif

namespace {

// The main window's settings from the interface file.
struct Interface
{
    QString title = QStringLiteral("Lunor Live");
    QRect frame{80, 60, 1280, 720};
    QSize minimumSize{960, 540};
};

Interface readInterface()
{
    Interface in;
    QFile file(QStringLiteral(":/runner/main_window.json"));
    if (!file.open(QIODevice::ReadOnly))
        return in;
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    if (root.value(QLatin1String("title")).isString())
        in.title = root.value(QLatin1String("title")).toString();
    const QJsonObject frame = root.value(QLatin1String("frame")).toObject();
    if (!frame.isEmpty())
        in.frame = QRect(frame.value(QLatin1String("x")).toInt(), frame.value(QLatin1String("y")).toInt(),
                         frame.value(QLatin1String("width")).toInt(1280), frame.value(QLatin1String("height")).toInt(720));
    const QJsonObject min = root.value(QLatin1String("minimumSize")).toObject();
    if (!min.isEmpty())
        in.minimumSize = QSize(min.value(QLatin1String("width")).toInt(), min.value(QLatin1String("height")).toInt());
    return in;
}

// Hosts the application library in a window: loads it and runs its entry routine.
class ViewHost
{
public:
    // The library sits beside the program in the build tree and in an installed tree.
    ViewHost()
        : m_library(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libApp.so")))
    {
        if (!m_library.load()) {
            m_error = QStringLiteral("cannot load the application library: ") + m_library.errorString();
            return;
        }
        m_entry = reinterpret_cast<LunorAppEntry>(m_library.resolve(LUNOR_APP_ENTRY_SYMBOL));
        if (!m_entry)
            m_error = QStringLiteral("the application library has no entry routine: ") + m_library.errorString();
    }

    bool isLoaded() const { return m_entry != nullptr; }
    QString error() const { return m_error; }

    // Runs the application in `view` on the next turn of the event loop; a failure to
    // start ends the loop with the entry routine's code.
    void runQueued(QQuickView *view)
    {
        QMetaObject::invokeMethod(
            view,
            [entry = m_entry, view] {
                if (const int rc = entry(view); rc != 0) {
                    std::fprintf(stderr, "Lunor_Live: the application did not start (%d)\n", rc);
                    QCoreApplication::exit(rc);
                }
            },
            Qt::QueuedConnection);
    }

private:
    QLibrary m_library;
    LunorAppEntry m_entry = nullptr;
    QString m_error;
};

class MainShellWindow : public QQuickView
{
public:
    explicit MainShellWindow(const Interface &in)
    {
        setTitle(in.title);
        setGeometry(in.frame);
        setMinimumSize(in.minimumSize);
    }

    // The window's set-up once the interface file has made it. False (with the error
    // in error()) when the application library cannot be loaded.
    bool load()
    {
        m_host = std::make_unique<ViewHost>();
        if (!m_host->isLoaded())
            return false;
        const QRect frame = geometry();
        // The host's view fills the window.
        setResizeMode(QQuickView::SizeRootObjectToView);
        setGeometry(frame);
        requestUpdate();
        lunor::platform::registerPlugins(lunor::platform::Registry::instance());
        m_host->runQueued(this);
        return true;
    }

    QString error() const { return m_host ? m_host->error() : QString(); }

private:
    std::unique_ptr<ViewHost> m_host;
};

#ifdef LUNOR_TESTING
// Test builds only: take a picture of the window, report its frame, close it or quit
// after a while, so window tests can check what a viewer would see.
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
            const QRect g = view.geometry();
            std::fprintf(stderr, "frame %d %d %d %d\n", g.x(), g.y(), g.width(), g.height());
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
    QGuiApplication::setApplicationVersion(QStringLiteral(LUNOR_VERSION));
    QGuiApplication::setQuitOnLastWindowClosed(true);
    // The media engine refuses to start under a locale with another decimal point.
    std::setlocale(LC_NUMERIC, "C");

    // libmpv and the libraries behind it take a tenth of a second or more to open: that
    // is done on a thread of its own while the window loads, not on the UI thread when
    // the first player starts.
    std::thread([] { (void)lunor::platform::mpvLibrary(); }).detach();

    MainShellWindow window(readInterface());
    if (!window.load()) {
        std::fprintf(stderr, "Lunor_Live: %s\n", qPrintable(window.error()));
        return 1;
    }

    const QStringList args = QCoreApplication::arguments();
    if (args.contains(QStringLiteral("--fullscreen"))) {
        window.showFullScreen();
        // Without a window manager a full-screen request is ignored; size it ourselves.
        if (QScreen *screen = window.screen())
            window.setGeometry(screen->geometry());
    } else {
        window.show();
    }
#ifdef LUNOR_TESTING
    scheduleTestHooks(window, args);
#endif
    return app.exec();
}
