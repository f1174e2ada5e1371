// Window tests of the Home browser and the shared controls it brings: the application
// root in a real window against the test panel. Keeps screenshots of what it saw.
//
//   home_window_host widgets DIR   the series and account controls, the image views
//                                  (a served picture, one answering 404, an empty
//                                  address that requests nothing) and the skeleton

#include "main/app_entry.h"
#include "platform/ui/navigator.h"
#include "services/local_storage.h"
#include "services/sablewave_backend.h"
#include "theme/page_transitions.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/http.h"

#include "platform/linux_services.h"
#include "platform/preferences.h"
#include "platform/registry.h"

#include "support/memory_secure_store.h"
#include "support/panel_fixture.h"

#include "window_host.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace lunor;
using namespace lunor::test::window;

namespace {

QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name && root->isVisible())
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}

QQuickItem *findItem(QQuickView &view, const char *name)
{
    return findItem(view.contentItem(), QString::fromLatin1(name));
}

bool settledOn(const QString &screen)
{
    auto &nav = ui::Navigator::instance();
    ui::Route *top = nav.currentRoute();
    return top && top->screen() == screen && top->isEntered() && nav.displayed().size() == nav.stack().size();
}

struct Host
{
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::unique_ptr<test::TestPanel> panel;
};

// Image status as QML's Image reports it.
constexpr int kImageReady = 1;

int widgetsMode(QQuickView &view, const QString &dir, Host &host)
{
    const QString origin = QString::fromStdString(host.panel->httpOrigin());
    const QString logo = origin + QStringLiteral("/img/logo-home.png");
    const QString missing = origin + QStringLiteral("/img/missing-home.png");
    host.panel->clearLog();

    auto &nav = ui::Navigator::instance();
    nav.pushReplacement(makeCinemaPageRoute(QUrl::fromLocalFile(QStringLiteral(LUNOR_SOURCE_DIR "/tests/window/home_widgets_view.qml")),
                                            {{QStringLiteral("logoUrl"), logo}, {QStringLiteral("missingUrl"), missing}},
                                            QStringLiteral("HomeWidgets")));
    if (!waitUntil([] { return settledOn(QStringLiteral("HomeWidgets")); }))
        return fail("the widgets screen did not come in");

    QQuickItem *served = findItem(view, "imageLogo");
    QQuickItem *broken = findItem(view, "imageMissing");
    QQuickItem *empty = findItem(view, "imageEmpty");
    if (!served || !broken || !empty)
        return fail("the image views are missing");
    if (!waitUntil([&] { return served->property("status").toInt() == kImageReady; }))
        return fail("the served picture did not show");
    if (!waitUntil([&] { return broken->property("showsTile").toBool(); }))
        return fail("the picture answering 404 does not show the grey tile");
    if (!empty->property("showsTile").toBool())
        return fail("the empty address does not show the grey tile");
    QQuickItem *cachedEmpty = findItem(view, "cachedEmpty");
    if (!cachedEmpty || cachedEmpty->property("errorText").toString() != QLatin1String("empty url"))
        return fail("CachedImage with an empty address did not report \"empty url\"");

    // Every request the page made names one of the two pictures: the empty address
    // asked for nothing.
    const auto log = host.panel->log();
    int logoRequests = 0, missingRequests = 0;
    for (const auto &entry : log) {
        if (entry.path == "/img/logo-home.png")
            ++logoRequests;
        else if (entry.path == "/img/missing-home.png")
            ++missingRequests;
        else
            return fail(("an unexpected request: " + entry.path).c_str());
    }
    if (logoRequests < 1 || missingRequests < 1)
        return fail("the pictures were not requested");

    QQuickItem *skeleton = findItem(view, "skeleton");
    if (!skeleton || skeleton->property("count").toInt() != 10)
        return fail("no skeleton of 10 rows");

    // The focused button shows its white border; Enter taps it; the disabled one takes
    // focus but does nothing.
    QQuickItem *root = view.rootObject();
    QQuickItem *page = findItem(view, "buttonFocused");
    if (!page || !page->hasActiveFocus())
        return fail("the autofocus button has no focus");
    QTest::qWait(300);
    shoot(view, dir, QStringLiteral("home_widgets.png"));
    QQuickItem *screen = page;
    while (screen && !screen->property("taps").isValid())
        screen = screen->parentItem();
    if (!screen)
        return fail("no screen root");
    Q_UNUSED(root);
    QTest::keyClick(&view, Qt::Key_Return);
    if (screen->property("taps").toInt() != 1)
        return fail("Enter on the focused button did not tap it");
    QQuickItem *disabled = findItem(view, "buttonDisabled");
    disabled->forceActiveFocus();
    QTest::keyClick(&view, Qt::Key_Return);
    if (!disabled->hasActiveFocus() || screen->property("taps").toInt() != 1)
        return fail("the button without an action did something or took no focus");
    if (qAbs(disabled->opacity() - 0.4) > 0.01)
        return fail("the button without an action is not drawn at 40 %");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    qputenv("XDG_CACHE_HOME", data.path().toLocal8Bit());
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("lunor-live"));
    QGuiApplication::setOrganizationName(QStringLiteral("lunor"));
    if (argc < 3)
        return fail("usage: home_window_host widgets SCREENSHOT_DIR");
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString dir = QString::fromLocal8Bit(argv[2]);

    Host host;
    host.panel = std::make_unique<test::TestPanel>();
    HttpClient::setTestCaFile(QString::fromStdString(host.panel->caPath()));
    if (!SablewaveBackend::setOriginForTests(QUrl(QString::fromStdString(host.panel->httpsOrigin()))))
        return fail("the panel origin was refused");
    platform::Registry::instance().provide<platform::SecureStore>(std::make_shared<test::MemorySecureStore>());
    platform::Registry::instance().provide<platform::Preferences>(platform::createSqlitePreferences());
    blockingWait(LocalStorage::init());
    page_transitions::setReduceMotionSource([] { return false; });

    QQuickView view;
    view.resize(1280, 720);
    if (lunor_app_entry(&view) != 0)
        return fail("the application root did not load");
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return fail("the window was not shown");
    view.requestActivate();
    (void)QTest::qWaitForWindowActive(&view);

    if (mode == QLatin1String("widgets"))
        return widgetsMode(view, dir, host);
    return fail("unknown mode");
}
