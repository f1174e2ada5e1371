#pragma once
// VodBottomBarState: the behaviour of the film transport bar (the view is
// vod_bottom_bar.qml, "VodBottomBar"): a snapshot of the engine view's position,
// duration and playing flag every 250 ms while the bar is active and no drag runs, the
// slider's drag (nothing reaches the engine before the release), and the -10 s,
// play/pause and +10 s buttons. It holds no engine: it drives the engine view it is
// given, and does nothing without one.

#include "utils/clock.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>

namespace lunor {

class VideoScreenAndroidState;

class VodBottomBarState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(lunor::VideoScreenAndroidState *video READ video WRITE setVideo NOTIFY videoChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(qreal sliderMax READ sliderMax NOTIFY changed)
    Q_PROPERTY(bool sliderEnabled READ sliderEnabled NOTIFY changed)
    Q_PROPERTY(qreal sliderValue READ sliderValue NOTIFY changed)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY changed)
    Q_PROPERTY(QString totalText READ totalText NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(bool dragging READ dragging NOTIFY changed)

public:
    static constexpr std::chrono::milliseconds kSnapEvery{250};
    static constexpr std::chrono::milliseconds kSeekStep{10000};

    struct Snapshot
    {
        std::chrono::milliseconds position{0};
        std::chrono::milliseconds duration{0};
        bool playing = false;
        friend bool operator==(const Snapshot &, const Snapshot &) = default;
    };

    explicit VodBottomBarState(QObject *parent = nullptr);
    ~VodBottomBarState() override;

    VideoScreenAndroidState *video() const { return m_video; }
    void setVideo(VideoScreenAndroidState *video);
    bool active() const { return m_active; }
    // Turning active takes a snapshot at once (unless a drag runs).
    void setActive(bool active);

    void refreshSnap();
    const Snapshot &snapshot() const { return m_snap; }

    // "m:ss" under an hour, else "h:mm:ss".
    static QString fmt(std::chrono::milliseconds d);

    qreal sliderMax() const;
    bool sliderEnabled() const { return m_snap.duration.count() >= 1; }
    qreal sliderValue() const;
    QString elapsedText() const;
    QString totalText() const { return fmt(m_snap.duration); }
    bool playing() const { return m_snap.playing; }
    bool dragging() const { return m_dragging; }
    qreal dragValue() const { return m_dragValue; }

    // The slider (values in milliseconds).
    Q_INVOKABLE void dragStart(qreal value);
    Q_INVOKABLE void dragUpdate(qreal value);
    Q_INVOKABLE void dragEnd(qreal value);
    // The buttons.
    Q_INVOKABLE void back10();
    Q_INVOKABLE void playPause();
    Q_INVOKABLE void forward10();

Q_SIGNALS:
    // Before every button action and at the start of every drag (the player keeps its
    // controls shown).
    void interaction();
    void changed();
    void videoChanged();
    void activeChanged();

private:
    QPointer<VideoScreenAndroidState> m_video;
    bool m_active = false;
    bool m_dragging = false;
    qreal m_dragValue = 0;
    Snapshot m_snap;
    Timer m_snapTimer;
};

} // namespace lunor
