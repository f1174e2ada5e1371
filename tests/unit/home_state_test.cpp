// The Home browser's behaviour without a window: loads and the automatic start, the
// zone and key rules of both modes, digits, held keys on the virtual clock, the guide
// fill's republish rule, the rail entries and the category picker.

#include "support/fake_engine.h"

#include "focusNodes/controller.h"
#include "model/list.h"
#include "model/vod.h"
#include "platform/ui/keys.h"
#include "platform/ui/navigator.h"
#include "providers/list_provider.h"
#include "providers/vod_provider.h"
#include "screens/films/vods_state.h"
#include "screens/home/home_state.h"
#include "services/catalog_repository.h"
#include "services/local_storage.h"
#include "theme/responsive.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace lunor;
using namespace std::chrono_literals;
using ui::KeyKind;
using ui::LogicalKey;

namespace {

ListModelPtr channel(int i, QString number = {}, QString category = {}, int guideEntries = 0,
                     QString epgFile = {})
{
    Json::Array entries;
    for (int e = 0; e < guideEntries; ++e) {
        entries.push_back(Json::object({{QStringLiteral("start"), QString::number(1000 + e * 10)},
                                        {QStringLiteral("stop"), QString::number(1010 + e * 10)},
                                        {QStringLiteral("title"), QStringLiteral("P%1").arg(e)}}));
    }
    return std::make_shared<ListModel>(ListModel::fromJson(Json::object({
        {QStringLiteral("id"), QString::number(100 + i)},
        {QStringLiteral("channel_name"), QStringLiteral("Channel %1").arg(i)},
        {QStringLiteral("channel_number"), number.isNull() ? QString::number(i) : number},
        {QStringLiteral("channel_url"), QStringLiteral("http://cdn.test/ch%1.ts").arg(100 + i)},
        {QStringLiteral("category_id"), category},
        {QStringLiteral("epg_file"), epgFile},
        {QStringLiteral("epg"), Json(std::move(entries))},
    })));
}

ChannelList channelList(int n)
{
    ChannelVector v;
    for (int i = 1; i <= n; ++i)
        v.push_back(channel(i));
    return makeChannelList(std::move(v));
}

VodModel film(int i)
{
    return VodModel::fromJson(Json::object({{QStringLiteral("id"), QString::number(2000 + i)},
                                            {QStringLiteral("name"), QStringLiteral("Film %1").arg(i)},
                                            {QStringLiteral("url"), QStringLiteral("http://panel.test/movie/u/p/%1.mp4").arg(2000 + i)}}));
}

ui::KeyInput key(LogicalKey k, KeyKind kind = KeyKind::Down)
{
    return ui::makeKey(k, kind);
}

class HomeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Clock::setInstance(clock);
        Controller::instance().resetForTests();
        ListProvider::instance().reset();
        VodProvider::instance().reset();
        Responsive::instance().setSize({390, 844});
        store = std::make_unique<test::ScopedLocalStore>();
        nav.setRouteFactory([](const QString &name) {
            ui::Route::Spec spec;
            spec.name = name;
            spec.screen = name;
            spec.transition = ui::Route::Transition::None;
            return new ui::Route(std::move(spec));
        });
        nav.pushNamedAndRemoveAll(QStringLiteral("/home"));

        auto &s = HomeState::services();
        s.playlist = [this](bool force) -> QCoro::Task<ChannelList> {
            forces.append(force);
            if (playlistFails)
                throw std::runtime_error("network");
            // Named copies: g++ 12 moves from a member named in co_return.
            ChannelList list = playlist;
            ListProvider::instance().updateListModel(list);
            co_return list;
        };
        s.vods = [this](bool) -> QCoro::Task<VodList> {
            VodList list = films;
            VodProvider::instance().updateListModel(list);
            co_return list;
        };
        s.profile = []() -> QCoro::Task<> { co_return; };
        s.detectTv = []() -> QCoro::Task<bool> { co_return false; };
        s.fetchEpg = [this](QString address) -> QCoro::Task<EpgList> {
            ++guideFetches;
            co_await clock->sleep(100ms);
            co_return guides.value(address, std::make_shared<const std::vector<EPG>>());
        };
        s.promptParentalPin = [this](QObject *, QString name) -> QCoro::Task<bool> {
            pinAsked.append(name);
            co_return pinAnswer;
        };
        s.pickLiveCategory = [this](QObject *) -> QCoro::Task<bool> {
            const auto before = Controller::instance().selectedLiveCategoryId();
            Controller::instance().setSelectedLiveCategoryId(pickedCategory);
            co_return before != pickedCategory;
        };
        s.catchupTap = [this](QObject *, ListModelPtr c, EPG e, std::function<void()> watchLive) -> QCoro::Task<bool> {
            catchups.append(c->id() + QLatin1Char(':') + e.title());
            lastWatchLive = std::move(watchLive);
            co_return true;
        };
        s.showMoreSheet = [this](QObject *, std::function<void()> onLogout, std::function<void()> onProfile,
                                 std::function<void(QString)> onNavigate) -> QCoro::Task<> {
            ++sheets;
            sheetLogout = std::move(onLogout);
            sheetProfile = std::move(onProfile);
            sheetNavigate = std::move(onNavigate);
            co_return;
        };
        s.logoutCleanup = [this]() -> QCoro::Task<> {
            ++logouts;
            co_return;
        };
        s.toggleFavourite = [this](QString kind, QString id) -> QCoro::Task<bool> {
            toggles.append(kind + QLatin1Char(':') + id);
            co_return true;
        };
        s.snack = [this](QString text, std::chrono::milliseconds) { snacks.append(text); };
        s.releasePreview = [this] { ++releases; };
        s.navigator = [this] { return &nav; };
        s.endOfFrame = []() -> QCoro::Task<> { co_return; };
    }

    void TearDown() override
    {
        home.reset();
        HomeState::resetServices();
        ListProvider::instance().reset();
        VodProvider::instance().reset();
        Controller::instance().resetForTests();
        Responsive::instance().setSize({1280, 720});
        store.reset();
        Clock::setInstance(nullptr);
    }

    // A Home started with the lists loaded.
    HomeState &start()
    {
        home = std::make_unique<HomeState>();
        home->start();
        QCoreApplication::processEvents();
        return *home;
    }

    QStringList screens() const
    {
        QStringList out;
        for (ui::Route *r : nav.stack())
            out << r->screen();
        return out;
    }

    bool press(LogicalKey k, KeyKind kind = KeyKind::Down) { return home->handleKeyPress(key(k, kind)); }
    // A key pressed and let go; answers whether the key-down was consumed.
    bool click(LogicalKey k)
    {
        const bool consumed = press(k);
        press(k, KeyKind::Up);
        return consumed;
    }
    int zone() const { return Controller::instance().currentFocusNode(); }
    int selected() const { return Controller::instance().selectedChannelIndex(); }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::unique_ptr<test::ScopedLocalStore> store;
    ui::Navigator nav;
    std::unique_ptr<HomeState> home;

    ChannelList playlist = channelList(12);
    VodList films = makeVodList({film(1), film(2), film(3)});
    bool playlistFails = false;
    QList<bool> forces;
    QHash<QString, EpgList> guides;
    int guideFetches = 0;
    bool pinAnswer = false;
    QStringList pinAsked;
    std::optional<QString> pickedCategory;
    QStringList catchups;
    std::function<void()> lastWatchLive;
    int sheets = 0;
    std::function<void()> sheetLogout, sheetProfile;
    std::function<void(QString)> sheetNavigate;
    int logouts = 0;
    QStringList toggles;
    QStringList snacks;
    int releases = 0;
};

// --- Automatic start ------------------------------------------------------------------

struct AutoStartCase
{
    const char *what;
    int width, height;
    bool skip;
    int lastChannel;     // 0: none stored, -1: one no longer in the list
    bool lockLast;       // parental control on and the last channel locked
    int expected;        // the channel that starts, 0 for none
};

TEST_F(HomeTest, AutoStartDecisionTable)
{
    const AutoStartCase cases[] = {
        {"phone portrait, nothing stored: the first channel", 390, 844, false, 0, false, 1},
        {"phone portrait, last channel 5", 390, 844, false, 5, false, 5},
        {"stored channel gone: the first", 390, 844, false, -1, false, 1},
        {"skip flag", 390, 844, true, 5, false, 0},
        {"locked last channel starts nothing", 390, 844, false, 5, true, 0},
        {"desktop landscape never", 1280, 720, false, 5, false, 0},
        {"tablet-large landscape 1000x600 never", 1000, 600, false, 5, false, 0},
        {"landscape phone 800x390 starts", 800, 390, false, 5, false, 5},
        {"short wide landscape 950x480 starts", 950, 480, false, 5, false, 5},
        {"desktop-wide portrait starts", 1300, 1400, false, 5, false, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        Responsive::instance().setSize(QSizeF(c.width, c.height));
        Controller::instance().setSkipNextAutoStart(c.skip);
        if (c.lastChannel != 0) {
            const QString url = c.lastChannel > 0 ? (*playlist)[size_t(c.lastChannel - 1)]->url()
                                                  : QStringLiteral("http://cdn.test/ch999.ts");
            blockingWait(LocalStorage::setLastChannel(url, QStringLiteral("x")));
        }
        if (c.lockLast) {
            blockingWait(LocalStorage::setParentalPin(QStringLiteral("1234")));
            blockingWait(LocalStorage::toggleLockedChannel(QString::number(100 + c.lastChannel)));
        }
        start();
        if (c.expected == 0) {
            EXPECT_EQ(screens(), QStringList{QStringLiteral("/home")});
            EXPECT_EQ(releases, 0);
        } else {
            ASSERT_EQ(screens(), QStringList{QStringLiteral("Player")});
            EXPECT_EQ(nav.currentRoute()->properties().value(QStringLiteral("url")).toString(),
                      (*playlist)[size_t(c.expected - 1)]->url());
            EXPECT_EQ(nav.currentRoute()->properties().value(QStringLiteral("name")).toString(),
                      QStringLiteral("%1. Channel %1").arg(c.expected));
            EXPECT_EQ(selected(), c.expected - 1);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !LocalStorage::getRecentlyWatched().isEmpty(); }));
        }
        EXPECT_FALSE(Controller::instance().skipNextAutoStart());
    }
}

TEST_F(HomeTest, TheSkipFlagIsTakenByTheFirstSuccessfulLoadOnly)
{
    Controller::instance().setSkipNextAutoStart(true);
    playlistFails = true;
    start();
    EXPECT_TRUE(Controller::instance().skipNextAutoStart()) << "a failed load leaves the flag";
    playlistFails = false;
    blockingWait(home->loadPlayList());
    EXPECT_FALSE(Controller::instance().skipNextAutoStart());
    EXPECT_EQ(screens(), QStringList{QStringLiteral("/home")});
    // The list's Refresh: the flag is clear, so the channel starts.
    blockingWait(home->loadPlayList());
    EXPECT_EQ(screens(), QStringList{QStringLiteral("Player")});
}

TEST_F(HomeTest, LoadsStartAfterTheFrameAndAHomeGoneMeanwhileChangesNothing)
{
    Responsive::instance().setSize({1280, 720});
    start();
    EXPECT_EQ(forces, QList<bool>{false});
    EXPECT_EQ(zone(), 0);
    EXPECT_EQ(home->channels(), playlist);
    EXPECT_EQ(home->films(), films);

    // A load that finishes after Home is gone: no automatic start.
    Responsive::instance().setSize({390, 844});
    auto &s = HomeState::services();
    s.playlist = [this](bool) -> QCoro::Task<ChannelList> {
        co_await clock->sleep(50ms);
        ChannelList list = playlist;
        co_return list;
    };
    auto pending = home->loadPlayList();
    home.reset();
    clock->advance(60ms);
    EXPECT_EQ(screens(), QStringList{QStringLiteral("/home")});
}

// --- Live keys ------------------------------------------------------------------------

struct ZoneCase
{
    const char *what;
    int zone;
    LogicalKey key;
    bool emptyList;
    bool guide;
    int expectedZone;
    bool consumed;
};

TEST_F(HomeTest, LiveZoneTransitions)
{
    Responsive::instance().setSize({1280, 720});
    const ZoneCase cases[] = {
        {"Right from the list with a guide: programmes", 0, LogicalKey::Right, false, true, 1, true},
        {"Right from the list without a guide: TV LIVE", 0, LogicalKey::Right, false, false, 11, true},
        {"Right from the programmes: TV LIVE", 1, LogicalKey::Right, false, true, 11, true},
        {"Right in the rail: nothing", 14, LogicalKey::Right, false, true, 14, true},
        {"Left from the rail with a guide: programmes", 13, LogicalKey::Left, false, true, 1, true},
        {"Left from the rail without a guide: list", 13, LogicalKey::Left, false, false, 0, true},
        {"Left from the programmes: list", 1, LogicalKey::Left, false, true, 0, true},
        {"Left in the list: nothing", 0, LogicalKey::Left, false, true, 0, true},
        {"Down in the rail", 12, LogicalKey::Down, false, false, 13, true},
        {"Down at the rail's end", 18, LogicalKey::Down, false, false, 18, true},
        {"Up at the rail's top", 10, LogicalKey::Up, false, false, 10, true},
        {"empty list: any key moves to TV LIVE first", 0, LogicalKey::Down, true, false, 12, true},
        {"empty list, programmes: TV LIVE then Left", 1, LogicalKey::Left, true, false, 0, true},
        {"an unknown key is not consumed", 0, LogicalKey::Info, false, false, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ChannelVector v;
        if (!c.emptyList) {
            v.push_back(channel(1, {}, {}, c.guide ? 3 : 0));
            v.push_back(channel(2));
        }
        playlist = makeChannelList(std::move(v));
        start();
        Controller::instance().setSelectedChannelIndex(0);
        Controller::instance().setCurrentFocusNode(c.zone);
        EXPECT_EQ(press(c.key), c.consumed);
        EXPECT_EQ(zone(), c.expectedZone);
    }
}

TEST_F(HomeTest, SectionKeysSwitchModesFromAnyZoneAndKeyUpsAreNotConsumed)
{
    Responsive::instance().setSize({1280, 720});
    start();
    Controller::instance().setCurrentFocusNode(15);
    EXPECT_TRUE(press(LogicalKey::Green));
    EXPECT_FALSE(Controller::instance().liveMode());
    EXPECT_EQ(zone(), 0);
    Controller::instance().setCurrentFocusNode(1);
    EXPECT_TRUE(press(LogicalKey::Red));
    EXPECT_TRUE(Controller::instance().liveMode());
    EXPECT_EQ(zone(), 0);
    EXPECT_TRUE(press(LogicalKey::Yellow));
    EXPECT_TRUE(press(LogicalKey::Blue));
    EXPECT_TRUE(press(LogicalKey::Guide));
    EXPECT_EQ(screens(), (QStringList{QStringLiteral("/home"), QStringLiteral("/series"), QStringLiteral("/epg"),
                                      QStringLiteral("/epg")}));
    EXPECT_FALSE(press(LogicalKey::Down, KeyKind::Up));
    EXPECT_FALSE(press(LogicalKey::Red, KeyKind::Up));
}

TEST_F(HomeTest, HeldDownPagesAmongTheFilteredChannelsAtMostEvery120ms)
{
    Responsive::instance().setSize({1280, 720});
    ChannelVector v;
    for (int i = 1; i <= 40; ++i)
        v.push_back(channel(i, {}, i % 2 ? QStringLiteral("odd") : QStringLiteral("even")));
    playlist = makeChannelList(std::move(v));
    start();
    Controller::instance().setVisibleChannelRows(3);
    Controller::instance().setSelectedLiveCategoryId(QStringLiteral("even"));
    Controller::instance().setSelectedChannelIndex(1); // channel 2, the first even one
    Controller::instance().setScrolledProgramIndex(4);

    EXPECT_TRUE(press(LogicalKey::Down));
    EXPECT_EQ(selected(), 3) << "a single Down moves one shown channel";
    EXPECT_EQ(Controller::instance().scrolledProgramIndex(), -1);

    // Repeats 50 ms apart: the first moves by three shown channels, the next two are
    // dropped, the one 150 ms after the first moves again.
    EXPECT_TRUE(press(LogicalKey::Down, KeyKind::Repeat));
    EXPECT_EQ(selected(), 9);
    clock->advance(50ms);
    press(LogicalKey::Down, KeyKind::Repeat);
    clock->advance(50ms);
    press(LogicalKey::Down, KeyKind::Repeat);
    EXPECT_EQ(selected(), 9);
    clock->advance(50ms);
    press(LogicalKey::Down, KeyKind::Repeat);
    EXPECT_EQ(selected(), 15);

    // Clamped at the last shown channel, no wrap.
    for (int i = 0; i < 10; ++i) {
        clock->advance(130ms);
        press(LogicalKey::Down, KeyKind::Repeat);
    }
    EXPECT_EQ(selected(), 39);
    // A selection outside the filter moves from the first shown channel.
    Controller::instance().setSelectedChannelIndex(4);
    press(LogicalKey::Up);
    EXPECT_EQ(selected(), 1);
    // The visible rows are clamped to 2..50: one row still pages by two.
    Controller::instance().setSelectedLiveCategoryId(std::nullopt);
    Controller::instance().setVisibleChannelRows(1);
    Controller::instance().setSelectedChannelIndex(0);
    clock->advance(130ms);
    press(LogicalKey::Down, KeyKind::Repeat);
    EXPECT_EQ(selected(), 2);
}

TEST_F(HomeTest, TypedDigitsKeepTheFirstFourAndSelectTheTrimmedNumberWithoutPlaying)
{
    Responsive::instance().setSize({1280, 720});
    ChannelVector v{channel(1, QStringLiteral("1")), channel(2, QStringLiteral(" 1234 ")),
                    channel(3, QStringLiteral("1234"))};
    playlist = makeChannelList(std::move(v));
    start();
    Controller::instance().setSelectedLiveCategoryId(QStringLiteral("nothing")); // filters do not apply
    Controller::instance().setCurrentFocusNode(13);
    for (LogicalKey k : {LogicalKey::Digit1, LogicalKey::Digit2, LogicalKey::Digit3, LogicalKey::Digit4})
        EXPECT_TRUE(press(k));
    clock->advance(1000ms);
    EXPECT_TRUE(press(LogicalKey::Digit5));
    EXPECT_EQ(home->digitBuffer(), QStringLiteral("1234"));
    EXPECT_FALSE(press(LogicalKey::Digit5, KeyKind::Repeat)) << "a held digit is not digit entry";
    clock->advance(1400ms);
    EXPECT_EQ(home->digitBuffer(), QStringLiteral("1234")) << "the timer restarts with every digit";
    clock->advance(100ms);
    EXPECT_TRUE(home->digitBuffer().isEmpty());
    EXPECT_EQ(selected(), 1);
    EXPECT_EQ(zone(), 0);
    EXPECT_EQ(screens(), QStringList{QStringLiteral("/home")});

    // No such number: the buffer clears, nothing moves.
    press(LogicalKey::Digit9);
    clock->advance(1500ms);
    EXPECT_TRUE(home->digitBuffer().isEmpty());
    EXPECT_EQ(selected(), 1);
    // The timer dies with Home.
    press(LogicalKey::Digit1);
    home.reset();
    clock->advance(1500ms);
    EXPECT_EQ(selected(), 1);
}

TEST_F(HomeTest, SelectPlaysTheSelectedChannelAfterThePinOfALockedOne)
{
    Responsive::instance().setSize({1280, 720});
    blockingWait(LocalStorage::setParentalPin(QStringLiteral("1234")));
    blockingWait(LocalStorage::toggleLockedChannel(QStringLiteral("103")));
    start();
    Controller::instance().setSelectedChannelIndex(2);

    pinAnswer = false;
    // The channel plays when the key is let go (a held key is the favourite toggle).
    EXPECT_TRUE(press(LogicalKey::Enter));
    EXPECT_TRUE(pinAsked.isEmpty());
    EXPECT_FALSE(press(LogicalKey::Enter, KeyKind::Up));
    EXPECT_EQ(pinAsked, QStringList{QStringLiteral("Channel 3")});
    EXPECT_EQ(screens(), QStringList{QStringLiteral("/home")});
    EXPECT_EQ(releases, 0);
    QTest::qWait(50);
    EXPECT_TRUE(LocalStorage::getRecentlyWatched().isEmpty());
    EXPECT_TRUE(LocalStorage::getTopChannelIds().isEmpty());

    pinAnswer = true;
    EXPECT_TRUE(click(LogicalKey::GamepadA));
    EXPECT_EQ(releases, 1);
    ASSERT_EQ(screens(), QStringList{QStringLiteral("Player")});
    EXPECT_EQ(nav.currentRoute()->properties().value(QStringLiteral("name")).toString(), QStringLiteral("3. Channel 3"));
    EXPECT_TRUE(Controller::instance().liveMode());
    EXPECT_TRUE(QTest::qWaitFor([] { return LocalStorage::getTopChannelIds().contains(QStringLiteral("103")); }));

    // Only the selected index plays.
    home = std::make_unique<HomeState>();
    blockingWait(home->playChannel(5, (*playlist)[5]));
    EXPECT_EQ(releases, 1);
}

TEST_F(HomeTest, HeldSelectTogglesTheFavouriteAtMostEvery1500ms)
{
    Responsive::instance().setSize({1280, 720});
    start();
    Controller::instance().setSelectedChannelIndex(0);
    // The whole hold as a keyboard or remote sends it: down, repeats, up. The key-down
    // must not play, or the repeats would never reach Home.
    EXPECT_TRUE(press(LogicalKey::Select));
    EXPECT_TRUE(press(LogicalKey::Select, KeyKind::Repeat));
    clock->advance(1000ms);
    EXPECT_TRUE(press(LogicalKey::Select, KeyKind::Repeat));
    clock->advance(600ms);
    EXPECT_TRUE(press(LogicalKey::Select, KeyKind::Repeat));
    press(LogicalKey::Select, KeyKind::Up);
    EXPECT_EQ(toggles, (QStringList{QStringLiteral("live:101"), QStringLiteral("live:101")}));
    EXPECT_EQ(snacks.value(0), QStringLiteral("Channel 1 added to favourites"));
    EXPECT_EQ(screens(), QStringList{QStringLiteral("/home")}) << "a held select does not play";

    // A key that comes between the select's down and up cancels its play; a key-up
    // without its key-down (Home opened by that key's down) plays nothing either.
    press(LogicalKey::Select);
    press(LogicalKey::Digit1);
    press(LogicalKey::Select, KeyKind::Up);
    press(LogicalKey::Enter, KeyKind::Up);
    EXPECT_EQ(screens(), QStringList{QStringLiteral("/home")});
    // A plain press plays.
    clock->advance(1500ms); // the typed digit's commit
    EXPECT_TRUE(click(LogicalKey::Select));
    EXPECT_EQ(screens(), QStringList{QStringLiteral("Player")});
}

TEST_F(HomeTest, SelectOnAProgrammeGoesThroughCatchUpWithThePlayRoadAsWatchLive)
{
    Responsive::instance().setSize({1280, 720});
    playlist = makeChannelList({channel(1, {}, {}, 3), channel(2)});
    start();
    Controller::instance().setSelectedChannelIndex(0);
    Controller::instance().setCurrentFocusNode(1);
    Controller::instance().setScrolledProgramIndex(-1);
    EXPECT_TRUE(press(LogicalKey::Enter));
    EXPECT_TRUE(catchups.isEmpty()) << "no programme under the cursor";
    press(LogicalKey::Down);
    EXPECT_EQ(Controller::instance().scrolledProgramIndex(), -1) << "Down does not start a cursor of -1";
    Controller::instance().setScrolledProgramIndex(1);
    press(LogicalKey::Down);
    press(LogicalKey::Down);
    EXPECT_EQ(Controller::instance().scrolledProgramIndex(), 2);
    EXPECT_TRUE(press(LogicalKey::Enter));
    EXPECT_EQ(catchups, QStringList{QStringLiteral("101:P2")});
    ASSERT_TRUE(lastWatchLive);
    lastWatchLive();
    EXPECT_EQ(screens(), QStringList{QStringLiteral("Player")});
}

// --- Film keys ------------------------------------------------------------------------

TEST_F(HomeTest, FilmKeysWithAndWithoutTheBrowser)
{
    Responsive::instance().setSize({1280, 720});
    Controller::instance().setLiveMode(false);
    start();
    VodsState browser;
    home->setVodsState(&browser);

    // Up on the first visible film enters the filter row; Down leaves it to the first.
    Controller::instance().setSelectedVodIndex(0);
    Controller::instance().setCurrentFocusNode(0);
    EXPECT_TRUE(press(LogicalKey::Up));
    EXPECT_EQ(zone(), 2);
    EXPECT_TRUE(browser.filterRowActive());
    EXPECT_FALSE(press(LogicalKey::Info)) << "the row ignores it";
    EXPECT_TRUE(press(LogicalKey::Down));
    EXPECT_EQ(zone(), 0);
    EXPECT_FALSE(browser.filterRowActive());
    EXPECT_EQ(Controller::instance().selectedVodIndex(), 0);

    // Down moves, clamped; Right enters the detail pane, whose Left exit returns.
    press(LogicalKey::Down);
    press(LogicalKey::Down);
    press(LogicalKey::Down);
    EXPECT_EQ(Controller::instance().selectedVodIndex(), 2);
    press(LogicalKey::Right);
    EXPECT_EQ(zone(), 1);
    press(LogicalKey::Left);
    EXPECT_EQ(zone(), 0);
    press(LogicalKey::Right);
    press(LogicalKey::Right);
    EXPECT_EQ(zone(), 12) << "the pane's right exit is the VOD entry";
    EXPECT_EQ(home->sidebarLast(), 17);
    press(LogicalKey::Left);
    EXPECT_EQ(zone(), 1);
    Controller::instance().setCurrentFocusNode(0);

    // Select: repeats do nothing; a key-down plays the selection.
    EXPECT_TRUE(press(LogicalKey::Enter, KeyKind::Repeat));
    EXPECT_EQ(screens(), QStringList{QStringLiteral("/home")});
    EXPECT_TRUE(press(LogicalKey::Enter));
    ASSERT_EQ(screens(), QStringList{QStringLiteral("Player")});
    EXPECT_EQ(nav.currentRoute()->properties().value(QStringLiteral("url")).toString(), films->at(2).url());
    EXPECT_EQ(nav.currentRoute()->properties().value(QStringLiteral("resumeAt")).toInt(), -1);
    EXPECT_TRUE(pinAsked.isEmpty());
}

TEST_F(HomeTest, AnEmptyFilmListSendsEveryKeyToTheVodEntryFirst)
{
    Responsive::instance().setSize({1280, 720});
    Controller::instance().setLiveMode(false);
    films = makeVodList({});
    start();
    VodsState browser;
    home->setVodsState(&browser);
    browser.enterFilterRow();
    Controller::instance().setCurrentFocusNode(2);
    EXPECT_TRUE(press(LogicalKey::Down));
    EXPECT_EQ(zone(), 13) << "repaired to 12, then Down in the rail";
    EXPECT_FALSE(browser.filterRowActive());
    press(LogicalKey::Left);
    EXPECT_EQ(zone(), 0) << "Left from the rail without films: the list";
}

// --- Guide fill -----------------------------------------------------------------------

TEST_F(HomeTest, TheGuideFillRepublishesTheSameChannelsOnceAndOnlyWhileTheListIsCurrent)
{
    Responsive::instance().setSize({1280, 720});
    const QString a = QStringLiteral("http://guides.test/a.xml");
    const QString b = QStringLiteral("http://guides.test/b.xml");
    playlist = makeChannelList({channel(1, {}, {}, 0, a), channel(2, {}, {}, 0, b),
                                channel(3, {}, {}, 0, QStringLiteral("guide.id")), channel(4, {}, {}, 2, a)});
    guides.insert(a, std::make_shared<const std::vector<EPG>>(std::vector<EPG>{EPG(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("A"))}));
    int publications = 0;
    auto connection = QObject::connect(&ListProvider::instance(), &ListNotifier::changed, [&] { ++publications; });
    start();
    EXPECT_EQ(publications, 1);
    EXPECT_EQ(guideFetches, 2) << "a guide id that is no address is not fetched; filled channels are skipped";
    clock->advance(150ms);
    EXPECT_EQ(publications, 2);
    const ChannelList republished = ListProvider::instance().list();
    EXPECT_NE(republished, playlist);
    ASSERT_EQ(republished->size(), playlist->size());
    for (size_t i = 0; i < playlist->size(); ++i)
        EXPECT_EQ((*republished)[i], (*playlist)[i]);
    EXPECT_EQ((*playlist)[0]->epg()->size(), 1u);
    EXPECT_TRUE((*playlist)[1]->epg()->empty());

    // Nothing new: no republish.
    blockingWait(home->loadPlayList());
    clock->advance(150ms);
    EXPECT_EQ(publications, 3) << "the load itself publishes; the fill finds nothing to add";

    // A refresh replaced the list meanwhile: the entries land, the old list stays away.
    const QString c = QStringLiteral("http://guides.test/c.xml");
    guides.insert(c, guides.value(a));
    playlist = makeChannelList({channel(5, {}, {}, 0, c)});
    ListProvider::instance().updateListModel(playlist);
    auto fill = home->fetchMissingEpg();
    const ChannelList newer = channelList(2);
    ListProvider::instance().updateListModel(newer);
    const int before = publications;
    clock->advance(150ms);
    EXPECT_EQ((*playlist)[0]->epg()->size(), 1u);
    EXPECT_EQ(publications, before);
    EXPECT_EQ(ListProvider::instance().list(), newer);

    // Home gone before the answers: written, not republished.
    const ListModelPtr d = channel(6, {}, {}, 0, c);
    ListProvider::instance().updateListModel(makeChannelList({d}));
    auto fill2 = home->fetchMissingEpg();
    home.reset();
    const int before2 = publications;
    clock->advance(150ms);
    EXPECT_EQ(d->epg()->size(), 1u);
    EXPECT_EQ(publications, before2);
    QObject::disconnect(connection);
}

// --- Rail, picker, sheet, logout ------------------------------------------------------

TEST_F(HomeTest, RailEntriesInBothModes)
{
    Responsive::instance().setSize({1280, 720});
    start();
    EXPECT_EQ(home->sidebarLast(), 18);
    QStringList labels;
    for (const QVariant &v : home->railItems())
        labels << v.toMap().value(QStringLiteral("label")).toString();
    EXPECT_EQ(labels, (QStringList{"Home", "TV LIVE", "VOD", "Series", "Guide", "More", "Categories", "Profile", "Logout"}));

    home->activateSidebar(2);
    EXPECT_FALSE(Controller::instance().liveMode());
    EXPECT_EQ(home->sidebarLast(), 17);
    home->activateSidebar(6);
    EXPECT_EQ(screens().last(), QStringLiteral("/subscription")) << "Profile is entry 6 in film mode";
    home->activateSidebar(3);
    home->activateSidebar(4);
    EXPECT_EQ(screens().mid(1), (QStringList{"/subscription", "/series", "/epg"}));
    home->activateSidebar(5);
    EXPECT_EQ(sheets, 1);
    home->activateSidebar(99);
    home->activateSidebar(-1);
    home->activateSidebar(1);
    EXPECT_TRUE(Controller::instance().liveMode());

    // The sheet's choices: Profile and a named screen push over Home, Log out signs out.
    sheetProfile();
    sheetNavigate(QStringLiteral("/settings"));
    EXPECT_EQ(screens().mid(4), (QStringList{"/subscription", "/settings"}));

    // Home: no automatic start for the Discover screen's way back, then Discover.
    home->activateSidebar(0);
    EXPECT_TRUE(Controller::instance().skipNextAutoStart());
    EXPECT_EQ(screens().last(), QStringLiteral("/discover"));

    sheetLogout();
    EXPECT_EQ(logouts, 1);
    EXPECT_EQ(screens(), QStringList{QStringLiteral("/login")});
}

// Without the rail (phone shape), the rail zones stand on the bottom bar's six entries:
// the bar shows the cursor, and the keys stop at its last entry in both modes.
TEST_F(HomeTest, TheBottomBarCarriesTheRailZonesWhereNoRailIsShown)
{
    auto cursorAt = [&] {
        int at = -1;
        const QVariantList items = home->homeItems();
        for (int i = 0; i < items.size(); ++i) {
            if (items[i].toMap().value(QStringLiteral("cursor")).toBool()) {
                EXPECT_EQ(at, -1) << "one cursor at most";
                at = i;
            }
        }
        return at;
    };
    Responsive::instance().setSize({390, 844});
    start();
    for (const bool live : {true, false}) {
        SCOPED_TRACE(live ? "live" : "films");
        home->updateMode(live ? 0 : 1);
        Controller::instance().setCurrentFocusNode(0);
        EXPECT_EQ(cursorAt(), -1) << "no cursor on the bar outside the rail zones";
        Controller::instance().setCurrentFocusNode(14);
        EXPECT_EQ(cursorAt(), 4);
        for (int i = 0; i < 4; ++i)
            press(LogicalKey::Down);
        EXPECT_EQ(zone(), 15) << "the bar has no Categories, Profile or Logout";
        EXPECT_EQ(cursorAt(), 5);
        Controller::instance().setCurrentFocusNode(home->sidebarLast()); // left over from a wide window
        press(LogicalKey::Up);
        EXPECT_EQ(zone(), 15) << "a cursor beyond the bar comes back onto its last entry";
        press(LogicalKey::Down);
        EXPECT_EQ(zone(), 15);
        press(LogicalKey::Select);
        EXPECT_EQ(sheets, live ? 1 : 2) << "select on the bar's More opens the sheet";
    }
    // A wide window shows the rail: the bar holds no cursor and the keys reach Logout.
    Responsive::instance().setSize({1280, 720});
    Controller::instance().setCurrentFocusNode(17);
    EXPECT_EQ(cursorAt(), -1);
    press(LogicalKey::Down);
    EXPECT_EQ(zone(), home->sidebarLast());
}

TEST_F(HomeTest, FilteredStepsFollowANewListAndChangedFavourites)
{
    Responsive::instance().setSize({1280, 720});
    playlist = makeChannelList({channel(1, {}, QStringLiteral("7")), channel(2, {}, QStringLiteral("5")),
                                channel(3, {}, QStringLiteral("7")), channel(4, {}, QStringLiteral("7"))});
    start();
    auto &c = Controller::instance();
    // Favourites: 2 and 4, then 3 joins.
    blockingWait(LocalStorage::setFavourites(QStringLiteral("live"), {QStringLiteral("102"), QStringLiteral("104")}));
    c.setSelectedLiveCategoryId(QString());
    c.setSelectedChannelIndex(1);
    press(LogicalKey::Down);
    EXPECT_EQ(selected(), 3);
    blockingWait(LocalStorage::setFavourites(QStringLiteral("live"),
                                             {QStringLiteral("102"), QStringLiteral("103"), QStringLiteral("104")}));
    c.setSelectedChannelIndex(1);
    press(LogicalKey::Down);
    EXPECT_EQ(selected(), 2) << "a favourite added since the last step is stepped on";

    // Category "7": 1, 3, 4; a new list puts 2 into it and takes 3 out.
    c.setSelectedLiveCategoryId(QStringLiteral("7"));
    c.setSelectedChannelIndex(0);
    press(LogicalKey::Down);
    EXPECT_EQ(selected(), 2);
    ListProvider::instance().updateListModel(makeChannelList(
        {channel(1, {}, QStringLiteral("7")), channel(2, {}, QStringLiteral("7")), channel(3, {}, QStringLiteral("5")),
         channel(4, {}, QStringLiteral("7"))}));
    c.setSelectedChannelIndex(0);
    press(LogicalKey::Down);
    EXPECT_EQ(selected(), 1);
    press(LogicalKey::Down);
    EXPECT_EQ(selected(), 3);
}

TEST_F(HomeTest, ACategoryChoiceSelectsTheFirstShownChannel)
{
    Responsive::instance().setSize({1280, 720});
    playlist = makeChannelList({channel(1, {}, QStringLiteral("5")), channel(2, {}, QStringLiteral("7")),
                                channel(3, {}, QStringLiteral("7"))});
    start();
    Controller::instance().setSelectedChannelIndex(0);
    Controller::instance().setScrolledProgramIndex(3);
    Controller::instance().setCurrentFocusNode(16);

    pickedCategory = QStringLiteral("7");
    home->activateSidebar(6);
    EXPECT_EQ(selected(), 1);
    EXPECT_EQ(Controller::instance().scrolledProgramIndex(), -1);
    EXPECT_EQ(zone(), 0);

    // Favourites without any: the selection stays, the zone goes to 0.
    Controller::instance().setCurrentFocusNode(16);
    pickedCategory = QString();
    home->activateSidebar(6);
    EXPECT_EQ(selected(), 1);
    EXPECT_EQ(zone(), 0);
    // With a favourite.
    blockingWait(LocalStorage::setFavourites(QStringLiteral("live"), {QStringLiteral("103")}));
    pickedCategory = std::nullopt;
    home->activateSidebar(6);
    EXPECT_EQ(selected(), 1) << "\"All channels\" keeps the selection";
    pickedCategory = QString();
    home->activateSidebar(6);
    EXPECT_EQ(selected(), 2);
    // Unchanged filter: nothing at all.
    Controller::instance().setCurrentFocusNode(16);
    home->activateSidebar(6);
    EXPECT_EQ(zone(), 16);
}

} // namespace
