// The phone channel preview: its guide by day, its related channels, its roads to the
// full player and to another preview (each releasing its stream first), and its error
// states, on fake engines and a navigator without a host.

#include "focusNodes/controller.h"
#include "platform/ui/navigator.h"
#include "providers/list_provider.h"
#include "screens/player/channel_preview_state.h"
#include "services/local_storage.h"
#include "support/fake_engine.h"
#include "utils/async.h"

#include "live_test_support.h"
#include "signin_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace lunor;
using namespace lunor::test;
using namespace lunor::test::live;

namespace {

EPG entryAt(const char *startIso, const char *stopIso, const char *title)
{
    return EPG(QString::fromLatin1(startIso), QString::fromLatin1(stopIso), QString::fromLatin1(title));
}

class ChannelPreview : public SigninStoreTest
{
protected:
    void SetUp() override
    {
        SigninStoreTest::SetUp();
        Controller::instance().resetForTests();
        nav = std::make_unique<ui::Navigator>();
        nav->setRouteFactory([](const QString &name) { return screenRoute(name); });
        detach(nav->push(screenRoute(QStringLiteral("Home"))), "test");
        detach(nav->push(screenRoute(ChannelPreviewState::kScreen)), "test");
        auto &s = ChannelPreviewState::services();
        s.createEngine = [this]() -> std::shared_ptr<MediaEngine> {
            auto engine = makeEngine<FakeEngine>();
            engines.append(engine);
            return engine;
        };
        s.applyStreamQuality = [](std::shared_ptr<MediaEngine>) -> QCoro::Task<> { co_return; };
        s.resolveHlsVariant = [](QString address) -> QCoro::Task<QString> { co_return address; };
        s.refreshProfile = [this]() -> QCoro::Task<> {
            ++refreshes;
            expired = expiredAfterRefresh;
            co_return;
        };
        s.profileExpired = [this] { return expired; };
        s.promptParentalPin = [this](QObject *, QString name) -> QCoro::Task<bool> {
            pinAsked.append(name);
            co_return pinAnswer;
        };
        s.navigator = [this] { return nav.get(); };
        s.endOfFrame = [this]() -> QCoro::Task<> {
            auto frame = std::make_shared<detail::EngineRequest>();
            frames.append(frame);
            co_await frame->wait(frame);
        };
    }
    void TearDown() override
    {
        preview.reset();
        nextFrame(); // frame waits still pending end now
        ChannelPreviewState::resetServices();
        ListProvider::instance().reset();
        nav.reset();
        Controller::instance().resetForTests();
        SigninStoreTest::TearDown();
    }

    // Channels: 0 "Sport One", 1 "Arena Sport", 2 "News 24", 3 "Sport Two" (locked when
    // asked), then `extraSports` more sports channels.
    void publish(int extraSports = 0)
    {
        auto channels = std::make_shared<ChannelVector>();
        const char *names[] = {"Sport One", "Arena Sport", "News 24", "Sport Two"};
        for (int i = 0; i < 4 + extraSports; ++i) {
            const QString name = i < 4 ? QString::fromLatin1(names[i]) : QStringLiteral("Sport %1").arg(i);
            channels->push_back(makeChannel({QString::number(i + 1), name, QString::number(i + 1), QStringLiteral("1"), 0,
                                             QStringLiteral("http://panel.test/live/u/p/%1.ts").arg(i + 1)},
                                            {entryAround(-10 * kMinuteMs, 20 * kMinuteMs, QStringLiteral("Now On"))}));
        }
        ListProvider::instance().updateListModel(channels);
    }
    ChannelPreviewState &open(int index)
    {
        preview = std::make_unique<ChannelPreviewState>();
        preview->setIndex(index);
        preview->setChannelId(QString::number(index + 1));
        preview->setViewWidth(400);
        preview->setViewHeight(800);
        preview->start();
        return *preview;
    }
    void nextFrame()
    {
        const auto pending = std::exchange(frames, {});
        for (const auto &frame : pending)
            frame->succeed();
    }
    QString topScreen() const { return nav->currentRoute()->screen(); }

    std::unique_ptr<ui::Navigator> nav;
    std::unique_ptr<ChannelPreviewState> preview;
    QList<std::shared_ptr<FakeEngine>> engines;
    QList<std::shared_ptr<detail::EngineRequest>> frames;
    int refreshes = 0;
    bool expired = false;
    bool expiredAfterRefresh = false;
    QStringList pinAsked;
    bool pinAnswer = true;
};

TEST(ChannelPreviewGuide, GroupsByLocalDayAndPicksTheDay)
{
    ScopedZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    const std::vector<EPG> entries = {
        entryAt("2026-03-02T23:30:00Z", "2026-03-03T00:30:00Z", "late"), // 00:30 on the 3rd, local
        entryAt("", "2026-03-02T10:00:00Z", "no start"),
        entryAt("2026-03-02T09:00:00Z", "", "no stop"),
        entryAt("2026-03-02T08:00:00Z", "2026-03-02T09:00:00Z", "early"),
        entryAt("2026-03-01T12:00:00Z", "2026-03-01T13:00:00Z", "first day"),
    };
    const ChannelPreviewState::DayGroups days = ChannelPreviewState::buildGrouped(entries);
    EXPECT_EQ(days.keys, (QStringList{"2026-03-01", "2026-03-02", "2026-03-03"}));
    ASSERT_EQ(days.dates.size(), 3);
    EXPECT_EQ(days.dates[2].toLocalTime().time(), QTime(0, 0));
    EXPECT_EQ(days.dates[2].date(), QDate(2026, 3, 3));
    const auto &second = days.grouped.value(QStringLiteral("2026-03-02"));
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].title(), QStringLiteral("early"));
    EXPECT_EQ(second[1].title(), QStringLiteral("no stop"));
    EXPECT_EQ(days.grouped.value(QStringLiteral("2026-03-03")).front().title(), QStringLiteral("late"));

    EXPECT_EQ(ChannelPreviewState::initialDay(days.keys, QStringLiteral("2026-03-02")), 1);
    EXPECT_EQ(ChannelPreviewState::initialDay(days.keys, QStringLiteral("2026-04-01")), 2);
    EXPECT_EQ(ChannelPreviewState::initialDay({}, QStringLiteral("2026-03-02")), -1);
    EXPECT_TRUE(ChannelPreviewState::buildGrouped({entryAt("", "", "none")}).keys.isEmpty());
}

TEST_F(ChannelPreview, ShowsTheChannelItsDaysAndTheShowOnAir)
{
    ScopedZone zone("UTC0");
    m_clock->setWallTime(QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC));
    auto channels = std::make_shared<ChannelVector>();
    channels->push_back(makeChannel({QStringLiteral("1"), QStringLiteral("Sport One"), QStringLiteral("7"), {}, 0, {}},
                                    {entryAround(-10 * kMinuteMs, 20 * kMinuteMs, QStringLiteral("Now On")),
                                     entryAround(20 * kMinuteMs, 80 * kMinuteMs, QStringLiteral("Next")),
                                     EPG(QString::number(Clock::instance().wallNowMs() - 40 * kMinuteMs), QString(),
                                         QStringLiteral("Open end")),
                                     entryAround(-48 * kHourMs, -47 * kHourMs, QStringLiteral("Two days ago"))}));
    ListProvider::instance().updateListModel(channels);
    ChannelPreviewState &st = open(0);
    EXPECT_TRUE(st.title().contains(QStringLiteral("Sport One")));
    EXPECT_EQ(st.nowTitle(), QStringLiteral("Now On"));
    EXPECT_NEAR(st.nowProgress(), 1.0 / 3.0, 0.01);
    ASSERT_EQ(st.dayKeys().size(), 2);
    EXPECT_EQ(st.selectedDay(), 1); // today
    const QVariantList rows = st.rows();
    QStringList titles;
    QStringList onAir;
    for (const QVariant &row : rows) {
        titles.append(row.toMap().value(QStringLiteral("title")).toString());
        if (row.toMap().value(QStringLiteral("onAir")).toBool())
            onAir.append(titles.last());
    }
    EXPECT_EQ(onAir, QStringList{QStringLiteral("Now On")});
    EXPECT_TRUE(titles.contains(QStringLiteral("Open end")));
    st.selectDay(0);
    ASSERT_EQ(st.rows().size(), 1);
    EXPECT_EQ(st.rows().first().toMap().value(QStringLiteral("title")).toString(), QStringLiteral("Two days ago"));
    st.selectDay(5); // out of range: nothing changes
    EXPECT_EQ(st.selectedDay(), 0);
}

TEST_F(ChannelPreview, MoreLikeThisTakesTheSameCategoryInListOrder)
{
    publish(12);
    const ChannelList &list = ListProvider::instance().list();
    // Sports: itself excluded, news skipped, at most 12, in list order.
    const QList<int> sports = ChannelPreviewState::moreLikeThis(list, *(*list)[0]);
    ASSERT_EQ(sports.size(), 12);
    EXPECT_EQ(sports.first(), 1);
    EXPECT_FALSE(sports.contains(0));
    EXPECT_FALSE(sports.contains(2));
    EXPECT_TRUE(std::is_sorted(sports.begin(), sports.end()));
    // The only news channel has none.
    EXPECT_TRUE(ChannelPreviewState::moreLikeThis(list, *(*list)[2]).isEmpty());
    EXPECT_TRUE(ChannelPreviewState::moreLikeThis(nullptr, *(*list)[0]).isEmpty());
}

TEST_F(ChannelPreview, PlaysThenOpensTheFullPlayerOnceAfterReleasingItsStream)
{
    publish();
    Controller::instance().setSelectedChannelIndex(2);
    ChannelPreviewState &st = open(1);
    ASSERT_EQ(engines.size(), 1);
    EXPECT_TRUE(st.isLoading());
    EXPECT_FALSE(st.showsMute());
    engines[0]->finishOpen();
    EXPECT_EQ(engines[0]->opened, QStringList{QStringLiteral("http://panel.test/live/u/p/2.ts")});
    EXPECT_FALSE(st.isLoading());
    ASSERT_TRUE(st.showsMute());
    EXPECT_EQ(Controller::instance().selectedChannelIndex(), 2); // unchanged until the player opens

    st.toggleMute();
    st.toggleMute();
    EXPECT_EQ(engines[0]->properties,
              (QList<QPair<QString, QString>>{{"volume", "0"}, {"volume", "100"}}));

    // Two quick taps: one player, after the stream stopped.
    bool releasedFirst = false;
    QObject::connect(nav.get(), &ui::Navigator::stackChanged, [&] {
        if (nav->currentRoute() && nav->currentRoute()->screen() == QLatin1String("Player"))
            releasedFirst = engines[0]->disposeCount == 1;
    });
    st.openFullPlayer();
    st.openFullPlayer();
    EXPECT_TRUE(releasedFirst);
    EXPECT_EQ(topScreen(), QStringLiteral("Player"));
    EXPECT_EQ(nav->depth(), 2); // the preview was replaced
    EXPECT_EQ(Controller::instance().selectedChannelIndex(), 1);
    EXPECT_TRUE(Controller::instance().liveMode());
    EXPECT_EQ(engines[0]->disposeCount, 1);
}

TEST_F(ChannelPreview, LandscapeAfterTheFirstFrameOpensThePlayerOnce)
{
    publish();
    ChannelPreviewState &st = open(0);
    // Turned before the first frame: nothing yet.
    st.setViewWidth(800);
    st.setViewHeight(400);
    EXPECT_FALSE(st.showsBlackPage());
    nextFrame(); // the first frame: a black page, the player after the next one
    EXPECT_TRUE(st.showsBlackPage());
    EXPECT_EQ(topScreen(), ChannelPreviewState::kScreen);
    // Turned back and forth before the hand-over: still one player.
    st.setViewWidth(400);
    st.setViewHeight(800);
    st.setViewWidth(800);
    nextFrame();
    EXPECT_EQ(topScreen(), QStringLiteral("Player"));
    const int depth = nav->depth();
    nextFrame();
    st.setViewHeight(300);
    nextFrame();
    EXPECT_EQ(nav->depth(), depth);
    EXPECT_TRUE(st.isOpening());
}

TEST_F(ChannelPreview, AStreamErrorEndsPlaybackForGoodAndReadsTheRefreshedProfile)
{
    struct Case
    {
        const char *name;
        bool failStart; // else an error after playing
        bool expiredAfterRefresh;
    };
    const Case cases[] = {
        {"error while playing", false, false},
        {"failed start, expired after refresh", true, true},
    };
    publish();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        engines.clear();
        refreshes = 0;
        expired = false;
        expiredAfterRefresh = c.expiredAfterRefresh;
        ChannelPreviewState &st = open(0);
        if (c.failStart) {
            engines[0]->failOpen(QStringLiteral("loading failed"));
        } else {
            engines[0]->finishOpen();
            engines[0]->emitError(QStringLiteral("stream ended"));
            engines[0]->emitError(QStringLiteral("again"));
        }
        EXPECT_TRUE(st.isFailed());
        EXPECT_FALSE(st.showsMute());
        EXPECT_EQ(refreshes, 1);
        EXPECT_EQ(st.showsExpired(), c.expiredAfterRefresh);
        EXPECT_EQ(engines.size(), 1); // no retry
        preview.reset();
    }
}

TEST_F(ChannelPreview, ClosedWhileStartingDisposesTheEngineAndShowsNothing)
{
    publish();
    ChannelPreviewState &st = open(0);
    std::shared_ptr<FakeEngine> engine = engines[0];
    st.dispose();
    EXPECT_EQ(engine->disposeCount, 1);
    EXPECT_FALSE(st.isFailed());
    EXPECT_EQ(refreshes, 0);
}

TEST_F(ChannelPreview, ARelatedCardReplacesThePreviewAfterItsPin)
{
    publish();
    blockingWait(LocalStorage::setParentalPin(QStringLiteral("1234")));
    blockingWait(LocalStorage::toggleLockedChannel(QStringLiteral("4")));
    ChannelPreviewState &st = open(0);
    engines[0]->finishOpen();
    ASSERT_EQ(st.related().size(), 2); // "Arena Sport", "Sport Two"

    // Locked, PIN refused: the preview goes on playing.
    pinAnswer = false;
    st.openRelated(3);
    EXPECT_EQ(pinAsked, QStringList{QStringLiteral("Sport Two")});
    EXPECT_EQ(engines[0]->disposeCount, 0);
    EXPECT_EQ(nav->depth(), 2);

    // Accepted: the stream stops before the next preview comes.
    pinAnswer = true;
    bool releasedFirst = false;
    QObject::connect(nav.get(), &ui::Navigator::stackChanged, [&] { releasedFirst = engines[0]->disposeCount == 1; });
    st.openRelated(3);
    EXPECT_TRUE(releasedFirst);
    EXPECT_EQ(nav->depth(), 2);
    EXPECT_EQ(nav->currentRoute()->properties().value(QStringLiteral("index")).toInt(), 3);
    EXPECT_EQ(nav->currentRoute()->screen(), ChannelPreviewState::kScreen);
    // The selection stays where the live screen left it.
    EXPECT_EQ(Controller::instance().selectedChannelIndex(), Controller::kNone);
}

} // namespace
