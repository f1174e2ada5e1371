// The player's engine view against a fake engine: opening, swap races, film and live
// behaviour, resume points, the data meter, audio tracks, the seek overlay, buffering,
// aspect ratios and the order of disposal. A real local store in a throw-away folder
// and the virtual clock.

#include "support/fake_engine.h"

#include "focusNodes/controller.h"
#include "providers/aspect_ratio_provider.h"
#include "providers/local_storage_notifier.h"
#include "services/local_storage.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "widgets/video/media_engine.h"
#include "widgets/video/video_view.h"
#include "widgets/video_screen_android.h"

#include "platform/registry.h"
#include "platform/services.h"
#include "platform/ui/lifecycle.h"

#include <QCoreApplication>
#include <QMap>
#include <QSet>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

using namespace lunor;
using namespace std::chrono_literals;
using lunor::test::FakeEngine;

namespace {

// Wake-lock holds by owner.
class HoldCounter final : public platform::WakeLock
{
public:
    void enable(const QString &owner) override { holders.insert(owner); }
    void disable(const QString &owner) override { holders.remove(owner); }
    bool enabled() const override { return !holders.isEmpty(); }
    QSet<QString> holders;
};

// Variant resolution that waits for the test when asked to.
struct Resolver
{
    struct Pending
    {
        QString address;
        std::shared_ptr<detail::EngineRequest> gate;
    };
    bool hold = false;
    QList<Pending> pending;

    QCoro::Task<QString> resolve(QString address)
    {
        if (!hold)
            co_return address;
        auto gate = std::make_shared<detail::EngineRequest>();
        pending.append({address, gate});
        co_await gate->wait(gate);
        co_return address;
    }
    void release(int index) { pending.at(index).gate->succeed(); }
};

const QString kLiveA = QStringLiteral("https://panel.example/live/u/p/101.ts");
const QString kLiveB = QStringLiteral("https://panel.example/live/u/p/102.ts");
const QString kLiveC = QStringLiteral("https://panel.example/live/u/p/103.ts");
const QString kFilmA = QStringLiteral("https://panel.example/movie/u/p/2001.mkv");
const QString kFilmB = QStringLiteral("https://panel.example/movie/u/p/2002.mp4");

class VideoScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Controller::instance().resetForTests();
        m_notifications = QObject::connect(&LocalStorageNotifier::instance(), &LocalStorageNotifier::changed,
                                           [this] { ++notified; });

        auto &services = VideoScreenAndroidState::services();
        services.createEngine = [this]() -> std::shared_ptr<MediaEngine> {
            auto engine = makeEngine<FakeEngine>();
            engines.append(engine);
            return engine;
        };
        services.resolveHlsVariant = [this](QString address) { return resolver.resolve(std::move(address)); };
        services.probe = [](QString) -> QCoro::Task<ProbeResult> { co_return ProbeResult{}; };
        services.refreshProfile = []() -> QCoro::Task<> { co_return; };
        services.profileExpired = [] { return false; };
    }

    void TearDown() override
    {
        state.reset();
        engines.clear();
        QObject::disconnect(m_notifications);
        VideoScreenAndroidState::resetServices();
    }

    // A view started on `url` in the given mode.
    VideoScreenAndroidState &startView(const QString &url, bool live, std::optional<int> resumeAt = std::nullopt)
    {
        Controller::instance().setLiveMode(live);
        state = std::make_unique<VideoScreenAndroidState>();
        state->setAspectModel(&aspect);
        state->setUrl(url);
        state->setResumeAt(resumeAt);
        state->start();
        return *state;
    }

    FakeEngine &engine()
    {
        auto e = engines.value(0).lock();
        if (!e)
            throw std::logic_error("no engine");
        return *e;
    }

    // Lets `d` of playing go by a second at a time, the engine's position moving (a
    // position that stands still while playing is a stall, which reopens the stream).
    void playFor(std::chrono::seconds d)
    {
        for (auto s = 0s; s < d; s += 1s) {
            if (auto e = engines.value(engines.size() - 1).lock())
                e->setPosition(e->position().value_or(0) + 1);
            clock->advance(1s);
        }
    }

    // Starts a swap and lets it run as far as it goes without the test.
    void swap(const QString &url, bool live)
    {
        Controller::instance().setLiveMode(live);
        detach(state->swapToUrl(url), "test swap");
    }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    ScopedClock scopedClock{clock};
    test::ScopedLocalStore store;
    AspectRatioProvider aspect;
    Resolver resolver;
    QList<std::weak_ptr<FakeEngine>> engines;
    std::unique_ptr<VideoScreenAndroidState> state;
    int notified = 0;

private:
    QMetaObject::Connection m_notifications;
};

// ---------------------------------------------------------------------------------------
// Opening

TEST_F(VideoScreenTest, StartAppliesTheQualityOpensTheAddressAndShowsThePictureWhenItOpened)
{
    blockingWait(LocalStorage::setStreamQuality(QStringLiteral("SD")));
    auto &view = startView(kLiveA, true);
    ASSERT_EQ(engines.size(), 1);
    EXPECT_EQ(engine().properties, (QList<QPair<QString, QString>>{{QStringLiteral("hls-bitrate"), QStringLiteral("3000000")}}));
    EXPECT_EQ(engine().opened, QStringList{kLiveA});
    EXPECT_EQ(view.currentUrl(), kLiveA);
    EXPECT_FALSE(view.ready());
    EXPECT_FALSE(view.showBufferingRing());

    engine().finishOpen();
    EXPECT_TRUE(view.ready());
    EXPECT_FALSE(view.hasError());
    EXPECT_TRUE(engine().seeks.isEmpty());
    EXPECT_FALSE(view.resumePromptAt());
}

TEST_F(VideoScreenTest, AFailedOpenShowsTheErrorPanelAndRetryOpensTheSameAddressAgain)
{
    auto &view = startView(kLiveA, true);
    engine().failOpen(QStringLiteral("loading failed"));
    EXPECT_TRUE(view.hasError());
    EXPECT_FALSE(view.ready());

    view.retryAfterError();
    EXPECT_FALSE(view.hasError());
    EXPECT_EQ(engine().opened, (QStringList{kLiveA, kLiveA}));
    engine().finishOpen();
    EXPECT_TRUE(view.ready());
    EXPECT_FALSE(view.hasError());
}

TEST_F(VideoScreenTest, OnlyNonEmptyEngineErrorsShowTheErrorPanel)
{
    auto &view = startView(kLiveA, true);
    engine().finishOpen();
    engine().emitError(QString());
    EXPECT_FALSE(view.hasError());
    engine().emitError(QStringLiteral("unrecognized file format"));
    EXPECT_TRUE(view.hasError());
    // With one action every move leaves the selection at 0; select retries.
    view.moveErrorSelection(+1);
    EXPECT_EQ(view.errorSelection(), 0);
    EXPECT_TRUE(view.errorKeysUsed());
    view.activateErrorSelection();
    EXPECT_FALSE(view.hasError());
    EXPECT_EQ(engine().opened.size(), 2);
}

// ---------------------------------------------------------------------------------------
// Swaps

TEST_F(VideoScreenTest, SwapToTheAddressAlreadyPlayingChangesNothing)
{
    auto &view = startView(kFilmA, false);
    engine().finishOpen();
    engine().setPosition(120);
    engine().setDuration(3600);
    swap(kFilmA, false);
    EXPECT_EQ(engine().opened, QStringList{kFilmA});
    EXPECT_TRUE(view.ready());
    EXPECT_FALSE(LocalStorage::getVodPosition(kFilmA)); // nothing saved
}

TEST_F(VideoScreenTest, OfSwapsThatArriveWhileAVariantResolvesOnlyTheLastOneOpens)
{
    auto &view = startView(kLiveA, true);
    engine().finishOpen();
    resolver.hold = true;
    swap(kLiveB, true);
    swap(kLiveC, true);
    ASSERT_EQ(resolver.pending.size(), 2);
    EXPECT_FALSE(view.ready());

    resolver.release(0); // B's resolution returns after C was asked for
    EXPECT_EQ(engine().opened, QStringList{kLiveA});
    resolver.release(1);
    EXPECT_EQ(engine().opened, (QStringList{kLiveA, kLiveC}));
    engine().finishOpen();
    EXPECT_TRUE(view.ready());
    EXPECT_EQ(view.currentUrl(), kLiveC);
}

TEST_F(VideoScreenTest, AnOpenThatFinishesAfterANewerSwapNeverMarksTheNewStreamReady)
{
    blockingWait(LocalStorage::setStreamQuality(QStringLiteral("HD")));
    blockingWait(LocalStorage::setVodPosition(kFilmA, 300, 3600, true));
    auto &view = startView(kLiveA, true);
    engine().finishOpen();
    swap(kFilmA, false); // film with a stored point
    swap(kFilmB, false);
    ASSERT_EQ(engine().opened, (QStringList{kLiveA, kFilmA, kFilmB}));

    // The slow open of A finishes, successfully, after B was asked for.
    engine().finishOpen(1);
    EXPECT_FALSE(view.ready());
    EXPECT_FALSE(view.resumePromptAt());
    // Its failure would not show the error panel either.
    engine().failOpen(QStringLiteral("loading failed"), 1);
    EXPECT_FALSE(view.hasError());

    engine().finishOpen(2);
    EXPECT_TRUE(view.ready());
    EXPECT_FALSE(view.resumePromptAt()); // B has no stored point

    // One meter runs: a minute of playing adds six ticks' bytes once.
    const qint64 before = LocalStorage::getDataUsageToday();
    playFor(60s);
    EXPECT_EQ(LocalStorage::getDataUsageToday() - before, 6 * 3'750'000);
}

TEST_F(VideoScreenTest, ASwapClearsTheErrorThePromptTheAspectAndBuffering)
{
    blockingWait(LocalStorage::setVodPosition(kFilmA, 300, 3600, true));
    auto &view = startView(kFilmA, false);
    engine().finishOpen();
    engine().setVideoSize(1920, 800);
    engine().setBuffering(true);
    engine().emitError(QStringLiteral("loading failed"));
    ASSERT_TRUE(view.hasError());
    ASSERT_TRUE(view.resumePromptAt());
    ASSERT_TRUE(view.appliedAspectRatio());

    swap(kFilmB, false);
    EXPECT_FALSE(view.hasError());
    EXPECT_FALSE(view.ready());
    EXPECT_FALSE(view.buffering());
    EXPECT_FALSE(view.resumePromptAt());
    EXPECT_FALSE(view.appliedAspectRatio());
}

// ---------------------------------------------------------------------------------------
// Films and live channels

struct ModeCase
{
    const char *name;
    bool live;
    std::optional<int> resumeAt;
    bool stored; // a resume point of 300 s is stored for the address
    QList<double> seeks;
    std::optional<int> prompt;
};

void PrintTo(const ModeCase &c, std::ostream *out)
{
    *out << c.name;
}

class VideoScreenModeTest : public VideoScreenTest, public ::testing::WithParamInterface<ModeCase>
{
};

TEST_P(VideoScreenModeTest, ResumeSeekAndPromptFollowTheMode)
{
    const ModeCase &c = GetParam();
    const QString url = c.live ? kLiveA : kFilmA;
    if (c.stored)
        blockingWait(LocalStorage::setVodPosition(url, 300, 3600, true));
    auto &view = startView(url, c.live, c.resumeAt);
    engine().finishOpen();
    EXPECT_EQ(engine().seeks, c.seeks);
    EXPECT_EQ(view.resumePromptAt(), c.prompt);
    EXPECT_TRUE(view.ready());
    EXPECT_EQ(view.showBufferingRing(), false);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, VideoScreenModeTest,
    ::testing::Values(ModeCase{"FilmWithResumePositionSeeksOnce", false, 120, true, {120.0}, std::nullopt},
                      ModeCase{"FilmWithStoredPointShowsThePrompt", false, std::nullopt, true, {}, 300},
                      ModeCase{"FilmWithoutPointJustPlays", false, std::nullopt, false, {}, std::nullopt},
                      ModeCase{"LiveNeverSeeks", true, 120, true, {}, std::nullopt},
                      ModeCase{"LiveNeverPrompts", true, std::nullopt, true, {}, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(VideoScreenTest, AFilmReachedByASwapShowsItsOwnPromptInsteadOfTheFirstFilmsResumePosition)
{
    blockingWait(LocalStorage::setVodPosition(kFilmB, 500, 3600, true));
    auto &view = startView(kFilmA, false, 120);
    engine().finishOpen();
    EXPECT_EQ(engine().seeks, QList<double>{120.0});
    swap(kFilmB, false);
    engine().finishOpen();
    EXPECT_EQ(engine().seeks, QList<double>{120.0});
    EXPECT_EQ(view.resumePromptAt(), 500);

    // Resume hides the prompt, then seeks there; Start over only hides it.
    view.resumeFromPrompt();
    EXPECT_FALSE(view.resumePromptAt());
    EXPECT_EQ(engine().seeks, (QList<double>{120.0, 500.0}));
}

TEST_F(VideoScreenTest, AFailedResumeSeekStillOpensTheFilm)
{
    auto &view = startView(kFilmA, false, 120);
    engine().failRequests = true;
    engine().finishOpen();
    EXPECT_TRUE(view.ready());
    EXPECT_FALSE(view.hasError());
    EXPECT_FALSE(view.pendingResumeAt());
}

TEST_F(VideoScreenTest, ResumePointsAreSavedForFilmsOnlyAndNeverForALiveAddress)
{
    // Film A plays for a while, then the player swaps to film B: A's position is kept.
    startView(kFilmA, false);
    engine().finishOpen();
    engine().setPosition(754.6);
    engine().setDuration(5400);
    swap(kFilmB, false);
    ASSERT_TRUE(LocalStorage::getVodPosition(kFilmA));
    EXPECT_EQ(LocalStorage::getVodPosition(kFilmA)->pos, 754);
    EXPECT_EQ(LocalStorage::getVodPosition(kFilmA)->dur, 5400);
    EXPECT_EQ(notified, 0); // silently

    // Film B to live: nothing saved at the swap (the player is in live mode already).
    engine().finishOpen();
    engine().setPosition(1200);
    swap(kLiveA, true);
    EXPECT_FALSE(LocalStorage::getVodPosition(kFilmB));

    // Live to film: the live address gets no point either.
    engine().finishOpen();
    engine().setPosition(1300);
    swap(kFilmA, false);
    EXPECT_FALSE(LocalStorage::getVodPosition(kLiveA));

    // Nor does a live channel at close.
    engine().finishOpen();
    swap(kLiveB, true);
    engine().finishOpen();
    engine().setPosition(90);
    state.reset();
    EXPECT_FALSE(LocalStorage::getVodPosition(kLiveB));
}

TEST_F(VideoScreenTest, AFilmThatNeverOpenedWritesNoResumePoint)
{
    startView(kFilmA, false);
    engine().setPosition(25);
    engine().setDuration(3600);
    state.reset();
    EXPECT_FALSE(LocalStorage::getVodPosition(kFilmA));
}

TEST_F(VideoScreenTest, ClosingAFilmStoresItsPointWithNotificationFlushesDataAndDisposesTheEngine)
{
    blockingWait(LocalStorage::setStreamQuality(QStringLiteral("SD")));
    startView(kFilmA, false);
    engine().finishOpen();
    engine().setDuration(3600);
    std::weak_ptr<FakeEngine> weakEngine = engines.value(0);
    for (int tick = 1; tick <= 3; ++tick) {
        engine().setPosition(tick * 10.0 - 5);
        clock->advance(10s);
    }
    engine().setPosition(25.9);
    const qint64 before = LocalStorage::getDataUsageToday();
    notified = 0;

    state.reset();
    EXPECT_EQ(LocalStorage::getDataUsageToday() - before, 3 * 1'875'000);
    ASSERT_TRUE(LocalStorage::getVodPosition(kFilmA));
    EXPECT_EQ(LocalStorage::getVodPosition(kFilmA)->pos, 25);
    EXPECT_EQ(notified, 1);
    // The engine was disposed and is gone.
    EXPECT_TRUE(weakEngine.expired());
}

// The film runs from its start behind an unanswered prompt: neither the meter's saves
// nor closing the film write that position over the stored point; once the prompt is
// answered, the position is saved again.
TEST_F(VideoScreenTest, AnUnansweredResumePromptKeepsTheStoredPoint)
{
    blockingWait(LocalStorage::setVodPosition(kFilmA, 65, 3600));
    startView(kFilmA, false);
    engine().finishOpen();
    engine().setDuration(3600);
    ASSERT_EQ(state->resumePromptAt(), 65);
    playFor(25s); // meter ticks come and go
    EXPECT_EQ(LocalStorage::getVodPosition(kFilmA)->pos, 65);
    state.reset(); // backed out of the player with the prompt still up
    ASSERT_TRUE(LocalStorage::getVodPosition(kFilmA));
    EXPECT_EQ(LocalStorage::getVodPosition(kFilmA)->pos, 65);

    startView(kFilmA, false);
    const std::shared_ptr<FakeEngine> again = engines.last().lock(); // the first one is gone
    ASSERT_TRUE(again);
    again->finishOpen();
    again->setDuration(3600);
    ASSERT_EQ(state->resumePromptAt(), 65);
    state->startOverFromPrompt();
    again->setPosition(30);
    state.reset();
    ASSERT_TRUE(LocalStorage::getVodPosition(kFilmA));
    EXPECT_EQ(LocalStorage::getVodPosition(kFilmA)->pos, 30);
}

// ---------------------------------------------------------------------------------------
// Data meter

TEST_F(VideoScreenTest, TheMeterCountsPlayingTicksOnlyAndWritesEverySixth)
{
    blockingWait(LocalStorage::setStreamQuality(QStringLiteral("HD")));
    startView(kLiveA, true);
    engine().finishOpen();
    const qint64 before = LocalStorage::getDataUsageToday();

    playFor(50s);
    EXPECT_EQ(LocalStorage::getDataUsageToday(), before); // five ticks pending
    EXPECT_EQ(state->pendingDataBytes(), 5 * 3'750'000);

    // A paused minute neither adds nor counts.
    engine().setPlaying(false);
    clock->advance(60s);
    EXPECT_EQ(state->pendingDataBytes(), 5 * 3'750'000);
    EXPECT_EQ(LocalStorage::getDataUsageToday(), before);

    // The quality is read at each tick: the sixth tick is counted at "Low".
    engine().setPlaying(true);
    blockingWait(LocalStorage::setStreamQuality(QStringLiteral("Low")));
    playFor(10s);
    EXPECT_EQ(state->pendingDataBytes(), 0);
    EXPECT_EQ(LocalStorage::getDataUsageToday() - before, 5 * 3'750'000 + 875'000);
}

TEST_F(VideoScreenTest, PendingBytesSurviveASwapAndAreWrittenByALaterRun)
{
    startView(kLiveA, true); // "Auto": 3 125 000 bytes a tick
    engine().finishOpen();
    playFor(20s);
    ASSERT_EQ(state->pendingDataBytes(), 2 * 3'125'000);
    swap(kLiveB, true);
    clock->advance(60s); // the new stream has not opened: no meter runs
    EXPECT_EQ(state->pendingDataBytes(), 2 * 3'125'000);
    engine().finishOpen();
    const qint64 before = LocalStorage::getDataUsageToday();
    playFor(60s);
    EXPECT_EQ(LocalStorage::getDataUsageToday() - before, 8 * 3'125'000);
}

TEST_F(VideoScreenTest, BytesPerTickByStoredQuality)
{
    EXPECT_EQ(VideoScreenAndroidState::dataBytesPerTick(QStringLiteral("Low")), 875'000);
    EXPECT_EQ(VideoScreenAndroidState::dataBytesPerTick(QStringLiteral("SD")), 1'875'000);
    EXPECT_EQ(VideoScreenAndroidState::dataBytesPerTick(QStringLiteral("HD")), 3'750'000);
    EXPECT_EQ(VideoScreenAndroidState::dataBytesPerTick(QStringLiteral("Auto")), 3'125'000);
    EXPECT_EQ(VideoScreenAndroidState::dataBytesPerTick(QStringLiteral("hd")), 3'125'000); // exact match only
}

// ---------------------------------------------------------------------------------------
// Transport, tracks, overlays

TEST_F(VideoScreenTest, RelativeSeeksAreNotClampedAndKeepTheOverlayUpOneSecondAfterTheLast)
{
    auto &view = startView(kFilmA, false);
    engine().finishOpen();
    engine().setPosition(4);
    view.seekVideo(-10s);
    ASSERT_EQ(engine().seeks, QList<double>{-6.0});
    EXPECT_TRUE(view.seekOverlayVisible());
    EXPECT_FALSE(view.seekForward());

    clock->advance(600ms);
    view.seekVideo(10s);
    EXPECT_TRUE(view.seekForward());
    clock->advance(600ms);
    EXPECT_TRUE(view.seekOverlayVisible());
    clock->advance(400ms);
    EXPECT_FALSE(view.seekOverlayVisible());

    // Failures of seeks and pause toggles are ignored.
    engine().failRequests = true;
    view.seekToAbsolute(90s);
    view.playOrPause();
    EXPECT_EQ(engine().seeks.last(), 90.0);
    EXPECT_EQ(engine().togglePauses, 1);
    EXPECT_FALSE(view.hasError());
}

TEST_F(VideoScreenTest, PositionDurationAndPlayingAreZeroOrFalseWithoutAValue)
{
    auto &view = startView(kFilmA, false);
    EXPECT_EQ(view.currentPosition(), 0ms);
    EXPECT_EQ(view.currentDuration(), 0ms);
    EXPECT_FALSE(view.isPlayingNow());
    engine().finishOpen();
    engine().setPosition(12.3456);
    engine().setDuration(90);
    EXPECT_EQ(view.currentPosition(), 12346ms);
    EXPECT_EQ(view.currentDuration(), 90000ms);
    EXPECT_TRUE(view.isPlayingNow());
}

struct TrackCase
{
    const char *name;
    QList<EngineAudioTrack> tracks;
    QList<AudioTrackChoice> expected;
};

void PrintTo(const TrackCase &c, std::ostream *out)
{
    *out << c.name;
}

class AudioTrackTest : public VideoScreenTest, public ::testing::WithParamInterface<TrackCase>
{
};

TEST_P(AudioTrackTest, TracksAreListedAndLabelled)
{
    auto &view = startView(kFilmA, false);
    engine().finishOpen();
    engine().setTracks(GetParam().tracks);
    EXPECT_EQ(blockingWait(view.audioTracks()), GetParam().expected);
}

const QString s1 = QStringLiteral("1"), s2 = QStringLiteral("2"), s3 = QStringLiteral("3");

INSTANTIATE_TEST_SUITE_P(
    Labels, AudioTrackTest,
    ::testing::Values(
        TrackCase{"OnlyAutoAndNo",
                  {{QStringLiteral("auto"), {}, {}, false}, {QStringLiteral("no"), {}, {}, false}},
                  {}},
        TrackCase{"LanguagesInCapitals",
                  {{s1, {}, QStringLiteral("eng"), true}, {s2, {}, QStringLiteral("ger"), false}},
                  {{s1, QStringLiteral("ENG"), true}, {s2, QStringLiteral("GER"), false}}},
        TrackCase{"NumberedWithoutLanguage",
                  {{s1, {}, {}, false}, {s2, QStringLiteral("  "), QStringLiteral(" "), true}},
                  {{s1, QStringLiteral("Track 1"), false}, {s2, QStringLiteral("Track 2"), true}}},
        TrackCase{"TitleWinsUntrimmed",
                  {{QStringLiteral("auto"), {}, {}, false},
                   {s1, QStringLiteral(" Commentary "), QStringLiteral("eng"), false},
                   {s3, {}, {}, true}},
                  {{s1, QStringLiteral(" Commentary "), false}, {s3, QStringLiteral("Track 2"), true}}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(VideoScreenTest, SelectingAnAudioTrackTakesOnlyAnExistingOne)
{
    auto &view = startView(kFilmA, false);
    engine().finishOpen();
    engine().setTracks({{s1, {}, QStringLiteral("eng"), true}, {s2, {}, QStringLiteral("ger"), false}});
    blockingWait(view.selectAudio(QStringLiteral("7")));
    EXPECT_TRUE(engine().audioSelections.isEmpty());
    blockingWait(view.selectAudio(s2));
    EXPECT_EQ(engine().audioSelections, QStringList{s2});
}

TEST_F(VideoScreenTest, TheBufferingRingShowsOnlyOnceOpenedAndNotUnderTheResumePrompt)
{
    blockingWait(LocalStorage::setVodPosition(kFilmA, 300, 3600, true));
    auto &view = startView(kFilmA, false);
    engine().setBuffering(true);
    EXPECT_TRUE(view.buffering());
    EXPECT_FALSE(view.showBufferingRing()); // not opened yet
    engine().finishOpen();
    ASSERT_TRUE(view.resumePromptAt());
    EXPECT_FALSE(view.showBufferingRing()); // the prompt shows
    view.startOverFromPrompt();
    EXPECT_TRUE(view.showBufferingRing());
    EXPECT_TRUE(engine().seeks.isEmpty());
    engine().setBuffering(false);
    EXPECT_FALSE(view.showBufferingRing());
}

TEST_F(VideoScreenTest, TheAppliedShapeIsTheChosenOneElseTheVideosOwn)
{
    auto &view = startView(kLiveA, true);
    engine().finishOpen();
    engine().setVideoSize(1920, 0);
    EXPECT_FALSE(view.appliedAspectRatio()); // a zero height changes nothing
    engine().setVideoSize(1920, 800);
    ASSERT_TRUE(view.appliedAspectRatio());
    EXPECT_DOUBLE_EQ(*view.appliedAspectRatio(), 2.4);
    EXPECT_EQ(aspect.labels().first(), QStringLiteral("12:5"));

    aspect.changeCurrentAspectRatio(int(aspect.labels().indexOf(QStringLiteral("4:3"))));
    EXPECT_DOUBLE_EQ(*view.appliedAspectRatio(), 4.0 / 3.0);

    // A new stream keeps the choice once its size is known.
    swap(kLiveB, true);
    EXPECT_FALSE(view.appliedAspectRatio());
    engine().finishOpen();
    engine().setVideoSize(1280, 720);
    engine().setVideoSize(1920, 1080);
    EXPECT_DOUBLE_EQ(*view.appliedAspectRatio(), 4.0 / 3.0);
}

// ---------------------------------------------------------------------------------------
// The video view

TEST_F(VideoScreenTest, TheVideoViewKeepsTheScreenAwakeWhilePlayingAndPausesInTheBackground)
{
    auto &registry = platform::Registry::instance();
    const auto previous = registry.get<platform::WakeLock>();
    auto holds = std::make_shared<HoldCounter>();
    registry.provide<platform::WakeLock>(holds);
    auto &lifecycle = ui::AppLifecycle::instance();
    lifecycle.update(Qt::ApplicationActive, QWindow::FullScreen);

    auto &screen = startView(kLiveA, true);
    VideoView picture;
    picture.setEngine(screen.playerObject());
    EXPECT_FALSE(holds->enabled()); // not playing yet
    {
        // A second player overlapping this one (a route transition).
        auto otherEngine = makeEngine<FakeEngine>();
        VideoView other;
        other.setEngine(otherEngine.get());
        otherEngine->setPlaying(true);
        engine().finishOpen();
        EXPECT_EQ(holds->holders.size(), 2);
        otherEngine->setPlaying(false);
        EXPECT_TRUE(holds->enabled()); // this one still plays
        otherEngine->setPlaying(true);
    } // a view that goes while playing lets go of its hold
    EXPECT_EQ(holds->holders.size(), 1);

    // The shape goes to the engine.
    picture.setAspectRatio(2.4);
    picture.setAspectRatio(0);
    EXPECT_EQ(engine().aspectOverrides.mid(engine().aspectOverrides.size() - 2),
              (QList<std::optional<double>>{2.4, std::nullopt}));

    // Minimised: paused, and not resumed when shown again.
    lifecycle.update(Qt::ApplicationActive, QWindow::Minimized);
    EXPECT_EQ(engine().pauseRequests, QList<bool>{true});
    engine().setPlaying(false);
    EXPECT_FALSE(holds->enabled());
    lifecycle.update(Qt::ApplicationActive, QWindow::FullScreen);
    EXPECT_EQ(engine().pauseRequests, QList<bool>{true});
    EXPECT_EQ(engine().togglePauses, 0);

    registry.provide<platform::WakeLock>(previous);
}

} // namespace
