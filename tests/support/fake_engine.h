// What the player's engine tests stand on:
// - FakeEngine: a MediaEngine whose opens wait until the test finishes them, and whose
//   reported state the test sets. It records what was asked of it.
// - ScopedLocalStore: the local store the view writes to, in a throw-away folder.
// - EnginePanelTest: a suite against the test panel's real streams.
// - PlayerTest: a player screen over an engine view with a fake engine, on the virtual
//   clock, with its outside world (PIN question, list loads, reports, navigator) faked.
#pragma once

#include "support/panel_fixture.h"
#include "model/list.h"
#include "model/vod.h"
#include "platform/services.h"
#include "platform/ui/keys.h"
#include "platform/ui/navigator.h"
#include "utils/clock.h"
#include "widgets/video/media_engine.h"

#include <gtest/gtest.h>

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace lunor::platform {
class Preferences;
class SecureStore;
} // namespace lunor::platform

namespace lunor {
class PlayerState;
class VideoScreenAndroidState;
} // namespace lunor

namespace lunor::test {

// A suite against one test panel with its media. Before each test the panel's faults,
// switches and log are cleared and the quality policy forgets its choices; after it the
// test CAs are dropped again.
class EnginePanelTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    static TestPanel &panel() { return *s_panel; }
    // "<origin>/<kind>/<user>/<password>/<tail>" (the http origin unless told), encoded
    // as the client writes it.
    static QString streamAddress(const char *kind, const std::string &tail, const std::string &origin = {},
                                 const char *user = kDemoUser, const char *password = kDemoPassword);
    // The panel's raw path of the demo account's stream.
    static std::string streamPath(const char *kind, const std::string &tail);

private:
    static inline std::unique_ptr<TestPanel> s_panel;
};

// Opens LocalStorage on a SQLite preference file in a throw-away folder, with secrets
// kept in memory; puts the previous services back and closes the store when it goes.
// Throws std::runtime_error when the store does not open.
class ScopedLocalStore
{
public:
    ScopedLocalStore();
    ~ScopedLocalStore();
    ScopedLocalStore(const ScopedLocalStore &) = delete;
    ScopedLocalStore &operator=(const ScopedLocalStore &) = delete;

private:
    QTemporaryDir m_dir;
    std::shared_ptr<platform::SecureStore> m_previousSecure;
    std::shared_ptr<platform::Preferences> m_previousPreferences;
};

class FakeEngine final : public MediaEngine
{
    Q_OBJECT

public:
    FakeEngine();
    ~FakeEngine() override;

    QCoro::Task<> open(QString url) override;
    QCoro::Task<> seekTo(double seconds) override;
    QCoro::Task<> togglePause() override;
    QCoro::Task<> setPaused(bool paused) override;
    QCoro::Task<> selectAudioTrack(QString id) override;
    QCoro::Task<> setEngineProperty(QString name, QString value) override;
    void setAspectOverride(std::optional<double> ratio) override;
    void dispose() override;

    // --- What was asked, in order -----------------------------------------------------
    QStringList opened;                         // every open's address
    QList<double> seeks;                        // absolute seconds
    int togglePauses = 0;
    QList<bool> pauseRequests;
    QStringList audioSelections;
    QList<QPair<QString, QString>> properties;
    QList<std::optional<double>> aspectOverrides;
    int disposeCount = 0;

    // --- Finishing requests -----------------------------------------------------------
    // Opens wait for the test; index -1 is the latest. finishOpen also marks the stream
    // loaded and playing.
    bool openPending(int index = -1) const;
    void finishOpen(int index = -1);
    void failOpen(const QString &error, int index = -1);
    int pendingOpens() const;
    // Seeks, pause toggles and property writes finish at once unless told otherwise.
    bool holdRequests = false;
    bool failRequests = false;
    void finishHeldRequests();

    // --- Reported state -----------------------------------------------------------------
    void setPlaying(bool playing) { notePlaying(playing); }
    void setBuffering(bool buffering) { noteBuffering(buffering); }
    void setPosition(std::optional<double> seconds) { notePosition(seconds); }
    void setDuration(std::optional<double> seconds) { noteDuration(seconds); }
    void setVideoSize(int width, int height)
    {
        noteWidth(width);
        noteHeight(height);
    }
    void setTracks(QList<EngineAudioTrack> tracks) { noteAudioTracks(std::move(tracks)); }
    void emitError(const QString &text) { Q_EMIT errorOccurred(text); }

private:
    QCoro::Task<> request();

    QList<std::shared_ptr<detail::EngineRequest>> m_opens;
    QList<std::shared_ptr<detail::EngineRequest>> m_held;
};

// Wake-lock holds by owner.
class WakeHolds final : public platform::WakeLock
{
public:
    void enable(const QString &owner) override { holders.insert(owner); }
    void disable(const QString &owner) override { holders.remove(owner); }
    bool enabled() const override { return !holders.isEmpty(); }
    QSet<QString> holders;
};

// A one-time gate a fake service waits on until the test opens it.
using Gate = std::shared_ptr<detail::EngineRequest>;

class PlayerTest : public ::testing::Test
{
protected:
    PlayerTest();
    ~PlayerTest() override;
    void SetUp() override;
    void TearDown() override;

    // "https://panel.example/live/u/p/<100 + i>.ts"
    static QString channelUrl(int i);
    static QString filmUrl(int i);
    static ListModelPtr makeChannel(const QString &id, const QString &number, const QString &name,
                                    const QString &url);
    // Channels "c1".."c<n>" numbered "1".."<n>", named "Channel <i>", on channelUrl(i).
    static ChannelList channelsOf(int n);

    // Starts an engine view and a player on `url` in the given mode, as the view would,
    // with the first open finished and the first frame drawn. The player's route is on
    // the test navigator. Lists come from ListProvider / VodProvider as set before.
    PlayerState &startPlayer(const QString &url, const QString &name, bool live);
    // A second player on the same view (a player opened over another).
    std::unique_ptr<PlayerState> makeSecondPlayer(const QString &url);
    FakeEngine &engine();
    // Lets posted events and due zero-delay work run.
    void settle();
    // A key to the player's layer that holds the focus now; answers handled.
    bool press(ui::LogicalKey key, ui::KeyKind kind = ui::KeyKind::Down, bool keypad = false);
    // A letter key as the keyboard sends it (Qt key code and text).
    bool pressLetter(char letter, ui::KeyKind kind = ui::KeyKind::Down);
    bool send(const ui::KeyInput &key);
    // The name of the navigator's top route.
    QString topRoute() const;

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    ScopedClock scopedClock{clock};
    ScopedLocalStore store;
    std::shared_ptr<WakeHolds> wakeHolds = std::make_shared<WakeHolds>();
    ui::Navigator navigator;
    QList<std::weak_ptr<FakeEngine>> engines;
    std::unique_ptr<VideoScreenAndroidState> video;
    std::unique_ptr<PlayerState> player;

    // The PIN question: the channel names asked about, the answer, and whether it waits.
    QStringList pinAsked;
    bool pinAnswer = true;
    bool holdPin = false;
    QList<Gate> pinGates;
    // List loads: how many were asked, what they answer, whether they wait.
    int playlistLoads = 0;
    int vodLoads = 0;
    ChannelList playlistAnswer;
    VodList vodAnswer;
    bool holdLoads = false;
    QList<Gate> loadGates;
    // Reports sent, "channel:<id>" / "vod:<id>".
    QStringList reports;
    int shortestSide = 1080;
    int framesAwaited = 0;
    bool holdFrame = false;
    QList<Gate> frameGates;

private:
    // Waits on a new gate in `gates` when `hold` is set.
    static QCoro::Task<> waitIfHeld(bool hold, QList<Gate> &gates);
    QCoro::Task<bool> askPin(QString name);
    QCoro::Task<ChannelList> loadPlaylist();
    QCoro::Task<VodList> loadVods();
    QCoro::Task<> endOfFrame();
};

} // namespace lunor::test
