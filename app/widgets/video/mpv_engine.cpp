/*
 * Runs one libmpv player from the UI thread and turns its asynchronous replies and events into
 * finished tasks and playback state. start() creates the player, sets its options, observes its
 * properties and puts the handle into an MpvCore that a view can share. Commands and property
 * writes carry a reply id; libmpv's wake-up queues drain(), which reads the events, lets
 * handleEvent() update the state and then finishes the matching requests. An open takes a longer
 * path: it may wait for the render context, then for its command's reply, and succeeds once its
 * playlist entry has loaded. dispose() cuts off the callbacks, fails what is pending and gives up
 * the core.
 */
#include "widgets/video/mpv_engine.h"

#include "platform/media/mpv_library.h"
#include "utils/http.h"
#include "utils/log.h"

#include <QCoreApplication>
#include <QFile>
#include <QThreadPool>
#include <QUrl>

#ifdef LUNOR_TESTING
#include <QTemporaryDir>
#endif

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>

namespace lunor {

namespace {

// Observed properties, by reply id.
enum Observed : std::uint64_t {
    kPause = 1,
    kPausedForCache,
    kTimePos,
    kDuration,
    kWidth,
    kHeight,
    kTrackList,
    kEofReached,
};

// An open whose command was answered without a playlist entry id.
constexpr std::int64_t kNextStarted = -2;

// Seconds the network may stay silent before an open or a read fails.
constexpr const char *kNetworkTimeout = "10";

#ifdef LUNOR_TESTING
// Returns a reference so that setTestCaFile() can assign through it.
QString &testCaFile()
{
    static QString path;
    return path;
}

// ffmpeg's TLS reads one CA file instead of the system's store, so the test CA goes
// into a copy of the system bundle.
QString combinedCaFile()
{
    // libmpv is given only the path of the bundle, so the file has to outlast this call; the
    // static directory is removed at exit.
    static std::unique_ptr<QTemporaryDir> dir;
    static QString madeFor;
    static QString combined;
    if (testCaFile().isEmpty())
        return {};
    if (madeFor == testCaFile() && !combined.isEmpty())
        return combined;
    if (!dir)
        dir = std::make_unique<QTemporaryDir>();
    QByteArray pem;
    QFile system(QStringLiteral("/etc/ssl/certs/ca-certificates.crt"));
    // A system bundle that cannot be read leaves the test CA alone in the result. The newline
    // keeps the last system line and the first test line apart.
    if (system.open(QIODevice::ReadOnly))
        pem = system.readAll() + '\n';
    QFile test(testCaFile());
    // An empty path makes start() leave tls-ca-file unset.
    if (!test.open(QIODevice::ReadOnly))
        return {};
    pem += test.readAll();
    combined = dir->filePath(QStringLiteral("ca-%1.pem").arg(qHash(testCaFile())));
    QFile out(combined);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(pem) != pem.size())
        return {};
    madeFor = testCaFile();
    return combined;
}
#endif

// libav* write through one process-wide log callback. libmpv points it at the log of
// the first player it makes, and puts the library's default back when that player is
// destroyed: from then on every line of the players still alive goes to standard error,
// naming stream addresses with their credentials. This one drops every line; it is put
// back after each player starts and after each one is destroyed.
void dropAvLogLine(void *, int, const char *, va_list) {}

// The setter is looked up on the first call and kept, a failed lookup included. That first call
// comes from start() after initialize(), when libmpv and its dependencies are loaded. Later calls
// may come from a pool thread by way of ~MpvCore, which the static's thread-safe initialization
// allows.
void silenceAvLog()
{
    using Callback = void (*)(void *, int, const char *, va_list);
    using SetCallback = void (*)(Callback);
    static const SetCallback setCallback = []() -> SetCallback {
        // libavutil is loaded as libmpv's dependency; find it rather than link it.
        QByteArray path;
        dl_iterate_phdr(
            [](dl_phdr_info *info, size_t, void *data) {
                if (!info->dlpi_name || !std::strstr(info->dlpi_name, "/libavutil.so"))
                    return 0;
                *static_cast<QByteArray *>(data) = info->dlpi_name;
                // A non-zero result ends the walk at the first match.
                return 1;
            },
            &path);
        // NOLOAD gives a handle only for a library already in the process, so the callback is set
        // in the loaded copy and no second one is brought in.
        void *library = path.isEmpty() ? nullptr : dlopen(path.constData(), RTLD_LAZY | RTLD_NOLOAD);
        if (!library)
            return nullptr;
        auto set = reinterpret_cast<SetCallback>(dlsym(library, "av_log_set_callback"));
        dlclose(library); // only the reference NOLOAD added; libmpv keeps it loaded
        return set;
    }();
    if (setCallback)
        setCallback(&dropAvLogLine);
    else
        qCWarning(lcPlayer) << "the media libraries' log could not be silenced";
}

// libmpv reports a property that has no value with another format and no data, such as time-pos
// with no file loaded. That becomes nullopt and not 0, so an unknown position stays distinct from
// the start of the stream.
std::optional<double> doubleOf(const mpv_event_property &p)
{
    if (p.format == MPV_FORMAT_DOUBLE && p.data)
        return *static_cast<double *>(p.data);
    return std::nullopt;
}

// A property without a value reads as false, which clears buffering or end-of-file when the stream
// they described is gone. libmpv passes a flag as an int, so the data must not be read as a bool.
bool flagOf(const mpv_event_property &p)
{
    return p.format == MPV_FORMAT_FLAG && p.data && *static_cast<int *>(p.data) != 0;
}

int intOf(const mpv_event_property &p)
{
    // Clamped before the narrowing cast, so a 64-bit value cannot wrap: -5 gives 0 and 5000000000
    // gives 1048576, where a bare cast would give 705032704.
    if (p.format == MPV_FORMAT_INT64 && p.data)
        return int(std::clamp<std::int64_t>(*static_cast<std::int64_t *>(p.data), 0, 1 << 20));
    return 0;
}

// Searches the keys in order; libmpv keeps them in an array parallel to the values. The result
// points into the caller's node and lasts no longer than it does. Null stands for a missing key as
// well as for a node that is no map.
const mpv_node *member(const mpv_node &map, const char *key)
{
    if (map.format != MPV_FORMAT_NODE_MAP || !map.u.list)
        return nullptr;
    for (int i = 0; i < map.u.list->num; ++i) {
        if (std::strcmp(map.u.list->keys[i], key) == 0)
            return &map.u.list->values[i];
    }
    return nullptr;
}

// Takes null so that the result of member() can be passed straight in; a missing or non-text entry
// gives an empty string.
QString textOf(const mpv_node *node)
{
    return node && node->format == MPV_FORMAT_STRING ? QString::fromUtf8(node->u.string) : QString();
}

// Copies the audio entries out of the node, because event data is valid only until the next
// waitEvent(). A track list without a value gives an empty list.
QList<EngineAudioTrack> audioTracksOf(const mpv_event_property &p)
{
    QList<EngineAudioTrack> tracks;
    if (p.format != MPV_FORMAT_NODE || !p.data)
        return tracks;
    const mpv_node &list = *static_cast<mpv_node *>(p.data);
    if (list.format != MPV_FORMAT_NODE_ARRAY || !list.u.list)
        return tracks;
    for (int i = 0; i < list.u.list->num; ++i) {
        const mpv_node &track = list.u.list->values[i];
        if (textOf(member(track, "type")) != QLatin1String("audio"))
            continue;
        const mpv_node *id = member(track, "id");
        const mpv_node *selected = member(track, "selected");
        // The id is what selectAudioTrack() later writes to "aid", so an entry without one could
        // not be chosen and is left out.
        if (!id || id->format != MPV_FORMAT_INT64)
            continue;
        tracks.append(EngineAudioTrack{QString::number(id->u.int64), textOf(member(track, "title")),
                                       textOf(member(track, "lang")),
                                       selected && selected->format == MPV_FORMAT_FLAG && selected->u.flag != 0});
    }
    return tracks;
}

} // namespace

// --- MpvCore -------------------------------------------------------------------------

MpvCore::~MpvCore()
{
    // Runs when the last holder lets go of the core. A renderer frees its render context before it
    // drops its reference, which is the order libmpv asks for: render context first, then the
    // player.
    mpv_handle *handle = std::exchange(m_handle, nullptr);
    if (!handle)
        return;
    // The callback has this object as its context and must be off before the memory goes, since
    // the player lives on until the worker destroys it.
    m_mpv->setWakeupCallback(handle, nullptr, nullptr);
    // Stopping the player can wait for network reads to give up.
    auto destroy = [handle, mpv = m_mpv] {
        // Works on copies of the handle and the library pointer, as this object may be gone when a
        // pool thread gets here.
        mpv->terminateDestroy(handle);
        silenceAvLog();
    };
    // With no application object left, as late in shutdown, the player is destroyed right here and
    // the caller waits for it.
    if (QCoreApplication::instance())
        QThreadPool::globalInstance()->start(destroy);
    else
        destroy();
}

// libmpv calls this from threads of its own and forbids calls into its API from here, so it only
// queues drain() on the engine's thread. The flag folds a burst into one: of ten wake-ups the
// first sets it and posts, and the other nine find it set and do nothing until drain() clears it.
void MpvCore::onWakeup(void *ctx)
{
    auto *core = static_cast<MpvCore *>(ctx);
    if (!core->m_drainQueued.exchange(true))
        core->post("drain");
}

void MpvCore::noteRenderContextReady()
{
    // Set before the slot is queued. An open() that runs in between sees the flag and sends
    // itself, and the slot then finds it issued; an open() that ran earlier is picked up by the
    // slot.
    m_renderReady = true;
    post("onRenderContextReady");
}

// Holding the mutex while queueing makes dispose() wait, so the engine cannot go away during
// invokeMethod(). A call still queued when the engine is destroyed is dropped by Qt. The method is
// found by name at run time, so it must be a slot or invokable.
void MpvCore::post(const char *method)
{
    std::lock_guard lock(m_mutex);
    if (m_engine)
        QMetaObject::invokeMethod(m_engine, method, Qt::QueuedConnection);
}

// --- MpvEngine -----------------------------------------------------------------------

MpvEngine::MpvEngine(QObject *parent)
    : MpvEngine(MpvEngineOptions{}, parent)
{
}

MpvEngine::MpvEngine(MpvEngineOptions options, QObject *parent)
    : MediaEngine(parent)
    , m_options(options)
{
    start();
}

MpvEngine::~MpvEngine()
{
    dispose();
}

#ifdef LUNOR_TESTING
void MpvEngine::setTestCaFile(const QString &pemPath)
{
    testCaFile() = pemPath;
}
#endif

// The members are filled in only at the end, so a failure on the way leaves m_handle and m_core
// null. command(), setString() and open() answer that state with "engine_unavailable".
void MpvEngine::start()
{
    m_mpv = platform::mpvLibrary();
    mpv_handle *handle = m_mpv ? m_mpv->create() : nullptr;
    if (!handle) {
        // The library could not be loaded (its loader logged why), or libmpv refused to
        // start: it does under a locale whose decimal point is not ".".
        qCWarning(lcPlayer) << "Video init error: the media engine did not start";
        return;
    }
    using Setting = std::pair<const char *, QByteArray>;
    // "idle" keeps the player running with nothing to play. "keep-open" holds a stream that has
    // reached its end, so that eof-reached is reported and togglePause() can rewind it. The
    // "libmpv" video output draws only through a render context, which is why open() waits for
    // one; "null" needs none.
    QList<Setting> settings = {
        {"config", "no"},
        {"load-scripts", "no"},
        {"ytdl", "no"},
        {"osc", "no"},
        {"load-stats-overlay", "no"},
        {"load-osd-console", "no"},
        {"load-auto-profiles", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"terminal", "no"},
        {"idle", "yes"},
        {"keep-open", "yes"},
        {"osd-level", "0"},
        {"network-timeout", kNetworkTimeout},
        {"tls-verify", "yes"},
        {"vo", m_options.video ? "libmpv" : "null"},
        {"hwdec", m_options.video ? "auto-safe" : "no"},
        {"gpu-hwdec-interop", "no"},
        {"background", "#08090C"},
        {"scale", "bilinear"},
        {"dscale", "bilinear"},
        {"cscale", "bilinear"},
        {"sub-font-size", "32"},
        {"sub-color", "#FFFFFFFF"},
        {"sub-back-color", "#99000000"},
        {"sub-border-size", "0"},
        {"sub-shadow-offset", "4"},
        {"sub-align-x", "center"},
        {"sub-margin-y", "24"},
    };
    if (!m_options.audio)
        settings.append(Setting("ao", "null"));
#ifdef LUNOR_TESTING
    if (const QString ca = combinedCaFile(); !ca.isEmpty())
        settings.append(Setting("tls-ca-file", QFile::encodeName(ca)));
#endif
    for (const auto &[name, value] : settings) {
        // An option this libmpv does not accept is logged and passed over; the player still
        // starts.
        if (const int rc = m_mpv->setOptionString(handle, name, value.constData()); rc < 0)
            qCDebug(lcPlayer) << "media engine option not taken:" << name << m_mpv->errorString(rc);
    }
    const int initialized = m_mpv->initialize(handle);
    silenceAvLog();
    if (initialized < 0) {
        qCWarning(lcPlayer) << "Video init error:" << m_mpv->errorString(initialized);
        m_mpv->terminateDestroy(handle);
        return;
    }
    // libmpv also reports the current value of an observed property once at the beginning, so the
    // state needs no separate first read.
    m_mpv->observeProperty(handle, kPause, "pause", MPV_FORMAT_FLAG);
    m_mpv->observeProperty(handle, kPausedForCache, "paused-for-cache", MPV_FORMAT_FLAG);
    m_mpv->observeProperty(handle, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
    m_mpv->observeProperty(handle, kDuration, "duration", MPV_FORMAT_DOUBLE);
    m_mpv->observeProperty(handle, kWidth, "dwidth", MPV_FORMAT_INT64);
    m_mpv->observeProperty(handle, kHeight, "dheight", MPV_FORMAT_INT64);
    m_mpv->observeProperty(handle, kTrackList, "track-list", MPV_FORMAT_NODE);
    m_mpv->observeProperty(handle, kEofReached, "eof-reached", MPV_FORMAT_FLAG);

    // The constructor is private and open only to the friend class, which std::make_shared is not,
    // hence the plain new.
    m_core = std::shared_ptr<MpvCore>(new MpvCore);
    m_core->m_mpv = m_mpv;
    m_core->m_handle = handle;
    m_core->m_engine = this;
    m_handle = handle;
    // Comes last because a wake-up can arrive on another thread at once, and post() needs m_engine
    // in place by then.
    m_mpv->setWakeupCallback(handle, &MpvCore::onWakeup, m_core.get());
}

void MpvEngine::dispose()
{
    if (isDisposed())
        return;
    CallbackScope scope(this);
    noteDisposed();
    // Requests are moved out of the members here and failed at the very end. Failing one may
    // resume its caller, which can call into this engine again and must find the handle and the
    // lists already cleared.
    QList<std::shared_ptr<detail::EngineRequest>> pending;
    if (m_open)
        pending.append(std::exchange(m_open, std::nullopt)->request);
    for (const auto &request : std::as_const(m_requests))
        pending.append(request);
    m_requests.clear();
    if (m_core) {
        {
            // Waits for a post() under way on another thread; after this the callbacks find no
            // engine and queue nothing.
            std::lock_guard lock(m_core->m_mutex);
            m_core->m_engine = nullptr;
        }
        // A view may keep the core, and so the player, alive for a while, and the stop ends the
        // stream meanwhile. Id 0 belongs to no request, as those start at 1000.
        const char *stop[] = {"stop", nullptr};
        m_mpv->commandAsync(m_handle, 0, stop);
        m_handle = nullptr;
        m_core.reset(); // the view may still hold it until its render context is gone
    }
    m_fileLoaded = false;
    updatePlaying();
    noteBuffering(false);
    for (const auto &request : pending)
        request->fail(QStringLiteral("disposed"));
}

// Files a request under its reply id for handleEvent() to take out. A caller whose libmpv call is
// refused has to remove it again, because no reply will come for it.
std::shared_ptr<detail::EngineRequest> MpvEngine::track(std::uint64_t id)
{
    auto request = std::make_shared<detail::EngineRequest>();
    m_requests.insert(id, request);
    return request;
}

QCoro::Task<> MpvEngine::command(QList<QByteArray> args)
{
    if (isDisposed())
        throw EngineError(QStringLiteral("disposed"));
    if (!m_handle)
        throw EngineError(QStringLiteral("engine_unavailable"));
    // The pointers refer into args, which the coroutine's frame owns. libmpv copies the arguments
    // during the call, so argv need not outlast it; the null marks its end.
    std::vector<const char *> argv;
    for (const QByteArray &arg : args)
        argv.push_back(arg.constData());
    argv.push_back(nullptr);
    const std::uint64_t id = m_nextReplyId++;
    auto request = track(id);
    if (const int rc = m_mpv->commandAsync(m_handle, id, argv.data()); rc < 0) {
        m_requests.remove(id);
        throw EngineError(QString::fromUtf8(m_mpv->errorString(rc)));
    }
    // Suspended here until drain() finishes the request with libmpv's reply or dispose() fails it.
    co_await request->wait(request);
}

// Values go as text and libmpv parses them by the property's own type, so "yes" serves for a flag
// and "2" for a track number.
QCoro::Task<> MpvEngine::setString(QByteArray name, QByteArray value)
{
    if (isDisposed())
        throw EngineError(QStringLiteral("disposed"));
    if (!m_handle)
        throw EngineError(QStringLiteral("engine_unavailable"));
    const std::uint64_t id = m_nextReplyId++;
    auto request = track(id);
    // For MPV_FORMAT_STRING libmpv expects the address of a char pointer, not the pointer itself.
    const char *text = value.constData();
    if (const int rc = m_mpv->setPropertyAsync(m_handle, id, name.constData(), MPV_FORMAT_STRING, &text); rc < 0) {
        m_requests.remove(id);
        throw EngineError(QString::fromUtf8(m_mpv->errorString(rc)));
    }
    co_await request->wait(request);
}

QCoro::Task<> MpvEngine::open(QString url)
{
    if (isDisposed())
        throw EngineError(QStringLiteral("disposed"));
    if (!m_handle)
        throw EngineError(QStringLiteral("engine_unavailable"));
    // StrictMode makes a malformed address invalid, where the default mode would try to correct
    // it.
    if (!isHttpUrl(QUrl(url, QUrl::StrictMode)))
        throw EngineError(QStringLiteral("bad_address"));
    auto request = std::make_shared<detail::EngineRequest>();
    // The new open takes the old one's place before the old one fails, so a caller resumed by
    // "superseded" already sees the new one in flight. Opening A and then B before A has loaded
    // fails A's task and leaves B's waiting.
    auto previous = std::exchange(m_open, OpenInFlight{request, url.toUtf8()});
    // Otherwise the open stays in m_open until onRenderContextReady() sends it. m_core is set
    // whenever m_handle is.
    if (!m_options.video || m_core->renderContextReady())
        issueOpen();
    if (previous)
        previous->request->fail(QStringLiteral("superseded"));
    co_await request->wait(request);
}

void MpvEngine::issueOpen()
{
    // Reached from open() and again for each new render context, so it may find nothing waiting or
    // an open already sent. Without the issued flag, a view recreated during loading would load
    // the stream a second time.
    if (!m_open || m_open->issued || !m_handle)
        return;
    m_open->issued = true;
    // A new stream plays at once, even when the one before was paused.
    int no = 0;
    m_mpv->setPropertyAsync(m_handle, 0, "pause", MPV_FORMAT_FLAG, &no);
    const char *argv[] = {"loadfile", m_open->url.constData(), "replace", nullptr};
    // The open is kept apart from m_requests because a successful loadfile reply means only that
    // the entry was accepted. The request goes on until that entry loads or ends.
    m_open->replyId = m_nextReplyId++;
    if (const int rc = m_mpv->commandAsync(m_handle, m_open->replyId, argv); rc < 0) {
        // m_open is emptied before the request fails, so a caller resumed by the failure can open
        // again.
        auto request = std::exchange(m_open, std::nullopt)->request;
        request->fail(QString::fromUtf8(m_mpv->errorString(rc)));
    }
}

void MpvEngine::onRenderContextReady()
{
    CallbackScope scope(this);
    issueOpen();
}

QCoro::Task<> MpvEngine::seekTo(double seconds)
{
    // A negative absolute position would count from the end.
    const double target = std::max(0.0, seconds);
    // Written with three decimals and a point in any locale: 75.5 goes out as "75.500" and -3 as
    // "0.000".
    QList<QByteArray> args{QByteArrayLiteral("seek"), QByteArray::number(target, 'f', 3), QByteArrayLiteral("absolute")};
    co_await command(std::move(args));
}

QCoro::Task<> MpvEngine::togglePause()
{
    // At the end keep-open leaves the player paused on the last frame, where cycling pause would
    // have nothing left to play. The pause is lifted only after the seek has been answered.
    if (m_fileLoaded && m_eof) {
        QList<QByteArray> rewind{QByteArrayLiteral("seek"), QByteArrayLiteral("0"), QByteArrayLiteral("absolute")};
        co_await command(std::move(rewind));
        co_await setString(QByteArrayLiteral("pause"), QByteArrayLiteral("no"));
        co_return;
    }
    QList<QByteArray> cycle{QByteArrayLiteral("cycle"), QByteArrayLiteral("pause")};
    co_await command(std::move(cycle));
}

QCoro::Task<> MpvEngine::setPaused(bool paused)
{
    co_await setString(QByteArrayLiteral("pause"), paused ? QByteArrayLiteral("yes") : QByteArrayLiteral("no"));
}

QCoro::Task<> MpvEngine::selectAudioTrack(QString id)
{
    co_await setString(QByteArrayLiteral("aid"), id.toUtf8());
}

QCoro::Task<> MpvEngine::setEngineProperty(QString name, QString value)
{
    co_await setString(name.toUtf8(), value.toUtf8());
}

// No ratio, zero and a negative ratio all give the stream its own shape back; 16:9 goes out as
// "1.777777778". Nothing waits for the reply, hence the id 0.
void MpvEngine::setAspectOverride(std::optional<double> ratio)
{
    if (!m_handle)
        return;
    // -1: the stream's own shape.
    const QByteArray value = ratio && *ratio > 0 ? QByteArray::number(*ratio, 'g', 10) : QByteArray("-1");
    const char *text = value.constData();
    m_mpv->setPropertyAsync(m_handle, 0, "video-aspect-override", MPV_FORMAT_STRING, &text);
}

void MpvEngine::drain()
{
    CallbackScope scope(this);
    // Cleared before the events are read, so a wake-up during the loop queues another drain(). If
    // it were cleared afterwards, an event arriving between the last waitEvent() and the clearing
    // would stay unread until some later wake-up.
    if (m_core)
        m_core->m_drainQueued = false;
    QList<Finish> finished;
    while (m_handle) {
        // A timeout of 0 returns at once, with MPV_EVENT_NONE when the queue is empty. The handle
        // is tested on each pass because a signal sent while handling an event may lead to
        // dispose().
        const mpv_event *event = m_mpv->waitEvent(m_handle, 0);
        if (!event || event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*event, finished);
    }
    // Finished only once the queue is empty: a resumed caller may open or dispose, which must not
    // happen halfway through an event.
    for (const auto &[request, error] : finished) {
        if (error.isEmpty())
            request->succeed();
        else
            request->fail(error);
    }
}

void MpvEngine::handleEvent(const mpv_event &event, QList<Finish> &finished)
{
    switch (event.event_id) {
    case MPV_EVENT_COMMAND_REPLY:
        // A failed reply ends the open, while a good one only names the entry to watch. The reply
        // of a superseded open no longer matches, falls through and finds no request under its id.
        if (m_open && m_open->replyId == event.reply_userdata) {
            if (event.error < 0) {
                finished.append({std::exchange(m_open, std::nullopt)->request, QString::fromUtf8(m_mpv->errorString(event.error))});
            } else if (const auto *reply = static_cast<const mpv_event_command *>(event.data)) {
                const mpv_node *id = member(reply->result, "playlist_entry_id");
                // Without the id (older libmpv) the next stream that starts is ours.
                m_open->entryId = id && id->format == MPV_FORMAT_INT64 ? id->u.int64 : kNextStarted;
            }
            break;
        }
        [[fallthrough]];
    case MPV_EVENT_SET_PROPERTY_REPLY:
        // take() gives null for an id it does not hold, such as the 0 of the pause and aspect
        // writes.
        if (auto request = m_requests.take(event.reply_userdata)) {
            finished.append({request, event.error < 0 ? QString::fromUtf8(m_mpv->errorString(event.error)) : QString()});
        }
        break;
    case MPV_EVENT_START_FILE:
        if (const auto *start = static_cast<const mpv_event_start_file *>(event.data)) {
            // FILE_LOADED carries no entry id, so the entry started last tells which one has
            // loaded.
            m_startedEntry = start->playlist_entry_id;
            if (m_open && m_open->entryId == kNextStarted)
                m_open->entryId = m_startedEntry;
        }
        break;
    case MPV_EVENT_FILE_LOADED:
        m_loadedEntry = m_startedEntry;
        m_fileLoaded = true;
        m_eof = false;
        updatePlaying();
        // Entry 5 loading while the open waits for entry 6 changes the state but leaves the
        // request alone. An entry not yet known is negative and matches nothing.
        if (m_open && m_open->entryId >= 0 && m_open->entryId == m_startedEntry)
            finished.append({std::exchange(m_open, std::nullopt)->request, QString()});
        break;
    case MPV_EVENT_END_FILE: {
        const auto *end = static_cast<const mpv_event_end_file *>(event.data);
        if (!end)
            break;
        const QString error = end->reason == MPV_END_FILE_REASON_ERROR ? QString::fromUtf8(m_mpv->errorString(end->error))
                                                                      : QString();
        // The entry ended before it loaded, so the open fails either way: with libmpv's error
        // text, or with "ended" when there was none.
        if (m_open && m_open->entryId >= 0 && m_open->entryId == end->playlist_entry_id) {
            finished.append({std::exchange(m_open, std::nullopt)->request,
                             error.isEmpty() ? QStringLiteral("ended") : error});
        }
        // An entry that never loaded has no state to reset, so its end leaves the members as they
        // are.
        if (end->playlist_entry_id == m_loadedEntry) {
            m_loadedEntry = -1;
            m_fileLoaded = false;
            updatePlaying();
            noteBuffering(false);
            noteWidth(0);
            noteHeight(0);
            // Only an error end of a stream that had loaded is an error event; a
            // failed open fails its own request.
            if (!error.isEmpty())
                Q_EMIT errorOccurred(error);
        }
        break;
    }
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto *p = static_cast<const mpv_event_property *>(event.data);
        if (!p)
            break;
        switch (event.reply_userdata) {
        case kPause:
            // Taken from libmpv's report and not from our own writes, so a pause it sets by itself
            // counts too.
            m_paused = flagOf(*p);
            updatePlaying();
            break;
        case kPausedForCache:
            noteBuffering(flagOf(*p));
            break;
        case kTimePos:
            notePosition(doubleOf(*p));
            break;
        case kDuration:
            noteDuration(doubleOf(*p));
            break;
        case kWidth:
            noteWidth(intOf(*p));
            break;
        case kHeight:
            noteHeight(intOf(*p));
            break;
        case kTrackList:
            noteAudioTracks(audioTracksOf(*p));
            break;
        case kEofReached:
            m_eof = flagOf(*p);
            updatePlaying();
            break;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
}

// Called after each change to one of these inputs. Waiting for the cache is not among them: a
// stream that refills its buffer still counts as playing and is reported through noteBuffering().
void MpvEngine::updatePlaying()
{
    notePlaying(!isDisposed() && m_fileLoaded && !m_paused && !m_eof);
}

} // namespace lunor
