/*
 * Drives an inline video tile from a delayed start, through opening an engine, to playing or
 * failed. Changes of address or route release the old engine before a new start is timed. init
 * checks its conditions again when the timer fires, and after each wait compares m_controller with
 * its own engine, which is how a superseded start notices that it has lost. All tiles share
 * g_active, the tile started last, and g_heldUntilInput, which blocks every start until the
 * watcher sees input.
 */
#include "widgets/live_preview.h"

#include "platform/ui/navigator.h"
#include "utils/async.h"
#include "utils/log.h"
#include "widgets/preview_services.h"

#include <QCoreApplication>
#include <QEvent>

#include <utility>

namespace lunor {

using std::chrono::milliseconds;

namespace {

QPointer<LivePreviewState> g_active;
bool g_heldUntilInput = false;

LivePreviewState::Services defaultServices()
{
    LivePreviewState::Services s;
    s.createEngine = preview_services::createEngine;
    s.refreshProfile = preview_services::refreshProfile;
    s.profileExpired = preview_services::profileExpired;
    return s;
}

// Watches the application's input while the tiles are held; gone after the first one.
class InputWatcher final : public QObject
{
public:
    static void install()
    {
        if (s_watcher || !QCoreApplication::instance())
            return;
        s_watcher = new InputWatcher;
        QCoreApplication::instance()->installEventFilter(s_watcher);
    }
    static void remove()
    {
        if (!s_watcher)
            return;
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeEventFilter(s_watcher);
        // remove also runs inside the watcher's own eventFilter, which still uses the object
        // afterwards, so the deletion has to wait for the event loop.
        s_watcher->deleteLater();
        s_watcher = nullptr;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::TouchBegin:
        case QEvent::Wheel:
            // Not during delivery: the input goes on to its receiver first.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [] { LivePreviewState::noteUserInput(); },
                                      Qt::QueuedConnection);
            remove();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static inline InputWatcher *s_watcher = nullptr;
};

} // namespace

LivePreviewState::Services &LivePreviewState::services()
{
    static Services s = defaultServices();
    return s;
}

void LivePreviewState::resetServices()
{
    services() = defaultServices();
}

LivePreviewState::LivePreviewState(QQuickItem *parent)
    : QQuickItem(parent)
{
}

LivePreviewState::~LivePreviewState()
{
    dispose();
}

LivePreviewState *LivePreviewState::active()
{
    return g_active.data();
}

void LivePreviewState::componentComplete()
{
    QQuickItem::componentComplete();
    if (!m_route)
        attachTo(ui::Navigator::instance().routeOf(this));
    start();
}

void LivePreviewState::attachTo(ui::Route *route)
{
    disconnect(m_routeConnection);
    m_route = route;
    if (route)
        m_routeConnection = connect(route, &ui::Route::currentChanged, this, &LivePreviewState::onRouteCurrentChanged);
}

bool LivePreviewState::routeIsCurrent() const
{
    // m_route is a QPointer, so a destroyed route counts as none and the tile as current.
    return !m_route || m_route->isCurrent();
}

void LivePreviewState::start()
{
    if (m_started)
        return;
    m_started = true;
    m_mounted = true;
    g_active = this;
    schedule(kCreateDelay);
}

void LivePreviewState::dispose()
{
    if (!m_mounted)
        return;
    // Cleared first so that releaseController emits no signals, which matters when the destructor
    // is the caller.
    m_mounted = false;
    m_startTimer.stop();
    m_openTimer.stop();
    disconnect(m_routeConnection);
    detach(releaseController(), "release preview");
    // A newer tile may have become the active one already and must stay so.
    if (g_active == this)
        g_active = nullptr;
}

void LivePreviewState::setUrl(const QString &url)
{
    if (url == m_url)
        return;
    m_url = url;
    Q_EMIT urlChanged();
    // Before start() the address is only stored; the first start reads it.
    if (m_mounted)
        schedule(kChangeDelay);
}

void LivePreviewState::schedule(milliseconds delay)
{
    m_startTimer.stop();
    // releaseController never suspends, so the old engine has left the tile before the next line
    // runs.
    detach(releaseController(), "release preview");
    m_ready = false;
    m_failed = false;
    Q_EMIT changed();
    m_startTimer.start(delay, [this] { detach(init(), "preview start"); });
}

void LivePreviewState::onRouteCurrentChanged()
{
    if (!m_mounted)
        return;
    if (routeIsCurrent()) {
        schedule(kRouteBackDelay);
        return;
    }
    // Covered: nothing plays (or starts) under another screen.
    m_startTimer.stop();
    m_openTimer.stop();
    detach(releaseController(), "release preview");
    m_failed = false;
    Q_EMIT changed();
}

QCoro::Task<> LivePreviewState::init()
{
    // A start refused here is not retried; the next one comes from a new address, the route's
    // return or the first input after a hold.
    if (!m_mounted || !routeIsCurrent() || g_heldUntilInput || m_url.isEmpty())
        co_return;
    // The tile may be destroyed during a wait, so after each co_await its members are reached only
    // through self, and the address is a copy.
    QPointer<LivePreviewState> self(this);
    const QString address = m_url;
    std::shared_ptr<MediaEngine> engine = services().createEngine ? services().createEngine() : nullptr;
    if (!engine) {
        failStart(nullptr);
        co_return;
    }
    m_controller = engine;
    MediaEngine *raw = engine.get();
    // Kept so that releaseController can cut them: this coroutine shares ownership, so the engine
    // can outlive the tile's hold on it.
    m_engineConnections = {
        connect(raw, &MediaEngine::widthChanged, this, &LivePreviewState::naturalSizeChanged),
        connect(raw, &MediaEngine::heightChanged, this, &LivePreviewState::naturalSizeChanged),
        connect(raw, &MediaEngine::errorOccurred, this,
                [this, raw](const QString &) {
                    if (m_controller.get() == raw)
                        failStart(m_controller);
                }),
    };
    Q_EMIT changed();
    Q_EMIT naturalSizeChanged();
    const auto held = [&] { return self && self->m_mounted && self->m_controller == engine; };
    // The weak pointer keeps the timer from prolonging the engine's life, and the comparison stops
    // a late time-out from failing a newer engine.
    m_openTimer.start(kOpenTimeout, [this, weak = std::weak_ptr<MediaEngine>(engine)] {
        if (const auto timedOut = weak.lock(); timedOut && m_controller == timedOut)
            failStart(timedOut);
    });
    try {
        co_await engine->open(address);
        if (!held() || self->m_url != address) {
            engine->dispose();
            co_return;
        }
        co_await engine->setPaused(false);
        // No dispose is needed here: m_controller is emptied only by releaseController, which has
        // disposed the engine.
        if (!held())
            co_return;
        self->m_openTimer.stop();
        self->m_ready = true;
        Q_EMIT self->changed();
    } catch (const std::exception &e) {
        if (!held())
            co_return; // released or superseded: not this start's failure any more
        qCDebug(lcPlayer).noquote() << "Preview start failed:" << e.what();
        self->failStart(engine);
    }
}

void LivePreviewState::failStart(const std::shared_ptr<MediaEngine> &engine)
{
    // Null means that no engine could be made and always counts as a failure. Any other engine
    // must still be the held one, so an error followed by a time-out fails the same start only
    // once.
    if (engine && m_controller != engine)
        return;
    m_openTimer.stop();
    detach(releaseController(), "release preview");
    if (!m_mounted)
        return;
    m_failed = true;
    Q_EMIT changed();
    detach(preview_services::refreshThenRedraw(QPointer<LivePreviewState>(this), services().refreshProfile),
           "profile refresh");
}

QCoro::Task<> LivePreviewState::releaseController()
{
    // Emptied before the teardown, so a second call finds no engine and returns.
    std::shared_ptr<MediaEngine> engine = std::exchange(m_controller, nullptr);
    if (!engine)
        co_return;
    // Cut before dispose, so nothing the engine emits while closing can reach failStart.
    for (const auto &connection : std::as_const(m_engineConnections))
        disconnect(connection);
    m_engineConnections.clear();
    m_ready = false;
    engine->dispose();
    if (m_mounted) {
        Q_EMIT changed();
        Q_EMIT naturalSizeChanged();
    }
}

bool LivePreviewState::isExpired() const
{
    return services().profileExpired && services().profileExpired();
}

int LivePreviewState::naturalWidth() const
{
    const int w = m_controller ? m_controller->videoWidth() : 0;
    const int h = m_controller ? m_controller->videoHeight() : 0;
    // Both sides must be positive, or the 16:9 pair is used whole: 1920 × 0 reports 16 and 9,
    // never 1920 and 9.
    return w > 0 && h > 0 ? w : 16;
}

int LivePreviewState::naturalHeight() const
{
    const int w = m_controller ? m_controller->videoWidth() : 0;
    const int h = m_controller ? m_controller->videoHeight() : 0;
    return w > 0 && h > 0 ? h : 9;
}

QSizeF LivePreviewState::coverSize(qreal width, qreal height) const
{
    const qreal w = naturalWidth();
    const qreal h = naturalHeight();
    if (width <= 0 || height <= 0)
        return {0, 0};
    // The larger ratio fills both sides: a 16:9 video in a 200 × 200 box scales by 22.2 rather
    // than 12.5, giving about 355.6 × 200.
    const qreal scale = std::max(width / w, height / h);
    return {w * scale, h * scale};
}

void LivePreviewState::holdUntilNextInput()
{
    g_heldUntilInput = true;
    InputWatcher::install();
    if (LivePreviewState *tile = active()) {
        tile->m_startTimer.stop();
        detach(tile->releaseController(), "release preview");
    }
}

bool LivePreviewState::isHeldUntilInput()
{
    return g_heldUntilInput;
}

void LivePreviewState::noteUserInput()
{
    if (!g_heldUntilInput)
        return;
    g_heldUntilInput = false;
    InputWatcher::remove();
    LivePreviewState *tile = active();
    // A start already pending is left alone; with the hold lifted, init no longer refuses it when
    // its timer fires.
    if (tile && tile->m_mounted && tile->routeIsCurrent() && !tile->m_controller && !tile->startPending())
        tile->schedule(kRouteBackDelay);
}

QCoro::Task<> LivePreview::releaseActive()
{
    if (LivePreviewState *tile = LivePreviewState::active())
        co_await tile->releaseController();
}

void LivePreview::holdUntilNextInput()
{
    LivePreviewState::holdUntilNextInput();
}

} // namespace lunor
