// Window tests of the account and settings screens: the application root in a real
// window against the test panel, driven by key events and clicks through the window
// system. Keeps a screenshot of each step.
//
//   account_window_host account DIR      "My account" lists the demo user's devices,
//                                        "Stop" leaves one fewer (the panel saw the
//                                        request); a password change keeps the program
//                                        signed in and the panel refuses the old one; a
//                                        voucher moves "Valid until"
//   account_window_host unsupported DIR  a panel without the extension: the reduced card
//   account_window_host expiry DIR       an account ending in 2 days shows the notice
//                                        once, and not again the same day after the
//                                        store is opened anew
//   account_window_host settings DIR     toggles and pickers store their choice, Escape
//                                        in a picker writes nothing, the adaptive format
//                                        makes channel addresses end in ".m3u8"
//   account_window_host parental DIR     set a PIN, lock a channel, the gate's lockout
//                                        on the virtual clock, the wipe
//   account_window_host hub DIR          "/ad" with Left, Right and Enter; Back stays
//   account_window_host links DIR        the sign-in screen's two links by arrows alone
//   account_window_host qrscan DIR       approving and denying, on "Sign in a TV", the
//                                        code of a pairing the panel started

#include "main/app_entry.h"
#include "platform/ui/navigator.h"
#include "providers/list_provider.h"
#include "screens/account/account_state.h"
#include "screens/parental/parental_state.h"
#include "services/catalog_repository.h"
#include "services/local_storage.h"
#include "services/sablewave_backend.h"
#include "theme/page_transitions.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/http.h"
#include "widgets/snack_bars.h"
#include "widgets/watchers/sablewave_watcher.h"

#include "platform/linux_services.h"
#include "platform/preferences.h"
#include "platform/registry.h"

#include "support/memory_secure_store.h"
#include "support/panel_fixture.h"

#include "window_host.h"

#include <httplib.h>

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cstdio>

using namespace lunor;
using namespace std::chrono_literals;
using namespace lunor::test::window;

namespace {

bool open(const char *route, const char *screen)
{
    ui::Navigator::instance().pushNamed(QString::fromLatin1(route));
    return waitUntil([&] { return settledOn(screen); });
}

int accountMode(QQuickView &view, const QString &dir, test::TestPanel &panel)
{
    if (!open("/subscription", "AccountScreen"))
        return fail("\"/subscription\" did not open the account screen");
    if (!waitUntil([&] { return findAll(view.contentItem(), QStringLiteral("accountConnection")).size() == 2; }, 20000))
        return fail("the demo user's two devices with an id are not listed");
    QTest::qWait(400);
    shoot(view, dir, QStringLiteral("account_devices.png"));

    panel.clearLog();
    clickItem(view, findAll(view.contentItem(), QStringLiteral("accountStop")).first());
    if (!waitUntil([&] { return findAll(view.contentItem(), QStringLiteral("accountConnection")).size() == 1; }, 20000))
        return fail("\"Stop\" did not leave one device fewer");
    if (panel.log("/app/kick").size() != 1)
        return fail("the panel did not see one stop request");
    if (findItem(view.contentItem(), QStringLiteral("accountStopAll")))
        return fail("\"Stop all others\" shows with one device");
    shoot(view, dir, QStringLiteral("account_after_stop.png"));

    // The password: typed in the dialog, then the panel refuses the old one. (The stop's
    // toast stays on the virtual clock: drop it so the next one shows.)
    SnackBars::instance().clear();
    if (!click(view, "accountChangePassword"))
        return fail("no \"Change password\"");
    if (!waitUntil([] { return settledOn("AccountAskDialog"); }))
        return fail("the password dialog did not open");
    typeText(view, QStringLiteral("new-pass_42"));
    shoot(view, dir, QStringLiteral("account_password_dialog.png"));
    QTest::keyClick(&view, Qt::Key_Return);
    const QString fresh = SablewaveBackend::token(QStringLiteral("demo"), QStringLiteral("new-pass_42"));
    if (!waitUntil([&] { return LocalStorage::getToken() == fresh; }, 20000))
        return fail("the new session token was not stored");
    if (!waitUntil([] { return SnackBars::instance().text().startsWith(QLatin1String("Password changed.")); }))
        return fail("no \"Password changed.\" toast");
    httplib::Client client("127.0.0.1", panel.httpPort());
    const auto old = client.Get(test::TestPanel::apiTarget("demo", "lunor-demo").c_str());
    if (!old || old->body.find("\"auth\":0") == std::string::npos)
        return fail("the panel still takes the old password");
    if (!waitUntil([&] { return findItem(view.contentItem(), QStringLiteral("accountSubscription")) != nullptr; }, 20000))
        return fail("the account did not load again with the new password");

    // A voucher moves "Valid until".
    const QString before = textOf(view, "accountExpiry");
    if (!click(view, "accountRedeem"))
        return fail("no \"Redeem a voucher\"");
    if (!waitUntil([] { return settledOn("AccountAskDialog"); }))
        return fail("the voucher dialog did not open");
    typeText(view, QStringLiteral("LUNOR-VALID-1"));
    QTest::keyClick(&view, Qt::Key_Return);
    if (!waitUntil([&] { const QString now = textOf(view, "accountExpiry");
                         return !now.isEmpty() && now != before; }, 20000))
        return fail("the voucher did not move \"Valid until\"");
    QTest::qWait(300);
    shoot(view, dir, QStringLiteral("account_voucher.png"));
    return 0;
}

int unsupportedMode(QQuickView &view, const QString &dir, test::TestPanel &panel)
{
    panel.accountExtension(false);
    SablewaveBackend::expiresAt = 1924992000;
    if (!open("/subscription", "AccountScreen"))
        return fail("the account screen did not open");
    if (!waitUntil([&] { return findItem(view.contentItem(), QStringLiteral("accountUnsupported")) != nullptr; }, 20000))
        return fail("no reduced card");
    if (!textOf(view, "accountUnsupportedExpiry").startsWith(QLatin1String("Valid until ")))
        return fail("the reduced card does not show the noted expiry");
    if (findItem(view.contentItem(), QStringLiteral("accountChangePassword")))
        return fail("the reduced card offers a password change");
    QTest::qWait(300);
    shoot(view, dir, QStringLiteral("account_unsupported.png"));
    return 0;
}

int expiryMode(QQuickView &view, const QString &dir, test::TestPanel &panel, const QString &store)
{
    panel.accountEndsIn(2 * 86400 + 3600);
    if (!open("/settings", "SettingsScreen"))
        return fail("the screen below did not open");
    detach(CatalogRepository::refreshProfile(0ms), "profile");
    if (!waitUntil([] { return settledOn("ExpiryNotice"); }, 20000))
        return fail("an account ending in 2 days showed no notice");
    if (!textOf(view, "expiryText").contains(QLatin1String("(in 2 days)")))
        return fail("the notice does not say \"in 2 days\"");
    QTest::qWait(300);
    shoot(view, dir, QStringLiteral("account_expiry_notice.png"));
    if (!findItem(view.contentItem(), QStringLiteral("expiryMyAccount"))->hasActiveFocus())
        return fail("\"My account\" does not have the focus");
    if (!click(view, "expiryLater"))
        return fail("no \"Later\"");
    if (!waitUntil([] { return settledOn("SettingsScreen"); }))
        return fail("\"Later\" did not close the notice");

    // Again the same day: nothing; also with the store opened anew (as after a restart).
    detach(CatalogRepository::refreshProfile(0ms), "profile");
    QTest::qWait(2000);
    if (!settledOn("SettingsScreen"))
        return fail("the notice showed twice on one day");
    blockingWait(LocalStorage::init(store));
    SablewaveWatcherState fresh;
    fresh.onProfile();
    QTest::qWait(1000);
    if (!settledOn("SettingsScreen") || fresh.noticeOpen())
        return fail("the notice showed again the same day after a restart");
    return 0;
}

int settingsMode(QQuickView &view, const QString &dir)
{
    blockingWait(CatalogRepository::playlist(true));
    if (!open("/settings", "SettingsScreen"))
        return fail("\"/settings\" did not open");
    QTest::qWait(300);
    shoot(view, dir, QStringLiteral("settings.png"));
    if (textOf(view, "settingsVersion").isEmpty())
        return fail("no version row");

    // A toggle row, by click.
    if (!click(view, "settingsSubtitles") || !waitUntil([] { return LocalStorage::getSubtitlesEnabled(); }))
        return fail("the subtitles row did not store its choice");

    // Escape in a picker writes nothing.
    if (!click(view, "settingsFormat") || !waitUntil([] { return settledOn("OptionSheet"); }))
        return fail("the format picker did not open");
    shoot(view, dir, QStringLiteral("settings_format_sheet.png"));
    QTest::keyClick(&view, Qt::Key_Escape);
    if (!waitUntil([] { return settledOn("SettingsScreen"); }))
        return fail("Escape did not close the picker");
    if (LocalStorage::prefKeys().contains(QStringLiteral("sw_live_format")))
        return fail("Escape in the picker wrote a format");

    // The adaptive format: channel addresses end in ".m3u8".
    if (!click(view, "settingsFormat") || !waitUntil([] { return settledOn("OptionSheet"); }))
        return fail("the format picker did not open again");
    if (!click(view, "option_Adaptive (HLS)"))
        return fail("no \"Adaptive (HLS)\" option");
    if (!waitUntil([] { return LocalStorage::getLiveFormat() == QLatin1String("m3u8"); }))
        return fail("the format was not stored");
    const auto hls = [] {
        const ChannelList &list = ListProvider::instance().list();
        return list && !list->empty() && list->front()->url().endsWith(QLatin1String(".m3u8"));
    };
    if (!waitUntil(hls, 20000))
        return fail("the channel addresses do not end in .m3u8");
    if (textOf(view, "settingsFormat").isEmpty() && !findItem(view.contentItem(), QStringLiteral("settingsFormat")))
        return fail("the format row went away");
    QTest::qWait(300);
    shoot(view, dir, QStringLiteral("settings_hls.png"));

    // The data usage screen shows the day's counter as the player writes it.
    blockingWait(LocalStorage::addDataUsage(3LL * 1024 * 1024 * 1024));
    if (!open("/data-usage", "DataUsageScreen"))
        return fail("\"/data-usage\" did not open");
    if (textOf(view, "dataUsageToday") != QLatin1String("3.00 GB"))
        return fail("today's counter is not shown");
    QQuickItem *bar = findItem(view.contentItem(), QStringLiteral("dataUsageBar"));
    QQuickItem *fill = findItem(view.contentItem(), QStringLiteral("dataUsageBarFill"));
    if (!bar || !fill || std::abs(fill->width() - bar->width()) > 0.5)
        return fail("the bar is not full above 2 GB");
    QTest::qWait(400);
    shoot(view, dir, QStringLiteral("data_usage.png"));
    return 0;
}

ParentalControlsScreenState *parentalState(QQuickView &view)
{
    QQuickItem *screen = findItem(view.contentItem(), QStringLiteral("parentalControlsScreen"));
    return screen ? screen->findChild<ParentalControlsScreenState *>() : nullptr;
}

int parentalMode(QQuickView &view, const QString &dir, VirtualClock &clock)
{
    blockingWait(CatalogRepository::playlist(true));
    if (!open("/parental-controls", "ParentalControlsScreen"))
        return fail("\"/parental-controls\" did not open");
    if (!click(view, "rowSwitch"))
        return fail("no switch");
    if (!waitUntil([] { return settledOn("SetPinDialog"); }))
        return fail("the switch did not ask for a PIN");
    QTest::qWait(300);
    typeText(view, QStringLiteral("1234"));
    QTest::qWait(200);
    typeText(view, QStringLiteral("1234"));
    if (!waitUntil([] { return LocalStorage::isParentalEnabled(); }))
        return fail("the PIN was not set");
    if (!waitUntil([&] { return findItem(view.contentItem(), QStringLiteral("parentalChannel_101")) != nullptr; }))
        return fail("no channel rows after setting the PIN");
    if (!click(view, "parentalChannel_101") || !waitUntil([] { return LocalStorage::isChannelLocked(QStringLiteral("101")); }))
        return fail("the channel did not lock");
    QTest::qWait(300);
    shoot(view, dir, QStringLiteral("parental_locked.png"));

    // Back in: the gate; three wrong entries lock the field for 60 s of virtual time.
    ui::Navigator::instance().pop();
    if (!open("/parental-controls", "ParentalControlsScreen"))
        return fail("the screen did not open again");
    ParentalControlsScreenState *state = parentalState(view);
    QQuickItem *field = findItem(view.contentItem(), QStringLiteral("parentalGateField"));
    if (!state || !field || !state->gateShown())
        return fail("no PIN gate");
    clickItem(view, field);
    for (const char *pin : {"0000", "1111", "2222"}) {
        typeText(view, QString::fromLatin1(pin));
        QTest::qWait(50);
    }
    if (state->lockoutSeconds() != 60 || field->isEnabled())
        return fail("three wrong entries did not disable the field");
    QTest::qWait(300);
    shoot(view, dir, QStringLiteral("parental_lockout.png"));
    clock.advance(60s);
    if (!waitUntil([&] { return field->isEnabled(); }))
        return fail("the field stayed disabled after 60 s");

    // Forgot PIN: wipe.
    if (!click(view, "parentalForgot") || !waitUntil([] { return settledOn("PinRecoveryDialog"); }))
        return fail("no recovery dialog");
    if (!click(view, "recoveryWipe") || !waitUntil([] { return settledOn("WipeConfirmDialog"); }))
        return fail("no wipe confirmation");
    if (!click(view, "wipeConfirm"))
        return fail("no Wipe button");
    if (!waitUntil([] { return !LocalStorage::isParentalEnabled() && LocalStorage::getLockedChannels().isEmpty(); }))
        return fail("the wipe left the PIN or a lock");
    QTest::qWait(300);
    shoot(view, dir, QStringLiteral("parental_wiped.png"));
    return 0;
}

int hubMode(QQuickView &view, const QString &dir)
{
    if (!open("/ad", "Ad"))
        return fail("\"/ad\" did not open");
    QTest::qWait(900);
    shoot(view, dir, QStringLiteral("hub_landscape.png"));
    QQuickItem *start = findItem(view.contentItem(), QStringLiteral("hubStart"));
    QQuickItem *logout = findItem(view.contentItem(), QStringLiteral("hubLogout"));
    // Centres: the selected card is drawn slightly scaled about its centre.
    const auto centreY = [](QQuickItem *i) { return i->mapToScene({i->width() / 2, i->height() / 2}).y(); };
    if (!start || !logout || std::abs(centreY(start) - centreY(logout)) > 1)
        return fail("landscape does not show the three cards in one row");
    QTest::keyClick(&view, Qt::Key_Left);
    if (!findItem(view.contentItem(), QStringLiteral("hubLogout"))->property("selected").toBool())
        return fail("Left on Start Watching did not select Logout");
    QTest::keyClick(&view, Qt::Key_Right);
    QTest::keyClick(&view, Qt::Key_Right);
    QTest::keyClick(&view, Qt::Key_Escape);
    QTest::qWait(500);
    if (!settledOn("Ad"))
        return fail("Back left the hub");
    QTest::keyClick(&view, Qt::Key_Return);
    if (!waitUntil([] { return settledOn("AccountScreen"); }))
        return fail("Enter on Profile did not open the account screen");

    // Portrait: Start Watching across the width, the other two sharing a row.
    ui::Navigator::instance().pop();
    view.resize(600, 1000);
    if (!waitUntil([] { return settledOn("Ad"); }))
        return fail("the hub did not come back");
    QTest::qWait(400);
    start = findItem(view.contentItem(), QStringLiteral("hubStart"));
    QQuickItem *profile = findItem(view.contentItem(), QStringLiteral("hubProfile"));
    logout = findItem(view.contentItem(), QStringLiteral("hubLogout"));
    if (!(start->width() > profile->width() * 1.8 && std::abs(centreY(profile) - centreY(logout)) < 1
          && centreY(profile) > centreY(start)))
        return fail("portrait does not put Start Watching above the other two");
    shoot(view, dir, QStringLiteral("hub_portrait.png"));
    view.resize(1280, 720);
    return 0;
}

// The television's side of a pairing, straight at the panel: its pair code.
std::string startPairing(const test::TestPanel &panel)
{
    httplib::Client client("127.0.0.1", panel.httpPort());
    const auto res = client.Post("/qr/start", R"({"device":"Living room"})", "application/json");
    if (!res || res->status != 200)
        return {};
    return QJsonDocument::fromJson(QByteArray::fromStdString(res->body))
        .object().value(QLatin1String("pair_code")).toString().toStdString();
}

std::string pairingState(const test::TestPanel &panel)
{
    httplib::Client client("127.0.0.1", panel.httpPort());
    const auto res = client.Post("/__control/qr");
    if (!res)
        return {};
    return QJsonDocument::fromJson(QByteArray::fromStdString(res->body))
        .object().value(QLatin1String("latest")).toObject().value(QLatin1String("state")).toString().toStdString();
}

int qrScanMode(QQuickView &view, const QString &dir, test::TestPanel &panel)
{
    if (!open("/settings", "SettingsScreen"))
        return fail("the settings did not open");
    for (const bool approve : {true, false}) {
        const std::string code = startPairing(panel);
        if (code.size() != 32)
            return fail("the panel started no pairing");
        if (!click(view, approve ? "settingsSignInTv" : "qrScanAnother"))
            return fail("no road to \"Sign in a TV\"");
        if (!waitUntil([] { return settledOn("QrScanScreen"); }))
            return fail("\"Sign in a TV\" did not open");
        QTest::qWait(300);
        if (!click(view, "qrCodeField"))
            return fail("no code field");
        // Upper case with blanks between the groups, as read off the television.
        QString typed;
        for (size_t i = 0; i < code.size(); i += 4)
            typed += QString::fromStdString(code.substr(i, 4)).toUpper() + QLatin1Char(' ');
        typeText(view, typed);
        QTest::keyClick(&view, Qt::Key_Return);
        if (!waitUntil([] { return settledOn("QrApproveDialog"); }))
            return fail("no confirmation");
        QTest::qWait(200);
        shoot(view, dir, QStringLiteral("qr_scan_confirm.png"));
        if (approve)
            QTest::keyClick(&view, Qt::Key_Return); // Approve has the focus
        else if (!click(view, "qrDeny"))
            return fail("no Deny");
        const char *title = approve ? "Signed in Living room" : "Sign-in declined";
        if (!waitUntil([&] { return textOf(view, "qrScanResultTitle") == QLatin1String(title); }, 20000))
            return fail("the decision's outcome is not shown");
        if (pairingState(panel) != (approve ? "approved" : "denied"))
            return fail("the panel did not record the decision");
        QTest::qWait(300);
        shoot(view, dir, approve ? QStringLiteral("qr_scan_approved.png") : QStringLiteral("qr_scan_denied.png"));
    }
    return 0;
}

int linksMode(QQuickView &view, const QString &dir)
{
    blockingWait(LocalStorage::removeToken());
    ui::Navigator::instance().pushNamedAndRemoveAll(QStringLiteral("/login"));
    if (!waitUntil([] { return settledOn("Login"); }))
        return fail("the sign-in screen did not come in");
    QTest::qWait(1000);
    QTest::keyClick(&view, Qt::Key_Up); // the button
    QTest::keyClick(&view, Qt::Key_Left);
    if (!findItem(view.contentItem(), QStringLiteral("phoneLink"))->hasActiveFocus())
        return fail("Left on the button does not reach \"Sign in with phone\"");
    shoot(view, dir, QStringLiteral("links_phone.png"));
    QTest::keyClick(&view, Qt::Key_Return);
    if (!waitUntil([] { return settledOn("QrShowScreen"); }))
        return fail("select on the phone link did not open the QR screen");
    QTest::keyClick(&view, Qt::Key_Escape);
    if (!waitUntil([] { return settledOn("Login"); }))
        return fail("Back did not return to the sign-in screen");
    QTest::qWait(300);
    QTest::keyClick(&view, Qt::Key_Up);
    QTest::keyClick(&view, Qt::Key_Right);
    if (!findItem(view.contentItem(), QStringLiteral("forgotLink"))->hasActiveFocus())
        return fail("Right on the button does not reach \"Forgot password\"");
    QTest::keyClick(&view, Qt::Key_Return);
    if (!waitUntil([&] { return findItem(view.contentItem(), QStringLiteral("passwordHelp")) != nullptr; }))
        return fail("select on the help link did not open the password help");
    QTest::qWait(300);
    shoot(view, dir, QStringLiteral("links_help.png"));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("lunor-live"));
    QGuiApplication::setOrganizationName(QStringLiteral("lunor"));
    if (argc < 3)
        return fail("usage: account_window_host account|unsupported|expiry|settings|parental|hub|links|qrscan DIR");
    const QString dir = QString::fromLocal8Bit(argv[2]);

    auto clock = std::make_shared<VirtualClock>(QDateTime::currentDateTimeUtc());
    test::TestPanel panel;
    HttpClient::setTestCaFile(QString::fromStdString(panel.caPath()));
    if (!SablewaveBackend::setOriginForTests(QUrl(QString::fromStdString(panel.httpsOrigin()))))
        return fail("the panel origin was refused");
    platform::Registry::instance().provide<platform::SecureStore>(std::make_shared<test::MemorySecureStore>());
    platform::Registry::instance().provide<platform::Preferences>(platform::createSqlitePreferences());
    Clock::setInstance(clock);
    QTemporaryDir store;
    blockingWait(LocalStorage::init(store.path()));
    blockingWait(LocalStorage::setToken(SablewaveBackend::token(QStringLiteral("demo"), QStringLiteral("lunor-demo"))));
    page_transitions::setReduceMotionSource([] { return false; });

    int rc = 0;
    {
        QQuickView view;
        view.resize(1280, 720);
        if (lunor_app_entry(&view) != 0)
            return fail("the application root did not load");
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            return fail("the window was not shown");
        view.requestActivate();
        (void)QTest::qWaitForWindowActive(&view);
        // A plain screen to start from.
        ui::Navigator::instance().pushNamedAndRemoveAll(QStringLiteral("/discover"));
        (void)waitUntil([] { return settledOn("DiscoverScreen"); });

        if (mode == QLatin1String("account"))
            rc = accountMode(view, dir, panel);
        else if (mode == QLatin1String("unsupported"))
            rc = unsupportedMode(view, dir, panel);
        else if (mode == QLatin1String("expiry"))
            rc = expiryMode(view, dir, panel, store.path());
        else if (mode == QLatin1String("settings"))
            rc = settingsMode(view, dir);
        else if (mode == QLatin1String("parental"))
            rc = parentalMode(view, dir, *clock);
        else if (mode == QLatin1String("hub"))
            rc = hubMode(view, dir);
        else if (mode == QLatin1String("links"))
            rc = linksMode(view, dir);
        else if (mode == QLatin1String("qrscan"))
            rc = qrScanMode(view, dir, panel);
        else
            rc = fail("unknown mode");
        ui::Navigator::instance().pushNamedAndRemoveAll(QStringLiteral("/login"));
        QTest::qWait(100);
    }
    Clock::setInstance(nullptr);
    return rc;
}
