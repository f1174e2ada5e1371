#pragma once
// The inline preview tile of the selected channel (view: live_preview.qml, its state
// LivePreviewState).
//
// - A tile starts 350 ms after it is made and 700 ms after each change of address
//   (the same address again changes nothing); every change stops the current stream at
//   once, so moving quickly through a list opens only the channel it stops on.
// - It plays on an engine of its own (a second MpvEngine beside the player's), opening
//   the address it is given, with no stream-quality policy. The open has 15 s; a
//   failure or a time-out shows the failure text and asks the profile again (at most
//   once per 15 s), so the text can tell an expired subscription.
// - The tile plays only while its route is the current one: when a screen or dialog
//   covers it, it stops its stream, and it starts again 350 ms after its route is
//   current again.
// - The tile made last is the active one. The roads that leave a list screen for the
//   full player release its stream first (releaseActive), not waiting for it; the tile
//   then stays without video until its address changes, it is made again, or its route
//   comes back.
// - After the sleep timer has ended playback, no tile starts until the viewer's next
//   input (holdUntilNextInput).
// - After every wait a start goes on only while the tile is mounted and still holds the
//   same engine (and, after the open, the same address); a superseded start disposes
//   its own engine.
//
// Everything runs on the UI event loop; times come from lunor::Clock.

#include "utils/clock.h"
#include "widgets/video/media_engine.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QSizeF>

#include <chrono>
#include <functional>
#include <memory>

namespace lunor {

namespace ui {
class Route;
}

class LivePreviewState : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
    // The engine while one is held (the view draws it); null otherwise.
    Q_PROPERTY(lunor::MediaEngine *player READ playerObject NOTIFY changed)
    Q_PROPERTY(bool ready READ isReady NOTIFY changed)
    Q_PROPERTY(bool failed READ isFailed NOTIFY changed)
    // The failure reads "Subscription expired" rather than "Preview unavailable".
    Q_PROPERTY(bool expired READ isExpired NOTIFY changed)
    // The video's size; a width or height that is not positive counts as 16 or 9.
    Q_PROPERTY(int naturalWidth READ naturalWidth NOTIFY naturalSizeChanged)
    Q_PROPERTY(int naturalHeight READ naturalHeight NOTIFY naturalSizeChanged)

public:
    static constexpr std::chrono::milliseconds kCreateDelay{350};
    static constexpr std::chrono::milliseconds kChangeDelay{700};
    static constexpr std::chrono::milliseconds kRouteBackDelay{350};
    static constexpr std::chrono::milliseconds kOpenTimeout{15000};

    // What the tile uses of the outside world; tests replace parts of it.
    struct Services
    {
        std::function<std::shared_ptr<MediaEngine>()> createEngine;
        // The profile asked again (at most once per 15 s; never fails).
        std::function<QCoro::Task<>()> refreshProfile;
        std::function<bool()> profileExpired;
    };
    // Defaults (preview_services): an MpvEngine drawn by a VideoView, the catalogue's
    // profile.
    static Services &services();
    static void resetServices();

    explicit LivePreviewState(QQuickItem *parent = nullptr);
    ~LivePreviewState() override;

    // The tile made last and not yet disposed; null when none.
    static LivePreviewState *active();

    // Follows `route` (null: in no route, always current). The view finds its route
    // when it is complete; tests call this before start().
    void attachTo(ui::Route *route);
    // Becomes the active tile and schedules its first start. The view calls it when it
    // is complete.
    void start();
    // Cancels the pending start, releases the stream, and stops being the active tile.
    // The destructor calls it.
    void dispose();
    bool isMounted() const { return m_mounted; }

    QString url() const { return m_url; }
    void setUrl(const QString &url);

    // Stops and frees the held engine (ready cleared); the tile shows no video until
    // its next start. Completes at once: the engine is torn down off the UI thread.
    QCoro::Task<> releaseController();

    MediaEngine *playerObject() const { return m_controller.get(); }
    bool isReady() const { return m_ready; }
    bool isFailed() const { return m_failed; }
    bool isExpired() const;
    bool startPending() const { return m_startTimer.isActive(); }
    int naturalWidth() const;
    int naturalHeight() const;
    // The size at which the video covers a box of `width` x `height` (the video's
    // shape kept, what overflows cropped).
    Q_INVOKABLE QSizeF coverSize(qreal width, qreal height) const;

    // No tile starts until the next key, click, touch or wheel in the application; the
    // active tile then starts (350 ms later) when its route is current.
    static void holdUntilNextInput();
    static bool isHeldUntilInput();
    // What the input watcher calls on the first input after a hold.
    static void noteUserInput();

Q_SIGNALS:
    void urlChanged();
    void changed();
    void naturalSizeChanged();

protected:
    void componentComplete() override;

private:
    void schedule(std::chrono::milliseconds delay);
    QCoro::Task<> init();
    void failStart(const std::shared_ptr<MediaEngine> &engine);
    void onRouteCurrentChanged();
    bool routeIsCurrent() const;

    QString m_url;
    bool m_started = false;
    bool m_mounted = false;
    bool m_ready = false;
    bool m_failed = false;
    std::shared_ptr<MediaEngine> m_controller;
    QList<QMetaObject::Connection> m_engineConnections;
    Timer m_startTimer;
    Timer m_openTimer;
    QPointer<ui::Route> m_route;
    QMetaObject::Connection m_routeConnection;
};

// The static side of the tile, for the roads that leave a list screen.
class LivePreview
{
public:
    // Releases the stream of the tile made last, if any. Callers do not wait for it.
    static QCoro::Task<> releaseActive();

    // After the sleep timer has ended playback, the tile stays silent until the
    // viewer's next input instead of starting the selected channel again.
    static void holdUntilNextInput();
};

} // namespace lunor
