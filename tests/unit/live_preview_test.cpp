// The live preview tile: when it starts (virtual clock), what a covered route, a
// time-out, a release and the sleep-timer hold do, on fake engines.

#include "platform/ui/navigator.h"
#include "support/fake_engine.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "widgets/live_preview.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

#include <memory>

using namespace lunor;
using namespace lunor::test;
using namespace std::chrono_literals;

namespace {

class LivePreviewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto &s = LivePreviewState::services();
        s.createEngine = [this]() -> std::shared_ptr<MediaEngine> {
            auto engine = makeEngine<FakeEngine>();
            engines.append(engine);
            return engine;
        };
        s.refreshProfile = [this]() -> QCoro::Task<> {
            ++refreshes;
            co_return;
        };
        s.profileExpired = [this] { return expired; };
    }
    void TearDown() override
    {
        tiles.clear();
        LivePreviewState::noteUserInput(); // no hold leaks into the next test
        LivePreviewState::resetServices();
    }

    LivePreviewState &makeTile(const QString &url, ui::Route *route = nullptr)
    {
        auto tile = std::make_unique<LivePreviewState>();
        tile->setUrl(url);
        tile->attachTo(route);
        tile->start();
        tiles.push_back(std::move(tile));
        return *tiles.back();
    }
    // Every open asked of every engine, in order.
    QStringList opens() const
    {
        QStringList all;
        for (const auto &e : engines)
            all += e->opened;
        return all;
    }
    FakeEngine &lastEngine() { return *engines.last(); }
    ui::Route *pushRoute()
    {
        auto *route = new ui::Route(ui::Route::Spec{});
        navigator.push(route);
        return route;
    }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    ScopedClock scopedClock{clock};
    ui::Navigator navigator;
    QList<std::shared_ptr<FakeEngine>> engines;
    std::vector<std::unique_ptr<LivePreviewState>> tiles;
    int refreshes = 0;
    bool expired = false;
};

TEST_F(LivePreviewTest, StartsAfterItsDelaysAndOnlyTheAddressThatStays)
{
    // Made and gone within 350 ms: no engine at all.
    {
        LivePreviewState &tile = makeTile(QStringLiteral("http://p/1.ts"));
        clock->advance(349ms);
        tile.dispose();
        clock->advance(1s);
        EXPECT_TRUE(engines.isEmpty());
    }
    // 350 ms after creation the address opens; ready once open and play finish.
    LivePreviewState &tile = makeTile(QStringLiteral("http://p/1.ts"));
    clock->advance(349ms);
    EXPECT_TRUE(engines.isEmpty());
    clock->advance(1ms);
    ASSERT_EQ(opens(), QStringList{QStringLiteral("http://p/1.ts")});
    EXPECT_FALSE(tile.isReady());
    lastEngine().finishOpen();
    EXPECT_TRUE(tile.isReady());
    EXPECT_EQ(tile.playerObject(), engines.last().get());

    // The same address again changes nothing.
    tile.setUrl(QStringLiteral("http://p/1.ts"));
    EXPECT_TRUE(tile.isReady());

    // Changes every 500 ms: the playing stream stops at the first one, nothing opens
    // until 700 ms after the last.
    for (int i = 2; i <= 5; ++i) {
        tile.setUrl(QStringLiteral("http://p/%1.ts").arg(i));
        EXPECT_FALSE(tile.isReady());
        EXPECT_EQ(tile.playerObject(), nullptr);
        clock->advance(500ms);
    }
    EXPECT_EQ(engines.first()->disposeCount, 1);
    EXPECT_EQ(opens().size(), 1);
    clock->advance(200ms);
    EXPECT_EQ(opens(), (QStringList{QStringLiteral("http://p/1.ts"), QStringLiteral("http://p/5.ts")}));
}

TEST_F(LivePreviewTest, PlaysOnlyWhileItsRouteIsCurrent)
{
    ui::Route *home = pushRoute();
    LivePreviewState &tile = makeTile(QStringLiteral("http://p/1.ts"), home);

    // Covered when the timer fires: nothing opens, the spinner stays.
    ui::Route *guide = pushRoute();
    clock->advance(1s);
    EXPECT_TRUE(engines.isEmpty());
    EXPECT_FALSE(tile.isFailed());

    // Back: it starts 350 ms later.
    navigator.pop();
    clock->advance(349ms);
    EXPECT_TRUE(engines.isEmpty());
    clock->advance(1ms);
    ASSERT_EQ(engines.size(), 1);
    lastEngine().finishOpen();
    ASSERT_TRUE(tile.isReady());

    // Covering a playing tile stops its stream at once; Back plays it again.
    guide = pushRoute();
    EXPECT_EQ(engines.first()->disposeCount, 1);
    EXPECT_EQ(tile.playerObject(), nullptr);
    EXPECT_FALSE(tile.isReady());
    clock->advance(5s);
    EXPECT_EQ(engines.size(), 1);
    navigator.pop();
    clock->advance(350ms);
    ASSERT_EQ(engines.size(), 2);
    EXPECT_EQ(lastEngine().opened, QStringList{QStringLiteral("http://p/1.ts")});
    Q_UNUSED(guide);
}

TEST_F(LivePreviewTest, FailuresShowTheirTextAndAskTheProfileOnce)
{
    struct Case
    {
        const char *name;
        bool timeOut; // else the open fails
        bool expired;
    };
    const Case cases[] = {
        {"open fails", false, false},
        {"open fails, expired", false, true},
        {"15 s time-out", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        engines.clear();
        refreshes = 0;
        expired = c.expired;
        LivePreviewState &tile = makeTile(QStringLiteral("http://p/1.ts"));
        clock->advance(350ms);
        ASSERT_EQ(engines.size(), 1);
        std::shared_ptr<FakeEngine> engine = engines.last();
        if (c.timeOut) {
            clock->advance(14999ms);
            EXPECT_FALSE(tile.isFailed());
            clock->advance(1ms);
        } else {
            engine->failOpen(QStringLiteral("loading failed"));
        }
        EXPECT_TRUE(tile.isFailed());
        EXPECT_FALSE(tile.isReady());
        EXPECT_EQ(tile.isExpired(), c.expired);
        EXPECT_EQ(tile.playerObject(), nullptr);
        EXPECT_EQ(engine->disposeCount, 1);
        EXPECT_EQ(refreshes, 1);
        // A late result changes nothing.
        if (engine->openPending())
            engine->finishOpen();
        EXPECT_TRUE(tile.isFailed());
        EXPECT_FALSE(tile.isReady());
        // The next address starts afresh, with cleared flags.
        tile.setUrl(QStringLiteral("http://p/2.ts"));
        EXPECT_FALSE(tile.isFailed());
        clock->advance(700ms);
        lastEngine().finishOpen();
        EXPECT_TRUE(tile.isReady());
        tiles.clear();
    }
}

TEST_F(LivePreviewTest, ReleaseActiveStopsTheNewestTileForGood)
{
    LivePreviewState &older = makeTile(QStringLiteral("http://p/1.ts"));
    LivePreviewState &newer = makeTile(QStringLiteral("http://p/2.ts"));
    clock->advance(350ms);
    ASSERT_EQ(engines.size(), 2);
    engines[0]->finishOpen();
    engines[1]->finishOpen();
    ASSERT_EQ(LivePreviewState::active(), &newer);

    detach(LivePreview::releaseActive(), "test");
    EXPECT_EQ(engines[1]->disposeCount, 1);
    EXPECT_EQ(engines[0]->disposeCount, 0);
    EXPECT_FALSE(newer.isReady());
    EXPECT_TRUE(older.isReady());

    // The same address again does not restart it.
    newer.setUrl(QStringLiteral("http://p/2.ts"));
    clock->advance(2s);
    EXPECT_EQ(engines.size(), 2);

    // Disposing the older tile leaves the newer one active.
    older.dispose();
    EXPECT_EQ(LivePreviewState::active(), &newer);
    newer.dispose();
    EXPECT_EQ(LivePreviewState::active(), nullptr);
    detach(LivePreview::releaseActive(), "test"); // no tile: nothing happens
}

TEST_F(LivePreviewTest, ReleaseDuringTheOpenDiscardsItsResult)
{
    LivePreviewState &tile = makeTile(QStringLiteral("http://p/1.ts"));
    clock->advance(350ms);
    std::shared_ptr<FakeEngine> engine = engines.last();
    detach(LivePreview::releaseActive(), "test");
    EXPECT_EQ(engine->disposeCount, 1);
    EXPECT_FALSE(tile.isReady());
    EXPECT_FALSE(tile.isFailed());
    EXPECT_EQ(refreshes, 0);
}

TEST_F(LivePreviewTest, AfterTheSleepTimerNothingStartsUntilTheNextInput)
{
    ui::Route *home = pushRoute();
    ui::Route *player = pushRoute();
    LivePreview::holdUntilNextInput();
    // The sleep timer leaves the player; Home comes back with a new tile.
    navigator.pop();
    LivePreviewState &tile = makeTile(QStringLiteral("http://p/1.ts"), home);
    clock->advance(5s);
    EXPECT_TRUE(engines.isEmpty());

    // The next key press anywhere lets it start.
    QWindow window;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &press);
    QCoreApplication::processEvents();
    EXPECT_FALSE(LivePreviewState::isHeldUntilInput());
    clock->advance(350ms);
    ASSERT_EQ(engines.size(), 1);
    lastEngine().finishOpen();
    EXPECT_TRUE(tile.isReady());
    Q_UNUSED(player);
}

TEST_F(LivePreviewTest, CoverSizeFillsTheTileWithTheVideosShape)
{
    LivePreviewState &tile = makeTile(QStringLiteral("http://p/1.ts"));
    // No engine (or a size of 0): 16:9.
    EXPECT_EQ(tile.coverSize(320, 320), QSizeF(320.0 * 16 / 9, 320));
    EXPECT_EQ(tile.coverSize(320, 90), QSizeF(320, 180));
    clock->advance(350ms);
    lastEngine().setVideoSize(0, 480);
    EXPECT_EQ(tile.coverSize(320, 90), QSizeF(320, 180));
    lastEngine().setVideoSize(640, 480);
    EXPECT_EQ(tile.naturalWidth(), 640);
    EXPECT_EQ(tile.coverSize(320, 180), QSizeF(320, 240));
}

} // namespace
