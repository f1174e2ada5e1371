#pragma once
// ChannelPreviewState: the behaviour of the phone channel preview (the view is
// channel_preview.qml, "ChannelPreview"): one live channel played small at preview
// quality above its header, comment, related channels and its guide by day.
//
// - The guide is grouped by local day once, when the screen starts; today's day is
//   selected, else the latest one (-1 without days).
// - The video plays on an engine of its own. The first stream error (or a failed
//   start) turns it to failed for good and asks the profile again (at most once per
//   15 s), so the message can tell an expired subscription; nothing plays again.
// - The screen leaves for the full player (fullscreen button, or the first build in
//   landscape) once, and for a related channel's preview; both release this screen's
//   stream before the next screen opens its own, so a panel that allows one stream
//   never refuses the next one.
// - Every step of the start re-checks after each wait that the screen is still there;
//   a start that outlives the screen disposes its engine. Log lines never carry the
//   stream address.
//
// Everything runs on the UI event loop; "now" comes from lunor::Clock.

#include "model/list.h"
#include "widgets/video/media_engine.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QVariantList>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace lunor::ui {
class Navigator;
}

namespace lunor {

class ChannelPreviewState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    // The arguments: the channel's position in the playlist and its id (which must
    // match the entry found there; else the channel is looked up by id).
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY argumentsChanged)
    Q_PROPERTY(QString channelId READ channelId WRITE setChannelId NOTIFY argumentsChanged)
    // The view's size: landscape when wider than high.
    Q_PROPERTY(double viewWidth READ viewWidth WRITE setViewWidth NOTIFY viewSizeChanged)
    Q_PROPERTY(double viewHeight READ viewHeight WRITE setViewHeight NOTIFY viewSizeChanged)

    Q_PROPERTY(lunor::MediaEngine *player READ playerObject NOTIFY changed)
    Q_PROPERTY(bool loading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool failed READ isFailed NOTIFY changed)
    Q_PROPERTY(bool expired READ showsExpired NOTIFY changed)
    Q_PROPERTY(bool muted READ isMuted NOTIFY changed)
    Q_PROPERTY(bool showsMute READ showsMute NOTIFY changed)
    Q_PROPERTY(bool opening READ isOpening NOTIFY changed)
    // A landscape build after the first frame: only a black page, then the player.
    Q_PROPERTY(bool blackPage READ showsBlackPage NOTIFY changed)

    Q_PROPERTY(QString title READ title NOTIFY argumentsChanged)
    Q_PROPERTY(QString image READ image NOTIFY argumentsChanged)
    Q_PROPERTY(QString comment READ comment NOTIFY argumentsChanged)
    // The programme on air (worked out at each read).
    Q_PROPERTY(QString nowTitle READ nowTitle NOTIFY changed)
    Q_PROPERTY(double nowProgress READ nowProgress NOTIFY changed)
    // [{"name", "image", "index"}]
    Q_PROPERTY(QVariantList related READ related NOTIFY argumentsChanged)
    Q_PROPERTY(QStringList dayLabels READ dayLabels NOTIFY argumentsChanged)
    Q_PROPERTY(int selectedDay READ selectedDay NOTIFY changed)
    // [{"time", "title", "onAir"}] of the selected day.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

public:
    static constexpr int kMaxRelated = 12;
    static inline const QUrl kSource{QStringLiteral("qrc:/Lunor/screens/player/channel_preview.qml")};
    static inline const QString kScreen{QStringLiteral("ChannelPreview")};

    struct Services
    {
        std::function<std::shared_ptr<MediaEngine>()> createEngine;
        std::function<QCoro::Task<>(std::shared_ptr<MediaEngine>)> applyStreamQuality; // preview rate
        std::function<QCoro::Task<QString>(QString)> resolveHlsVariant;                 // preview rate
        std::function<QCoro::Task<>()> refreshProfile; // never fails
        std::function<bool()> profileExpired;
        std::function<QCoro::Task<bool>(QObject *context, QString channelName)> promptParentalPin;
        std::function<ui::Navigator *()> navigator;
        // Resumes after the next frame.
        std::function<QCoro::Task<>()> endOfFrame;
    };
    static Services &services();
    static void resetServices();

    // The guide by local day.
    struct DayGroups
    {
        QStringList keys;       // "yyyy-MM-dd", ascending
        QList<QDateTime> dates; // each day's local midnight
        QHash<QString, std::vector<EPG>> grouped; // each day's entries by start
    };
    static QString keyOf(const QDateTime &local);
    static DayGroups buildGrouped(const std::vector<EPG> &entries);
    // Today's index among the keys, else the last one; -1 without keys.
    static int initialDay(const QStringList &keys, const QString &todayKey);
    // Channels of the same keyword category as `channel` (not itself), in list order,
    // at most 12: their list positions.
    static QList<int> moreLikeThis(const ChannelList &list, const ListModel &channel);

    explicit ChannelPreviewState(QObject *parent = nullptr);
    ~ChannelPreviewState() override;

    void classBegin() override {}
    void componentComplete() override { start(); }

    // Resolves the channel, groups its guide, selects the day and starts the video.
    void start();
    // Releases the video; later results and errors are ignored. The destructor calls it.
    void dispose();
    bool isMounted() const { return m_mounted; }

    int index() const { return m_index; }
    void setIndex(int index);
    QString channelId() const { return m_channelId; }
    void setChannelId(const QString &id);
    double viewWidth() const { return m_viewWidth; }
    void setViewWidth(double w);
    double viewHeight() const { return m_viewHeight; }
    void setViewHeight(double h);
    ListModelPtr channel() const { return m_channel; }

    MediaEngine *playerObject() const { return m_player.get(); }
    bool isLoading() const { return m_loading; }
    bool isFailed() const { return m_failed; }
    bool showsExpired() const;
    bool isMuted() const { return m_muted; }
    bool showsMute() const { return !m_loading && !m_failed && m_player; }
    bool isOpening() const { return m_opening; }
    bool firstFrameShown() const { return m_firstFrameShown; }
    bool showsBlackPage() const;

    QString title() const;
    QString image() const;
    QString comment() const;
    QString nowTitle() const;
    double nowProgress() const;
    QVariantList related() const;
    QStringList dayLabels() const;
    QStringList dayKeys() const { return m_days.keys; }
    int selectedDay() const { return m_selectedDay; }
    QVariantList rows() const;

    Q_INVOKABLE void selectDay(int day);
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void openFullPlayer();
    Q_INVOKABLE void openRelated(int listIndex);
    Q_INVOKABLE void openSubscription();
    Q_INVOKABLE void goBack();
    // Stops and frees the engine now (a second call finds nothing).
    void releaseVideo();
    // A stream error (also a failed start).
    void onStreamError();

Q_SIGNALS:
    void argumentsChanged();
    void viewSizeChanged();
    void changed();

private:
    void resolveChannel();
    QCoro::Task<> initVideo();
    QCoro::Task<> afterFirstFrame();
    QCoro::Task<> openRelatedTask(int listIndex);
    void checkLandscape();
    ui::Navigator *navigator() const;

    int m_index = -1;
    QString m_channelId;
    ListModelPtr m_channel;
    double m_viewWidth = 0;
    double m_viewHeight = 0;
    bool m_started = false;
    bool m_mounted = false;
    bool m_loading = true;
    bool m_failed = false;
    bool m_muted = false;
    bool m_opening = false;
    bool m_firstFrameShown = false;
    bool m_landscapeOpenQueued = false;
    bool m_relatedOpening = false;
    std::shared_ptr<MediaEngine> m_player;
    DayGroups m_days;
    int m_selectedDay = -1;
};

} // namespace lunor
