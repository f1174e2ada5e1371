// The libmpv engine against the test panel's real streams, without a picture or sound:
// live MPEG-TS and HLS reach playback, the variant the quality policy picks is the one
// that plays, TLS is verified, refused and non-http addresses fail their open, a later
// open supersedes a pending one, disposal ends a pending open, and the film controls
// (seek, pause, the end of a film, audio tracks) act on the stream.
//
// Waits are bounded waits for a condition; nothing here measures time.

#include "support/fake_engine.h"
#include "support/panel_fixture.h"

#include "utils/async.h"
#include "utils/stream_quality.h"
#include "widgets/video/mpv_engine.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <cstdio>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace lunor;
using lunor::test::PanelFault;
using lunor::test::TestPanel;

namespace {

constexpr int kWaitMs = 30'000;

// The end of a request: empty error text for success.
struct Outcome
{
    bool finished = false;
    QString error;
};

QCoro::Task<> settle(QCoro::Task<> request, std::shared_ptr<Outcome> outcome)
{
    try {
        co_await std::move(request);
    } catch (const EngineError &e) {
        outcome->error = e.text;
    } catch (const std::exception &e) {
        outcome->error = QString::fromUtf8(e.what());
    }
    outcome->finished = true;
}

std::shared_ptr<Outcome> begin(QCoro::Task<> request)
{
    auto outcome = std::make_shared<Outcome>();
    detach(settle(std::move(request), outcome), "engine test request");
    return outcome;
}

// Waits (bounded) for the request and answers its error text; "unfinished" when it
// did not end in time.
QString finish(QCoro::Task<> request)
{
    auto outcome = begin(std::move(request));
    if (!QTest::qWaitFor([&] { return outcome->finished; }, kWaitMs))
        return QStringLiteral("unfinished");
    return outcome->error;
}

// Everything written to standard error (by any thread) while it lives.
class StderrCapture
{
public:
    StderrCapture()
    {
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        m_file = std::tmpfile();
        dup2(fileno(m_file), STDERR_FILENO);
    }
    ~StderrCapture() { stop(); }
    QByteArray stop()
    {
        if (m_saved >= 0) {
            std::fflush(stderr);
            dup2(m_saved, STDERR_FILENO);
            close(m_saved);
            m_saved = -1;
            std::rewind(m_file);
            char buffer[4096];
            while (const size_t n = std::fread(buffer, 1, sizeof buffer, m_file))
                m_text.append(buffer, qsizetype(n));
            std::fclose(m_file);
        }
        return m_text;
    }

private:
    int m_saved = -1;
    std::FILE *m_file = nullptr;
    QByteArray m_text;
};

class MpvEngineTest : public test::EnginePanelTest
{
protected:
    void TearDown() override
    {
        engine.reset();
        EnginePanelTest::TearDown();
    }

    static QString live(const std::string &tail) { return streamAddress("live", tail); }

    static std::shared_ptr<MpvEngine> makeHeadless()
    {
        return makeEngine<MpvEngine>(MpvEngineOptions{.video = false, .audio = false});
    }

    bool waitFor(const std::function<bool()> &done) { return QTest::qWaitFor(done, kWaitMs); }
    bool playsOn()
    {
        return waitFor([&] { return engine->isPlaying() && engine->position().value_or(0) > 1.0; });
    }

    // Opens a live stream whose answer the panel holds back; null when the request
    // did not reach the panel.
    std::shared_ptr<Outcome> openHeldStream(const std::string &tail)
    {
        PanelFault held;
        held.path = streamPath("live", tail);
        held.delayMs = 60'000;
        panel().fault(held);
        auto outcome = begin(engine->open(live(tail)));
        return waitFor([&] { return !panel().log(held.path).empty(); }) ? outcome : nullptr;
    }

    std::shared_ptr<MpvEngine> engine = makeHeadless();
};

TEST_F(MpvEngineTest, TheLiveTransportStreamOpensAndPlays)
{
    QSignalSpy errors(engine.get(), &MediaEngine::errorOccurred);
    ASSERT_EQ(finish(engine->open(live("105.ts"))), QString());
    EXPECT_TRUE(playsOn());
    EXPECT_EQ(engine->videoWidth(), 640);
    EXPECT_EQ(engine->videoHeight(), 360);
    EXPECT_FALSE(engine->duration() && *engine->duration() > 3600);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(MpvEngineTest, TheVariantThePolicyChoosesIsTheOneThatPlays)
{
    // A preview asks for the lowest rate: the 800 000 variant, 256x144.
    const QString master = live("105.m3u8");
    const QString variant = blockingWait(stream_quality::resolveHlsVariant(master, true));
    EXPECT_EQ(variant, live("105/v0.m3u8"));
    ASSERT_EQ(finish(engine->open(variant)), QString());
    EXPECT_TRUE(playsOn());
    EXPECT_EQ(engine->videoWidth(), 256);
    EXPECT_EQ(engine->videoHeight(), 144);
}

TEST_F(MpvEngineTest, GivenTheMasterTheEngineChoosesByItsBitRateProperty)
{
    ASSERT_EQ(finish(engine->setEngineProperty(QStringLiteral("hls-bitrate"), QStringLiteral("3000000"))), QString());
    ASSERT_EQ(finish(engine->open(live("105.m3u8"))), QString());
    EXPECT_TRUE(playsOn());
    EXPECT_EQ(engine->videoWidth(), 512); // the 2 800 000 variant
}

TEST_F(MpvEngineTest, HttpsIsVerifiedAgainstTheTrustedAuthorities)
{
    const QString secure = streamAddress("live", "101.ts", panel().httpsOrigin());
    // Not trusted: the test CA is unknown to the system.
    EXPECT_NE(finish(engine->open(secure)), QString());
    EXPECT_FALSE(engine->isPlaying());

    MpvEngine::setTestCaFile(QString::fromStdString(panel().caPath()));
    engine = makeHeadless();
    ASSERT_EQ(finish(engine->open(secure)), QString());
    EXPECT_TRUE(playsOn());
}

TEST_F(MpvEngineTest, ARefusedStreamFailsItsOpenWithoutAnErrorEvent)
{
    QSignalSpy errors(engine.get(), &MediaEngine::errorOccurred);
    const QString error = finish(engine->open(live(std::to_string(test::kRefusedChannelId) + ".ts")));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_NE(error, QStringLiteral("unfinished"));
    EXPECT_FALSE(engine->isPlaying());
    QCoreApplication::processEvents();
    EXPECT_TRUE(errors.isEmpty());
    // The engine stays usable.
    ASSERT_EQ(finish(engine->open(live("104.ts"))), QString());
    EXPECT_TRUE(playsOn());
}

TEST_F(MpvEngineTest, OnlyHttpAndHttpsAddressesAreOpened)
{
    for (const QString &bad : {QStringLiteral("file:///etc/hostname"), QStringLiteral("/etc/hostname"),
                               QStringLiteral("lavfi://testsrc"), QStringLiteral("ftp://127.0.0.1/live.ts"),
                               QStringLiteral("http:///live.ts"), QString()}) {
        EXPECT_EQ(finish(engine->open(bad)), QStringLiteral("bad_address")) << qPrintable(bad);
    }
    EXPECT_TRUE(panel().log("/live/").empty());
}

TEST_F(MpvEngineTest, ALaterOpenSupersedesAPendingOne)
{
    auto first = openHeldStream("101.ts");
    ASSERT_TRUE(first);
    auto second = begin(engine->open(live("102.ts")));
    ASSERT_TRUE(waitFor([&] { return first->finished && second->finished; }));
    EXPECT_EQ(first->error, QStringLiteral("superseded"));
    EXPECT_EQ(second->error, QString());
    EXPECT_TRUE(playsOn());
}

TEST_F(MpvEngineTest, DisposingEndsAPendingOpenAndLetsGoOfTheConnection)
{
    auto pending = openHeldStream("103.ts");
    ASSERT_TRUE(pending);
    const std::string path = streamPath("live", "103.ts");
    engine.reset();
    EXPECT_TRUE(pending->finished);
    EXPECT_EQ(pending->error, QStringLiteral("disposed"));
    // The handle is destroyed on a worker; the panel sees the client leave.
    EXPECT_TRUE(waitFor([&] {
        const auto log = panel().log(path);
        return !log.empty() && log.front().status != 0;
    }));
}

TEST_F(MpvEngineTest, FilmControlsActOnTheStream)
{
    const QString film = streamAddress("movie", std::to_string(test::kMp4FilmId) + ".mp4");
    ASSERT_EQ(finish(engine->open(film)), QString());
    ASSERT_TRUE(waitFor([&] { return engine->duration().value_or(0) > 100; }));

    ASSERT_EQ(finish(engine->seekTo(60)), QString());
    EXPECT_TRUE(waitFor([&] { return engine->position().value_or(0) >= 60; }));
    // A negative absolute position means the start, not a place before the end.
    ASSERT_EQ(finish(engine->seekTo(-6)), QString());
    EXPECT_TRUE(waitFor([&] { return engine->position().value_or(100) < 10; }));

    ASSERT_EQ(finish(engine->togglePause()), QString());
    EXPECT_TRUE(waitFor([&] { return !engine->isPlaying(); }));
    ASSERT_EQ(finish(engine->togglePause()), QString());
    EXPECT_TRUE(waitFor([&] { return engine->isPlaying(); }));

    // At its end the film stops; toggling starts it again from its beginning.
    ASSERT_EQ(finish(engine->seekTo(*engine->duration() - 0.5)), QString());
    ASSERT_TRUE(waitFor([&] { return !engine->isPlaying(); }));
    ASSERT_EQ(finish(engine->togglePause()), QString());
    EXPECT_TRUE(waitFor([&] { return engine->isPlaying() && engine->position().value_or(100) < 10; }));
}

TEST_F(MpvEngineTest, AudioTracksOfAFilmAreListedAndSelectable)
{
    const QString film = streamAddress("movie", std::to_string(test::kMkvFilmId) + ".mkv");
    ASSERT_EQ(finish(engine->open(film)), QString());
    ASSERT_TRUE(waitFor([&] { return engine->audioTracks().size() == 3 && engine->audioTracks().at(0).selected; }));
    const QList<EngineAudioTrack> tracks = engine->audioTracks();
    EXPECT_EQ(tracks.at(0).language, QStringLiteral("eng"));
    EXPECT_EQ(tracks.at(1).language, QStringLiteral("ger"));
    EXPECT_FALSE(tracks.at(2).title.isEmpty());

    ASSERT_EQ(finish(engine->selectAudioTrack(tracks.at(1).id)), QString());
    EXPECT_TRUE(waitFor([&] { return engine->audioTracks().value(1).selected; }));
    EXPECT_FALSE(engine->audioTracks().value(0).selected);
}

TEST_F(MpvEngineTest, NoStreamAddressReachesStandardErrorAfterTheFirstPlayerIsGone)
{
    // libmpv logs through its first player; a player that outlives it must not spill
    // the media libraries' lines (which name the addresses) to standard error.
    engine.reset();
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(kWaitMs));
    auto first = makeHeadless();
    engine = makeHeadless();
    first.reset();
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(kWaitMs));

    StderrCapture capture;
    ASSERT_EQ(finish(engine->open(live("106.m3u8"))), QString());
    EXPECT_TRUE(playsOn());
    const QByteArray written = capture.stop();
    EXPECT_FALSE(written.contains(test::kDemoPassword)) << written.left(2000).constData();
    EXPECT_FALSE(written.contains("/live/")) << written.left(2000).constData();
}

} // namespace
