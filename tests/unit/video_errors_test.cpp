// The engine view's error panel, its refusal probe and the stall watcher, against a
// fake engine on the virtual clock: the panel's decision table, stale probe answers,
// the remote's selection, and the reopen of a frozen stream.

#include "support/fake_engine.h"

#include "focusNodes/controller.h"
#include "providers/aspect_ratio_provider.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "widgets/video_screen_android.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

using namespace lunor;
using namespace std::chrono_literals;
using lunor::test::FakeEngine;

namespace {

const QString kLive = QStringLiteral("https://panel.example/live/u/p/101.ts");
const QString kLiveB = QStringLiteral("https://panel.example/live/u/p/102.ts");
const QString kFilm = QStringLiteral("https://panel.example/movie/u/p/2001.mkv");

class VideoErrorsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Controller::instance().resetForTests();
        auto &s = VideoScreenAndroidState::services();
        s.createEngine = [this]() -> std::shared_ptr<MediaEngine> {
            auto e = makeEngine<FakeEngine>();
            engine = e;
            return e;
        };
        s.resolveHlsVariant = [this](QString address) -> QCoro::Task<QString> {
            ++resolves;
            co_return address;
        };
        s.probe = [this](QString address) -> QCoro::Task<ProbeResult> {
            probed.append(address);
            auto gate = std::make_shared<detail::EngineRequest>();
            probeGates.append(gate);
            co_await gate->wait(gate);
            co_return probeAnswer;
        };
        s.maxConnections = [] { return std::optional<qint64>(2); };
        s.refreshProfile = [this]() -> QCoro::Task<> {
            ++refreshes;
            co_return;
        };
        s.profileExpired = [this] { return expired; };
        s.openAccount = [this](QObject *) { ++accountOpens; };
    }
    void TearDown() override
    {
        view.reset();
        // Probes still waiting end now (their view is gone), so nothing is left hanging.
        for (const auto &gate : probeGates)
            gate->succeed();
        VideoScreenAndroidState::resetServices();
    }

    VideoScreenAndroidState &start(const QString &url, bool live)
    {
        Controller::instance().setLiveMode(live);
        view = std::make_unique<VideoScreenAndroidState>();
        view->setAspectModel(&aspect);
        view->setUrl(url);
        view->start();
        return *view;
    }
    FakeEngine &fake() { return *engine.lock(); }
    void answerProbe(int index = -1)
    {
        probeGates.at(index < 0 ? probeGates.size() + index : index)->succeed();
    }
    // A second of engine time: the position moves by `step` seconds.
    void tick(double position)
    {
        fake().setPosition(position);
        clock->advance(1s);
    }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    ScopedClock scopedClock{clock};
    test::ScopedLocalStore store;
    AspectRatioProvider aspect;
    std::weak_ptr<FakeEngine> engine;
    std::unique_ptr<VideoScreenAndroidState> view;
    QStringList probed;
    QList<std::shared_ptr<detail::EngineRequest>> probeGates;
    ProbeResult probeAnswer;
    bool expired = false;
    int refreshes = 0;
    int accountOpens = 0;
    int resolves = 0;
};

// ---------------------------------------------------------------------------------------
// The panel

TEST_F(VideoErrorsTest, PanelDecisionTable)
{
    const RefusalMessage accountRefusal = sablewave_logic::refusalMessage(QStringLiteral("max_connections"), 2);
    ASSERT_TRUE(accountRefusal.account) << "the fixture needs a refusal My account can deal with";
    const RefusalMessage otherRefusal = sablewave_logic::refusalMessage(QStringLiteral("banned"), 2);

    struct Case
    {
        const char *name;
        std::optional<ProbeResult> answer;
        bool expired;
        QString icon, title, message;
        bool account;
    };
    const Case cases[] = {
        {"generic", std::nullopt, false, "error_outline", "Failed to load stream",
         "Check your connection and try again", false},
        {"expired", std::nullopt, true, "event_busy", "Your subscription has expired",
         "Renew your plan to keep watching.", true},
        {"refused, account", ProbeResult{QStringLiteral("max_connections"), 403}, false, "devices", accountRefusal.title,
         accountRefusal.message, true},
        {"refused wins over expired", ProbeResult{QStringLiteral("max_connections"), 403}, true, "devices",
         accountRefusal.title, accountRefusal.message, true},
        {"refusal without account, expired", ProbeResult{QStringLiteral("banned"), 403}, true, "devices",
         otherRefusal.title, otherRefusal.message, otherRefusal.account},
        {"status 200 leaves the panel", ProbeResult{QStringLiteral("max_connections"), 200}, false, "error_outline",
         "Failed to load stream", "Check your connection and try again", false},
        {"no reason leaves the panel", ProbeResult{std::nullopt, 403}, false, "error_outline",
         "Failed to load stream", "Check your connection and try again", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expired = c.expired;
        probeGates.clear();
        auto &v = start(kLive, true);
        fake().failOpen(QStringLiteral("loading failed"));
        ASSERT_TRUE(v.hasError());
        ASSERT_EQ(probeGates.size(), 1);
        if (c.answer) {
            probeAnswer = *c.answer;
            answerProbe();
        }
        EXPECT_EQ(v.errorIcon(), c.icon);
        EXPECT_EQ(v.errorTitle(), c.title);
        EXPECT_EQ(v.errorMessage(), c.message);
        EXPECT_EQ(v.showsAccountButton(), c.account);
        EXPECT_EQ(v.errorActionCount(), c.account ? 2 : 1);
        EXPECT_EQ(v.errorSelection(), 0);
        EXPECT_FALSE(v.errorKeysUsed()) << "no ring before the first key move";
        if (!c.answer && !probeGates.isEmpty())
            answerProbe(); // let the pending probe end before the view goes
        view.reset();
    }
}

TEST_F(VideoErrorsTest, SelectionWithTwoActionsTogglesAndSelectOpensAccountOrRetries)
{
    expired = true;
    auto &v = start(kLive, true);
    fake().failOpen(QStringLiteral("loading failed"));
    ASSERT_EQ(v.errorActionCount(), 2);

    v.moveErrorSelection(+1);
    EXPECT_EQ(v.errorSelection(), 1);
    EXPECT_TRUE(v.errorKeysUsed());
    v.moveErrorSelection(+1);
    EXPECT_EQ(v.errorSelection(), 0);
    v.moveErrorSelection(-1);
    EXPECT_EQ(v.errorSelection(), 1);
    v.moveErrorSelection(-1);
    EXPECT_EQ(v.errorSelection(), 0);

    v.activateErrorSelection();
    EXPECT_EQ(accountOpens, 1);
    EXPECT_TRUE(v.hasError()) << "My account leaves the error in place";
    EXPECT_EQ(fake().opened.size(), 1);

    v.moveErrorSelection(+1);
    v.activateErrorSelection();
    EXPECT_EQ(accountOpens, 1);
    EXPECT_FALSE(v.hasError());
    EXPECT_EQ(fake().opened, (QStringList{kLive, kLive}));
}

TEST_F(VideoErrorsTest, ALoneRetryStaysSelectedAndAlwaysRetries)
{
    auto &v = start(kLive, true);
    fake().failOpen(QStringLiteral("loading failed"));
    for (int delta : {+1, -1, +1}) {
        v.moveErrorSelection(delta);
        EXPECT_EQ(v.errorSelection(), 0);
    }
    v.activateErrorSelection();
    EXPECT_EQ(accountOpens, 0);
    EXPECT_FALSE(v.hasError());
    EXPECT_EQ(fake().opened.size(), 2);
}

TEST_F(VideoErrorsTest, StaleProbeAnswersAreDropped)
{
    probeAnswer = ProbeResult{QStringLiteral("max_connections"), 403};

    // After Retry, even when the retry fails again for the same address.
    {
        auto &v = start(kLive, true);
        fake().failOpen(QStringLiteral("loading failed"));
        v.retryAfterError();
        fake().failOpen(QStringLiteral("loading failed"));
        ASSERT_EQ(probeGates.size(), 2);
        answerProbe(0);
        EXPECT_FALSE(v.hasRefusal()) << "the first error's answer";
        answerProbe(1);
        EXPECT_TRUE(v.hasRefusal());
        view.reset();
    }
    // After a swap to another address.
    {
        probeGates.clear();
        auto &v = start(kLive, true);
        fake().failOpen(QStringLiteral("loading failed"));
        detach(v.swapToUrl(kLiveB), "swap");
        fake().failOpen(QStringLiteral("loading failed"));
        ASSERT_EQ(probeGates.size(), 2);
        answerProbe(0);
        EXPECT_FALSE(v.hasRefusal());
        answerProbe(1);
        EXPECT_TRUE(v.hasRefusal());
        view.reset();
    }
    // After the view is gone.
    {
        probeGates.clear();
        start(kLive, true);
        fake().failOpen(QStringLiteral("loading failed"));
        view.reset();
        answerProbe(0); // must not touch the view
    }
}

TEST_F(VideoErrorsTest, OneProbePerFailureAndOneProfileRefreshAtATime)
{
    auto &v = start(kLive, true);
    fake().failOpen(QStringLiteral("loading failed"));
    EXPECT_EQ(probed, QStringList{kLive});
    EXPECT_EQ(refreshes, 1);
    v.retryAfterError();
    fake().finishOpen();
    fake().emitError(QStringLiteral("loading failed"));
    EXPECT_EQ(probed.size(), 2);
    EXPECT_EQ(refreshes, 2) << "the first refresh had completed";
    for (auto &gate : probeGates)
        gate->succeed();
}

// ---------------------------------------------------------------------------------------
// The stall watcher

TEST_F(VideoErrorsTest, TwelveFrozenTicksWhilePlayingReopenOnceAndPausedOrBufferingNever)
{
    auto &v = start(kLive, true);
    fake().setPosition(50);
    fake().finishOpen();
    ASSERT_TRUE(v.ready());

    // Moving: never.
    for (int i = 1; i <= 20; ++i)
        tick(50 + i);
    EXPECT_EQ(fake().opened.size(), 1);

    // Paused while frozen: never.
    fake().setPlaying(false);
    for (int i = 0; i < 20; ++i)
        tick(70);
    EXPECT_EQ(fake().opened.size(), 1);

    // Buffering while "playing": never.
    fake().setPlaying(true);
    fake().setBuffering(true);
    for (int i = 0; i < 20; ++i)
        tick(70);
    EXPECT_EQ(fake().opened.size(), 1);

    // Frozen while playing: the 12th tick reopens.
    fake().setBuffering(false);
    for (int i = 0; i < 11; ++i)
        tick(70);
    EXPECT_EQ(fake().opened.size(), 1);
    tick(70);
    ASSERT_EQ(fake().opened.size(), 2);
    EXPECT_TRUE(v.isRecovering());
    // While the reopen waits no tick starts another one.
    for (int i = 0; i < 15; ++i)
        tick(70);
    EXPECT_EQ(fake().opened.size(), 2);
    fake().finishOpen();
    EXPECT_FALSE(v.isRecovering());
    EXPECT_TRUE(fake().seeks.isEmpty()) << "live streams are not sought";
    EXPECT_FALSE(v.hasError()) << "a recovery neither shows nor clears the panel";
}

TEST_F(VideoErrorsTest, AFrozenFilmIsSoughtBackToWhereItStoodOrTwoSecondsBeforeItsEnd)
{
    struct Case
    {
        double position, duration;
        std::optional<double> seek;
    };
    const Case cases[] = {
        {5025, 5040, 5025},  // 1:23:45 of 1:24:00
        {5039, 5040, 5038},  // 1:23:59 -> 1:23:58
        {0.6, 5040, std::nullopt}, // under a second: no seek
        {30, 0, 30},          // unknown duration
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.position);
        auto &v = start(kFilm, false);
        fake().setDuration(c.duration);
        fake().setPosition(c.position);
        fake().finishOpen();
        for (int i = 0; i < 12; ++i)
            tick(c.position);
        ASSERT_EQ(fake().opened.size(), 2);
        fake().finishOpen();
        if (c.seek)
            EXPECT_EQ(fake().seeks, QList<double>{*c.seek});
        else
            EXPECT_TRUE(fake().seeks.isEmpty());
        EXPECT_FALSE(v.isRecovering());
        view.reset();
    }
}

TEST_F(VideoErrorsTest, AFailedRecoveryIsLoggedAndTheWatcherTriesAgain)
{
    auto &v = start(kLive, true);
    fake().setPosition(10);
    fake().finishOpen();
    for (int i = 0; i < 12; ++i)
        tick(10);
    ASSERT_EQ(fake().opened.size(), 2);
    fake().failOpen(QStringLiteral("loading failed"));
    EXPECT_FALSE(v.isRecovering());
    EXPECT_FALSE(v.hasError());
    EXPECT_EQ(v.stallTicks(), 0);
    // The watcher runs again: still frozen while the engine says it plays.
    fake().setPlaying(true);
    for (int i = 0; i < 12; ++i)
        tick(10);
    EXPECT_EQ(fake().opened.size(), 3);
    fake().finishOpen();
}

TEST_F(VideoErrorsTest, AViewClosedDuringARecoveryRestartsNothing)
{
    start(kLive, true);
    fake().setPosition(10);
    fake().finishOpen();
    for (int i = 0; i < 12; ++i)
        tick(10);
    std::weak_ptr<FakeEngine> e = engine;
    view.reset(); // the engine is disposed: its open fails "disposed"
    clock->advance(30s);
    EXPECT_TRUE(e.expired());
}

} // namespace
