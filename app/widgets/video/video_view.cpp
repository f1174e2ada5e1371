/*
 * Shows an MpvEngine's picture in a Qt Quick item by letting libmpv draw into the item's
 * framebuffer object. The item lives on the UI thread and MpvRenderer on the render thread:
 * synchronize() carries the engine's MpvCore across, and render() makes the libmpv render context
 * on first use, which lets a waiting open go ahead. Calls back to the item go through a shared
 * VideoViewTarget, whose pointer is cleared under a lock when the item goes. The item also holds
 * the wake lock while its engine plays and pauses the engine when the app is paused.
 */
#include "widgets/video/video_view.h"

#include "platform/media/mpv_library.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/ui/lifecycle.h"
#include "utils/async.h"
#include "utils/log.h"
#include "widgets/video/mpv_engine.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QQuickOpenGLUtils>

#include <mpv/render_gl.h>

namespace lunor {

namespace detail {

// Called off the UI thread. The lock makes the item's destructor wait until the call is queued,
// and Qt drops a queued call whose item is destroyed before it runs.
void VideoViewTarget::post(const char *method)
{
    std::lock_guard lock(mutex);
    if (view)
        QMetaObject::invokeMethod(view, method, Qt::QueuedConnection);
}

} // namespace detail

namespace {

// libmpv looks up its OpenGL functions through this while the render context is being created,
// when Qt's context is current on the render thread.
void *procAddress(void *, const char *name)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(name)) : nullptr;
}

// libmpv allows no calls into its API from this callback, so it only queues an update() of the
// item, which brings about the next render().
void onRenderUpdate(void *ctx)
{
    static_cast<detail::VideoViewTarget *>(ctx)->post("update");
}

// Lives on the render thread. Holds the core until its render context is freed, so the
// engine's handle is never destroyed under it.
class MpvRenderer final : public QQuickFramebufferObject::Renderer
{
public:
    explicit MpvRenderer(std::shared_ptr<detail::VideoViewTarget> target)
        : m_target(std::move(target))
    {
    }
    ~MpvRenderer() override { freeContext(); }

    void synchronize(QQuickFramebufferObject *item) override
    {
        // Qt blocks the UI thread during this call, which is what allows reading the item from the
        // render thread.
        auto core = static_cast<VideoView *>(item)->core();
        if (core != m_core) {
            // A render context belongs to one player, so the old one is freed while m_core still
            // names that player. The new player gets its own attempt even if the last one failed.
            freeContext();
            m_core = std::move(core);
            m_failed = false;
        }
    }

    QOpenGLFramebufferObject *createFramebufferObject(const QSize &size) override
    {
        // A new framebuffer, as after a resize, holds no picture yet, and a paused stream brings
        // no new frame, so the present one has to be drawn again.
        m_redraw = true;
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
        return new QOpenGLFramebufferObject(size, format);
    }

    void render() override
    {
        // A context that could not be made is not tried again on each pass; m_failed stands until
        // synchronize() brings another core.
        if (!m_context && m_core && !m_failed)
            createContext();
        QOpenGLFramebufferObject *fbo = framebufferObject();
        if (!m_context || !fbo)
            return;
        const std::uint64_t flags = m_core->library().renderContextUpdate(m_context);
        const bool frame = flags & MPV_RENDER_UPDATE_FRAME;
        if (!frame && !m_redraw)
            return;
        m_redraw = false;
        // The last field is the texture's internal format, where 0 means unknown.
        mpv_opengl_fbo target{static_cast<int>(fbo->handle()), fbo->width(), fbo->height(), 0};
        int flipY = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_OPENGL_FBO, &target},
            {MPV_RENDER_PARAM_FLIP_Y, &flipY},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        m_core->library().renderContextRender(m_context, params);
        // libmpv leaves OpenGL state changed, and the scene graph goes on drawing in the same
        // context.
        QQuickOpenGLUtils::resetOpenGLState();
        // Drawing the present frame again, as after a resize, does not count as a new one.
        if (frame)
            m_target->post("noteFrameDrawn");
    }

private:
    void createContext()
    {
        mpv_opengl_init_params gl{};
        gl.get_proc_address = &procAddress;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
            {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        if (const int rc = m_core->library().renderContextCreate(&m_context, m_core->handle(), params); rc < 0) {
            qCWarning(lcPlayer) << "Video init error: no render context:" << m_core->library().errorString(rc);
            m_context = nullptr;
            m_failed = true;
            return;
        }
        // The callback holds a bare pointer to the target; m_target keeps it alive, and
        // freeContext() takes the callback off before that reference goes.
        m_core->library().renderContextSetUpdateCallback(m_context, &onRenderUpdate, m_target.get());
        m_redraw = true;
        // Comes after the context exists, because this may send an open that has been waiting for
        // it.
        m_core->noteRenderContextReady();
    }

    void freeContext()
    {
        // The callback goes first, then the context, and the core last, since dropping it may set
        // off the destruction of the player.
        if (m_context) {
            m_core->library().renderContextSetUpdateCallback(m_context, nullptr, nullptr);
            m_core->library().renderContextFree(m_context);
            m_context = nullptr;
            m_core->noteRenderContextGone();
        }
        m_core.reset();
    }

    std::shared_ptr<detail::VideoViewTarget> m_target;
    std::shared_ptr<MpvCore> m_core;
    mpv_render_context *m_context = nullptr;
    bool m_failed = false;
    bool m_redraw = true;
};

} // namespace

VideoView::VideoView(QQuickItem *parent)
    : QQuickFramebufferObject(parent)
    , m_wakeOwner(QStringLiteral("video-view-%1").arg(quintptr(this), 0, 16))
    , m_target(std::make_shared<detail::VideoViewTarget>())
{
    m_target->view = this;
    connect(&ui::AppLifecycle::instance(), &ui::AppLifecycle::stateChanged, this, &VideoView::onLifecycle);
}

VideoView::~VideoView()
{
    {
        std::lock_guard lock(m_target->mutex);
        m_target->view = nullptr;
    }
    // Gives the wake lock back when the item is destroyed during playback.
    followPlaying(false);
}

void VideoView::setEngine(MediaEngine *engine)
{
    if (m_engine == engine)
        return;
    // Cut before the switch, or the old engine stopping later would release the wake lock held for
    // the new one.
    disconnect(m_playingConnection);
    m_engine = engine;
    // playingChanged tells only of later changes, so an engine that already plays is taken into
    // account here.
    followPlaying(engine && engine->isPlaying());
    if (engine) {
        m_playingConnection = connect(engine, &MediaEngine::playingChanged, this, &VideoView::followPlaying);
        engine->setAspectOverride(m_aspectRatio > 0 ? std::optional<double>(m_aspectRatio) : std::nullopt);
    }
    Q_EMIT engineChanged();
    // Schedules a pass through synchronize(), where the renderer picks up the new core.
    update();
}

void VideoView::setAspectRatio(qreal ratio)
{
    if (qFuzzyCompare(m_aspectRatio, ratio))
        return;
    m_aspectRatio = ratio;
    if (m_engine)
        m_engine->setAspectOverride(ratio > 0 ? std::optional<double>(ratio) : std::nullopt);
    Q_EMIT aspectRatioChanged();
}

QQuickFramebufferObject::Renderer *VideoView::createRenderer() const
{
    return new MpvRenderer(m_target);
}

std::shared_ptr<MpvCore> VideoView::core() const
{
    // No engine, or one of another kind, gives null, and the renderer then draws nothing.
    if (auto *mpv = qobject_cast<MpvEngine *>(m_engine.data()))
        return mpv->core();
    return nullptr;
}

void VideoView::noteFrameDrawn()
{
    ++m_framesDrawn;
    Q_EMIT framesDrawnChanged();
}

void VideoView::followPlaying(bool playing)
{
    // Keeps enable and disable paired: a repeated report changes nothing, and the destructor's
    // call reaches the lock only if this view holds it.
    if (playing == m_holdsWakeLock)
        return;
    m_holdsWakeLock = playing;
    auto wakeLock = platform::Registry::instance().get<platform::WakeLock>();
    if (!wakeLock)
        return;
    if (playing)
        wakeLock->enable(m_wakeOwner);
    else
        wakeLock->disable(m_wakeOwner);
}

void VideoView::onLifecycle()
{
    if (ui::AppLifecycle::instance().state() != ui::AppLifecycle::State::Paused || !m_engine)
        return;
    // The task runs on by itself, as a slot cannot wait for it. No branch here resumes playback
    // when the app comes back.
    detach(m_engine->setPaused(true), "video pause in background");
}

} // namespace lunor
