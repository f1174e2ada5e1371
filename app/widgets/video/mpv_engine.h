#pragma once
// MpvEngine: the media engine on libmpv.
//
// - Every request goes through libmpv's asynchronous calls and every state value is an
//   observed property, so the UI thread never waits for the engine. Events are drained
//   on the UI thread after libmpv's wake-up callback.
// - The picture is drawn by a VideoView through libmpv's render API. libmpv fails an
//   open made before the render context exists, so with video an open waits until a
//   view has created it.
// - Only http and https addresses are opened; TLS is always verified.
// - The handle is destroyed on a worker thread (it can wait for network I/O), after
//   the view's render context is gone: both hold the MpvCore.
// - Nothing of libmpv's log reaches ours: its lines carry stream addresses.
// - libmpv is opened by the first engine made (platform/media/mpv_library.h); when it
//   cannot be, the engine fails as when libmpv does not start.

#include "widgets/video/media_engine.h"

#include <QHash>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

struct mpv_handle;
struct mpv_event;

namespace lunor::platform {
struct MpvLibrary;
}

namespace lunor {

class MpvEngine;

// One libmpv player, shared by its engine and the view that draws it.
class MpvCore
{
public:
    ~MpvCore();
    MpvCore(const MpvCore &) = delete;
    MpvCore &operator=(const MpvCore &) = delete;

    mpv_handle *handle() const { return m_handle; }
    // libmpv's functions, for the handle's renderer.
    const platform::MpvLibrary &library() const { return *m_mpv; }
    // Called by the view's renderer (any thread) once its render context exists, and
    // after it freed it: opens made meanwhile wait for the next one.
    void noteRenderContextReady();
    void noteRenderContextGone() { m_renderReady = false; }
    bool renderContextReady() const { return m_renderReady.load(); }

private:
    friend class MpvEngine;
    MpvCore() = default;
    static void onWakeup(void *ctx);
    void post(const char *method);

    const platform::MpvLibrary *m_mpv = nullptr;
    mpv_handle *m_handle = nullptr;
    std::atomic<bool> m_renderReady{false};
    std::atomic<bool> m_drainQueued{false};
    std::mutex m_mutex;           // guards m_engine against the callbacks' threads
    MpvEngine *m_engine = nullptr; // cleared when the engine is disposed
};

struct MpvEngineOptions
{
    // Video drawn by a VideoView (libmpv's render API). Off: no video output at all.
    bool video = true;
    // Sound on the system's output. Off: no audio output.
    bool audio = true;
};

class MpvEngine final : public MediaEngine
{
    Q_OBJECT

public:
    explicit MpvEngine(QObject *parent = nullptr);
    explicit MpvEngine(MpvEngineOptions options, QObject *parent = nullptr);
    ~MpvEngine() override;

    QCoro::Task<> open(QString url) override;
    QCoro::Task<> seekTo(double seconds) override;
    QCoro::Task<> togglePause() override;
    QCoro::Task<> setPaused(bool paused) override;
    QCoro::Task<> selectAudioTrack(QString id) override;
    QCoro::Task<> setEngineProperty(QString name, QString value) override;
    void setAspectOverride(std::optional<double> ratio) override;
    void dispose() override;

    // The player for the view that draws it; null once disposed, or when libmpv could
    // not start (then every open fails "engine_unavailable").
    std::shared_ptr<MpvCore> core() const { return m_core; }

#ifdef LUNOR_TESTING
    // Test builds only: trust the CA certificates of this PEM file besides the
    // system's, in engines created afterwards (empty: the system's only).
    static void setTestCaFile(const QString &pemPath);
#endif

private Q_SLOTS:
    void drain();
    void onRenderContextReady();

private:
    struct OpenInFlight
    {
        std::shared_ptr<detail::EngineRequest> request;
        QByteArray url;
        bool issued = false;
        std::uint64_t replyId = 0;
        std::int64_t entryId = -1;
    };
    using Finish = std::pair<std::shared_ptr<detail::EngineRequest>, QString>; // empty text: success

    void start();
    void issueOpen();
    void handleEvent(const mpv_event &event, QList<Finish> &finished);
    void updatePlaying();
    // Sends a command / property write; the task completes with libmpv's reply.
    QCoro::Task<> command(QList<QByteArray> args);
    QCoro::Task<> setString(QByteArray name, QByteArray value);
    std::shared_ptr<detail::EngineRequest> track(std::uint64_t id);

    MpvEngineOptions m_options;
    std::shared_ptr<MpvCore> m_core;
    const platform::MpvLibrary *m_mpv = nullptr; // null when libmpv could not be loaded
    mpv_handle *m_handle = nullptr; // m_core's, while not disposed
    std::uint64_t m_nextReplyId = 1000;
    QHash<std::uint64_t, std::shared_ptr<detail::EngineRequest>> m_requests;
    std::optional<OpenInFlight> m_open;
    std::int64_t m_startedEntry = -1;
    std::int64_t m_loadedEntry = -1;
    bool m_fileLoaded = false;
    bool m_paused = false;
    bool m_eof = false;
};

} // namespace lunor
