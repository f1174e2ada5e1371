// Catch-up of guide entries: the kind table against the archive window, the tap flow
// with its start-over question, and the play step (PIN, recorded check, film mode while
// the player is open, the route completed by the player replacing itself).

#include "focusNodes/controller.h"
#include "platform/ui/navigator.h"
#include "screens/player/player_route.h"
#include "widgets/sw_catchup.h"

#include "live_test_support.h"
#include "signin_test_support.h"

#include <QPointer>

using namespace lunor;
using namespace lunor::test::live;
using sw_catchup::CatchupKind;

namespace {

const QString kAddress = QStringLiteral("http://panel.test/timeshift/u/p/60/2026-01-01:00-00/1.m3u8");

class Catchup : public lunor::test::SigninStoreTest
{
protected:
    void SetUp() override
    {
        SigninStoreTest::SetUp();
        Controller::instance().resetForTests();
        nav = std::make_unique<ui::Navigator>();
        detach(nav->push(screenRoute(QStringLiteral("Home"))), "test");
        auto &s = sw_catchup::services();
        s.navigator = [this] { return nav.get(); };
        s.promptParentalPin = [this](QObject *, QString name) -> QCoro::Task<bool> {
            pinAsked.append(name);
            co_return pinAnswer;
        };
        s.catchupUrl = [this](const ListModel &, QDateTime start, QDateTime end) -> std::optional<QString> {
            urlAsked.append({start, end});
            return address;
        };
        s.catchupRecorded = [this](ListModelPtr, QDateTime start) -> QCoro::Task<bool> {
            recordedAsked.append(start);
            co_await recordedGate;
            co_return recorded;
        };
    }
    void TearDown() override
    {
        sw_catchup::resetServices();
        nav.reset();
        Controller::instance().resetForTests();
        SigninStoreTest::TearDown();
    }

    QString topScreen() const { return nav->currentRoute() ? nav->currentRoute()->screen() : QString(); }
    QVariantMap topProperties() const { return nav->currentRoute()->properties(); }

    std::unique_ptr<ui::Navigator> nav;
    bool pinAnswer = true;
    QStringList pinAsked;
    std::optional<QString> address = kAddress;
    QList<QPair<QDateTime, QDateTime>> urlAsked;
    bool recorded = true;
    ui::RouteResult recordedGate = [] {
        ui::RouteResult r;
        r.complete({});
        return r;
    }();
    QList<QDateTime> recordedAsked;
};

struct TapRun
{
    bool done = false;
    bool answer = false;
    int watchedLive = 0;
};

QCoro::Task<> runTap(QObject *context, ListModelPtr channel, EPG entry, TapRun *run)
{
    // Made outside the co_await expression (see utils/async.h).
    sw_catchup::WatchLive watchLive = [run] { ++run->watchedLive; };
    run->answer = co_await sw_catchup::catchupTap(context, channel, entry, std::move(watchLive));
    run->done = true;
}

QCoro::Task<> runPlay(QObject *context, ListModelPtr channel, EPG entry, bool *done)
{
    co_await sw_catchup::playCatchup(context, channel, entry);
    *done = true;
}

TEST_F(Catchup, KindFollowsTheArchiveWindow)
{
    const struct
    {
        const char *what;
        int archiveDays;
        qint64 start;
        qint64 stop;
        CatchupKind kind;
    } cases[] = {
        {"ended 23 h ago, started 25 h ago", 1, -25 * kHourMs, -23 * kHourMs, CatchupKind::none},
        {"started 23 h ago and ended", 1, -23 * kHourMs, -22 * kHourMs, CatchupKind::past},
        {"started exactly one window ago", 1, -24 * kHourMs, -23 * kHourMs, CatchupKind::past},
        {"ends exactly now", 1, -kHourMs, 0, CatchupKind::past},
        {"on air", 1, -10 * kMinuteMs, 20 * kMinuteMs, CatchupKind::startOver},
        {"starts exactly now", 1, 0, 30 * kMinuteMs, CatchupKind::startOver},
        {"on air, started before the window", 1, -25 * kHourMs, kHourMs, CatchupKind::none},
        {"in the future", 1, 10 * kMinuteMs, 40 * kMinuteMs, CatchupKind::none},
        {"no archive", 0, -2 * kHourMs, -kHourMs, CatchupKind::none},
        {"no archive, on air", 0, -10 * kMinuteMs, 20 * kMinuteMs, CatchupKind::none},
        {"negative archive", -3, -2 * kHourMs, -kHourMs, CatchupKind::none},
        {"three days, 49 h ago", 3, -50 * kHourMs, -49 * kHourMs, CatchupKind::past},
    };
    for (const auto &c : cases) {
        const ListModelPtr channel = makeChannel({"1", "News", "1", "1", c.archiveDays});
        EXPECT_EQ(sw_catchup::catchupKind(*channel, entryAround(c.start, c.stop)), c.kind) << c.what;
    }
    // Unknown times never offer catch-up.
    const ListModelPtr archived = makeChannel({"1", "News", "1", "1", 7});
    const qint64 now = Clock::instance().wallNowMs();
    EXPECT_EQ(sw_catchup::catchupKind(*archived, EPG(QStringLiteral("soon"), QString::number(now), "x")),
              CatchupKind::none);
    EXPECT_EQ(sw_catchup::catchupKind(*archived, EPG(QString::number(now - kHourMs), QString(), "x")),
              CatchupKind::none);

    EXPECT_EQ(sw_catchup::badgeIcon(CatchupKind::startOver), QStringLiteral("replay"));
    EXPECT_EQ(sw_catchup::badgeIcon(CatchupKind::past), QStringLiteral("history"));
    EXPECT_EQ(sw_catchup::badgeIcon(CatchupKind::none), QString());
}

// The question for a programme on air and what each answer does; a past programme plays
// without a question; no catch-up shows nothing and answers false.
TEST_F(Catchup, TapFlowsByAnswer)
{
    QObject screen;
    const ListModelPtr channel = makeChannel({"7", "Sports", "2", "2", 1});
    const EPG onAir = entryAround(-10 * kMinuteMs, 20 * kMinuteMs, QStringLiteral("Match"));

    const struct
    {
        const char *what;
        QVariant answer;
        bool plays;
        int watchedLive;
    } cases[] = {
        {"start", QStringLiteral("start"), true, 0},
        {"live", QStringLiteral("live"), false, 1},
        {"dismissed", QVariant(), false, 0},
    };
    for (const auto &c : cases) {
        TapRun run;
        runTap(&screen, channel, onAir, &run);
        ASSERT_EQ(topScreen(), QStringLiteral("CatchupChoiceDialog")) << c.what;
        EXPECT_EQ(topProperties().value(QStringLiteral("title")).toString(), QStringLiteral("Match"));
        nav->pop(c.answer);
        settleEvents();
        EXPECT_EQ(run.watchedLive, c.watchedLive) << c.what;
        EXPECT_EQ(topScreen() == QStringLiteral("Player"), c.plays) << c.what;
        if (c.plays) {
            EXPECT_FALSE(run.done) << "the tap completes with the player";
            nav->pop();
            settleEvents();
        }
        EXPECT_TRUE(run.done) << c.what;
        EXPECT_TRUE(run.answer) << c.what;
        EXPECT_EQ(topScreen(), QStringLiteral("Home")) << c.what;
    }
    // Nothing is played from the live programme's start: no recorded check.
    EXPECT_TRUE(recordedAsked.isEmpty());

    // A past programme plays at once.
    TapRun past;
    runTap(&screen, channel, entryAround(-3 * kHourMs, -2 * kHourMs, QStringLiteral("Earlier")), &past);
    settleEvents();
    ASSERT_EQ(topScreen(), QStringLiteral("Player"));
    nav->pop();
    settleEvents();
    EXPECT_TRUE(past.done);
    EXPECT_TRUE(past.answer);

    // No catch-up: false, no question.
    const int depth = nav->depth();
    TapRun none;
    runTap(&screen, makeChannel({"8", "Plain", "3", "2", 0}), onAir, &none);
    EXPECT_TRUE(none.done);
    EXPECT_FALSE(none.answer);
    EXPECT_EQ(nav->depth(), depth);
    EXPECT_TRUE(urlAsked.size() == 2);

    // The screen gone while the question is open: the answer does nothing.
    auto *gone = new QObject;
    TapRun late;
    runTap(gone, channel, onAir, &late);
    delete gone;
    nav->pop(QStringLiteral("start"));
    settleEvents();
    EXPECT_TRUE(late.done);
    EXPECT_TRUE(late.answer);
    EXPECT_EQ(topScreen(), QStringLiteral("Home"));
}

// Film mode while the archive plays; the route completes when the player replaces itself
// with the Home browser; the address and the title; no open count or history.
TEST_F(Catchup, PlaysInFilmModeUntilThePlayerReplacesItself)
{
    QObject screen;
    Controller::instance().setSelectedVodIndex(4);
    const ListModelPtr channel = makeChannel({"7", "Sports", "12", "2", 2});
    const EPG entry = entryAround(-5 * kHourMs, -4 * kHourMs, QStringLiteral("Final"));

    bool done = false;
    runPlay(&screen, channel, entry, &done);
    settleEvents();
    ASSERT_EQ(topScreen(), QStringLiteral("Player"));
    EXPECT_EQ(topProperties().value(QStringLiteral("url")).toString(), kAddress);
    EXPECT_EQ(topProperties().value(QStringLiteral("name")).toString(), QStringLiteral("Sports - Final"));
    EXPECT_FALSE(Controller::instance().liveMode());
    EXPECT_EQ(Controller::instance().selectedVodIndex(), Controller::kNone);
    ASSERT_EQ(recordedAsked.size(), 1);
    EXPECT_EQ(recordedAsked[0].toMSecsSinceEpoch(), *entry.startMs());
    ASSERT_EQ(urlAsked.size(), 1);
    EXPECT_EQ(urlAsked[0].first.toMSecsSinceEpoch(), *entry.startMs());
    EXPECT_EQ(urlAsked[0].second.toMSecsSinceEpoch(), *entry.stopMs());
    EXPECT_FALSE(done);

    // The player leaves as it always does: it replaces itself with Home.
    detach(nav->pushReplacement(screenRoute(QStringLiteral("Home"))), "test");
    settleEvents();
    EXPECT_TRUE(done);
    EXPECT_TRUE(Controller::instance().liveMode());
    EXPECT_TRUE(LocalStorage::getRecentlyWatched().isEmpty());
    EXPECT_TRUE(LocalStorage::getTopChannelIds().isEmpty());
}

// A film chosen in the catch-up player's film panel opens a player of its own, which takes
// the catch-up player's place: the film keeps film mode, and it stays when that film
// player leaves too (the catch-up's road is over).
TEST_F(Catchup, AFilmThatReplacesTheCatchupPlayerKeepsFilmMode)
{
    QObject screen;
    const ListModelPtr channel = makeChannel({"7", "Sports", "12", "2", 2});
    const EPG entry = entryAround(-5 * kHourMs, -4 * kHourMs, QStringLiteral("Final"));
    bool done = false;
    runPlay(&screen, channel, entry, &done);
    settleEvents();
    ASSERT_EQ(topScreen(), QStringLiteral("Player"));

    const QString film = QStringLiteral("http://panel.test/movie/u/p/2001.mp4");
    Controller::instance().setLiveMode(false); // as the film browser does before it opens
    player::openPlayer(*nav, film, QStringLiteral("A film"));
    settleEvents();
    EXPECT_TRUE(done);
    ASSERT_EQ(topScreen(), QStringLiteral("Player"));
    EXPECT_EQ(topProperties().value(QStringLiteral("url")).toString(), film);
    EXPECT_EQ(nav->stack().size(), 2); // Home and the film's player
    EXPECT_FALSE(Controller::instance().liveMode());
}

// Every way the play step ends without a player.
TEST_F(Catchup, PlayStopsWithoutPlayer)
{
    QObject screen;
    const ListModelPtr channel = makeChannel({"7", "Sports", "12", "2", 2});
    const EPG ended = entryAround(-5 * kHourMs, -4 * kHourMs, QStringLiteral("Final"));

    // Not recorded: the notice, never the player.
    recorded = false;
    bool done = false;
    runPlay(&screen, channel, ended, &done);
    settleEvents();
    ASSERT_EQ(topScreen(), QStringLiteral("CatchupNotRecordedDialog"));
    EXPECT_EQ(topProperties().value(QStringLiteral("title")).toString(), QStringLiteral("Final"));
    EXPECT_FALSE(done);
    nav->pop(true);
    settleEvents();
    EXPECT_TRUE(done);
    EXPECT_EQ(topScreen(), QStringLiteral("Home"));
    EXPECT_TRUE(Controller::instance().liveMode());
    recorded = true;

    // No archive address: nothing, not even the PIN.
    blockingWait(LocalStorage::setParentalPin(QStringLiteral("1234")));
    blockingWait(LocalStorage::toggleLockedChannel(QStringLiteral("7")));
    address = std::nullopt;
    done = false;
    runPlay(&screen, channel, ended, &done);
    EXPECT_TRUE(done);
    EXPECT_TRUE(pinAsked.isEmpty());
    address = kAddress;

    // Locked while parental control is on: the PIN first; refused, nothing more.
    pinAnswer = false;
    done = false;
    const qsizetype checks = recordedAsked.size();
    runPlay(&screen, channel, ended, &done);
    EXPECT_TRUE(done);
    EXPECT_EQ(pinAsked, QStringList{QStringLiteral("Sports")});
    EXPECT_EQ(recordedAsked.size(), checks);
    EXPECT_EQ(topScreen(), QStringLiteral("Home"));

    // The screen gone while the recorded check runs: no notice and no player.
    pinAnswer = true;
    recordedGate = ui::RouteResult();
    auto *gone = new QObject;
    done = false;
    runPlay(gone, channel, ended, &done);
    EXPECT_FALSE(done);
    delete gone;
    recordedGate.complete({});
    settleEvents();
    EXPECT_TRUE(done);
    EXPECT_EQ(topScreen(), QStringLiteral("Home"));
    EXPECT_TRUE(Controller::instance().liveMode());

    // Unknown times: nothing is asked.
    const qsizetype urls = urlAsked.size();
    done = false;
    runPlay(&screen, channel, EPG(QString(), QString(), QStringLiteral("x")), &done);
    EXPECT_TRUE(done);
    EXPECT_EQ(urlAsked.size(), urls);
}

} // namespace
