// What the player's engine tests stand on:
// - FakeEngine: a MediaEngine whose opens wait until the test finishes them, and whose
//   reported state the test sets. It records what was asked of it.
// - ScopedLocalStore: the local store the view writes to, in a throw-away folder.
// - EnginePanelTest: a suite against the test panel's real streams.
#pragma once

#include "support/panel_fixture.h"
#include "widgets/video/media_engine.h"

#include <gtest/gtest.h>

#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace lunor::platform {
class Preferences;
class SecureStore;
} // namespace lunor::platform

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

} // namespace lunor::test
