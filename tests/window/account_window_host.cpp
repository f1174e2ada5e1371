// Window tests of the account and settings screens: the application root in a real
// window against the test panel, driven by key events and clicks through the window
// system. Keeps a screenshot of each step.
//
//   account_window_host account DIR      "My account" lists the edge user's devices,
//                                        "Stop" leaves one fewer (the panel saw the
//                                        request); a password change keeps the program
//                                        signed in, also after a restart, and the panel
//                                        refuses the old one; a voucher moves "Valid until"
//   account_window_host unsupported DIR  a panel without the extension: the reduced card
//   account_window_host expiry DIR       an account ending in 2 days shows the notice
//                                        once, and not again the same day after a
//                                        restart
//   account_window_host settings DIR     toggles and pickers store their choice, Escape
//                                        in a picker writes nothing, the adaptive format
//                                        makes channel addresses end in ".m3u8"; every
//                                        choice is back after a restart
//   account_window_host parental DIR     set a PIN, lock a channel, the gate's lockout
//                                        on the virtual clock, the wipe
//   account_window_host parentalplay DIR a PIN set and a channel locked through the More
//                                        sheet's parental controls, then that channel
//                                        played from Home's live list: the PIN question;
//                                        a wrong PIN plays nothing (no stream request), the
//                                        right one opens the player on its address
//   account_window_host hub DIR          "/ad" with Left, Right and Enter; Back stays
//   account_window_host links DIR        the sign-in screen's two links by arrows alone
//   account_window_host qrscan DIR       approving and denying, on "Sign in a TV", the
//                                        code of a pairing the panel started; reached with
//                                        a held Select, the field shows no error until a
//                                        bad code is submitted
//   account_window_host pairing DIR      two programs, each in a D-Bus session with a
//                                        keyring and data folder of its own: the signed-in
//                                        one approves on "Sign in a TV" the code the
//                                        signed-out one shows, which then reaches Discover
//                                        within one poll interval; a denial shows its text
//                                        there; a poll answer held back by the panel until
//                                        after the QR screen closed still signs it in
//
// account, expiry and settings run twice in a session of their own (the real keyring,
// the per-user data folder): "<mode>-run", then the program again as "<mode>-restart".

#include "focusNodes/controller.h"
#include "main/app_entry.h"
#include "platform/ui/navigator.h"
#include "providers/list_provider.h"
#include "screens/account/account_state.h"
#include "screens/parental/parental_state.h"
#include "screens/player/player_state.h"
#include "screens/settings/settings_state.h"
#include "screens/signin/qr_show_state.h"
#include "screens/splash/splash_gate_state.h"
#include "services/catalog_repository.h"
#include "services/local_storage.h"
#include "services/local_storage_history.h"
#include "services/sablewave_backend.h"
#include "theme/page_transitions.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/http.h"
#include "widgets/snack_bars.h"
#include "widgets/video_screen_android.h"
#include "widgets/watchers/sablewave_watcher.h"

#include "platform/linux_services.h"
#include "platform/preferences.h"
#include "platform/registry.h"

#include "support/memory_secure_store.h"
#include "support/panel_fixture.h"

#include "panel_host.h"
#include "window_host.h"

#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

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
        return fail("the edge user's two devices with an id are not listed");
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
    const QString fresh = SablewaveBackend::token(QStringLiteral("edge"), QStringLiteral("new-pass_42"));
    if (!waitUntil([&] { return LocalStorage::getToken() == fresh; }, 20000))
        return fail("the new session token was not stored");
    if (!waitUntil([] { return SnackBars::instance().text().startsWith(QLatin1String("Password changed.")); }))
        return fail("no \"Password changed.\" toast");
    httplib::Client client("127.0.0.1", panel.httpPort());
    const auto old = client.Get(test::TestPanel::apiTarget("edge", "edge-pass").c_str());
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

int expiryMode(QQuickView &view, const QString &dir, test::TestPanel &panel)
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
    blockingWait(LocalStorage::init());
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
    QQuickItem *version = findItem(view.contentItem(), QStringLiteral("settingsVersion"));
    if (!version || version->property("value").toString().isEmpty())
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

    // "Clear Watch History": confirmed, the list is empty.
    RecentlyWatchedItem watched;
    watched.id = QStringLiteral("101");
    watched.name = QStringLiteral("News");
    watched.url = QStringLiteral("https://127.0.0.1/live/edge/edge-pass/101.ts");
    watched.isLive = true;
    blockingWait(LocalStorage::addRecentlyWatched(watched));
    if (!click(view, "settingsClearHistory") || !waitUntil([] { return settledOn("ConfirmDialog"); }))
        return fail("\"Clear Watch History\" asked nothing");
    QTest::qWait(200);
    shoot(view, dir, QStringLiteral("settings_clear_history.png"));
    if (!click(view, "confirmClear") || !waitUntil([] { return LocalStorage::getRecentlyWatched().isEmpty(); }))
        return fail("\"Clear\" did not empty the watch history");
    if (!waitUntil([] { return settledOn("SettingsScreen"); }))
        return fail("the confirmation did not close (or the row beneath took its tap)");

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

// On the parental controls screen without a PIN: the switch, the PIN "1234" chosen and
// confirmed, then the row of channel `id` locked.
int setPinAndLock(QQuickView &view, const QString &id)
{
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
    const QString row = QStringLiteral("parentalChannel_") + id;
    if (!waitUntil([&] { return findItem(view.contentItem(), row) != nullptr; }))
        return fail("no channel rows after setting the PIN");
    if (!click(view, row) || !waitUntil([&] { return LocalStorage::isChannelLocked(id); }))
        return fail("the channel did not lock");
    return 0;
}

int parentalMode(QQuickView &view, const QString &dir, VirtualClock &clock)
{
    blockingWait(CatalogRepository::playlist(true));
    if (!open("/parental-controls", "ParentalControlsScreen"))
        return fail("\"/parental-controls\" did not open");
    if (int rc = setPinAndLock(view, QStringLiteral("101")))
        return rc;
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

// Whether the panel was asked for the stream of channel `id` since its log was cleared.
bool streamRequested(const test::TestPanel &panel, const QString &id)
{
    const std::string tail = "/" + id.toStdString() + ".";
    for (const test::PanelLogEntry &entry : panel.log("/live/")) {
        if (entry.path.find(tail) != std::string::npos)
            return true;
    }
    return false;
}

// As a viewer: the PIN set and a channel locked on the parental controls screen, which
// the Home browser's More sheet opens; then that channel played from the live channel
// list with the remote. The PIN question comes first, a wrong PIN plays nothing, the
// right one opens the player on the channel's address.
int parentalPlayMode(QQuickView &view, const QString &dir, test::TestPanel &panel)
{
    blockingWait(CatalogRepository::playlist(true));
    const ChannelList list = ListProvider::instance().list();
    if (!list || list->size() < 2)
        return fail("the playlist has fewer than two channels");
    const ListModelPtr channel = (*list)[1];
    const QString id = channel->id();
    Controller &c = Controller::instance();
    c.setLiveMode(true);
    c.setSelectedChannelIndex(0);
    c.setCurrentFocusNode(0);
    ui::Navigator::instance().pushNamedAndRemoveAll(QStringLiteral("/home"));
    if (!waitUntil([] { return settledOn("Home"); })
        || !waitUntil([&] { return findItem(view.contentItem(), QStringLiteral("channelRow1")) != nullptr; }))
        return fail("Home shows no live channel rows");

    if (!click(view, "railMore") || !waitUntil([] { return settledOn("MoreSheet"); }))
        return fail("the rail's More did not open the More sheet");
    QTest::qWait(300);
    if (!click(view, "prefParentalControls") || !waitUntil([] { return settledOn("ParentalControlsScreen"); }))
        return fail("\"Parental Controls\" did not open the parental controls screen");
    if (int rc = setPinAndLock(view, id))
        return rc;
    QTest::keyClick(&view, Qt::Key_Escape);
    if (!waitUntil([] { return settledOn("Home"); }))
        return fail("Back did not return to Home");
    SnackBars::instance().clear(); // "PIN updated" stays on the virtual clock
    QTest::qWait(300);

    // Down onto the locked channel, Enter: the question, and no stream yet.
    QTest::keyClick(&view, Qt::Key_Down);
    if (!waitUntil([&] { return c.selectedChannelIndex() == 1; }, 3000))
        return fail("Down did not move onto the locked channel");
    QTest::qWait(500);
    panel.clearLog();
    QTest::keyClick(&view, Qt::Key_Return);
    if (!waitUntil([] { return settledOn("PinDialog"); }))
        return fail("playing a locked channel did not ask for the PIN");
    if (!textOf(view, "pinQuestion").contains(channel->name()))
        return fail("the question does not name the channel");
    QTest::qWait(300);
    shoot(view, dir, QStringLiteral("parental_play_question.png"));

    QQuickItem *field = findItem(view.contentItem(), QStringLiteral("pinField"));
    if (!field || !field->hasActiveFocus())
        return fail("the PIN field does not have the focus");
    typeText(view, QStringLiteral("0000"));
    if (!waitUntil([&] { return field->property("text").toString().isEmpty(); }, 3000))
        return fail("a wrong PIN was not cleared");
    QTest::qWait(1500);
    if (!settledOn("PinDialog"))
        return fail("a wrong PIN closed the question");
    if (streamRequested(panel, id))
        return fail("the panel was asked for the locked channel's stream after a wrong PIN");
    shoot(view, dir, QStringLiteral("parental_play_wrong_pin.png"));

    typeText(view, QStringLiteral("1234"));
    if (!waitUntil([] { return settledOn("Player"); }, 15000))
        return fail("the right PIN did not open the player");
    const QString url = ui::Navigator::instance().currentRoute()->properties().value(QStringLiteral("url")).toString();
    if (url != channel->url())
        return fail("the player did not open on the locked channel's address");
    if (!waitUntil([&] { return streamRequested(panel, id); }, 15000))
        return fail("the panel saw no request for the channel's stream");
    const auto playing = [] {
        PlayerState *player = PlayerState::activePlayer();
        VideoScreenAndroidState *video = player ? player->video() : nullptr;
        return video && video->ready() && !video->hasError();
    };
    if (!waitUntil(playing, 30000))
        return fail("the locked channel does not play after the right PIN");
    QTest::qWait(1000);
    shoot(view, dir, QStringLiteral("parental_play_player.png"));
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
        if (approve) {
            // Reached with the remote: Select held on the settings row repeats.
            QQuickItem *entry = findItem(view, "settingsSignInTv");
            if (!entry)
                return fail("no road to \"Sign in a TV\"");
            entry->forceActiveFocus();
            QTest::keyPress(&view, Qt::Key_Return);
            QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
            QCoreApplication::sendEvent(&view, &repeat);
            QTest::keyRelease(&view, Qt::Key_Return);
        } else if (!click(view, "qrScanAnother")) {
            return fail("no road to \"Sign in a TV\"");
        }
        if (!waitUntil([] { return settledOn("QrScanScreen"); }))
            return fail("\"Sign in a TV\" did not open");
        QTest::qWait(300);
        // The error starts as none; a bad code shows it on submit only, and the next
        // change of the text removes it.
        if (findItem(view, "qrScanError"))
            return fail("the code field shows an error before anything was typed");
        if (!click(view, "qrCodeField"))
            return fail("no code field");
        if (approve) {
            typeText(view, QStringLiteral("12"));
            QTest::qWait(100);
            if (findItem(view, "qrScanError"))
                return fail("the code field shows an error while typing");
            QTest::keyClick(&view, Qt::Key_Return);
            if (!waitUntil([&] { return textOf(view, "qrScanError") == QLatin1String("This isn't a LUNOR sign-in code"); }))
                return fail("a bad code submitted shows no error");
            shoot(view, dir, QStringLiteral("qr_scan_bad_code.png"));
            QTest::keyClick(&view, Qt::Key_Backspace);
            QTest::keyClick(&view, Qt::Key_Backspace);
            if (!waitUntil([&] { return !findItem(view, "qrScanError"); }))
                return fail("changing the text did not remove the error");
        }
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


// After a restart the splash gate is the only route and shows Discover in its place.
bool gateOnDiscover(QQuickView &view)
{
    QQuickItem *gate = findItem(view.contentItem(), QStringLiteral("splashGate"));
    SplashGateState *state = gate ? gate->findChild<SplashGateState *>() : nullptr;
    return state && state->shownScreen() == QLatin1String("DiscoverScreen") && settledOn("SplashGate");
}

int accountRestartMode(QQuickView &view, const QString &dir)
{
    const QString fresh = SablewaveBackend::token(QStringLiteral("edge"), QStringLiteral("new-pass_42"));
    if (!waitUntil([&] { return gateOnDiscover(view); }, 30000))
        return fail("a restart after the password change did not go straight to Discover");
    if (LocalStorage::getToken() != fresh)
        return fail("the keyring does not hold the new session after a restart");
    if (!open("/subscription", "AccountScreen"))
        return fail("\"/subscription\" did not open after the restart");
    if (!waitUntil([&] { return findItem(view.contentItem(), QStringLiteral("accountSubscription")) != nullptr; }, 60000))
        return fail("the account did not load with the new password after the restart");
    if (LocalStorage::getToken() != fresh)
        return fail("the restarted program lost its session");
    QTest::qWait(300);
    shoot(view, dir, QStringLiteral("account_restart.png"));
    return 0;
}

int expiryRestartMode(QQuickView &view, const QString &dir)
{
    if (!waitUntil([&] { return gateOnDiscover(view); }, 30000))
        return fail("the restart did not go to Discover");
    SablewaveBackend::expiresAt.reset();
    detach(CatalogRepository::refreshProfile(0ms), "profile");
    if (!waitUntil([] { return SablewaveBackend::expiresAt.has_value(); }, 20000))
        return fail("the restarted program did not learn the account's end");
    if (*SablewaveBackend::expiresAt - QDateTime::currentSecsSinceEpoch() > 3 * 86400)
        return fail("the account no longer ends within three days");
    QTest::qWait(2000);
    if (!gateOnDiscover(view) || ui::Navigator::instance().stack().size() != 1)
        return fail("the notice showed again the same day after a restart");
    shoot(view, dir, QStringLiteral("account_expiry_restart.png"));
    return 0;
}

SettingsScreenState *settingsState(QQuickView &view)
{
    QQuickItem *screen = findItem(view.contentItem(), QStringLiteral("settingsScreen"));
    return screen ? screen->findChild<SettingsScreenState *>() : nullptr;
}

// The choices settingsMode leaves behind, besides the subtitles and the adaptive format.
void settleMoreChoices(SettingsScreenState &state)
{
    blockingWait(state.chooseQuality(QStringLiteral("SD")));
    blockingWait(state.chooseLanguage(QStringLiteral("German")));
    for (const char *name : {"autoPlay", "hiContrast", "reduceMotion", "largerTvText"})
        blockingWait(state.writeToggle(QString::fromLatin1(name), std::strcmp(name, "autoPlay") != 0));
}

int settingsRestartMode(QQuickView &view, const QString &dir)
{
    if (!waitUntil([&] { return gateOnDiscover(view); }, 30000))
        return fail("the restart did not go to Discover");
    if (!open("/settings", "SettingsScreen"))
        return fail("\"/settings\" did not open after the restart");
    SettingsScreenState *state = settingsState(view);
    if (!state)
        return fail("no settings state");
    struct Row { const char *what; bool ok; };
    const Row rows[] = {
        {"quality", state->quality() == QLatin1String("SD")},
        {"stream format", state->formatLabel() == QLatin1String("Adaptive (HLS)")},
        {"language", state->language() == QLatin1String("German")},
        {"subtitles", state->subtitles()},
        {"auto play", !state->autoPlay()},
        {"high contrast", state->hiContrast()},
        {"reduce motion", state->reduceMotion()},
        {"larger TV text", state->largerTvText()},
    };
    int rc = 0;
    for (const Row &row : rows) {
        if (!row.ok) {
            std::fprintf(stderr, "after the restart: %s\n", row.what);
            rc = fail("a choice did not survive the restart");
        }
    }
    QQuickItem *format = findItem(view.contentItem(), QStringLiteral("settingsFormat"));
    QQuickItem *subtitle = format ? findItem(format, QStringLiteral("rowSubtitle")) : nullptr;
    if (!subtitle || subtitle->property("text").toString() != QLatin1String("Adaptive (HLS)"))
        rc = fail("the format row does not show the stored choice after the restart");
    const auto hls = [] {
        const ChannelList &list = ListProvider::instance().list();
        return list && !list->empty() && list->front()->url().endsWith(QLatin1String(".m3u8"));
    };
    if (!waitUntil(hls, 20000))
        rc = fail("after the restart the channel addresses do not end in .m3u8");
    QTest::qWait(300);
    shoot(view, dir, QStringLiteral("settings_restart.png"));
    return rc;
}

// The two programs of a pairing meet through files in a shared folder: one writes a
// step's name (and text), the other waits for it.
void say(const QString &sync, const QString &step, const QString &text = {})
{
    QFile file(QDir(sync).filePath(step + QStringLiteral(".tmp")));
    if (file.open(QIODevice::WriteOnly))
        file.write(text.toUtf8());
    file.close();
    QFile::rename(file.fileName(), QDir(sync).filePath(step));
}

std::optional<QString> awaitStep(const QString &sync, const QString &step)
{
    const QString path = QDir(sync).filePath(step);
    if (!waitUntil([&] { return QFile::exists(path); }, 90000))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

QrShowScreenState *qrShowState(QQuickView &view)
{
    QQuickItem *screen = findItem(view.contentItem(), QStringLiteral("qrShowScreen"));
    return screen ? screen->findChild<QrShowScreenState *>() : nullptr;
}

// The signed-out television: its QR screen from the sign-in screen's link, and the
// code it shows handed to the phone.
QrShowScreenState *showCode(QQuickView &view, const QString &sync, const QString &step)
{
    ui::Navigator::instance().pushNamedAndRemoveAll(QStringLiteral("/login"));
    if (!waitUntil([] { return settledOn("Login"); }))
        return nullptr;
    QTest::qWait(1000);
    if (!click(view, "phoneLink") || !waitUntil([] { return settledOn("QrShowScreen"); }))
        return nullptr;
    QrShowScreenState *qr = qrShowState(view);
    if (!qr || !waitUntil([&] { return qr->phase() == QrShowScreenState::Phase::Waiting; }, 20000))
        return nullptr;
    QTest::qWait(200);
    say(sync, step, textOf(view, "qrGroupedCode"));
    return qr;
}

int pairingTvMode(QQuickView &view, const QString &dir, test::TestPanel &panel, VirtualClock &clock,
                  const QString &sync)
{
    const QString demo = SablewaveBackend::token(QStringLiteral("edge"), QStringLiteral("edge-pass"));
    blockingWait(LocalStorage::removeToken());

    // Approved on the phone: within one poll interval the television is signed in.
    QrShowScreenState *qr = showCode(view, sync, QStringLiteral("code-1"));
    if (!qr)
        return fail("the television shows no code");
    shoot(view, dir, QStringLiteral("pairing_tv_code.png"));
    if (!awaitStep(sync, QStringLiteral("approved-1")))
        return fail("the phone did not approve");
    clock.advance(qr->interval());
    if (!waitUntil([&] { return qr->phase() == QrShowScreenState::Phase::Success; }, 20000))
        return fail("the approval did not sign the television in within one poll interval");
    clock.advance(QrShowScreenState::kSuccessPause);
    if (!waitUntil([] { return settledOn("DiscoverScreen"); }, 20000))
        return fail("the television did not reach Discover");
    if (LocalStorage::getToken() != demo)
        return fail("the television's keyring holds no session");
    QTest::qWait(300);
    shoot(view, dir, QStringLiteral("pairing_tv_discover.png"));

    // Denied on the phone.
    blockingWait(LocalStorage::removeToken());
    qr = showCode(view, sync, QStringLiteral("code-2"));
    if (!qr)
        return fail("the television shows no second code");
    if (!awaitStep(sync, QStringLiteral("denied-2")))
        return fail("the phone did not deny");
    clock.advance(qr->interval());
    if (!waitUntil([&] { return textOf(view, "qrInfoTitle") == QLatin1String("Sign-in was declined on the phone"); }, 20000))
        return fail("the denial does not show its text on the television");
    QTest::qWait(300);
    shoot(view, dir, QStringLiteral("pairing_tv_denied.png"));

    // Approved, but the poll that carries it is held by the panel until the viewer has
    // gone back to the sign-in screen: the television still signs in.
    qr = showCode(view, sync, QStringLiteral("code-3"));
    if (!qr)
        return fail("the television shows no third code");
    if (!awaitStep(sync, QStringLiteral("approved-3")))
        return fail("the phone did not approve the third code");
    test::PanelFault hold;
    hold.path = "/qr/poll";
    hold.delayMs = 4000;
    hold.times = 1;
    panel.fault(hold);
    panel.clearLog();
    clock.advance(qr->interval());
    const auto held = [&] {
        const auto polls = panel.log("/qr/poll");
        return !polls.empty() && polls.back().status == 0;
    };
    if (!waitUntil(held, 10000))
        return fail("no poll reached the panel");
    QTest::keyClick(&view, Qt::Key_Escape);
    if (!waitUntil([] { return settledOn("Login"); }, 3000))
        return fail("Back did not close the QR screen while the poll was held");
    if (!held())
        return fail("the poll was answered before the QR screen closed");
    if (!waitUntil([] { return settledOn("DiscoverScreen"); }, 20000))
        return fail("a poll answered after the QR screen closed did not sign the television in");
    if (LocalStorage::getToken() != demo)
        return fail("the late answer's session is not in the keyring");
    shoot(view, dir, QStringLiteral("pairing_tv_late.png"));
    return 0;
}

int pairingPhoneMode(QQuickView &view, const QString &dir, const QString &sync)
{
    if (!open("/settings", "SettingsScreen"))
        return fail("the phone's settings did not open");
    struct Round { const char *code; bool approve; const char *done; };
    const Round rounds[] = {{"code-1", true, "approved-1"}, {"code-2", false, "denied-2"}, {"code-3", true, "approved-3"}};
    bool first = true;
    for (const Round &round : rounds) {
        const std::optional<QString> shown = awaitStep(sync, QString::fromLatin1(round.code));
        if (!shown || shown->isEmpty())
            return fail("the television showed no code");
        if (!click(view, first ? "settingsSignInTv" : "qrScanAnother"))
            return fail("no road to \"Sign in a TV\"");
        first = false;
        if (!waitUntil([] { return settledOn("QrScanScreen"); }))
            return fail("\"Sign in a TV\" did not open");
        QTest::qWait(300);
        if (!click(view, "qrCodeField"))
            return fail("no code field");
        typeText(view, *shown);
        QTest::keyClick(&view, Qt::Key_Return);
        if (!waitUntil([] { return settledOn("QrApproveDialog"); }))
            return fail("no confirmation");
        QTest::qWait(200);
        if (round.approve)
            QTest::keyClick(&view, Qt::Key_Return); // Approve has the focus
        else if (!click(view, "qrDeny"))
            return fail("no Deny");
        const auto outcome = [&] {
            const QString title = textOf(view, "qrScanResultTitle");
            return round.approve ? title.startsWith(QLatin1String("Signed in")) : title == QLatin1String("Sign-in declined");
        };
        if (!waitUntil(outcome, 20000))
            return fail("the phone does not show the decision's outcome");
        QTest::qWait(300);
        shoot(view, dir, QStringLiteral("pairing_phone_%1.png").arg(QString::fromLatin1(round.done)));
        say(sync, QString::fromLatin1(round.done));
    }
    return 0;
}

// Runs this program once per mode, one after the other, in a D-Bus session with an
// unlocked keyring of its own and the data folder `data`, against the given panel.
QProcess *startSession(const QStringList &modes, const QString &dir, const QString &data,
                       const test::TestPanel &panel, const QString &sync = {})
{
    for (const char *sub : {"xdg", "config", "cache", "run"})
        QDir().mkpath(QDir(data).filePath(QString::fromLatin1(sub)));
    QFile::setPermissions(QDir(data).filePath(QStringLiteral("run")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), QDir(data).filePath(QStringLiteral("xdg")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(data).filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), QDir(data).filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QDir(data).filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("LUNOR_HOST_PANEL"), QString::fromStdString(panel.address()));
    env.insert(QStringLiteral("LUNOR_HOST_SYNC"), sync);
    auto *process = new QProcess;
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // The newline piped into the keyring daemon is its (empty) password.
    const QString script = QStringLiteral(
        "echo '' | gnome-keyring-daemon --unlock --components=secrets >/dev/null\n"
        "program=$1; dir=$2; shift 2\n"
        "for mode in \"$@\"; do \"$program\" \"$mode\" \"$dir\" || exit 1; done\n");
    process->start(QStringLiteral("dbus-run-session"),
                   QStringList{QStringLiteral("--"), QStringLiteral("bash"), QStringLiteral("-c"), script,
                               QStringLiteral("bash"), QCoreApplication::applicationFilePath(), dir}
                       + modes);
    return process;
}

bool finished(QProcess *process)
{
    const bool ok = process->waitForFinished(280000) && process->exitStatus() == QProcess::NormalExit
        && process->exitCode() == 0;
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(5000);
    }
    delete process;
    return ok;
}

// account, expiry and settings: the run and the restart in one session of their own.
int runAndRestart(const QString &mode, const QString &dir)
{
    test::TestPanel panel;
    QTemporaryDir data;
    QProcess *session = startSession({mode + QStringLiteral("-run"), mode + QStringLiteral("-restart")}, dir,
                                     data.path(), panel);
    return finished(session) ? 0 : fail("the run or its restart failed (above)");
}

int pairing(const QString &dir)
{
    test::TestPanel panel;
    QTemporaryDir tv;
    QTemporaryDir phone;
    QTemporaryDir sync;
    QProcess *television = startSession({QStringLiteral("pairing-tv")}, dir, tv.path(), panel, sync.path());
    QProcess *handset = startSession({QStringLiteral("pairing-phone")}, dir, phone.path(), panel, sync.path());
    const bool tvOk = finished(television);
    const bool phoneOk = finished(handset);
    if (!tvOk || !phoneOk)
        return fail(!tvOk ? "the television's side failed (above)" : "the phone's side failed (above)");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    // A run started by startSession: the parent's panel, the session's own data folder
    // and keyring.
    const QByteArray panelAddress = qgetenv("LUNOR_HOST_PANEL");
    const bool inSession = !panelAddress.isEmpty();
    QTemporaryDir data;
    if (!inSession)
        qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("lunor-live"));
    QGuiApplication::setOrganizationName(QStringLiteral("lunor"));
    if (argc < 3)
        return fail("usage: account_window_host account|unsupported|expiry|settings|parental|parentalplay|hub|links|qrscan|pairing DIR");
    const QString dir = QString::fromLocal8Bit(argv[2]);
    if (mode == QLatin1String("account") || mode == QLatin1String("expiry") || mode == QLatin1String("settings"))
        return runAndRestart(mode, dir);
    if (mode == QLatin1String("pairing"))
        return pairing(dir);

    std::setlocale(LC_NUMERIC, "C"); // libmpv's condition, for the player some modes open
    auto clock = std::make_shared<VirtualClock>(QDateTime::currentDateTimeUtc());
    test::PanelOptions options;
    options.media = mode == QLatin1String("parentalplay"); // the locked channel really plays
    std::unique_ptr<test::TestPanel> panel =
        inSession ? std::make_unique<test::TestPanel>(test::TestPanel::Running{panelAddress.toStdString()})
                  : std::make_unique<test::TestPanel>(options);
    // A restart starts as the program does, on the real clock (its splash waits on it).
    const bool restart = mode.endsWith(QLatin1String("-restart"));
    if (!restart)
        Clock::setInstance(clock);
    if (inSession) {
        HttpClient::setTestCaFile(QString::fromStdString(panel->caPath()));
        if (!SablewaveBackend::setOriginForTests(QUrl(QString::fromStdString(panel->httpsOrigin()))))
            return fail("the panel origin was refused");
        platform::registerPlugins(platform::Registry::instance());
        blockingWait(LocalStorage::init());
        if (!restart && mode != QLatin1String("pairing-tv"))
            blockingWait(LocalStorage::setToken(SablewaveBackend::token(QStringLiteral("edge"), QStringLiteral("edge-pass"))));
    } else if (!signInAgainst(*panel)) {
        return fail("the panel origin was refused");
    }
    page_transitions::setReduceMotionSource([] { return false; });
    const QString sync = qEnvironmentVariable("LUNOR_HOST_SYNC");

    int rc = 0;
    {
        QQuickView view;
        if (const int failed = showApplication(view))
            return failed;
        // A plain screen to start from (a restart starts as the program does).
        if (!restart) {
            ui::Navigator::instance().pushNamedAndRemoveAll(QStringLiteral("/discover"));
            (void)waitUntil([] { return settledOn("DiscoverScreen"); });
        }

        if (mode == QLatin1String("account-run"))
            rc = accountMode(view, dir, *panel);
        else if (mode == QLatin1String("account-restart"))
            rc = accountRestartMode(view, dir);
        else if (mode == QLatin1String("unsupported"))
            rc = unsupportedMode(view, dir, *panel);
        else if (mode == QLatin1String("expiry-run"))
            rc = expiryMode(view, dir, *panel);
        else if (mode == QLatin1String("expiry-restart"))
            rc = expiryRestartMode(view, dir);
        else if (mode == QLatin1String("settings-run")) {
            rc = settingsMode(view, dir);
            SettingsScreenState more;
            settleMoreChoices(more);
        } else if (mode == QLatin1String("settings-restart"))
            rc = settingsRestartMode(view, dir);
        else if (mode == QLatin1String("parental"))
            rc = parentalMode(view, dir, *clock);
        else if (mode == QLatin1String("parentalplay"))
            rc = parentalPlayMode(view, dir, *panel);
        else if (mode == QLatin1String("hub"))
            rc = hubMode(view, dir);
        else if (mode == QLatin1String("links"))
            rc = linksMode(view, dir);
        else if (mode == QLatin1String("qrscan"))
            rc = qrScanMode(view, dir, *panel);
        else if (mode == QLatin1String("pairing-tv"))
            rc = pairingTvMode(view, dir, *panel, *clock, sync);
        else if (mode == QLatin1String("pairing-phone"))
            rc = pairingPhoneMode(view, dir, sync);
        else
            rc = fail("unknown mode");
        if (rc != 0)
            shoot(view, dir, QStringLiteral("account_%1_failed.png").arg(mode));
        // The program of a run in a session of its own is past its first start: its
        // restart does not show onboarding.
        if (inSession && !restart)
            blockingWait(LocalStorage::setSeenOnboarding());
        endOnLogin();
    }
    Clock::setInstance(nullptr);
    return rc;
}
