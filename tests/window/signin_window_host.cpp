// Window tests of the sign-in screens: the application root in a real window against
// the test panel, driven by key events and clicks through the window system. Keeps a
// screenshot of each step.
//
//   signin_window_host login DIR  a wrong password shows "Incorrect login or password.",
//                                 the edge-case account reaches Discover; one or two columns
//   signin_window_host qr DIR     the QR code decodes (zbarimg) to the pair code the
//                                 panel issued; approving signs in within one poll
//                                 interval; denial and expiry show their texts
//   signin_window_host pin DIR    a wrong PIN clears and stays, the right one answers
//                                 true; Cancel, Escape and the barrier answer false
//   signin_window_host road DIR   the whole first start with the real entry routine and
//                                 splash gate: onboarding, sign-in, a wrong password, the
//                                 edge-case account reaching Discover; then a second run of
//                                 this program on the same data ("road-restart") goes
//                                 straight to Discover

#include "main/app_entry.h"
#include "platform/ui/navigator.h"
#include "screens/splash/splash_gate_state.h"
#include "screens/signin/pin_dialog.h"
#include "screens/signin/qr_show_state.h"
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

#include <httplib.h>

#include <QDir>
#include <QGuiApplication>
#include <QColor>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <functional>

using namespace lunor;
using namespace std::chrono_literals;

using namespace lunor::test::window;

namespace {

// In the focused password field: replaces its text, then Enter twice (on to the
// button, then Sign in).
void retypePassword(QQuickView &view, const QString &password)
{
    QTest::keyClick(&view, Qt::Key_End);
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(&view, Qt::Key_Backspace);
    typeText(view, password);
    QTest::keyClick(&view, Qt::Key_Return);
    QTest::keyClick(&view, Qt::Key_Return);
}

// The test panel's control plane for QR pairings: the latest pairing's field.
std::string qrControl(const test::TestPanel &panel, const std::string &query, const char *field = "pair_code")
{
    httplib::Client client("127.0.0.1", panel.httpPort());
    client.set_read_timeout(10);
    const auto res = client.Post(("/__control/qr?" + query).c_str());
    if (!res || res->status != 200)
        return {};
    const QJsonObject latest = QJsonDocument::fromJson(QByteArray::fromStdString(res->body))
                                   .object().value(QLatin1String("latest")).toObject();
    return latest.value(QLatin1String(field)).toString().toStdString();
}

struct Host
{
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::unique_ptr<test::TestPanel> panel;
    QTemporaryDir store;
};

int loginMode(QQuickView &view, const QString &dir)
{
    auto &nav = ui::Navigator::instance();
    nav.pushNamedAndRemoveAll(QStringLiteral("/login"));
    if (!waitUntil([] { return settledOn("Login"); }))
        return fail("the sign-in screen did not come in");
    QTest::qWait(1000); // the entrance fade
    shoot(view, dir, QStringLiteral("signin_login.png"));
    QQuickItem *layout = findItem(view.contentItem(), QStringLiteral("loginLayout"));
    if (!layout || layout->property("columns").toInt() != 2)
        return fail("a 1280 wide landscape window does not show two columns");

    // The remote: Down focuses the user name; type, Enter moves on to the password.
    QTest::keyClick(&view, Qt::Key_Down);
    typeText(view, QStringLiteral("edge"));
    QTest::keyClick(&view, Qt::Key_Return);
    typeText(view, QStringLiteral("wrong-one"));
    QTest::keyClick(&view, Qt::Key_Return); // to the button, without signing in
    if (ui::Navigator::instance().currentRoute()->screen() != QLatin1String("Login"))
        return fail("Enter in the password field did something else than moving on");
    QTest::keyClick(&view, Qt::Key_Return); // the button
    if (!waitUntil([] { return settledOn("AlertDialog"); }, 20000))
        return fail("a wrong password showed no alert");
    QTest::qWait(200);
    if (textOf(view, "alertMessage") != QLatin1String("Incorrect login or password."))
        return fail("the alert does not say \"Incorrect login or password.\"");
    shoot(view, dir, QStringLiteral("signin_wrong_password.png"));
    QTest::keyClick(&view, Qt::Key_Return); // OK
    if (!waitUntil([] { return settledOn("Login"); }))
        return fail("OK did not close the alert");
    if (textOf(view, "signInButton").isEmpty() && !findItem(view.contentItem(), QStringLiteral("signInButton")))
        return fail("no Sign in button after the failure");
    if (findItem(view.contentItem(), QStringLiteral("signInButton"))->property("label").toString() != QLatin1String("Sign in"))
        return fail("the button stayed on its busy label");

    // Fix the password: Up twice from the button and Down again reach the password field.
    QTest::keyClick(&view, Qt::Key_Up);
    QTest::keyClick(&view, Qt::Key_Up);
    QTest::keyClick(&view, Qt::Key_Down);
    retypePassword(view, QString::fromLatin1(test::kEdgePassword));
    if (!waitUntil([] { return settledOn("DiscoverScreen"); }, 20000))
        return fail("the edge-case account did not reach Discover");
    shoot(view, dir, QStringLiteral("signin_discover.png"));
    const auto token = LocalStorage::getToken();
    if (!token || *token != SablewaveBackend::token(QStringLiteral("edge"), QString::fromLatin1(test::kEdgePassword)))
        return fail("no session token was stored");

    // One column below 900 wide.
    nav.pushNamedAndRemoveAll(QStringLiteral("/login"));
    view.resize(899, 600);
    if (!waitUntil([] { return settledOn("Login"); }))
        return fail("the sign-in screen did not come back");
    layout = findItem(view.contentItem(), QStringLiteral("loginLayout"));
    if (!layout || !waitUntil([&] { return layout->property("columns").toInt() == 1; }))
        return fail("899 wide does not show one column");
    view.resize(900, 600);
    if (!waitUntil([&] { return layout->property("columns").toInt() == 2; }))
        return fail("900 wide does not show two columns");
    return 0;
}

QrShowScreenState *qrState(QQuickView &view)
{
    QQuickItem *screen = findItem(view.contentItem(), QStringLiteral("qrShowScreen"));
    return screen ? screen->findChild<QrShowScreenState *>() : nullptr;
}

// Decodes the QR panel of the window with zbarimg.
QString decodeQr(QQuickView &view, const QString &dir)
{
    QQuickItem *panel = findItem(view.contentItem(), QStringLiteral("qrPanel"));
    if (!panel)
        return {};
    const QRectF rect = panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height()));
    const QImage shot = view.grabWindow();
    const qreal dpr = shot.devicePixelRatio();
    const QImage crop = shot.copy(QRect(int(rect.x() * dpr), int(rect.y() * dpr), int(rect.width() * dpr),
                                        int(rect.height() * dpr)));
    const QString path = QDir(dir).filePath(QStringLiteral("signin_qr_panel.png"));
    crop.save(path);
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    if (!zbar.waitForFinished(20000))
        return {};
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

int qrMode(QQuickView &view, const QString &dir, Host &host)
{
    auto &nav = ui::Navigator::instance();
    nav.pushNamedAndRemoveAll(QStringLiteral("/login"));
    if (!waitUntil([] { return settledOn("Login"); }))
        return fail("the sign-in screen did not come in");
    QQuickItem *phoneLink = findItem(view.contentItem(), QStringLiteral("phoneLink"));
    if (!phoneLink)
        return fail("no \"Sign in with phone\" link");
    QTest::qWait(1000);
    click(view, phoneLink);
    if (!waitUntil([] { return settledOn("QrShowScreen"); }))
        return fail("the QR screen did not open");
    QrShowScreenState *qr = qrState(view);
    if (!qr || !waitUntil([&] { return qr->phase() == QrShowScreenState::Phase::Waiting; }, 20000))
        return fail("no code arrived");
    // Whole seconds are floored: the first tick shows 1:59 (less than two minutes left).
    host.clock->advance(1s);
    QTest::qWait(300);
    if (textOf(view, "qrCountdown") != QLatin1String("Code expires in 1:59"))
        return fail("the countdown does not start at 1:59");
    const std::string issued = qrControl(*host.panel, "");
    const QString decoded = decodeQr(view, dir);
    if (decoded.toStdString() != issued || issued.empty()) {
        std::fprintf(stderr, "decoded \"%s\", issued \"%s\"\n", qPrintable(decoded), issued.c_str());
        return fail("the QR code does not decode to the pair code the panel issued");
    }
    if (textOf(view, "qrGroupedCode") != qr->groupedCode())
        return fail("the grouped code is not shown");
    shoot(view, dir, QStringLiteral("signin_qr_waiting.png"));

    // Down to 0:20, a poll interval at a time: the countdown turns red.
    while (qr->remaining() > 20s) {
        host.clock->advance(std::min<std::chrono::milliseconds>(qr->interval(), qr->remaining() - 20s));
        if (!waitUntil([&] { return !qr->isPolling(); }, 20000))
            return fail("a poll did not come back");
    }
    QTest::qWait(100);
    QQuickItem *countdown = findItem(view.contentItem(), QStringLiteral("qrCountdown"));
    if (textOf(view, "qrCountdown") != QLatin1String("Code expires in 0:20")
        || !countdown || countdown->property("color").value<QColor>() != QColor(0xFF, 0x3B, 0x5C))
        return fail("the countdown is not red at 0:20");
    shoot(view, dir, QStringLiteral("signin_qr_0_20.png"));

    // Approved on the panel: one poll interval later the television is signed in.
    qrControl(*host.panel, "approve=1");
    host.clock->advance(qr->interval());
    if (!waitUntil([&] { return qr->phase() == QrShowScreenState::Phase::Success; }, 20000))
        return fail("approving did not sign in within one poll interval");
    QTest::qWait(300);
    shoot(view, dir, QStringLiteral("signin_qr_success.png"));
    host.clock->advance(QrShowScreenState::kSuccessPause);
    if (!waitUntil([] { return settledOn("DiscoverScreen"); }, 20000))
        return fail("the signed-in television did not reach Discover");

    // Denied on the phone.
    blockingWait(LocalStorage::removeToken());
    nav.pushNamedAndRemoveAll(QStringLiteral("/login"));
    if (!waitUntil([] { return settledOn("Login"); }))
        return fail("the sign-in screen did not come back");
    QTest::qWait(1000);
    click(view, findItem(view.contentItem(), QStringLiteral("phoneLink")));
    if (!waitUntil([] { return settledOn("QrShowScreen"); }))
        return fail("the QR screen did not open again");
    qr = qrState(view);
    if (!qr || !waitUntil([&] { return qr->phase() == QrShowScreenState::Phase::Waiting; }, 20000))
        return fail("no second code");
    qrControl(*host.panel, "deny=1");
    host.clock->advance(qr->interval());
    if (!waitUntil([&] { return textOf(view, "qrInfoTitle") == QLatin1String("Sign-in was declined on the phone"); }, 20000))
        return fail("denial does not show its text");
    QTest::qWait(300);
    shoot(view, dir, QStringLiteral("signin_qr_denied.png"));

    // "New code", then two expiries in a row.
    click(view, findItem(view.contentItem(), QStringLiteral("qrNewCode")));
    if (!waitUntil([&] { return qr->phase() == QrShowScreenState::Phase::Waiting; }, 20000))
        return fail("\"New code\" brought no code");
    for (int i = 0; i < 2; ++i) {
        const QString before = qr->pairCode();
        qrControl(*host.panel, "expire=1");
        host.clock->advance(qr->interval());
        if (i == 0 && !waitUntil([&] { return qr->phase() == QrShowScreenState::Phase::Waiting && qr->pairCode() != before; }, 20000))
            return fail("the first expiry was not renewed by itself");
    }
    if (!waitUntil([&] { return textOf(view, "qrInfoTitle") == QLatin1String("Code expired"); }, 20000))
        return fail("the second expiry does not show \"Code expired\"");
    QTest::qWait(300);
    shoot(view, dir, QStringLiteral("signin_qr_expired.png"));

    // "Use password" goes back to the sign-in screen, unchanged.
    click(view, findItem(view.contentItem(), QStringLiteral("qrUsePassword")));
    if (!waitUntil([] { return settledOn("Login"); }))
        return fail("\"Use password\" did not return to the sign-in screen");
    return 0;
}

QCoro::Task<> askPin(bool *done, bool *answer)
{
    *answer = co_await pin_dialog::promptParentalPin(nullptr, QStringLiteral("Kids <b>TV</b>"));
    *done = true;
}

int pinMode(QQuickView &view, const QString &dir)
{
    blockingWait(LocalStorage::setParentalPin(QStringLiteral("1234")));
    auto &nav = ui::Navigator::instance();
    nav.pushNamedAndRemoveAll(QStringLiteral("/login"));
    if (!waitUntil([] { return settledOn("Login"); }))
        return fail("the screen below did not come in");

    struct Round
    {
        const char *how;
        std::function<void()> close;
        bool expected;
    };
    const std::vector<Round> rounds{
        {"right PIN", [&] {
             typeText(view, QStringLiteral("0000"));
             QTest::qWait(100);
             if (findItem(view.contentItem(), QStringLiteral("pinField"))->property("text").toString().isEmpty()
                 && settledOn("PinDialog"))
                 shoot(view, dir, QStringLiteral("signin_pin.png"));
             typeText(view, QStringLiteral("1234"));
         }, true},
        {"Cancel", [&] { click(view, findItem(view.contentItem(), QStringLiteral("pinCancel"))); }, false},
        {"Escape", [&] { QTest::keyClick(&view, Qt::Key_Escape); }, false},
        {"barrier", [&] { QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(10, view.height() - 10)); }, false},
    };
    for (const Round &r : rounds) {
        bool done = false, answer = !r.expected;
        askPin(&done, &answer);
        if (!waitUntil([] { return settledOn("PinDialog"); }))
            return fail("the PIN question did not open");
        if (textOf(view, "pinQuestion") != QLatin1String("Enter PIN to watch Kids <b>TV</b>"))
            return fail("the question does not name the channel as it is");
        if (!findItem(view.contentItem(), QStringLiteral("pinField"))->hasActiveFocus())
            return fail("the PIN field does not have the focus");
        if (QString::fromLatin1(r.how) == QLatin1String("right PIN")) {
            typeText(view, QStringLiteral("999"));
            QTest::qWait(50);
            if (findItem(view.contentItem(), QStringLiteral("pinField"))->property("text").toString() != QLatin1String("999"))
                return fail("three characters were checked");
            QTest::keyClick(&view, Qt::Key_9);
            QTest::qWait(50);
            if (!findItem(view.contentItem(), QStringLiteral("pinField"))->property("text").toString().isEmpty() || done)
                return fail("a wrong PIN did not clear the field, or closed the question");
        }
        r.close();
        if (!waitUntil([&] { return done; }))
            return fail("the question did not close");
        if (answer != r.expected) {
            std::fprintf(stderr, "%s answered %d\n", r.how, int(answer));
            return fail("wrong answer");
        }
        if (!waitUntil([] { return settledOn("Login"); }))
            return fail("the question did not go away");
    }
    return 0;
}


SplashGateState *gateOf(QQuickView &view)
{
    QQuickItem *gate = findItem(view.contentItem(), QStringLiteral("splashGate"));
    return gate ? gate->findChild<SplashGateState *>() : nullptr;
}

// The splash gate is the only route and shows `screen` (whose root is `item`) in its place.
bool gateShows(QQuickView &view, const char *screen, const char *item)
{
    SplashGateState *gate = gateOf(view);
    return gate && gate->shownScreen() == QLatin1String(screen) && settledOn("SplashGate")
        && findItem(view.contentItem(), QString::fromLatin1(item));
}

void enterCredentials(QQuickView &view, const QString &user, const QString &password)
{
    QTest::keyClick(&view, Qt::Key_Down); // the user name
    typeText(view, user);
    QTest::keyClick(&view, Qt::Key_Return);
    typeText(view, password);
    QTest::keyClick(&view, Qt::Key_Return); // on to the button
    QTest::keyClick(&view, Qt::Key_Return); // Sign in
}

int roadMode(QQuickView &view, const QString &dir)
{
    if (!waitUntil([&] { return gateShows(view, "OnboardingScreen", "onboardingScreen"); }))
        return fail("the first start did not show onboarding");
    QTest::qWait(400);
    shoot(view, dir, QStringLiteral("signin_road_1_onboarding.png"));
    // The main button has the focus: Next four times, then Get Started.
    for (int page = 1; page <= 4; ++page) {
        QTest::keyClick(&view, Qt::Key_Return);
        auto *next = findItem(view.contentItem(), QStringLiteral("onboardingNext"));
        const char *label = page == 4 ? "Get Started" : "Next";
        if (!next || !waitUntil([&] { return next->property("label").toString() == QLatin1String(label); }))
            return fail("the pages did not move on with the main button");
        QTest::qWait(450);
    }
    shoot(view, dir, QStringLiteral("signin_road_2_last_page.png"));
    QTest::keyClick(&view, Qt::Key_Return);
    if (!waitUntil([&] { return gateShows(view, "Login", "loginScreen"); }))
        return fail("finishing onboarding did not show the sign-in screen");
    if (!LocalStorage::hasSeenOnboarding())
        return fail("the onboarding mark was not stored");
    QTest::qWait(1000);
    shoot(view, dir, QStringLiteral("signin_road_3_login.png"));

    enterCredentials(view, QString::fromLatin1(test::kEdgeUser), QStringLiteral("wrong-password"));
    if (!waitUntil([] { return settledOn("AlertDialog"); }, 20000))
        return fail("a wrong password showed no alert");
    QTest::qWait(200);
    if (textOf(view, "alertMessage") != QLatin1String("Incorrect login or password."))
        return fail("the alert does not say \"Incorrect login or password.\"");
    shoot(view, dir, QStringLiteral("signin_road_4_wrong_password.png"));
    QTest::keyClick(&view, Qt::Key_Return);
    if (!waitUntil([] { return settledOn("SplashGate"); }))
        return fail("OK did not close the alert");

    // The fields keep their texts after a failure: Up from the button to the password.
    QTest::keyClick(&view, Qt::Key_Up);
    retypePassword(view, QString::fromLatin1(test::kEdgePassword));
    if (!waitUntil([] { return settledOn("DiscoverScreen"); }, 20000))
        return fail("the edge-case account did not reach Discover");
    QTest::qWait(300);
    shoot(view, dir, QStringLiteral("signin_road_5_discover.png"));
    // Wait until the token is in the keyring, then start the program again.
    QTest::qWait(500);
    QProcess again;
    again.setProcessChannelMode(QProcess::ForwardedChannels);
    again.start(QCoreApplication::applicationFilePath(), {QStringLiteral("road-restart"), dir});
    if (!again.waitForFinished(120000) || again.exitStatus() != QProcess::NormalExit || again.exitCode() != 0)
        return fail("the restart did not go straight to Discover");
    return 0;
}

int roadRestartMode(QQuickView &view, const QString &dir)
{
    if (!waitUntil([&] { return gateShows(view, "DiscoverScreen", "placeholderRoute")
                                || gateShows(view, "DiscoverScreen", "discoverScreen"); }, 20000))
        return fail("a restart with a stored token did not show Discover");
    QTest::qWait(300);
    shoot(view, dir, QStringLiteral("signin_road_6_restart.png"));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const auto [mode, dir] = hostArgs(argc, argv);
    const bool road = mode.startsWith(QLatin1String("road"));
    // A data folder of its own for every run; the restart reuses the first run's.
    std::unique_ptr<QTemporaryDir> data;
    if (mode != QLatin1String("road-restart")) {
        data = std::make_unique<QTemporaryDir>();
        qputenv("XDG_DATA_HOME", data->path().toLocal8Bit());
    }
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("lunor-live"));
    QGuiApplication::setOrganizationName(QStringLiteral("lunor"));
    if (dir.isEmpty())
        return fail("usage: signin_window_host login|qr|pin|road SCREENSHOT_DIR");

    Host host;
    if (mode != QLatin1String("pin")) {
        host.panel = std::make_unique<test::TestPanel>();
        HttpClient::setTestCaFile(QString::fromStdString(host.panel->caPath()));
        if (!SablewaveBackend::setOriginForTests(QUrl(QString::fromStdString(host.panel->httpsOrigin()))))
            return fail("the panel origin was refused");
    }
    if (road) {
        // The real keyring of the test session: the token must survive the restart.
        platform::registerPlugins(platform::Registry::instance());
    } else {
        platform::Registry::instance().provide<platform::SecureStore>(std::make_shared<test::MemorySecureStore>());
        platform::Registry::instance().provide<platform::Preferences>(platform::createSqlitePreferences());
        Clock::setInstance(host.clock);
    }
    blockingWait(LocalStorage::init());
    if (mode == QLatin1String("road"))
        blockingWait(LocalStorage::removeToken());
    page_transitions::setReduceMotionSource([] { return false; });

    int rc = 0;
    {
        QQuickView view;
        if (const int failed = showApplication(view))
            return failed;

        if (mode == QLatin1String("login"))
            rc = loginMode(view, dir);
        else if (mode == QLatin1String("qr"))
            rc = qrMode(view, dir, host);
        else if (mode == QLatin1String("pin"))
            rc = pinMode(view, dir);
        else if (mode == QLatin1String("road"))
            rc = roadMode(view, dir);
        else if (mode == QLatin1String("road-restart"))
            rc = roadRestartMode(view, dir);
        else
            rc = fail("unknown mode");
        endOnLogin();
    }
    // The keyring outlives the run: leave no token in it.
    if (mode == QLatin1String("road-restart") || (mode == QLatin1String("road") && rc != 0))
        blockingWait(LocalStorage::removeToken());
    Clock::setInstance(nullptr);
    return rc;
}
