#include "screens/player/player_state.h"

#include "focusNodes/controller.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/ui/navigator.h"
#include "providers/aspect_ratio_provider.h"
#include "providers/list_provider.h"
#include "providers/vod_provider.h"
#include "screens/live/channel_list_state.h"
#include "screens/player/channel_changer.h"
#include "screens/player/player_key_map.h"
#include "screens/player/player_lists.h"
#include "screens/player/player_platform.h"
#include "screens/signin/pin_dialog.h"
#include "services/activity_log.h"
#include "services/catalog_repository.h"
#include "services/local_storage.h"
#include "services/local_storage_history.h"
#include "utils/async.h"
#include "utils/display_title.h"
#include "utils/log.h"
#include "utils/remote_keys.h"
#include "widgets/live_preview.h"
#include "widgets/player/player_channel_overlay.h"
#include "widgets/player/player_sheets.h"
#include "widgets/snack_bars.h"
#include "widgets/video_screen_android.h"

#include <QCoroTimer>
#include <QKeyEvent>
#include <QDateTime>
#include <QQuickItem>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace lunor {

using ui::KeyInput;
using ui::LogicalKey;
using namespace std::chrono_literals;

namespace {

QPointer<PlayerState> g_activePlayer;

PlayerState::Services defaultServices()
{
    PlayerState::Services s;
    s.promptParentalPin = [](QObject *context, QString name) {
        return pin_dialog::promptParentalPin(context, std::move(name));
    };
    s.loadPlaylist = []() { return CatalogRepository::playlist(); };
    s.loadVods = []() { return CatalogRepository::vods(); };
    s.reportChannelOpen = [](QString id) { ActivityLog::channelOpen(id); };
    s.reportVodOpen = [](QString id) { ActivityLog::vodOpen(id); };
    s.navigator = [] { return &ui::Navigator::instance(); };
    s.shortestSide = []() {
        const QScreen *screen = QGuiApplication::primaryScreen();
        if (!screen)
            return 0;
        const QSize size = screen->size();
        return std::min(size.width(), size.height());
    };
    s.endOfFrame = []() -> QCoro::Task<> { co_await QCoro::sleepFor(0ms); };
    return s;
}

} // namespace

PlayerState::Services &PlayerState::services()
{
    static Services s = defaultServices();
    return s;
}

void PlayerState::resetServices()
{
    services() = defaultServices();
}

PlayerState::PlayerState(QObject *parent)
    : QObject(parent)
{
    connect(&Controller::instance(), &Controller::liveModeChanged, this, &PlayerState::changed);
    PlayerVolume::Hooks hooks;
    hooks.mounted = [this] { return m_mounted; };
    hooks.setEngineVolume = [this](double level) {
        if (m_video)
            m_video->setEngineVolume(level);
    };
    m_volumeControl = new PlayerVolume(std::move(hooks), this);
    PlayerPlatform::Hooks platformHooks;
    platformHooks.mounted = [this] { return m_mounted; };
    platformHooks.persistVolume = [this] { return persistVolumeBeforeNavigation(); };
    platformHooks.shortestSide = [] { return services().shortestSide(); };
    platformHooks.endOfFrame = [] { return services().endOfFrame(); };
    m_platform = new PlayerPlatform(wakeOwner(), std::move(platformHooks), this);
    PlayerLists::Hooks listHooks;
    listHooks.mounted = [this] { return m_mounted; };
    listHooks.currentUrl = [this] { return m_currentUrl; };
    listHooks.loadPlaylist = [] { return services().loadPlaylist(); };
    listHooks.loadVods = [] { return services().loadVods(); };
    listHooks.reportChannelOpen = [](QString id) { services().reportChannelOpen(std::move(id)); };
    listHooks.reportVodOpen = [](QString id) { services().reportVodOpen(std::move(id)); };
    m_lists = new PlayerLists(std::move(listHooks), this);
    connect(m_lists, &PlayerLists::loaded, this, &PlayerState::onListLoaded);
    connect(m_lists, &PlayerLists::loadFailed, this, &PlayerState::changed);
    ChannelChanger::Hooks changerHooks;
    changerHooks.mounted = [this] { return m_mounted; };
    changerHooks.channels = [this] { return m_lists->channels(); };
    changerHooks.position = [this] { return currentPosition(); };
    changerHooks.currentUrl = [this] { return m_currentUrl; };
    changerHooks.swap = [this](bool live, QString title, QString address) { swapToChannel(live, title, address); };
    changerHooks.closeChannels = [this] { closeChannels(); };
    changerHooks.persistVolume = [this] { return persistVolumeBeforeNavigation(); };
    // The question goes over the player's screen (the view that holds this state).
    changerHooks.promptPin = [this](QString name) {
        QObject *context = this->parent() ? this->parent() : this;
        return services().promptParentalPin(context, std::move(name));
    };
    m_changer = new ChannelChanger(std::move(changerHooks), this);
    connect(m_changer, &ChannelChanger::digitsChanged, this, &PlayerState::changed);
    m_railRows = new ChannelRowsModel(this);
    m_railRows->setMarksFavourites(false);
    connect(m_volumeControl, &PlayerVolume::changed, this, [this] {
        if (m_mounted)
            Q_EMIT changed();
    });
}

PlayerState::~PlayerState()
{
    dispose();
}

PlayerState *PlayerState::activePlayer()
{
    return g_activePlayer.data();
}

void PlayerState::setUrl(const QString &url)
{
    if (url == m_url)
        return;
    m_url = url;
    Q_EMIT argumentsChanged();
}

void PlayerState::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT argumentsChanged();
}

void PlayerState::setResumeAt(std::optional<int> seconds)
{
    if (seconds == m_resumeAt)
        return;
    m_resumeAt = seconds;
    Q_EMIT argumentsChanged();
}

void PlayerState::setVideo(VideoScreenAndroidState *video)
{
    if (video == m_video)
        return;
    disconnect(m_videoConnection);
    m_video = video;
    // What the bars show depends on the picture too (the resume prompt, playing).
    if (m_video)
        m_videoConnection = connect(m_video, &VideoScreenAndroidState::changed, this, &PlayerState::changed);
    // Where the engine's own volume stands in, a picture that comes later takes it.
    if (m_video && m_mounted && !m_volumeControl->usesSystemVolume())
        m_video->setEngineVolume(m_volumeControl->volume());
    Q_EMIT videoChanged();
}

bool PlayerState::liveMode() const
{
    return Controller::instance().liveMode();
}

QString PlayerState::wakeOwner() const
{
    return QStringLiteral("player-%1").arg(quintptr(this), 0, 16);
}

// --- Lifecycle ------------------------------------------------------------------------

void PlayerState::start()
{
    if (m_started)
        return;
    m_started = true;
    m_mounted = true;

    m_currentUrl = m_url;
    m_currentName = m_name;
    invalidateMiniEpg(); // a view may have asked before the address was known

    m_lists->take(ListProvider::instance().list(), VodProvider::instance().list());
    m_listConnection = connect(&ListProvider::instance(), &ListNotifier::changed, this, &PlayerState::followChannelList);

    m_repaintTimer.startPeriodic(kRepaintEvery, [this] {
        if (m_controls.isShown() || m_miniEpg.isShown())
            Q_EMIT changed();
    });
    AspectRatioProvider::instance().reset();
    m_platform->start();
    setFocusLayer(FocusLayer::Video);
    QMetaObject::invokeMethod(this, &PlayerState::afterFirstFrame, Qt::QueuedConnection);
    detach(initBrightness(), "player brightness");
    g_activePlayer = this;
    m_volumeControl->makeActive();
    detach(initVolume(), "player volume");
    detach(LocalStorage::setLastChannel(m_currentUrl, m_currentName), "last channel");
    m_miniEpg.showFor(kOverlayTime);
    m_controls.showFor(kOverlayTime);
    attachPopGuard();
    m_behindLiveTimer.startPeriodic(kBehindLiveTick, [this] { tickLiveBehind(); });
    Q_EMIT changed();
}

void PlayerState::dispose()
{
    if (!m_mounted)
        return;
    m_mounted = false;
    disconnect(m_listConnection);
    // The screen's brightness belongs to the active player: an older player that goes
    // after a newer one started leaves it alone.
    const bool ownsBrightness = !g_activePlayer || g_activePlayer == this;
    if (g_activePlayer == this)
        g_activePlayer = nullptr;
    if (m_route && m_popGuardId)
        m_route->removePopGuard(m_popGuardId);
    m_popGuardId = 0;
    for (OverlayTimer *t : {&m_backSwallow, &m_miniEpg, &m_controls})
        t->stop();
    for (Timer *t : {&m_repaintTimer, &m_behindLiveTimer, &m_channelsIdleTimer, &m_sleepTimer})
        t->stop();
    m_changer->stop();
    setRailHook(false);
    // The queued preference write, with the values of now (not awaited).
    m_volumeControl->flushOnDispose();
    m_volumeControl->stopTimers();
    m_volumeControl->release();
    // Held per owner, so a newer player that already holds it keeps the screen awake.
    m_platform->stop(ownsBrightness);
}

void PlayerState::stopForNewPlayer()
{
    if (m_video)
        m_video->dispose();
    dispose();
}

void PlayerState::afterFirstFrame()
{
    if (!m_mounted)
        return;
    if (m_lists->channels()->empty())
        detach(loadPlayList(), "player playlist");
    if (m_lists->vods()->empty())
        detach(loadVods(), "player films");
    reportPlaybackStart(m_currentUrl);
}

void PlayerState::followChannelList()
{
    if (!m_mounted || !m_lists->followChannels(ListProvider::instance().list()))
        return;
    invalidateMiniEpg();
    if (m_channelsOpen)
        m_railRows->setRows(overlayRows());
    if (liveMode()) {
        if (auto position = currentPosition())
            Controller::instance().setSelectedChannelIndex(*position);
    }
    Q_EMIT changed();
}

void PlayerState::tickLiveBehind()
{
    if (!m_mounted)
        return;
    // A missing picture counts as playing; loading and error count as not playing.
    const bool playing = !m_video || m_video->isPlayingNow();
    const std::chrono::milliseconds before = m_behindLive;
    if (liveMode() && !playing)
        m_behindLive += kBehindLiveTick;
    else
        m_behindLive = 0ms;
    if (m_behindLive != before)
        Q_EMIT changed();
}

// --- Leaving and reporting ------------------------------------------------------------

QCoro::Task<> PlayerState::goBack()
{
    QPointer<PlayerState> self(this);
    co_await m_platform->orientForLeaving();
    if (!self || !self->m_mounted)
        co_return;
    Controller::instance().setSkipNextAutoStart(true);
    Controller::instance().setCurrentFocusNode(0);
    if (ui::Navigator *navigator = services().navigator())
        navigator->pushReplacementNamed(QStringLiteral("/home"));
}

void PlayerState::leave()
{
    detach(goBack(), "leave player");
}

void PlayerState::reportPlaybackStart(const QString &address)
{
    m_lists->reportPlaybackStart(address);
}

void PlayerState::retryPendingReport()
{
    m_lists->retryPendingReport();
}

QCoro::Task<> PlayerState::loadPlayList()
{
    return m_lists->loadChannels();
}

void PlayerState::reloadVods()
{
    detach(loadVods(), "player films");
}

QCoro::Task<> PlayerState::loadVods()
{
    return m_lists->loadVods();
}

void PlayerState::onListLoaded()
{
    invalidateMiniEpg();
    if (m_channelsOpen)
        m_railRows->setRows(overlayRows());
    Q_EMIT changed();
}

const QHash<QString, int> &PlayerState::channelIndexByUrl()
{
    return m_lists->channelIndexByUrl();
}

const QHash<QString, QString> &PlayerState::vodIdByUrl()
{
    return m_lists->vodIdByUrl();
}

std::optional<int> PlayerState::currentPosition()
{
    return m_lists->positionOf(m_currentUrl);
}

// --- Keys -----------------------------------------------------------------------------

bool PlayerState::handleQuickKey(QObject *event, bool pressed, int layer)
{
    const auto key = ui::normaliseQuickKey(event, pressed);
    if (!key)
        return false;
    switch (FocusLayer(layer)) {
    case FocusLayer::Video:
        return handleKeyPress(*key);
    case FocusLayer::Menu:
        return handleKeyPressMenu(*key);
    case FocusLayer::AspectRatios:
        return handleKeyPressAspectRatio(*key);
    case FocusLayer::TopBar:
        return handleKeyPressTopBar(*key);
    }
    return false;
}

bool PlayerState::allowsRepeat(const KeyInput &key) const
{
    return player_keys::allowsRepeat(key, liveMode());
}

void PlayerState::consumeBack()
{
    m_backSwallow.showFor(kBackConsume);
}

bool PlayerState::upEvent(const KeyInput &key)
{
    if (m_backSwallow.isShown() && player_keys::isBackKey(key)) {
        m_backSwallow.hide();
        return true;
    }
    return false;
}

bool PlayerState::handleKeyPress(const KeyInput &key)
{
    using player_keys::Command;
    if (key.isUp())
        return upEvent(key);
    player_keys::VideoLayer at;
    at.live = liveMode();
    at.error = m_video && m_video->hasError();
    at.resumePrompt = m_video && m_video->resumePromptAt();
    at.panelOpen = m_channelsOpen || m_aspectRatiosOpen;
    const Command command = player_keys::videoKey(key, at);
    switch (command) {
    case Command::NotHandled:
        return false;
    case Command::ErrorPrevious:
        m_video->moveErrorSelection(-1);
        break;
    case Command::ErrorNext:
        m_video->moveErrorSelection(1);
        break;
    case Command::ErrorActivate:
        m_video->activateErrorSelection();
        break;
    case Command::ResumePrevious:
        m_video->moveResumeSelection(-1);
        break;
    case Command::ResumeNext:
        m_video->moveResumeSelection(1);
        break;
    case Command::ResumeActivate:
        m_video->activateResumeSelection();
        break;
    case Command::PlayPause:
        playOrPause();
        break;
    case Command::SeekBack:
        seek(-1);
        break;
    case Command::SeekForward:
        seek(1);
        break;
    case Command::OpenChannels:
        openChannels();
        break;
    case Command::OpenAspectRatios:
        openAspectRatios();
        break;
    case Command::Leave:
        leave();
        break;
    case Command::ZapUp:
        detach(zapAdjacent(1), "zap");
        break;
    case Command::ZapDown:
        detach(zapAdjacent(-1), "zap");
        break;
    case Command::StepNext:
        detach(stepChannel(1), "step channel");
        break;
    case Command::StepPrevious:
        detach(stepChannel(-1), "step channel");
        break;
    case Command::OpenGuide:
        pushNamed("/epg");
        break;
    case Command::OpenSearch:
        pushNamed("/search");
        break;
    case Command::OpenSettings:
        pushNamed("/settings");
        break;
    case Command::ToggleMute:
        toggleMute();
        break;
    case Command::FlipControls:
        m_controls.set(!m_controls.isShown());
        Q_EMIT changed();
        break;
    case Command::VolumeUp:
    case Command::VolumeDown:
        detach(changeVolume(command == Command::VolumeDown ? -kVolumeStep : kVolumeStep), "volume");
        showOverlay(false);
        break;
    case Command::ToggleSubtitles:
        toggleSubtitlesQuick();
        break;
    case Command::TypeDigit:
        onZapDigit(*digitForKey(key));
        break;
    case Command::FocusTopBar:
        focusTopBar();
        break;
    default:
        break;
    }
    return true;
}

bool PlayerState::handleKeyPressMenu(const KeyInput &key)
{
    using player_keys::Command;
    if (key.isUp())
        return upEvent(key);
    const bool live = liveMode();
    switch (player_keys::menuKey(key, live)) {
    case Command::Swallow:
        return true;
    case Command::CloseOnBack:
        consumeBack();
        closeChannels();
        return true;
    default:
        break;
    }
    return live ? handleKeyPressOnLive(key) : handleKeyPressOnVOD(key);
}

bool PlayerState::handleKeyPressOnLive(const KeyInput &key)
{
    using player_keys::Command;
    const int rows = overlayRowCount();
    const bool ready = Controller::instance().currentFocusNode() == 0 && rows > 0;
    switch (player_keys::railKey(key, ready)) {
    case Command::NotHandled:
        return false;
    case Command::Next:
        if (moveOverlayRail(key, 1))
            Q_EMIT changed();
        return true;
    case Command::Previous:
        if (moveOverlayRail(key, -1))
            Q_EMIT changed();
        return true;
    case Command::Choose: {
        const ChannelRows list = overlayRows();
        const ChannelRowRef &row = (*list)[size_t(std::clamp(m_overlayIndex, 0, rows - 1))];
        detach(switchToLiveChannel(row.index, row.channel), "rail select");
        return true;
    }
    default:
        return true;
    }
}

bool PlayerState::handleKeyPressOnVOD(const KeyInput &key)
{
    using player_keys::Command;
    Controller &c = Controller::instance();
    player_keys::FilmPanel at;
    at.count = m_lists->vods() ? int(m_lists->vods()->size()) : 0;
    if (at.count > 0 && (c.selectedVodIndex() < 0 || c.selectedVodIndex() >= at.count))
        c.setSelectedVodIndex(0);
    at.zone = c.currentFocusNode();
    at.selected = c.selectedVodIndex();
    at.described = at.count > 0 && !m_lists->vods()->at(size_t(at.selected)).description().isEmpty();
    const player_keys::FilmPanelStep step = player_keys::filmPanelKey(key, at);
    if (step.command == Command::NotHandled)
        return false;
    if (at.count == 0)
        return true;
    if (step.zone != at.zone)
        c.setCurrentFocusNode(step.zone);
    if (step.selected != at.selected)
        c.setSelectedVodIndex(step.selected);
    if (step.scrollDetails)
        scrollVodDetails(step.scrollDetails);
    switch (step.command) {
    case Command::ClosePanel:
        closeChannels();
        break;
    case Command::Choose:
        detach(playVod(at.selected, m_lists->vods()->at(size_t(at.selected))), "play film");
        break;
    case Command::Leave:
        leave();
        break;
    default:
        break;
    }
    Q_EMIT changed();
    return true;
}

bool PlayerState::handleKeyPressAspectRatio(const KeyInput &key)
{
    using player_keys::Command;
    if (key.isUp())
        return upEvent(key);
    const int presets = int(AspectRatioProvider::instance().labels().size());
    const Command command = player_keys::aspectKey(key);
    switch (command) {
    case Command::CloseOnBack:
        consumeBack();
        closeAspectRatios();
        return true;
    case Command::Previous:
    case Command::Next:
        m_aspectRatioCursor =
            player_keys::wrapStep(m_aspectRatioCursor, command == Command::Previous ? -1 : 1, presets);
        Q_EMIT changed();
        return true;
    case Command::ClosePanel:
        closeAspectRatios();
        return true;
    case Command::Choose:
        AspectRatioProvider::instance().changeCurrentAspectRatio(m_aspectRatioCursor);
        closeAspectRatios();
        return true;
    default:
        return false;
    }
}

bool PlayerState::handleKeyPressTopBar(const KeyInput &key)
{
    using player_keys::Command;
    if (key.isUp())
        return upEvent(key);
    const Command command = player_keys::topBarKey(key);
    switch (command) {
    case Command::CloseOnBack:
        consumeBack();
        leaveTopBar();
        return true;
    case Command::ClosePanel:
        leaveTopBar();
        return true;
    case Command::Previous:
    case Command::Next: {
        const int cursor = player_keys::clampStep(m_topBarCursor, command == Command::Previous ? -1 : 1, m_topBarButtons);
        bumpControlsTimer();
        if (cursor != m_topBarCursor) {
            m_topBarCursor = cursor;
            Q_EMIT changed();
        }
        return true;
    }
    case Command::Swallow:
        return true;
    default:
        return false;
    }
}

void PlayerState::seek(int direction)
{
    if (m_video)
        m_video->seekVideo(direction * kSeekStep);
}

void PlayerState::playOrPause()
{
    if (m_video)
        m_video->playOrPause();
}

void PlayerState::pushNamed(const char *route)
{
    if (ui::Navigator *navigator = services().navigator())
        navigator->pushNamed(QString::fromLatin1(route));
}

// --- Panels ---------------------------------------------------------------------------

void PlayerState::setFocusLayer(FocusLayer layer)
{
    m_focusLayer = layer;
}

void PlayerState::openChannels()
{
    m_rowsMemo.reset(); // the recently watched list is read afresh
    const ChannelRows rows = overlayRows();
    m_railRows->setRows(rows);
    m_overlayIndex = cursorFor(rows);
    m_channelsOpen = true;
    Controller::instance().setCurrentFocusNode(0);
    setFocusLayer(FocusLayer::Menu);
    Q_EMIT changed();
    setRailHook(false);
    setRailHook(true);
    bumpChannelsIdle();
}

void PlayerState::closeChannels()
{
    m_channelsIdleTimer.stop();
    setRailHook(false);
    m_channelsOpen = false;
    setFocusLayer(FocusLayer::Video);
    Q_EMIT changed();
}

PlayerChannelOverlayFilter PlayerState::overlayFilter() const
{
    return PlayerChannelOverlayFilter(m_overlayFilter);
}

ChannelRows PlayerState::overlayRows()
{
    if (!m_rowsMemo || m_rowsMemoList != m_lists->channels() || m_rowsMemoFilter != m_overlayFilter) {
        m_rowsMemo = std::make_shared<const std::vector<ChannelRowRef>>(
            player_channel_overlay::playerOverlayRows(m_lists->channels(), overlayFilter()));
        m_rowsMemoList = m_lists->channels();
        m_rowsMemoFilter = m_overlayFilter;
    }
    return m_rowsMemo;
}

int PlayerState::cursorFor(const ChannelRows &rows)
{
    const int selected = Controller::instance().selectedChannelIndex();
    const auto it = std::find_if(rows->begin(), rows->end(), [selected](const ChannelRowRef &r) {
        return r.index == selected;
    });
    return it == rows->end() ? 0 : int(it - rows->begin());
}

bool PlayerState::moveOverlayRail(const KeyInput &key, int direction)
{
    const ChannelRows rows = overlayRows();
    const int n = int(rows->size());
    if (n == 0)
        return false;
    int target = 0;
    if (key.isRepeat()) {
        const qint64 now = Clock::instance().monotonicMs();
        if (m_lastRailRepeatMs && now - *m_lastRailRepeatMs < kRailRepeatSpacingMs)
            return false;
        m_lastRailRepeatMs = now;
        const int step = Controller::instance().clampedVisibleOverlayCards();
        target = std::clamp(m_overlayIndex + direction * step, 0, n - 1);
    } else {
        target = ((m_overlayIndex + direction) % n + n) % n;
    }
    if (target == m_overlayIndex)
        return false;
    m_overlayIndex = target;
    Controller::instance().setSelectedChannelIndex((*rows)[size_t(target)].index);
    Controller::instance().setScrolledProgramIndex(-1);
    return true;
}

void PlayerState::bumpChannelsIdle()
{
    m_channelsIdleTimer.stop();
    if (!m_channelsOpen)
        return;
    m_channelsIdleTimer.start(kChannelsIdle, [this] {
        if (m_mounted && m_channelsOpen)
            closeChannels();
    });
}

bool PlayerState::channelsActivityKey()
{
    bumpChannelsIdle();
    return false;
}

void PlayerState::setRailHook(bool installed)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || installed == m_railHookInstalled)
        return;
    m_railHookInstalled = installed;
    if (installed)
        app->installEventFilter(this);
    else
        app->removeEventFilter(this);
}

bool PlayerState::eventFilter(QObject *watched, QEvent *event)
{
    // Every hardware key, seen once per delivery step; restarting the timer is cheap.
    if (m_railHookInstalled && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease))
        return channelsActivityKey();
    return QObject::eventFilter(watched, event);
}

void PlayerState::tapOverlayRow(int position)
{
    const ChannelRows rows = overlayRows();
    m_overlayIndex = position;
    const bool inRows = position >= 0 && position < int(rows->size());
    if (inRows)
        Controller::instance().setSelectedChannelIndex((*rows)[size_t(position)].index);
    Q_EMIT changed();
    if (inRows)
        detach(switchToLiveChannel((*rows)[size_t(position)].index, (*rows)[size_t(position)].channel), "rail tap");
}

void PlayerState::setOverlayFilter(int filter)
{
    m_overlayFilter = filter == int(PlayerChannelOverlayFilter::History) ? filter : int(PlayerChannelOverlayFilter::All);
    const ChannelRows rows = overlayRows();
    m_railRows->setRows(rows);
    m_overlayIndex = cursorFor(rows);
    Q_EMIT changed();
}

void PlayerState::retryChannels()
{
    detach(loadPlayList(), "player playlist");
}

void PlayerState::openAspectRatios()
{
    m_aspectRatiosOpen = true;
    setFocusLayer(FocusLayer::AspectRatios);
    Q_EMIT changed();
}

void PlayerState::closeAspectRatios()
{
    m_aspectRatiosOpen = false;
    setFocusLayer(FocusLayer::Video);
    Q_EMIT changed();
}

void PlayerState::focusTopBar()
{
    // The first button after Back, so that a stray select does not leave the player.
    m_topBarCursor = std::clamp(1, 0, std::max(0, m_topBarButtons - 1));
    setFocusLayer(FocusLayer::TopBar);
    Q_EMIT changed();
}

void PlayerState::leaveTopBar()
{
    if (m_focusLayer != FocusLayer::TopBar)
        return;
    setFocusLayer(FocusLayer::Video);
    bumpControlsTimer();
    Q_EMIT changed();
}

void PlayerState::setTopBarButtons(int count)
{
    count = std::max(0, count);
    if (m_topBarButtons == count)
        return;
    m_topBarButtons = count;
    m_topBarCursor = std::clamp(m_topBarCursor, 0, std::max(0, count - 1));
    Q_EMIT topBarButtonsChanged();
    Q_EMIT changed();
}

QCoro::Task<> PlayerState::initBrightness()
{
    return m_volumeControl->initBrightness();
}

QCoro::Task<> PlayerState::initVolume()
{
    return m_volumeControl->initVolume();
}

void PlayerState::scrollVodDetails(int direction)
{
    if (!m_filmBrowser)
        return;
    if (direction < 0)
        m_filmBrowser->scrollUp();
    else if (direction > 0)
        m_filmBrowser->scrollDown();
}

void PlayerState::setFilmBrowser(VodsState *browser)
{
    if (m_filmBrowser == browser)
        return;
    m_filmBrowser = browser;
    Q_EMIT filmBrowserChanged();
}

// --- Volume, subtitles, controls ------------------------------------------------------

QCoro::Task<> PlayerState::changeVolume(double step)
{
    return m_volumeControl->changeVolume(step);
}

void PlayerState::toggleMute()
{
    detach(m_volumeControl->toggleMute(), "mute");
}

void PlayerState::showOverlay(bool brightness)
{
    m_volumeControl->showOverlay(brightness);
}

void PlayerState::queueVolumePrefs(bool muted, std::optional<double> volume)
{
    m_volumeControl->queueVolumePrefs(muted, volume);
}

QCoro::Task<> PlayerState::persistVolumeBeforeNavigation()
{
    return m_volumeControl->persistVolumeBeforeNavigation();
}

std::optional<std::pair<bool, double>> PlayerState::queuedVolumePrefs() const
{
    const auto muted = m_volumeControl->pendingMuted();
    if (!muted)
        return std::nullopt;
    return std::pair{*muted, m_volumeControl->pendingVolume().value_or(m_volumeControl->volume())};
}

double PlayerState::volume() const { return m_volumeControl->volume(); }
double PlayerState::lastAudibleVolume() const { return m_volumeControl->lastAudibleVolume(); }
bool PlayerState::muted() const { return m_volumeControl->muted(); }
bool PlayerState::showVolumeOverlay() const { return m_volumeControl->showVolumeOverlay(); }
double PlayerState::brightness() const { return m_volumeControl->brightness(); }
bool PlayerState::showBrightnessOverlay() const { return m_volumeControl->showBrightnessOverlay(); }
int PlayerState::volumePercent() const { return PlayerVolume::percent(m_volumeControl->volume()); }
int PlayerState::brightnessPercent() const { return PlayerVolume::percent(m_volumeControl->brightness()); }

double PlayerState::dimLevel() const
{
    // Never fully black: the picture stays visible at the lowest level.
    return (1.0 - m_volumeControl->appliedBrightness()) * 0.85;
}

void PlayerState::startVerticalDrag(qreal x, qreal width)
{
    m_volumeControl->startVerticalDrag(x, width);
}

void PlayerState::updateBrightness(qreal dy, qreal height)
{
    m_volumeControl->updateVerticalDrag(dy, height);
}

void PlayerState::endVerticalDrag()
{
    m_volumeControl->endVerticalDrag();
}

void PlayerState::toggleSubtitlesQuick()
{
    detach(LocalStorage::setSubtitlesEnabled(!LocalStorage::getSubtitlesEnabled()), "subtitles flag");
    if (m_mounted)
        Q_EMIT changed();
}

void PlayerState::toggleControls()
{
    m_controls.toggle(kOverlayTime);
    if (m_controls.isShown() && liveMode())
        m_miniEpg.showFor(kInfoBarTime);
    Q_EMIT changed();
}

void PlayerState::bumpControlsTimer()
{
    m_controls.bump(kOverlayTime);
}

void PlayerState::toggleMiniEpg()
{
    m_miniEpg.toggle(kInfoBarTime);
    Q_EMIT changed();
}

void PlayerState::onDoubleTap(qreal x, qreal width)
{
    if (liveMode() || !m_video)
        return;
    m_video->seekVideo(doubleTapSeeksForward(x, width) ? kSeekStep : -kSeekStep);
}

void PlayerState::onHorizontalDragEnd(qreal velocity)
{
    if (liveMode()) {
        if (velocity > 0) {
            if (m_aspectRatiosOpen)
                closeAspectRatios();
            else
                openChannels();
        } else {
            if (m_channelsOpen)
                closeChannels();
            else
                openAspectRatios();
        }
        return;
    }
    if (velocity < 0)
        m_aspectRatiosOpen ? closeAspectRatios() : openAspectRatios();
}

bool PlayerState::handleBackRequest()
{
    if (!m_mounted)
        return false;
    if (m_sleepSheetOpen)
        closeSleepSheet();
    else if (m_channelsOpen)
        closeChannels();
    else if (m_aspectRatiosOpen)
        closeAspectRatios();
    else if (m_focusLayer == FocusLayer::TopBar)
        leaveTopBar();
    else
        leave();
    return false;
}

void PlayerState::attachPopGuard()
{
    auto *item = qobject_cast<QQuickItem *>(parent());
    ui::Navigator *navigator = services().navigator();
    if (!item || !navigator)
        return;
    m_route = navigator->routeOf(item);
    if (!m_route)
        return;
    QPointer<PlayerState> self(this);
    m_popGuardId = m_route->addPopGuard([self] { return self ? self->handleBackRequest() : true; });
}

void PlayerState::openSleepSheet()
{
    m_sleepSheetOpen = true;
    Q_EMIT changed();
}

void PlayerState::closeSleepSheet()
{
    m_sleepSheetOpen = false;
    Q_EMIT changed();
}

void PlayerState::startSleepTimer(int minutes)
{
    m_sleepTimer.stop();
    m_sleepMinutesLeft = minutes;
    m_sleepSheetOpen = false;
    Q_EMIT changed();
    if (minutes > 0)
        m_sleepTimer.startPeriodic(kSleepTick, [this] { sleepTick(); });
}

void PlayerState::sleepTick()
{
    if (!m_mounted) {
        m_sleepTimer.stop();
        return;
    }
    --m_sleepMinutesLeft;
    Q_EMIT changed();
    if (m_sleepMinutesLeft > 0)
        return;
    m_sleepTimer.stop();
    // Home's preview tile would start the channel again: it waits for the viewer.
    LivePreview::holdUntilNextInput();
    leave();
}

// --- The top bar's tools ----------------------------------------------------------------

QCoro::Task<> PlayerState::showAudioTracksTask()
{
    bumpControlsTimer();
    QPointer<PlayerState> self(this);
    QList<AudioTrackChoice> tracks;
    if (QPointer<VideoScreenAndroidState> video = m_video) {
        try {
            tracks = co_await video->audioTracks();
        } catch (const std::exception &) {
            tracks.clear(); // counts as none
        }
    }
    if (!self || !self->m_mounted)
        co_return;
    if (tracks.size() < 2) {
        SnackBars::instance().show(player_sheets::kOneTrackText, kOneTrackSnack);
        co_return;
    }
    ui::Navigator *navigator = services().navigator();
    if (!navigator)
        co_return;
    const QVariant answer = co_await navigator->push(player_sheets::makeAudioDialogRoute(tracks));
    if (!self || !self->m_mounted || answer.typeId() != QMetaType::QString || answer.toString().isEmpty())
        co_return;
    // The engine view there is now, not the one the tracks came from.
    if (QPointer<VideoScreenAndroidState> video = self->m_video)
        co_await video->selectAudio(answer.toString());
}

void PlayerState::showAudioTracks()
{
    detach(showAudioTracksTask(), "audio tracks");
}

QCoro::Task<> PlayerState::showTrackPickerTask()
{
    ui::Navigator *navigator = services().navigator();
    if (!navigator)
        co_return;
    co_await navigator->push(player_sheets::makeTrackPickerRoute(LocalStorage::getSubtitlesEnabled()));
}

void PlayerState::showTrackPicker()
{
    detach(showTrackPickerTask(), "tracks sheet");
}

void PlayerState::tryEnterPip()
{
    SnackBars::instance().show(player_sheets::kPipText, SnackBars::kUntilDismissed, QStringLiteral("OK"));
}

QCoro::Task<> PlayerState::showPhoneOverflowMenuTask()
{
    ui::Navigator *navigator = services().navigator();
    if (!navigator)
        co_return;
    QPointer<PlayerState> self(this);
    const QVariant choice = co_await navigator->push(player_sheets::makeOverflowSheetRoute(liveMode()));
    if (!self || !self->m_mounted || choice.typeId() != QMetaType::QString)
        co_return;
    self->runOverflowChoice(choice.toString());
}

void PlayerState::showPhoneOverflowMenu()
{
    detach(showPhoneOverflowMenuTask(), "overflow sheet");
}

void PlayerState::runOverflowChoice(const QString &choice)
{
    if (choice == player_sheets::kChannelsChoice) {
        bumpControlsTimer();
        openChannels();
    } else if (choice == player_sheets::kTracksChoice) {
        showTrackPicker();
    } else if (choice == player_sheets::kPipChoice) {
        tryEnterPip();
    } else if (choice == player_sheets::kAspectChoice) {
        openAspectRatios();
    } else if (choice == player_sheets::kSleepChoice) {
        openSleepSheet();
    }
}

// --- Mini guide and the bars' texts ---------------------------------------------------

void PlayerState::clearMiniEpg()
{
    m_miniEpgNowTitle.reset();
    m_miniEpgNextTitle.reset();
    m_miniEpgNowStartMs.reset();
    m_miniEpgNowStopMs.reset();
}

void PlayerState::invalidateMiniEpg()
{
    clearMiniEpg();
    m_miniEpgValidUntilMs = 0;
}

void PlayerState::computeMiniEpg()
{
    const qint64 now = Clock::instance().wallNowMs();
    if (now < m_miniEpgValidUntilMs)
        return;
    clearMiniEpg();
    m_miniEpgValidUntilMs = now + kNothingOnAirValidMs;
    if (liveMode() == false || !m_lists->channels() || m_lists->channels()->empty())
        return;
    // An address the list no longer holds has no guide (never another channel's).
    const auto position = currentPosition();
    if (!position)
        return;
    const ListModelPtr channel = m_lists->channels()->at(size_t(*position));
    const EpgList list = channel->epg();
    if (!list)
        return;
    const auto &entries = *list;
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto &entry = entries[i];
        const auto start = entry.startMs();
        const auto stop = entry.stopMs();
        if (!start || !stop || *start > now || *stop < now)
            continue;
        m_miniEpgNowTitle = entry.title();
        m_miniEpgNowStartMs = start;
        m_miniEpgNowStopMs = stop;
        m_miniEpgValidUntilMs = *stop;
        if (i + 1 < entries.size())
            m_miniEpgNextTitle = entries[i + 1].title();
        break;
    }
}

std::optional<QString> PlayerState::getCurrentProgramTitle()
{
    computeMiniEpg();
    return m_miniEpgNowTitle;
}

std::optional<QString> PlayerState::getNextProgramTitle()
{
    computeMiniEpg();
    return m_miniEpgNextTitle;
}

QString PlayerState::programTitle()
{
    return getCurrentProgramTitle().value_or(QString());
}

QString PlayerState::nextTitle()
{
    return getNextProgramTitle().value_or(QString());
}

bool PlayerState::hasProgramTimes()
{
    computeMiniEpg();
    return m_miniEpgNowStartMs && m_miniEpgNowStopMs && *m_miniEpgNowStartMs < *m_miniEpgNowStopMs;
}

QString PlayerState::programStart()
{
    return hasProgramTimes() ? fmtHm(*m_miniEpgNowStartMs) : QString();
}

QString PlayerState::programEnd()
{
    return hasProgramTimes() ? fmtHm(*m_miniEpgNowStopMs) : QString();
}

qreal PlayerState::programProgress()
{
    if (!hasProgramTimes())
        return 0;
    const double span = double(*m_miniEpgNowStopMs - *m_miniEpgNowStartMs);
    return std::clamp(double(Clock::instance().wallNowMs() - *m_miniEpgNowStartMs) / span, 0.0, 1.0);
}

QString PlayerState::fmtHm(qint64 epochMs)
{
    return QDateTime::fromMSecsSinceEpoch(epochMs).toLocalTime().toString(QStringLiteral("HH:mm"));
}

QString PlayerState::normalizeQualityLabel(const QString &stored)
{
    for (const char *label : {"HD", "SD", "Low"}) {
        if (stored.startsWith(QLatin1String(label), Qt::CaseSensitive))
            return QString::fromLatin1(label);
    }
    return QStringLiteral("Auto");
}

QString PlayerState::formatBehind(std::chrono::milliseconds behind)
{
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(behind).count();
    if (seconds < 60)
        return QStringLiteral("%1s").arg(seconds);
    return QStringLiteral("%1m %2s").arg(seconds / 60).arg(seconds % 60);
}

QString PlayerState::qualityChip() const
{
    const QString label = normalizeQualityLabel(LocalStorage::isReady() ? LocalStorage::getStreamQuality() : QString());
    return label == QLatin1String("Auto") ? QString() : label;
}

QString PlayerState::clockText() const
{
    return fmtHm(Clock::instance().wallNowMs());
}

QString PlayerState::behindLiveText() const
{
    if (!liveMode() || std::chrono::duration_cast<std::chrono::seconds>(m_behindLive).count() <= 3)
        return QString();
    return QString::fromUtf8("PAUSED \u00B7 %1 BEHIND LIVE").arg(formatBehind(m_behindLive));
}

bool PlayerState::topBarShown() const
{
    return (m_controls.isShown() || m_channelsOpen || m_focusLayer == FocusLayer::TopBar) && !m_aspectRatiosOpen;
}

bool PlayerState::infoBarShown() const
{
    return liveMode() && m_miniEpg.isShown() && !m_channelsOpen && !m_aspectRatiosOpen;
}

bool PlayerState::moreChipShown() const
{
    return liveMode() && m_controls.isShown() && !m_channelsOpen && !m_aspectRatiosOpen && !m_sleepSheetOpen;
}

bool PlayerState::filmBarActive() const
{
    return !liveMode() && m_controls.isShown() && !m_channelsOpen && !m_aspectRatiosOpen && !m_sleepSheetOpen;
}

bool PlayerState::filmBarShown() const
{
    return filmBarActive() && !(m_video && m_video->resumePromptAt());
}

bool PlayerState::sleepBadgeFaded() const
{
    return m_channelsOpen || m_aspectRatiosOpen;
}

// --- Zapping --------------------------------------------------------------------------

std::optional<QString> PlayerState::digitForKey(const KeyInput &key)
{
    const int d = key.digit();
    if (d < 0)
        return std::nullopt;
    return QString::number(d);
}

void PlayerState::onZapDigit(const QString &digit)
{
    m_changer->typeDigit(digit);
}

QCoro::Task<bool> PlayerState::parentalAllows(ListModelPtr channel)
{
    return m_changer->parentalAllows(std::move(channel));
}

QCoro::Task<> PlayerState::zapAdjacent(int direction)
{
    return m_changer->zapAdjacent(liveMode(), direction);
}

QCoro::Task<> PlayerState::stepChannel(int step)
{
    return m_changer->stepChannel(step);
}

QCoro::Task<> PlayerState::commitZap()
{
    return m_changer->commitZap();
}

QCoro::Task<> PlayerState::switchToLiveChannel(int index, ListModelPtr channel)
{
    return m_changer->switchToLiveChannel(index, std::move(channel));
}

QCoro::Task<> PlayerState::playVod(int index, VodModel film)
{
    return m_changer->playVod(index, std::move(film));
}

void PlayerState::swapToChannel(bool live, const QString &title, const QString &address)
{
    if (address == m_currentUrl)
        return;
    Controller::instance().setLiveMode(live);
    m_changer->clearDigits();
    invalidateMiniEpg();
    m_currentUrl = address;
    m_currentName = title;
    m_miniEpg.showFor(kOverlayTime);
    m_controls.showFor(kOverlayTime);
    m_behindLive = 0ms;
    // The engine's open goes first; the overlays, the report and the store write below
    // run while the stream loads.
    if (m_video)
        detach(m_video->swapToUrl(address), "player swap");
    Q_EMIT changed();
    reportPlaybackStart(address);
    detach(LocalStorage::setLastChannel(address, title), "last channel");
}

} // namespace lunor
