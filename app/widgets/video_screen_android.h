#pragma once
// VideoScreenAndroidState: the behaviour of the player's picture (the view is
// video_screen_android.qml, "VideoScreenAndroid").
//
// It owns the one media engine of a player screen: it opens the address it starts with,
// applies the stream-quality policy, resumes films, reopens the same engine on every
// later address (swapToUrl), meters the data a stream uses, keeps film resume points
// and reports what the view draws: the loading text until an open finishes, then the
// picture with the buffering ring, the resume prompt and the seek overlay; the error
// panel instead of all of it.
//
// - Film behaviour (resume, the resume prompt, resume points) follows
//   Controller.liveMode, which the player sets before each swap. A stream opened as
//   live never gets a resume point, also not at the swap that leaves it for a film.
// - Every asynchronous step re-checks, after each wait, that the state is alive and
//   that no later open (swap or retry) has taken over; so a slow open never marks a
//   newer stream ready, shows its resume prompt or starts its meter.
// - The error state comes from a failed open or from the engine's error end of a
//   stream that was playing.
// - Log lines name the kind of error, never a stream address.
//
// Everything runs on the UI event loop; times come from lunor::Clock.

#include "providers/aspect_ratio_provider.h"
#include "services/sablewave_account.h"
#include "services/sablewave_backend.h"
#include "utils/clock.h"
#include "widgets/video/media_engine.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace lunor {

// One entry of the audio-track picker.
struct AudioTrackChoice
{
    QString id;
    QString label;
    bool selected = false;
    friend bool operator==(const AudioTrackChoice &, const AudioTrackChoice &) = default;
};

class VideoScreenAndroidState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    // The view's arguments, read once when the view starts.
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY argumentsChanged)
    Q_PROPERTY(int resumeAt READ resumeAtValue WRITE setResumeAtValue NOTIFY argumentsChanged) // -1: none

    Q_PROPERTY(lunor::MediaEngine *player READ playerObject NOTIFY changed)
    Q_PROPERTY(QString currentUrl READ currentUrl NOTIFY changed)
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(bool buffering READ buffering NOTIFY changed)
    Q_PROPERTY(bool showBufferingRing READ showBufferingRing NOTIFY changed)
    Q_PROPERTY(bool seekOverlayVisible READ seekOverlayVisible NOTIFY changed)
    Q_PROPERTY(bool seekForward READ seekForward NOTIFY changed)
    Q_PROPERTY(qreal appliedAspectRatio READ appliedAspectRatioValue NOTIFY changed) // 0: the video's own
    Q_PROPERTY(int resumePromptAt READ resumePromptAtValue NOTIFY changed)           // -1: no prompt
    // The remote's choice on the resume prompt: 0 "Start over", 1 "Resume".
    Q_PROPERTY(int resumeSelection READ resumeSelection NOTIFY changed)
    Q_PROPERTY(QString resumePromptTime READ resumePromptTime NOTIFY changed) // "m:ss" / "h:mm:ss"
    Q_PROPERTY(int errorSelection READ errorSelection NOTIFY changed)
    Q_PROPERTY(bool errorKeysUsed READ errorKeysUsed NOTIFY changed)
    Q_PROPERTY(bool showsAccountButton READ showsAccountButton NOTIFY changed)
    Q_PROPERTY(bool showsExpiredError READ showsExpiredError NOTIFY changed)
    Q_PROPERTY(bool hasRefusal READ hasRefusal NOTIFY changed)
    // The error panel's icon (a Material Icons name), title and message.
    Q_PROPERTY(QString errorIcon READ errorIcon NOTIFY changed)
    Q_PROPERTY(QString errorTitle READ errorTitle NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)

public:
    static constexpr std::chrono::milliseconds kSeekOverlayTime{1000};
    static constexpr std::chrono::milliseconds kDataUsageTick{10000};
    // Counted ticks between two writes of the data-usage estimate.
    static constexpr int kDataFlushTicks = 6;
    static constexpr std::chrono::milliseconds kStallTick{1000};
    // Ticks of an unmoving position while playing before the stream is reopened.
    static constexpr int kStallTicksToRecover = 12;
    static constexpr std::chrono::milliseconds kProfileRefreshGap{15000};

    // What the state uses of the outside world; tests replace parts of it.
    struct Services
    {
        std::function<std::shared_ptr<MediaEngine>()> createEngine;
        std::function<QCoro::Task<>(std::shared_ptr<MediaEngine>)> applyStreamQuality;
        std::function<QCoro::Task<QString>(QString)> resolveHlsVariant;
        // The refusal probe of a stream address (never fails).
        std::function<QCoro::Task<ProbeResult>(QString)> probe;
        // The account's device limit, when known.
        std::function<std::optional<qint64>()> maxConnections;
        // The profile asked again (at most once per 15 s; never fails).
        std::function<QCoro::Task<>()> refreshProfile;
        // The held profile's subscription has ended.
        std::function<bool()> profileExpired;
        // Opens My account over the player.
        std::function<void(QObject *context)> openAccount;
    };
    // Defaults: an MpvEngine drawn by a VideoView, and the stream-quality policy.
    static Services &services();
    static void resetServices();

    explicit VideoScreenAndroidState(QObject *parent = nullptr);
    ~VideoScreenAndroidState() override;

    // --- Lifecycle ------------------------------------------------------------------
    // Starts the view: landscape only, creates the engine, opens the address. QML
    // calls it when the view is complete; later changes of the arguments are ignored.
    void start();
    // Ends the view: timers, subscriptions, the data-usage write, the film's resume
    // point, then the engine. The destructor calls it.
    void dispose();
    bool isMounted() const { return m_mounted; }

    QString url() const { return m_url; }
    void setUrl(const QString &url);
    std::optional<int> resumeAt() const { return m_resumeAt; }
    void setResumeAt(std::optional<int> seconds);

    // --- Operations -----------------------------------------------------------------
    // Plays another address on the same engine (nothing when it is the one playing).
    QCoro::Task<> swapToUrl(QString address);
    // A relative seek (not clamped) with the seek overlay for 1 s after the last one.
    void seekVideo(std::chrono::milliseconds delta);
    Q_INVOKABLE void seekVideoMs(qint64 deltaMs) { seekVideo(std::chrono::milliseconds(deltaMs)); }
    void seekToAbsolute(std::chrono::milliseconds position);
    Q_INVOKABLE void seekToAbsoluteMs(qint64 ms) { seekToAbsolute(std::chrono::milliseconds(ms)); }
    Q_INVOKABLE void playOrPause();
    // The engine's own output volume (0..1), where no system volume answers; kept for
    // an engine made later.
    void setEngineVolume(double level);
    std::optional<double> engineVolume() const { return m_engineVolume; }
    // The audio tracks for the picker; empty without a player or on any failure.
    QCoro::Task<QList<AudioTrackChoice>> audioTracks();
    QCoro::Task<> selectAudio(QString id);
    // Zero when there is no player or no value.
    std::chrono::milliseconds currentPosition() const;
    std::chrono::milliseconds currentDuration() const;
    Q_INVOKABLE qint64 currentPositionMs() const { return currentPosition().count(); }
    Q_INVOKABLE qint64 currentDurationMs() const { return currentDuration().count(); }
    Q_INVOKABLE bool isPlayingNow() const;

    // The title when it is not blank (untrimmed), else the language in upper case when
    // not blank, else "Track <i + 1>".
    static QString audioTrackLabel(const QString &title, const QString &language, int i);

    // --- Resume prompt ------------------------------------------------------------
    // Resume: hide the prompt, then seek to the stored position. Start over: hide it.
    Q_INVOKABLE void resumeFromPrompt();
    Q_INVOKABLE void startOverFromPrompt();
    // The remote on the prompt: arrows move between its two choices ("Resume" first),
    // select takes the one chosen.
    void moveResumeSelection(int delta);
    void activateResumeSelection();
    int resumeSelection() const { return m_resumeSelection; }
    QString resumePromptTime() const;

    // --- Errors ---------------------------------------------------------------------
    void setError();
    Q_INVOKABLE void retryAfterError();
    Q_INVOKABLE void moveErrorSelection(int delta);
    Q_INVOKABLE void activateErrorSelection();
    // The error panel offers My account: without a refusal when the subscription has
    // ended, with one when the refusal says My account can deal with it.
    bool showsAccountButton() const;
    bool showsExpiredError() const;
    bool hasRefusal() const { return m_refusal.has_value(); }
    std::optional<RefusalMessage> refusal() const { return m_refusal; }
    QString errorIcon() const;
    QString errorTitle() const;
    QString errorMessage() const;
    int errorActionCount() const { return showsAccountButton() ? 2 : 1; }
    Q_INVOKABLE void openSubscription();
    // The stall watcher (1 s ticks over the engine's observed position) and the
    // reopen of a stream whose position stopped while the engine says it plays.
    void startStallWatcher();
    bool isRecovering() const { return m_recovering; }
    int stallTicks() const { return m_stallTicks; }
    QCoro::Task<> recoverPlayer();

    // --- Data usage and resume points -----------------------------------------------
    void startDataUsageTracking();
    QCoro::Task<> flushDataUsage();
    QCoro::Task<> saveVodPosition();
    qint64 pendingDataBytes() const { return m_pendingDataBytes; }
    // Estimated bytes of one 10-s tick for a stored quality.
    static qint64 dataBytesPerTick(const QString &quality);

    // --- Aspect ratio ---------------------------------------------------------------
    // The model to follow (default: the run's AspectRatioProvider). Set before start.
    void setAspectModel(AspectRatioProvider *model);
    AspectRatioProvider *aspectModel() const { return m_aspectModel; }
    void refreshAspectRatio();
    void onArProviderChanged();
    void applyAspectRatio(double ratio);

    // --- State read by the view and the player ------------------------------------
    MediaEngine *playerObject() const { return m_player.get(); }
    std::shared_ptr<MediaEngine> player() const { return m_player; }
    QString currentUrl() const { return m_currentUrl; }
    bool ready() const { return m_ready; }
    bool hasError() const { return m_hasError; }
    bool buffering() const { return m_buffering; }
    bool showBufferingRing() const { return m_ready && m_buffering && !m_resumePromptAt; }
    bool seekOverlayVisible() const { return m_seekOverlayVisible; }
    bool seekForward() const { return m_seekForward; }
    std::optional<double> appliedAspectRatio() const { return m_appliedAspectRatio; }
    std::optional<int> resumePromptAt() const { return m_resumePromptAt; }
    std::optional<int> pendingResumeAt() const { return m_pendingResumeAt; }
    int errorSelection() const { return m_errorSelection; }
    bool errorKeysUsed() const { return m_errorKeysUsed; }

    // QQmlParserStatus
    void classBegin() override {}
    void componentComplete() override { start(); }

Q_SIGNALS:
    // Anything the view draws changed.
    void changed();
    void argumentsChanged();

private:
    QCoro::Task<> initPlayer();
    QCoro::Task<> dataUsageTick();
    void onEngineError(const QString &text);
    void onEngineBuffering(bool buffering);
    QCoro::Task<> probeRefusal();
    QCoro::Task<> refreshProfile();
    QCoro::Task<> stallTick();
    // Film behaviour applies to the stream now playing.
    bool savesResumePoints() const;

    int resumeAtValue() const { return m_resumeAt.value_or(-1); }
    void setResumeAtValue(int seconds) { setResumeAt(seconds >= 0 ? std::optional<int>(seconds) : std::nullopt); }
    qreal appliedAspectRatioValue() const { return m_appliedAspectRatio.value_or(0.0); }
    int resumePromptAtValue() const { return m_resumePromptAt.value_or(-1); }

    // The view's arguments.
    QString m_url;
    std::optional<int> m_resumeAt;

    std::shared_ptr<MediaEngine> m_player;
    QList<QMetaObject::Connection> m_engineConnections;
    Timer m_stallTimer;
    std::chrono::milliseconds m_stallPosition{0};
    int m_stallTicks = 0;
    bool m_recovering = false;
    QString m_currentUrl;
    bool m_ready = false;
    bool m_hasError = false;
    bool m_seekOverlayVisible = false;
    bool m_seekForward = true;
    bool m_buffering = false;
    std::optional<double> m_appliedAspectRatio;
    std::optional<int> m_resumePromptAt;
    std::optional<int> m_pendingResumeAt;
    Timer m_seekOverlayTimer;
    Timer m_dataUsageTimer;
    int m_errorSelection = 0;
    int m_resumeSelection = 1;
    bool m_errorKeysUsed = false;
    bool m_profileRefreshPending = false;
    std::optional<RefusalMessage> m_refusal;
    std::optional<double> m_engineVolume;
    // Grows with every error and every retry: a probe answer for an older one is stale.
    quint64 m_errorGeneration = 0;
    qint64 m_pendingDataBytes = 0;
    QPointer<AspectRatioProvider> m_aspectModel;
    QMetaObject::Connection m_aspectConnection;

    bool m_started = false;
    bool m_mounted = false;
    // Counts opens (start, swaps, retries); an open that is no longer the latest stops.
    quint64 m_generation = 0;
    // The stream now playing was opened in live mode.
    bool m_streamIsLive = true;
    // Counted ticks of the data meter's current run.
    int m_meterTicks = 0;
};

} // namespace lunor
