#pragma once
// PlayerState: the behaviour of the full-screen player (the view is player_screen.qml,
// "PlayerScreen"), for live channels, films, episodes and catch-up alike.
//
// It owns everything that lies over the picture: the address and title now playing, the
// channel and film lists it zaps through, the overlay flags and their timers, the typed
// channel digits and the three key layers (video, rail or film panel, aspect-ratio
// panel). The picture is VideoScreenAndroidState, which the view hands over as `video`;
// every engine command goes through it and is skipped while there is none.
//
// - Live or film follows Controller.liveMode; every swap sets it again.
// - The screen is kept awake under the player's own wake-lock owner from start to
//   dispose, so two players alive during a transition never let the screen sleep.
// - Asynchronous roads (zaps, list loads, leaving) re-check after every wait that the
//   player is still mounted; a player closed meanwhile plays nothing and navigates
//   nowhere.
// - Keys arrive normalised (platform/ui/keys.h): repeats are Repeat, X11 release pairs
//   are already dropped.
//
// Everything runs on the UI event loop; times come from lunor::Clock.

#include "model/channel_row.h"
#include "model/list.h"
#include "model/vod.h"
#include "platform/ui/keys.h"
#include "screens/films/vods_state.h"
#include "screens/live/channel_list_state.h"
#include "utils/clock.h"
#include "screens/player/channel_changer.h"
#include "screens/player/overlay_timer.h"
#include "screens/player/player_lists.h"
#include "screens/player/player_platform.h"
#include "screens/player/player_volume.h"
#include "widgets/video_screen_android.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace lunor {

namespace ui {
class Navigator;
class Route;
}
enum class PlayerChannelOverlayFilter;

class PlayerState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    // The screen's arguments, read once at start.
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY argumentsChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY argumentsChanged)
    Q_PROPERTY(int resumeAt READ resumeAtValue WRITE setResumeAtValue NOTIFY argumentsChanged) // -1: none
    // The picture's state (the "video key").
    Q_PROPERTY(lunor::VideoScreenAndroidState *video READ video WRITE setVideo NOTIFY videoChanged)

    Q_PROPERTY(QString currentUrl READ currentUrl NOTIFY changed)
    Q_PROPERTY(QString currentName READ currentName NOTIFY changed)
    Q_PROPERTY(bool liveMode READ liveMode NOTIFY changed)
    Q_PROPERTY(bool controlsVisible READ controlsVisible NOTIFY changed)
    Q_PROPERTY(bool miniEpgVisible READ miniEpgVisible NOTIFY changed)
    Q_PROPERTY(bool channelsOpen READ channelsOpen NOTIFY changed)
    Q_PROPERTY(bool aspectRatiosOpen READ aspectRatiosOpen NOTIFY changed)
    Q_PROPERTY(int aspectRatioCursor READ aspectRatioCursor NOTIFY changed)
    Q_PROPERTY(QString zapDigits READ zapDigits NOTIFY changed)
    Q_PROPERTY(int focusLayer READ focusLayerValue NOTIFY changed)
    // The top bar's buttons as the view shows them, and the one that holds the keys
    // while the bar does.
    Q_PROPERTY(int topBarButtons READ topBarButtons WRITE setTopBarButtons NOTIFY topBarButtonsChanged)
    Q_PROPERTY(int topBarCursor READ topBarCursor NOTIFY changed)
    Q_PROPERTY(qreal volume READ volume NOTIFY changed)
    Q_PROPERTY(bool muted READ muted NOTIFY changed)
    Q_PROPERTY(bool showVolumeOverlay READ showVolumeOverlay NOTIFY changed)
    Q_PROPERTY(qreal brightness READ brightness NOTIFY changed)
    Q_PROPERTY(bool showBrightnessOverlay READ showBrightnessOverlay NOTIFY changed)
    Q_PROPERTY(int volumePercent READ volumePercent NOTIFY changed)
    Q_PROPERTY(int brightnessPercent READ brightnessPercent NOTIFY changed)
    // Opacity of the application's dim layer (0: the screen's own brightness).
    Q_PROPERTY(qreal dimLevel READ dimLevel NOTIFY changed)
    // --- Overlays ---
    Q_PROPERTY(bool sleepSheetOpen READ sleepSheetOpen NOTIFY changed)
    Q_PROPERTY(int sleepMinutesLeft READ sleepMinutesLeft NOTIFY changed)
    Q_PROPERTY(QString qualityChip READ qualityChip NOTIFY changed)      // "": none
    Q_PROPERTY(QString clockText READ clockText NOTIFY changed)
    Q_PROPERTY(QString behindLiveText READ behindLiveText NOTIFY changed) // "": no badge
    Q_PROPERTY(QString programTitle READ programTitle NOTIFY changed)     // "": none on air
    Q_PROPERTY(QString nextTitle READ nextTitle NOTIFY changed)
    Q_PROPERTY(bool hasProgramTimes READ hasProgramTimes NOTIFY changed)
    Q_PROPERTY(QString programStart READ programStart NOTIFY changed)
    Q_PROPERTY(QString programEnd READ programEnd NOTIFY changed)
    Q_PROPERTY(qreal programProgress READ programProgress NOTIFY changed)
    Q_PROPERTY(bool topBarShown READ topBarShown NOTIFY changed)
    Q_PROPERTY(bool infoBarShown READ infoBarShown NOTIFY changed)
    Q_PROPERTY(bool moreChipShown READ moreChipShown NOTIFY changed)
    Q_PROPERTY(bool filmBarActive READ filmBarActive NOTIFY changed)
    Q_PROPERTY(bool filmBarShown READ filmBarShown NOTIFY changed)
    Q_PROPERTY(bool sleepBadgeFaded READ sleepBadgeFaded NOTIFY changed)
    // --- The channel rail ---
    Q_PROPERTY(lunor::ChannelRowsModel *railRows READ railRows CONSTANT)
    Q_PROPERTY(int overlayIndex READ overlayIndex NOTIFY changed)
    Q_PROPERTY(int overlayFilter READ overlayFilterValue NOTIFY changed) // 0 all, 1 history
    // --- The film panel ---
    // The film browser shown in the film panel while it is open (the view hands it over).
    Q_PROPERTY(lunor::VodsState *filmBrowser READ filmBrowser WRITE setFilmBrowser NOTIFY filmBrowserChanged)

public:
    static constexpr std::chrono::milliseconds kOverlayTime{5000};
    static constexpr std::chrono::milliseconds kRepaintEvery{30000};
    static constexpr std::chrono::milliseconds kBehindLiveTick{1000};
    static constexpr std::chrono::milliseconds kZapCommit = ChannelChanger::kZapCommit;
    static constexpr std::chrono::milliseconds kBackConsume{600};
    static constexpr std::chrono::milliseconds kFeedbackTime{800};
    static constexpr std::chrono::milliseconds kVolumePrefsDelay{250};
    static constexpr std::chrono::milliseconds kInfoBarTime{8000};
    static constexpr qint64 kNothingOnAirValidMs = 30000;
    static constexpr std::chrono::milliseconds kSeekStep{10000};
    static constexpr double kVolumeStep = 0.05;
    static constexpr int kMaxZapDigits = ChannelChanger::kMaxZapDigits;
    // Shortest screen side (logical pixels) from which leaving allows every orientation.
    static constexpr int kTabletSide = PlayerPlatform::kTabletSide;
    // The rail or film panel closes after this long without a key or pointer.
    static constexpr std::chrono::milliseconds kChannelsIdle{8000};
    // Held-key jumps on the rail come at most this often.
    static constexpr qint64 kRailRepeatSpacingMs = 120;
    static constexpr std::chrono::milliseconds kSleepTick{60000};
    static constexpr std::chrono::milliseconds kOneTrackSnack{4000};

    // Which key layer holds the focus.
    enum class FocusLayer { Video = 0, Menu = 1, AspectRatios = 2, TopBar = 3 };

    // What the state uses of the outside world; tests replace parts of it.
    struct Services
    {
        std::function<QCoro::Task<bool>(QObject *context, QString channelName)> promptParentalPin;
        std::function<QCoro::Task<ChannelList>()> loadPlaylist;
        std::function<QCoro::Task<VodList>()> loadVods;
        std::function<void(QString channelId)> reportChannelOpen;
        std::function<void(QString filmId)> reportVodOpen;
        // The navigator the player's routes live on.
        std::function<ui::Navigator *()> navigator;
        // The shortest side of the screen, in logical pixels.
        std::function<int()> shortestSide;
        // Resumes after the frame being drawn now.
        std::function<QCoro::Task<>()> endOfFrame;
    };
    // Defaults: the PIN question, the catalogue repository, the activity log, the
    // application's navigator and primary screen.
    static Services &services();
    static void resetServices();

    explicit PlayerState(QObject *parent = nullptr);
    ~PlayerState() override;

    // The player that receives system-volume callbacks (the one started last).
    static PlayerState *activePlayer();

    // --- Lifecycle ------------------------------------------------------------------
    // Starts the screen (QML calls it when the view is complete).
    void start();
    // Ends the screen: timers, lifecycle, wake lock. The destructor calls it.
    void dispose();
    bool isMounted() const { return m_mounted; }
    // Another player opens: the picture's engine stops and this screen ends now (its
    // route leaves the stack after).
    void stopForNewPlayer();

    QString url() const { return m_url; }
    void setUrl(const QString &url);
    QString name() const { return m_name; }
    void setName(const QString &name);
    std::optional<int> resumeAt() const { return m_resumeAt; }
    void setResumeAt(std::optional<int> seconds);
    VideoScreenAndroidState *video() const { return m_video; }
    void setVideo(VideoScreenAndroidState *video);

    // --- Keys -------------------------------------------------------------------------
    bool handleKeyPress(const ui::KeyInput &key);
    bool handleKeyPressMenu(const ui::KeyInput &key);
    bool handleKeyPressAspectRatio(const ui::KeyInput &key);
    bool handleKeyPressTopBar(const ui::KeyInput &key);
    // The four handlers for Qt Quick's KeyEvent (`pressed`: onPressed or onReleased);
    // the answer is whether the event was handled.
    Q_INVOKABLE bool handleQuickKey(QObject *event, bool pressed, int layer);
    bool allowsRepeat(const ui::KeyInput &key) const;
    bool upEvent(const ui::KeyInput &key);
    void consumeBack();
    bool backConsumed() const { return m_backSwallow.isShown(); }

    // --- Leaving and reporting --------------------------------------------------------
    QCoro::Task<> goBack();
    Q_INVOKABLE void leave();
    void reportPlaybackStart(const QString &address);
    void retryPendingReport();
    std::optional<QString> pendingReportUrl() const { return m_lists->pendingReportUrl(); }
    QCoro::Task<> loadPlayList();
    QCoro::Task<> loadVods();
    // The film panel's Retry.
    Q_INVOKABLE void reloadVods();
    // Address -> index in `channels` (the later one for a shared address); address ->
    // film id. Rebuilt only when the list object changes.
    const QHash<QString, int> &channelIndexByUrl();
    const QHash<QString, QString> &vodIdByUrl();

    // --- Zapping ----------------------------------------------------------------------
    QCoro::Task<> zapAdjacent(int direction);
    QCoro::Task<> stepChannel(int step);
    static std::optional<QString> digitForKey(const ui::KeyInput &key);
    void onZapDigit(const QString &digit);
    QCoro::Task<> commitZap();
    QCoro::Task<> switchToLiveChannel(int index, ListModelPtr channel);
    QCoro::Task<bool> parentalAllows(ListModelPtr channel);
    void swapToChannel(bool live, const QString &title, const QString &address);
    QCoro::Task<> playVod(int index, VodModel film);

    // --- Panels -------------------------------------------------------------------------
    // Opening puts the cursor on the selected channel (or the first row), gives the
    // panel the keys and starts the idle close; closing hands the keys back to the video.
    void openChannels();
    void closeChannels();
    Q_INVOKABLE void openChannelsFromView() { openChannels(); }
    Q_INVOKABLE void closeChannelsFromView() { closeChannels(); }
    // The rail's rows for the channel list and filter, memoised on both (an opening
    // reads the recently watched list afresh).
    ChannelRows overlayRows();
    int overlayRowCount() { return int(overlayRows()->size()); }
    // A rail move: a key-down steps one row with wrap-around; a repeat (at most every
    // 120 ms) jumps a screenful without wrap. True when the cursor moved.
    bool moveOverlayRail(const ui::KeyInput &key, int direction);
    // Restarts the 8 s idle close while the panel is open.
    Q_INVOKABLE void bumpChannelsIdle();
    // The key hook installed while the panel is open: any key restarts the idle close;
    // the key goes on to its handler (false).
    bool channelsActivityKey();
    // A tap on a card: the cursor and the selection move to it, then it plays.
    Q_INVOKABLE void tapOverlayRow(int position);
    // A filter chip (0 all, 1 history): new rows, the cursor on the selected channel.
    Q_INVOKABLE void setOverlayFilter(int filter);
    Q_INVOKABLE void retryChannels();
    ChannelRowsModel *railRows() const { return m_railRows; }
    int overlayIndex() const { return m_overlayIndex; }
    PlayerChannelOverlayFilter overlayFilter() const;
    Q_INVOKABLE void openAspectRatios();
    Q_INVOKABLE void closeAspectRatios();
    // The top bar takes the keys (the Menu key): it stays shown while it holds them, the
    // cursor starts on the first button after Back. Leaving hands the keys back to the
    // picture and lets the bar hide as usual.
    void focusTopBar();
    void leaveTopBar();
    int topBarButtons() const { return m_topBarButtons; }
    void setTopBarButtons(int count);
    int topBarCursor() const { return m_topBarCursor; }

    // --- Volume, brightness and subtitles -------------------------------------------------
    QCoro::Task<> changeVolume(double step);
    Q_INVOKABLE void toggleMute();
    void toggleSubtitlesQuick();
    PlayerVolume &volumeControl() { return *m_volumeControl; }
    Q_INVOKABLE void startVerticalDrag(qreal x, qreal width);
    Q_INVOKABLE void updateBrightness(qreal dy, qreal height);
    Q_INVOKABLE void endVerticalDrag();

    // --- Overlays -----------------------------------------------------------------------
    Q_INVOKABLE void toggleControls();
    Q_INVOKABLE void bumpControlsTimer();
    Q_INVOKABLE void toggleMiniEpg();
    // The double tap of the film picture: +10 s right of the middle, -10 s otherwise.
    Q_INVOKABLE void onDoubleTap(qreal x, qreal width);
    static bool doubleTapSeeksForward(qreal x, qreal width) { return x > width / 2.0; }
    // The end of a horizontal drag, by the sign of its velocity.
    Q_INVOKABLE void onHorizontalDragEnd(qreal velocity);
    // The screen's Back: sleep sheet, then rail or film panel, then aspect panel, then
    // leaving. Answers false: the page never pops by itself.
    Q_INVOKABLE bool handleBackRequest();
    Q_INVOKABLE void openSleepSheet();
    Q_INVOKABLE void closeSleepSheet();
    // Mini guide of the live channel playing (cached, see computeMiniEpg).
    void computeMiniEpg();
    std::optional<QString> getCurrentProgramTitle();
    std::optional<QString> getNextProgramTitle();
    // Local "HH:mm" of epoch milliseconds.
    static QString fmtHm(qint64 epochMs);
    // "HD", "SD", "Low" by case-sensitive prefix; anything else "Auto".
    static QString normalizeQualityLabel(const QString &stored);
    // "<s>s" under a minute, else "<m>m <s>s".
    static QString formatBehind(std::chrono::milliseconds behind);
    qint64 miniEpgValidUntilMs() const { return m_miniEpgValidUntilMs; }

    // --- Hooks that later work fills in -------------------------------------------------
    // The brightness and system-volume reads at start (nothing read yet). The volume
    // card, the volume preference write and the write before leaving work in their
    // simple form.
    QCoro::Task<> initBrightness();
    QCoro::Task<> initVolume();
    // The feedback card: brightness or volume.
    void showOverlay(bool brightness);
    QCoro::Task<> persistVolumeBeforeNavigation();
    void queueVolumePrefs(bool muted, std::optional<double> volume);
    // The film panel's detail pane scrolls up (-1) or down (+1); nothing while the panel's
    // browser shows no pane.
    void scrollVodDetails(int direction);
    VodsState *filmBrowser() const { return m_filmBrowser; }
    void setFilmBrowser(VodsState *browser);
    // --- The top bar's tools -------------------------------------------------------------
    // With two or more audio tracks, the "Audio" dialog; the chosen track goes to the
    // engine view there is once the dialog has closed. Fewer: a 4 s snack bar.
    QCoro::Task<> showAudioTracksTask();
    Q_INVOKABLE void showAudioTracks();
    // The "Tracks & Subtitles" sheet (the stored subtitles switch).
    QCoro::Task<> showTrackPickerTask();
    Q_INVOKABLE void showTrackPicker();
    // The picture-in-picture notice: a snack bar that stays until "OK".
    Q_INVOKABLE void tryEnterPip();
    // The phone overflow sheet; the chosen entry runs once the sheet has closed.
    QCoro::Task<> showPhoneOverflowMenuTask();
    Q_INVOKABLE void showPhoneOverflowMenu();
    // What an overflow entry's choice does ("channels", "tracks", "pip", "aspect",
    // "sleep").
    void runOverflowChoice(const QString &choice);
    // Starts, restarts (minutes > 0) or stops (0) the sleep timer; every 60 s a minute
    // goes, and the last one leaves the player, keeping Home's preview tile silent.
    Q_INVOKABLE void startSleepTimer(int minutes);

    // --- State read by the view and tests ---------------------------------------------------
    const ChannelList &channels() const { return m_lists->channels(); }
    const VodList &vods() const { return m_lists->vods(); }
    QString currentUrl() const { return m_currentUrl; }
    QString currentName() const { return m_currentName; }
    bool liveMode() const;
    bool controlsVisible() const { return m_controls.isShown(); }
    bool miniEpgVisible() const { return m_miniEpg.isShown(); }
    bool channelsOpen() const { return m_channelsOpen; }
    bool aspectRatiosOpen() const { return m_aspectRatiosOpen; }
    int aspectRatioCursor() const { return m_aspectRatioCursor; }
    QString zapDigits() const { return m_changer->digits(); }
    FocusLayer focusLayer() const { return m_focusLayer; }
    double volume() const;
    double lastAudibleVolume() const;
    bool muted() const;
    bool showVolumeOverlay() const;
    double brightness() const;
    bool showBrightnessOverlay() const;
    int volumePercent() const;
    int brightnessPercent() const;
    double dimLevel() const;
    std::chrono::milliseconds behindLive() const { return m_behindLive; }
    // The last values queued for the volume preference write (nullopt: none queued):
    // the mute flag and the volume (the shown one when no volume is pending).
    std::optional<std::pair<bool, double>> queuedVolumePrefs() const;

    bool sleepSheetOpen() const { return m_sleepSheetOpen; }
    int sleepMinutesLeft() const { return m_sleepMinutesLeft; }
    QString qualityChip() const;
    QString clockText() const;
    QString behindLiveText() const;
    QString programTitle();
    QString nextTitle();
    bool hasProgramTimes();
    QString programStart();
    QString programEnd();
    qreal programProgress();
    bool topBarShown() const;
    bool infoBarShown() const;
    bool moreChipShown() const;
    bool filmBarActive() const;
    bool filmBarShown() const;
    bool sleepBadgeFaded() const;

    // QQmlParserStatus
    void classBegin() override {}
    void componentComplete() override { start(); }

Q_SIGNALS:
    // Anything the view draws changed.
    void changed();
    void argumentsChanged();
    void videoChanged();
    void filmBrowserChanged();
    void topBarButtonsChanged();

private:
    // A list load answered: the guide, the rail and the bars follow.
    void onListLoaded();
    void afterFirstFrame();
    void followChannelList();
    void tickLiveBehind();
    void setFocusLayer(FocusLayer layer);
    void seek(int direction);
    void playOrPause();
    void pushNamed(const char *route);
    // Position of the playing address in the channel list, if it is there.
    std::optional<int> currentPosition();
    bool handleKeyPressOnLive(const ui::KeyInput &key);
    bool handleKeyPressOnVOD(const ui::KeyInput &key);
    QString wakeOwner() const;
    void clearMiniEpg();
    // The next read looks at the guide again (a new address or a new list).
    void invalidateMiniEpg();
    void attachPopGuard();
    void sleepTick();
    // The cursor for `rows`: the row of the selected channel, else 0.
    static int cursorFor(const ChannelRows &rows);
    void setRailHook(bool installed);
    bool eventFilter(QObject *watched, QEvent *event) override;
    int overlayFilterValue() const { return m_overlayFilter; }

    int resumeAtValue() const { return m_resumeAt.value_or(-1); }
    void setResumeAtValue(int seconds) { setResumeAt(seconds >= 0 ? std::optional<int>(seconds) : std::nullopt); }
    int focusLayerValue() const { return int(m_focusLayer); }

    QString m_url;
    QString m_name;
    std::optional<int> m_resumeAt;
    QPointer<VideoScreenAndroidState> m_video;
    QPointer<VodsState> m_filmBrowser;

    QString m_currentUrl;
    QString m_currentName;
    PlayerLists *m_lists = nullptr;
    PlayerPlatform *m_platform = nullptr;

    // The top bar and the information bar hide by themselves; the Back key-up after a
    // panel closed on Back is swallowed for a while.
    OverlayTimer m_controls{true, [this] { Q_EMIT changed(); }};
    OverlayTimer m_miniEpg{true, [this] { Q_EMIT changed(); }};
    OverlayTimer m_backSwallow;
    bool m_channelsOpen = false;
    bool m_aspectRatiosOpen = false;
    int m_aspectRatioCursor = 0;
    FocusLayer m_focusLayer = FocusLayer::Video;
    int m_topBarButtons = 0;
    int m_topBarCursor = 0;
    std::chrono::milliseconds m_behindLive{0};

    PlayerVolume *m_volumeControl = nullptr;
    ChannelChanger *m_changer = nullptr;
    bool m_sleepSheetOpen = false;
    int m_sleepMinutesLeft = 0;
    Timer m_sleepTimer;

    ChannelRowsModel *m_railRows = nullptr;
    int m_overlayFilter = 0;
    int m_overlayIndex = 0;
    ChannelRows m_rowsMemo;
    ChannelList m_rowsMemoList;
    int m_rowsMemoFilter = -1;
    std::optional<qint64> m_lastRailRepeatMs;
    Timer m_channelsIdleTimer;
    bool m_railHookInstalled = false;
    std::optional<QString> m_miniEpgNowTitle;
    std::optional<QString> m_miniEpgNextTitle;
    std::optional<qint64> m_miniEpgNowStartMs;
    std::optional<qint64> m_miniEpgNowStopMs;
    qint64 m_miniEpgValidUntilMs = 0;
    QPointer<ui::Route> m_route;
    int m_popGuardId = 0;

    Timer m_repaintTimer;
    Timer m_behindLiveTimer;

    QMetaObject::Connection m_listConnection;
    QMetaObject::Connection m_videoConnection;
    bool m_started = false;
    bool m_mounted = false;
};

} // namespace lunor
