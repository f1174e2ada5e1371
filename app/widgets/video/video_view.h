#pragma once
// VideoView: the Qt Quick item that shows a media engine's picture.
//
// - With an MpvEngine it draws through libmpv's render API (OpenGL) into the item's
//   framebuffer object; the engine fits the picture inside the item at the given shape
//   and fills the rest with the screen background. Any other engine draws nothing.
// - The render context is made on the render thread at the item's first frame; the
//   engine holds back its opens until then. So the item has to be shown (it may be
//   covered) before the first open can finish.
// - While its engine plays it keeps the screen awake (a wake-lock hold of its own);
//   when the application goes to the background it pauses the engine, which does not
//   resume by itself.
//
// Needs the OpenGL scene graph (the runner selects it) and a real window system: the
// software scene graph (QT_QPA_PLATFORM=offscreen) never gives the item a renderer.

#include "widgets/video/media_engine.h"

#include <QPointer>
#include <QQuickFramebufferObject>

#include <memory>
#include <mutex>

namespace lunor {

class MpvCore;

namespace detail {
// What the render thread may call back into, guarded: cleared when the view dies.
struct VideoViewTarget
{
    std::mutex mutex;
    QObject *view = nullptr;
    void post(const char *method);
};
} // namespace detail

class VideoView : public QQuickFramebufferObject
{
    Q_OBJECT
    Q_PROPERTY(lunor::MediaEngine *engine READ engine WRITE setEngine NOTIFY engineChanged)
    // Width / height the picture is drawn at; 0 or less: the video's own shape.
    Q_PROPERTY(qreal aspectRatio READ aspectRatio WRITE setAspectRatio NOTIFY aspectRatioChanged)
    // Video frames drawn so far.
    Q_PROPERTY(int framesDrawn READ framesDrawn NOTIFY framesDrawnChanged)

public:
    explicit VideoView(QQuickItem *parent = nullptr);
    ~VideoView() override;

    MediaEngine *engine() const { return m_engine; }
    void setEngine(MediaEngine *engine);
    qreal aspectRatio() const { return m_aspectRatio; }
    void setAspectRatio(qreal ratio);
    int framesDrawn() const { return m_framesDrawn; }

    Renderer *createRenderer() const override;

    // For the renderer (called while the UI thread waits for the render thread).
    std::shared_ptr<MpvCore> core() const;
    std::shared_ptr<detail::VideoViewTarget> target() const { return m_target; }

Q_SIGNALS:
    void engineChanged();
    void aspectRatioChanged();
    void framesDrawnChanged();

private Q_SLOTS:
    void noteFrameDrawn();

private:
    void followPlaying(bool playing);
    void onLifecycle();

    QPointer<MediaEngine> m_engine;
    QMetaObject::Connection m_playingConnection;
    qreal m_aspectRatio = 0;
    int m_framesDrawn = 0;
    bool m_holdsWakeLock = false;
    QString m_wakeOwner;
    std::shared_ptr<detail::VideoViewTarget> m_target;
};

} // namespace lunor
