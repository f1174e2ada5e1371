#include "widgets/video_screen_android.h"

#include "focusNodes/controller.h"
#include "platform/ui/navigator.h"
#include "screens/account/account_screen.h"
#include "providers/profile_provider.h"
#include "services/catalog_repository.h"
#include "services/local_storage.h"
#include "utils/async.h"
#include "utils/log.h"
#include "utils/orientation.h"
#include "utils/stream_quality.h"
#include "widgets/player/vod_bottom_bar_state.h"
#include "widgets/video/mpv_engine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lunor {

namespace {

using std::chrono::milliseconds;

qint64 wholeSeconds(milliseconds d)
{
    return d.count() / 1000;
}

QString storedQuality()
{
    return LocalStorage::isReady() ? LocalStorage::getStreamQuality() : QStringLiteral("Auto");
}

VideoScreenAndroidState::Services defaultServices()
{
    VideoScreenAndroidState::Services s;
    s.createEngine = []() -> std::shared_ptr<MediaEngine> { return makeEngine<MpvEngine>(); };
    s.applyStreamQuality = [](std::shared_ptr<MediaEngine> player) {
        return stream_quality::applyStreamQuality(std::move(player));
    };
    s.resolveHlsVariant = [](QString address) { return stream_quality::resolveHlsVariant(std::move(address)); };
    s.probe = [](QString address) { return SablewaveBackend::probe(std::move(address)); };
    s.maxConnections = [] { return SablewaveBackend::maxConnections; };
    s.refreshProfile = []() -> QCoro::Task<> {
        co_await CatalogRepository::refreshProfile(VideoScreenAndroidState::kProfileRefreshGap);
    };
    s.profileExpired = [] { return ProfileProvider::instance().isExpired(); };
    // My account, over the player.
    s.openAccount = [](QObject *) {
        ui::Navigator *navigator = ui::Navigator::app();
        detach(account_screen::openAccount(navigator ? *navigator : ui::Navigator::instance()), "my account");
    };
    return s;
}

} // namespace

VideoScreenAndroidState::Services &VideoScreenAndroidState::services()
{
    static Services s = defaultServices();
    return s;
}

void VideoScreenAndroidState::resetServices()
{
    services() = defaultServices();
}

VideoScreenAndroidState::VideoScreenAndroidState(QObject *parent)
    : QObject(parent)
{
}

VideoScreenAndroidState::~VideoScreenAndroidState()
{
    dispose();
}

void VideoScreenAndroidState::setUrl(const QString &url)
{
    if (m_url == url)
        return;
    m_url = url;
    Q_EMIT argumentsChanged();
}

void VideoScreenAndroidState::setResumeAt(std::optional<int> seconds)
{
    if (m_resumeAt == seconds)
        return;
    m_resumeAt = seconds;
    Q_EMIT argumentsChanged();
}

void VideoScreenAndroidState::setAspectModel(AspectRatioProvider *model)
{
    if (m_aspectModel == model)
        return;
    disconnect(m_aspectConnection);
    m_aspectModel = model;
    if (m_mounted && model) {
        m_aspectConnection = connect(model, &AspectRatioProvider::changed, this, &VideoScreenAndroidState::onArProviderChanged);
        onArProviderChanged();
    }
}

// --- Lifecycle ---------------------------------------------------------------------------

void VideoScreenAndroidState::start()
{
    if (m_started)
        return;
    m_started = true;
    m_mounted = true;
    detach(orientation_helper::lockLandscape(), "landscape lock");
    m_currentUrl = m_url;
    m_pendingResumeAt = m_resumeAt;
    m_streamIsLive = Controller::instance().liveMode();

    m_player = services().createEngine();
    if (m_player) {
        MediaEngine *engine = m_player.get();
        m_engineConnections = {
            connect(engine, &MediaEngine::errorOccurred, this, &VideoScreenAndroidState::onEngineError),
            connect(engine, &MediaEngine::widthChanged, this, &VideoScreenAndroidState::refreshAspectRatio),
            connect(engine, &MediaEngine::heightChanged, this, &VideoScreenAndroidState::refreshAspectRatio),
            connect(engine, &MediaEngine::bufferingChanged, this, &VideoScreenAndroidState::onEngineBuffering),
        };
        if (m_engineVolume)
            setEngineVolume(*m_engineVolume);
    }
    if (!m_aspectModel)
        m_aspectModel = &AspectRatioProvider::instance();
    m_aspectConnection = connect(m_aspectModel, &AspectRatioProvider::changed, this, &VideoScreenAndroidState::onArProviderChanged);
    onArProviderChanged();
    Q_EMIT changed();
    detach(initPlayer(), "video open");
}

void VideoScreenAndroidState::dispose()
{
    if (!m_mounted)
        return;
    m_mounted = false;
    ++m_generation; // nothing pending goes on
    m_seekOverlayTimer.stop();
    m_dataUsageTimer.stop();
    m_stallTimer.stop();
    for (const auto &connection : std::as_const(m_engineConnections))
        disconnect(connection);
    m_engineConnections.clear();
    disconnect(m_aspectConnection);
    detach(flushDataUsage(), "data usage write");
    if (savesResumePoints()) {
        // The listeners are told this time, so the resume rails refresh.
        detach(LocalStorage::setVodPosition(m_currentUrl, wholeSeconds(currentPosition()),
                                            wholeSeconds(currentDuration()), false),
               "resume point write");
    }
    if (auto player = std::exchange(m_player, nullptr))
        player->dispose();
}

bool VideoScreenAndroidState::savesResumePoints() const
{
    // While the resume prompt waits for an answer the film runs from its start behind
    // it: that position is not the viewer's, and writing it would erase the stored one
    // (a point under 10 s is removed), so the stored point stays until the prompt is
    // answered.
    return !Controller::instance().liveMode() && m_ready && !m_streamIsLive && !m_resumePromptAt;
}

// --- Opening -----------------------------------------------------------------------------

QCoro::Task<> VideoScreenAndroidState::initPlayer()
{
    QPointer<VideoScreenAndroidState> self(this);
    const quint64 generation = ++m_generation;
    const auto current = [&] { return self && self->m_generation == generation; };
    std::shared_ptr<MediaEngine> engine = m_player;
    if (!engine)
        co_return;
    try {
        co_await services().applyStreamQuality(engine);
        if (!current())
            co_return;
        const QString address = self->m_currentUrl;
        const QString resolved = co_await services().resolveHlsVariant(address);
        if (!current() || self->m_currentUrl != address)
            co_return; // a swap or a retry came in meanwhile: it opens
        co_await engine->open(resolved);
        if (!current())
            co_return;
        if (!Controller::instance().liveMode()) {
            if (const std::optional<int> at = std::exchange(self->m_pendingResumeAt, std::nullopt)) {
                try {
                    co_await engine->seekTo(*at);
                } catch (const std::exception &) {
                    // The film plays from its start.
                }
                if (!current())
                    co_return;
            } else if (const auto stored = LocalStorage::getVodPosition(self->m_currentUrl)) {
                // The film goes on playing from its start behind the prompt.
                self->m_resumePromptAt = int(std::clamp<qint64>(stored->pos, 0, std::numeric_limits<int>::max()));
                self->m_resumeSelection = 1;
                Q_EMIT self->changed();
            }
        }
        self->m_ready = true;
        Q_EMIT self->changed();
        self->startDataUsageTracking();
        self->startStallWatcher();
    } catch (const std::exception &e) {
        if (!current())
            co_return; // superseded: the later open reports for itself
        qCDebug(lcPlayer).noquote() << "Video init error:" << e.what();
        self->setError();
    }
}

QCoro::Task<> VideoScreenAndroidState::swapToUrl(QString address)
{
    if (!m_mounted || address == m_currentUrl)
        co_return;
    // Takes the old address, position and duration before anything below changes.
    detach(saveVodPosition(), "resume point write");
    m_currentUrl = address;
    m_pendingResumeAt.reset();
    m_streamIsLive = Controller::instance().liveMode();
    m_ready = false;
    m_hasError = false;
    m_buffering = false;
    m_resumePromptAt.reset();
    m_appliedAspectRatio.reset();
    m_stallTimer.stop();
    m_dataUsageTimer.stop();
    m_stallPosition = milliseconds(0);
    m_stallTicks = 0;
    // The open is issued (the task runs up to its first wait) before the view redraws
    // for the new address.
    QPointer<VideoScreenAndroidState> self(this);
    QCoro::Task<> opening = initPlayer();
    if (self)
        Q_EMIT self->changed();
    co_await std::move(opening);
}

// --- Transport ---------------------------------------------------------------------------

void VideoScreenAndroidState::seekVideo(milliseconds delta)
{
    if (!m_mounted)
        return;
    if (m_player) {
        const milliseconds target = currentPosition() + delta;
        detach(quietly(m_player, m_player->seekTo(double(target.count()) / 1000.0)), "seek");
    }
    m_seekForward = delta.count() >= 0;
    m_seekOverlayVisible = true;
    Q_EMIT changed();
    m_seekOverlayTimer.start(kSeekOverlayTime, [this] {
        if (!m_mounted)
            return;
        m_seekOverlayVisible = false;
        Q_EMIT changed();
    });
}

void VideoScreenAndroidState::seekToAbsolute(milliseconds position)
{
    if (m_player)
        detach(quietly(m_player, m_player->seekTo(double(position.count()) / 1000.0)), "seek");
}

void VideoScreenAndroidState::setEngineVolume(double level)
{
    m_engineVolume = std::clamp(level, 0.0, 1.0);
    if (m_player)
        detach(quietly(m_player, m_player->setEngineProperty(QStringLiteral("volume"),
                                                             QString::number(*m_engineVolume * 100.0, 'f', 1))),
               "engine volume");
}

void VideoScreenAndroidState::playOrPause()
{
    if (m_player)
        detach(quietly(m_player, m_player->togglePause()), "play or pause");
}

milliseconds VideoScreenAndroidState::currentPosition() const
{
    if (!m_player || !m_player->position())
        return milliseconds(0);
    return milliseconds(std::llround(*m_player->position() * 1000.0));
}

milliseconds VideoScreenAndroidState::currentDuration() const
{
    if (!m_player || !m_player->duration())
        return milliseconds(0);
    return milliseconds(std::llround(*m_player->duration() * 1000.0));
}

bool VideoScreenAndroidState::isPlayingNow() const
{
    return m_player && m_player->isPlaying();
}

QString VideoScreenAndroidState::audioTrackLabel(const QString &title, const QString &language, int i)
{
    if (!title.trimmed().isEmpty())
        return title;
    if (!language.trimmed().isEmpty())
        return language.toUpper();
    return QStringLiteral("Track %1").arg(i + 1);
}

QCoro::Task<QList<AudioTrackChoice>> VideoScreenAndroidState::audioTracks()
{
    QList<AudioTrackChoice> choices;
    if (!m_player)
        co_return choices;
    QString current;
    const QList<EngineAudioTrack> tracks = m_player->audioTracks();
    for (const EngineAudioTrack &track : tracks) {
        if (track.selected) {
            current = track.id;
            break;
        }
    }
    int i = 0;
    for (const EngineAudioTrack &track : tracks) {
        if (track.id == QLatin1String("auto") || track.id == QLatin1String("no"))
            continue;
        choices.append({track.id, audioTrackLabel(track.title, track.language, i), track.id == current});
        ++i;
    }
    co_return choices;
}

QCoro::Task<> VideoScreenAndroidState::selectAudio(QString id)
{
    std::shared_ptr<MediaEngine> engine = m_player;
    if (!engine)
        co_return;
    const QList<EngineAudioTrack> tracks = engine->audioTracks();
    const auto it = std::find_if(tracks.cbegin(), tracks.cend(), [&](const EngineAudioTrack &t) { return t.id == id; });
    if (it == tracks.cend())
        co_return;
    try {
        co_await engine->selectAudioTrack(it->id);
    } catch (const std::exception &) {
        // The track stays as it was.
    }
}

// --- Resume prompt -------------------------------------------------------------------------

void VideoScreenAndroidState::resumeFromPrompt()
{
    const std::optional<int> at = std::exchange(m_resumePromptAt, std::nullopt);
    if (!at)
        return;
    if (m_mounted)
        Q_EMIT changed();
    seekToAbsolute(std::chrono::seconds(*at));
}

void VideoScreenAndroidState::startOverFromPrompt()
{
    if (!std::exchange(m_resumePromptAt, std::nullopt))
        return;
    if (m_mounted)
        Q_EMIT changed();
}

QString VideoScreenAndroidState::resumePromptTime() const
{
    return VodBottomBarState::fmt(std::chrono::seconds(m_resumePromptAt.value_or(0)));
}

void VideoScreenAndroidState::moveResumeSelection(int delta)
{
    if (!m_mounted || !m_resumePromptAt || delta == 0)
        return;
    m_resumeSelection = delta < 0 ? 0 : 1;
    Q_EMIT changed();
}

void VideoScreenAndroidState::activateResumeSelection()
{
    if (!m_mounted || !m_resumePromptAt)
        return;
    if (m_resumeSelection == 1)
        resumeFromPrompt();
    else
        startOverFromPrompt();
}

// --- Errors ------------------------------------------------------------------------------

void VideoScreenAndroidState::onEngineError(const QString &text)
{
    if (text.isEmpty())
        return;
    qCDebug(lcPlayer).noquote() << "Video error:" << text;
    setError();
}

void VideoScreenAndroidState::setError()
{
    if (!m_mounted)
        return;
    m_hasError = true;
    m_errorSelection = 0;
    m_refusal.reset();
    ++m_errorGeneration;
    Q_EMIT changed();
    detach(probeRefusal(), "refusal probe");
    if (!m_profileRefreshPending)
        detach(refreshProfile(), "profile refresh");
}

QCoro::Task<> VideoScreenAndroidState::probeRefusal()
{
    QPointer<VideoScreenAndroidState> self(this);
    const QString address = m_currentUrl;
    const quint64 errorGeneration = m_errorGeneration;
    const ProbeResult answer = co_await services().probe(address);
    // Only for the error it was asked for: not after a retry, a swap or the end.
    if (!self || !self->m_mounted || !self->m_hasError || self->m_currentUrl != address
        || self->m_errorGeneration != errorGeneration)
        co_return;
    if (!answer.reason || answer.status < 400)
        co_return;
    self->m_refusal = sablewave_logic::refusalMessage(*answer.reason, services().maxConnections());
    self->m_errorSelection = 0;
    Q_EMIT self->changed();
}

QCoro::Task<> VideoScreenAndroidState::refreshProfile()
{
    QPointer<VideoScreenAndroidState> self(this);
    m_profileRefreshPending = true;
    try {
        co_await services().refreshProfile();
    } catch (...) {
        // The held profile stays.
    }
    if (!self)
        co_return;
    self->m_profileRefreshPending = false;
    if (self->m_mounted)
        Q_EMIT self->changed(); // the panel reads the expiry again
}

bool VideoScreenAndroidState::showsExpiredError() const
{
    return m_hasError && services().profileExpired && services().profileExpired();
}

bool VideoScreenAndroidState::showsAccountButton() const
{
    if (m_refusal)
        return m_refusal->account;
    return showsExpiredError();
}

QString VideoScreenAndroidState::errorIcon() const
{
    if (m_refusal)
        return QStringLiteral("devices");
    if (showsExpiredError())
        return QStringLiteral("event_busy");
    return QStringLiteral("error_outline");
}

QString VideoScreenAndroidState::errorTitle() const
{
    if (m_refusal)
        return m_refusal->title;
    if (showsExpiredError())
        return QStringLiteral("Your subscription has expired");
    return QStringLiteral("Failed to load stream");
}

QString VideoScreenAndroidState::errorMessage() const
{
    if (m_refusal)
        return m_refusal->message;
    if (showsExpiredError())
        return QStringLiteral("Renew your plan to keep watching.");
    return QStringLiteral("Check your connection and try again");
}

void VideoScreenAndroidState::openSubscription()
{
    if (!m_mounted)
        return;
    if (services().openAccount)
        services().openAccount(parent() ? parent() : this);
}

void VideoScreenAndroidState::retryAfterError()
{
    if (!m_mounted)
        return;
    m_hasError = false;
    m_refusal.reset();
    ++m_errorGeneration;
    Q_EMIT changed();
    detach(initPlayer(), "video open");
}

void VideoScreenAndroidState::moveErrorSelection(int delta)
{
    if (!m_mounted || !m_hasError)
        return;
    const int count = errorActionCount();
    m_errorKeysUsed = true;
    m_errorSelection = ((m_errorSelection + delta) % count + count) % count;
    Q_EMIT changed();
}

void VideoScreenAndroidState::activateErrorSelection()
{
    if (!m_mounted || !m_hasError)
        return;
    if (showsAccountButton() && m_errorSelection <= 0)
        openSubscription();
    else
        retryAfterError();
}

void VideoScreenAndroidState::startStallWatcher()
{
    m_stallTimer.stop();
    m_stallPosition = currentPosition();
    m_stallTicks = 0;
    m_stallTimer.startPeriodic(kStallTick, [this] { detach(stallTick(), "stall watcher"); });
}

QCoro::Task<> VideoScreenAndroidState::stallTick()
{
    if (!m_mounted || m_recovering || !m_player)
        co_return;
    const milliseconds position = currentPosition();
    // Buffering is the engine waiting for data: not a stall.
    if (!m_player->isPlaying() || m_player->isBuffering()) {
        m_stallTicks = 0;
        m_stallPosition = position;
        co_return;
    }
    if (position == m_stallPosition) {
        ++m_stallTicks;
    } else {
        m_stallTicks = 0;
        m_stallPosition = position;
    }
    if (m_stallTicks >= kStallTicksToRecover) {
        m_stallTicks = 0;
        co_await recoverPlayer();
    }
}

QCoro::Task<> VideoScreenAndroidState::recoverPlayer()
{
    if (m_recovering || !m_player)
        co_return;
    QPointer<VideoScreenAndroidState> self(this);
    std::shared_ptr<MediaEngine> engine = m_player;
    m_recovering = true;
    m_stallTimer.stop();
    const quint64 generation = m_generation;
    try {
        const milliseconds p = currentPosition();
        const milliseconds d = currentDuration();
        const QString resolved = co_await services().resolveHlsVariant(m_currentUrl);
        if (!self || !self->m_mounted || self->m_generation != generation)
            throw EngineError(QStringLiteral("superseded"));
        co_await engine->open(resolved);
        if (!self || !self->m_mounted || self->m_generation != generation)
            throw EngineError(QStringLiteral("superseded"));
        if (!Controller::instance().liveMode() && wholeSeconds(p) > 0) {
            milliseconds target = p;
            if (d > std::chrono::seconds(2) && d - std::chrono::seconds(2) < p)
                target = d - std::chrono::seconds(2);
            co_await engine->seekTo(double(target.count()) / 1000.0);
        }
    } catch (const std::exception &e) {
        qCDebug(lcPlayer).noquote() << "Video recovery error:" << e.what();
    }
    if (!self)
        co_return;
    self->m_recovering = false;
    if (self->m_mounted)
        self->startStallWatcher();
}

// --- Data usage and resume points ----------------------------------------------------------

qint64 VideoScreenAndroidState::dataBytesPerTick(const QString &quality)
{
    qint64 bitsPerSecond = 2'500'000;
    if (quality == QLatin1String("Low"))
        bitsPerSecond = 700'000;
    else if (quality == QLatin1String("SD"))
        bitsPerSecond = 1'500'000;
    else if (quality == QLatin1String("HD"))
        bitsPerSecond = 3'000'000;
    return qRound64(double(bitsPerSecond) / 8.0 * double(kDataUsageTick.count() / 1000));
}

void VideoScreenAndroidState::startDataUsageTracking()
{
    m_dataUsageTimer.stop();
    m_meterTicks = 0;
    m_dataUsageTimer.startPeriodic(kDataUsageTick, [this] { detach(dataUsageTick(), "data usage tick"); });
}

QCoro::Task<> VideoScreenAndroidState::dataUsageTick()
{
    if (!m_mounted || !isPlayingNow())
        co_return; // not counted
    QPointer<VideoScreenAndroidState> self(this);
    m_pendingDataBytes += dataBytesPerTick(storedQuality());
    if (++m_meterTicks >= kDataFlushTicks) {
        m_meterTicks = 0;
        co_await flushDataUsage();
        if (!self)
            co_return;
    }
    co_await self->saveVodPosition();
}

QCoro::Task<> VideoScreenAndroidState::flushDataUsage()
{
    if (m_pendingDataBytes == 0)
        co_return;
    // Taken first, so a tick that overlaps a slow write never adds the same bytes twice.
    const qint64 bytes = std::exchange(m_pendingDataBytes, 0);
    co_await LocalStorage::addDataUsage(bytes);
}

QCoro::Task<> VideoScreenAndroidState::saveVodPosition()
{
    if (!savesResumePoints())
        co_return;
    const QString url = m_currentUrl;
    const qint64 position = wholeSeconds(currentPosition());
    const qint64 duration = wholeSeconds(currentDuration());
    co_await LocalStorage::setVodPosition(url, position, duration, true);
}

// --- Aspect ratio --------------------------------------------------------------------------

void VideoScreenAndroidState::onEngineBuffering(bool buffering)
{
    if (buffering == m_buffering)
        return;
    m_buffering = buffering;
    if (m_mounted)
        Q_EMIT changed();
}

void VideoScreenAndroidState::refreshAspectRatio()
{
    if (!m_mounted || !m_player || !m_aspectModel)
        return;
    const int width = m_player->videoWidth();
    const int height = m_player->videoHeight();
    if (width <= 0 || height <= 0)
        return;
    const double own = double(width) / double(height);
    m_aspectModel->updateAspectRatios(own);
    const double ratio = m_aspectModel->getCurrentAspectRatio().value_or(own);
    if (m_appliedAspectRatio != ratio)
        applyAspectRatio(ratio);
}

void VideoScreenAndroidState::onArProviderChanged()
{
    if (!m_mounted || !m_aspectModel)
        return;
    const std::optional<double> chosen = m_aspectModel->getCurrentAspectRatio();
    if (chosen && chosen != m_appliedAspectRatio)
        applyAspectRatio(*chosen);
}

void VideoScreenAndroidState::applyAspectRatio(double ratio)
{
    m_appliedAspectRatio = ratio;
    Q_EMIT changed();
}

} // namespace lunor
