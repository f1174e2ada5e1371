/*
 * Polls the video view and turns its values, or a running drag, into what the film bar shows. A
 * timer tick copies them into one snapshot, which the getters read, and signals only when
 * something differs. During a drag the polling pauses while the slider and elapsed text follow the
 * dragged value, and the seek goes out on release.
 */
#include "widgets/player/vod_bottom_bar_state.h"

#include "widgets/video_screen_android.h"

#include <QQmlEngine>
#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace lunor {

using std::chrono::milliseconds;

VodBottomBarState::VodBottomBarState(QObject *parent)
    : QObject(parent)
{
    m_snapTimer.startPeriodic(kSnapEvery, [this] {
        if (m_active && !m_dragging)
            refreshSnap();
    });
}

VodBottomBarState::~VodBottomBarState() = default;

void VodBottomBarState::setVideo(VideoScreenAndroidState *video)
{
    if (m_video == video)
        return;
    m_video = video;
    Q_EMIT videoChanged();
}

void VodBottomBarState::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    Q_EMIT activeChanged();
    if (active && !m_dragging)
        refreshSnap();
}

void VodBottomBarState::refreshSnap()
{
    // Starts from zeros, so without a video the refresh resets the bar to 0:00 and disables the
    // slider.
    Snapshot next;
    if (m_video) {
        next.position = m_video->currentPosition();
        next.duration = m_video->currentDuration();
        next.playing = m_video->isPlayingNow();
    }
    if (next == m_snap)
        return;
    m_snap = next;
    Q_EMIT changed();
}

QString VodBottomBarState::fmt(milliseconds d)
{
    // Part seconds are dropped and negative times become 0: 3725900 ms is 3725 s, shown as
    // 1:02:05.
    const qint64 total = std::max<qint64>(0, d.count() / 1000);
    const qint64 h = total / 3600;
    const qint64 m = (total / 60) % 60;
    const qint64 s = total % 60;
    if (h == 0)
        return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
}

qreal VodBottomBarState::sliderMax() const
{
    // With no duration known, 1.0 keeps the slider's range from being empty.
    return sliderEnabled() ? qreal(m_snap.duration.count()) : 1.0;
}

qreal VodBottomBarState::sliderValue() const
{
    const qreal value = m_dragging ? m_dragValue : qreal(m_snap.position.count());
    // A position past the end is drawn at the end: 61000 with a duration of 60000 gives 60000.
    return std::clamp<qreal>(value, 0.0, sliderMax());
}

QString VodBottomBarState::elapsedText() const
{
    if (m_dragging)
        return fmt(milliseconds(qint64(std::trunc(std::max<qreal>(0, m_dragValue)))));
    return fmt(m_snap.position);
}

void VodBottomBarState::dragStart(qreal value)
{
    if (!sliderEnabled())
        return;
    Q_EMIT interaction();
    m_dragging = true;
    m_dragValue = value;
    Q_EMIT changed();
}

void VodBottomBarState::dragUpdate(qreal value)
{
    // A drag that dragStart refused, for want of a duration, has its updates and its release
    // ignored too.
    if (!m_dragging)
        return;
    m_dragValue = value;
    Q_EMIT changed();
}

void VodBottomBarState::dragEnd(qreal value)
{
    if (!m_dragging)
        return;
    if (m_video)
        m_video->seekToAbsolute(milliseconds(qint64(std::trunc(value))));
    m_dragging = false;
    Q_EMIT changed();
}

void VodBottomBarState::back10()
{
    Q_EMIT interaction();
    if (m_video)
        m_video->seekVideo(-kSeekStep);
}

void VodBottomBarState::playPause()
{
    Q_EMIT interaction();
    if (m_video)
        m_video->playOrPause();
}

void VodBottomBarState::forward10()
{
    Q_EMIT interaction();
    if (m_video)
        m_video->seekVideo(kSeekStep);
}

} // namespace lunor

namespace {

void registerVodBarTypes()
{
    qmlRegisterType<lunor::VodBottomBarState>("Lunor", 1, 0, "VodBottomBarState");
}

} // namespace

// Runs when the QCoreApplication is constructed, so the type is registered without an explicit
// call.
Q_COREAPP_STARTUP_FUNCTION(registerVodBarTypes)
