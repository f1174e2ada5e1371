#include "widgets/video/media_engine.h"

namespace lunor {

EngineError::EngineError(QString t)
    : text(std::move(t))
    , m_what(text.toUtf8())
{
}

const char *EngineError::what() const noexcept
{
    return m_what.constData();
}

namespace detail {

void EngineRequest::finish(std::exception_ptr error)
{
    if (m_done)
        return;
    m_done = true;
    m_error = std::move(error);
    if (auto waiter = std::exchange(m_waiter, {}))
        waiter.resume();
}

QCoro::Task<> EngineRequest::wait(std::shared_ptr<EngineRequest> self)
{
    // `self` keeps the request alive while this frame waits on it.
    co_await EngineRequestAwaiter(self.get());
}

} // namespace detail

MediaEngine::MediaEngine(QObject *parent)
    : QObject(parent)
{
}

MediaEngine::~MediaEngine() = default;

MediaEngine::CallbackScope::CallbackScope(MediaEngine *engine)
    : m_engine(engine)
{
    ++m_engine->m_callbackDepth;
}

MediaEngine::CallbackScope::~CallbackScope()
{
    if (--m_engine->m_callbackDepth == 0 && m_engine->m_releasePending)
        delete m_engine;
}

void MediaEngine::release(MediaEngine *engine)
{
    if (!engine)
        return;
    {
        // dispose() fails pending requests, which resumes their waiters here.
        CallbackScope scope(engine);
        engine->m_releasePending = true;
        engine->dispose();
        if (engine->m_callbackDepth > 1)
            return; // an outer scope deletes it
        engine->m_releasePending = false;
    }
    delete engine;
}

void MediaEngine::notePlaying(bool playing)
{
    if (m_playing == playing)
        return;
    m_playing = playing;
    Q_EMIT playingChanged(playing);
}

void MediaEngine::noteBuffering(bool buffering)
{
    if (m_buffering == buffering)
        return;
    m_buffering = buffering;
    Q_EMIT bufferingChanged(buffering);
}

void MediaEngine::noteWidth(int width)
{
    if (m_width == width)
        return;
    m_width = width;
    Q_EMIT widthChanged(width);
}

void MediaEngine::noteHeight(int height)
{
    if (m_height == height)
        return;
    m_height = height;
    Q_EMIT heightChanged(height);
}

void MediaEngine::noteAudioTracks(QList<EngineAudioTrack> tracks)
{
    if (m_audioTracks == tracks)
        return;
    m_audioTracks = std::move(tracks);
    Q_EMIT audioTracksChanged();
}

QCoro::Task<> quietly(std::shared_ptr<MediaEngine> keep, QCoro::Task<> request)
{
    Q_UNUSED(keep);
    try {
        co_await std::move(request);
    } catch (...) {
    }
}

} // namespace lunor
