#pragma once
// MediaEngine: what the player's views ask of a media engine, and what they read back.
//
// Requests never block the UI thread: each is handed to the engine, and its task
// completes when the engine has carried it out (or throws EngineError). State is read
// from what the engine last reported (observed values), never by asking it.
//
// One engine object plays one stream at a time; a new open replaces the stream, and
// an open still pending then fails "superseded". dispose() stops playback and frees
// the engine; requests pending at that moment, and any made later, fail "disposed".
//
// The real engine is MpvEngine (mpv_engine.h); tests drive a FakeEngine.

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <coroutine>
#include <utility>
#include <exception>
#include <memory>
#include <optional>

namespace lunor {

// The engine's own words ("loading failed", ...) or one of ours: "bad_address" (not an
// http/https address; nothing was opened), "superseded" (a later open replaced it),
// "disposed", "no_file" (nothing is loaded).
struct EngineError : std::exception
{
    explicit EngineError(QString text);
    const char *what() const noexcept override;
    QString text;

private:
    QByteArray m_what;
};

struct EngineAudioTrack
{
    QString id;       // the engine's track id, as text
    QString title;    // empty when the stream names none
    QString language; // empty when the stream names none
    bool selected = false;
    friend bool operator==(const EngineAudioTrack &, const EngineAudioTrack &) = default;
};

namespace detail {

// A request in flight: finished once, by the engine, with success or an error. One
// coroutine may wait on it.
class EngineRequest
{
public:
    bool isDone() const { return m_done; }
    // Resumes the waiter (synchronously) the first time; later calls do nothing.
    void succeed() { finish({}); }
    void fail(const QString &text) { finish(std::make_exception_ptr(EngineError(text))); }

    QCoro::Task<> wait(std::shared_ptr<EngineRequest> self);

private:
    friend class EngineRequestAwaiter;
    void finish(std::exception_ptr error);

    bool m_done = false;
    std::exception_ptr m_error;
    std::coroutine_handle<> m_waiter;
};

// Has a constructor on purpose (see SharedWait in utils/async.h).
class EngineRequestAwaiter
{
public:
    explicit EngineRequestAwaiter(EngineRequest *request)
        : m_request(request)
    {
    }
    bool await_ready() const noexcept { return m_request->m_done; }
    void await_suspend(std::coroutine_handle<> h) { m_request->m_waiter = h; }
    void await_resume() const
    {
        if (m_request->m_error)
            std::rethrow_exception(m_request->m_error);
    }

private:
    EngineRequest *m_request;
};

} // namespace detail

class MediaEngine : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool playing READ isPlaying NOTIFY playingChanged)
    Q_PROPERTY(bool buffering READ isBuffering NOTIFY bufferingChanged)
    Q_PROPERTY(int videoWidth READ videoWidth NOTIFY widthChanged)
    Q_PROPERTY(int videoHeight READ videoHeight NOTIFY heightChanged)

public:
    explicit MediaEngine(QObject *parent = nullptr);
    ~MediaEngine() override;

    // --- Requests ---------------------------------------------------------------
    // Loads `url` and starts playing it; completes once the stream is loaded. Only
    // http and https addresses are opened.
    virtual QCoro::Task<> open(QString url) = 0;
    // Seeks to an absolute position in seconds (a negative one means the start).
    virtual QCoro::Task<> seekTo(double seconds) = 0;
    // Flips between playing and paused; a stream that has ended starts again from its
    // beginning.
    virtual QCoro::Task<> togglePause() = 0;
    virtual QCoro::Task<> setPaused(bool paused) = 0;
    // Makes the audio track with this id the one that plays.
    virtual QCoro::Task<> selectAudioTrack(QString id) = 0;
    // Sets an engine property by name (e.g. "hls-bitrate").
    virtual QCoro::Task<> setEngineProperty(QString name, QString value) = 0;
    // The shape the picture is drawn at (width / height); nullopt: the video's own.
    virtual void setAspectOverride(std::optional<double> ratio) = 0;
    // Stops and frees the engine. Safe to call more than once.
    virtual void dispose() = 0;

    // --- Observed state ---------------------------------------------------------
    bool isDisposed() const { return m_disposed; }
    // A stream is loaded, not paused and not at its end.
    bool isPlaying() const { return m_playing; }
    // Playback waits for data.
    bool isBuffering() const { return m_buffering; }
    // Seconds; nullopt while the engine has no value.
    std::optional<double> position() const { return m_position; }
    std::optional<double> duration() const { return m_duration; }
    // Display size of the picture (pixel aspect applied); 0 while unknown.
    int videoWidth() const { return m_width; }
    int videoHeight() const { return m_height; }
    // The audio tracks in the engine's order, the selected one marked.
    QList<EngineAudioTrack> audioTracks() const { return m_audioTracks; }

Q_SIGNALS:
    // A stream that had loaded ended with an error (a failed open fails its task
    // instead). The text is the engine's, without any address.
    void errorOccurred(const QString &text);
    // Each only when the value changes.
    void playingChanged(bool playing);
    void bufferingChanged(bool buffering);
    void widthChanged(int width);
    void heightChanged(int height);
    void audioTracksChanged();

protected:
    // For implementations: store what the engine reported; signals follow changes.
    void notePlaying(bool playing);
    void noteBuffering(bool buffering);
    void notePosition(std::optional<double> seconds) { m_position = seconds; }
    void noteDuration(std::optional<double> seconds) { m_duration = seconds; }
    void noteWidth(int width);
    void noteHeight(int height);
    void noteAudioTracks(QList<EngineAudioTrack> tracks);
    void noteDisposed() { m_disposed = true; }

    // While a scope is alive the engine is not deleted: an implementation opens one
    // around its callbacks (which resume waiting coroutines that may drop the last
    // reference); the deletion then happens when the outermost scope ends.
    class CallbackScope
    {
    public:
        explicit CallbackScope(MediaEngine *engine);
        ~CallbackScope();
        CallbackScope(const CallbackScope &) = delete;
        CallbackScope &operator=(const CallbackScope &) = delete;

    private:
        MediaEngine *m_engine;
    };

public:
    // What the last shared holder does (see makeEngine): dispose, then delete now or
    // when the outermost callback scope ends.
    static void release(MediaEngine *engine);

private:
    int m_callbackDepth = 0;
    bool m_releasePending = false;
    bool m_disposed = false;
    bool m_playing = false;
    bool m_buffering = false;
    std::optional<double> m_position;
    std::optional<double> m_duration;
    int m_width = 0;
    int m_height = 0;
    QList<EngineAudioTrack> m_audioTracks;
};

// Runs an engine request to its end; its failure is of no interest. Keeps the engine
// alive meanwhile.
QCoro::Task<> quietly(std::shared_ptr<MediaEngine> keep, QCoro::Task<> request);

// Engines are shared by the view that owns them and the code awaiting their requests;
// the last holder disposes the engine and deletes it (never inside one of the
// engine's own callbacks: see CallbackScope).
template<class T, class... Args>
std::shared_ptr<T> makeEngine(Args &&...args)
{
    return std::shared_ptr<T>(new T(std::forward<Args>(args)...), [](T *engine) { MediaEngine::release(engine); });
}

} // namespace lunor
