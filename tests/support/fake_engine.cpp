#include "support/fake_engine.h"

#include "screens/player/player_volume.h"
#include "support/memory_secure_store.h"

#include "focusNodes/controller.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "platform/secure_store.h"
#include "providers/list_provider.h"
#include "providers/vod_provider.h"
#include "screens/player/player_state.h"
#include "services/local_storage.h"
#include "utils/async.h"
#include "utils/http.h"
#include "utils/stream_quality.h"
#include "widgets/video/mpv_engine.h"
#include "widgets/video_screen_android.h"

#include <QCoreApplication>

#include <algorithm>
#include <stdexcept>

namespace lunor::test {

void EnginePanelTest::SetUpTestSuite()
{
    PanelOptions options;
    options.media = true;
    s_panel = std::make_unique<TestPanel>(options);
}

void EnginePanelTest::TearDownTestSuite()
{
    s_panel.reset();
}

void EnginePanelTest::SetUp()
{
    panel().reset();
    panel().clearLog();
    stream_quality::resetForTests();
}

void EnginePanelTest::TearDown()
{
    stream_quality::resetForTests();
    HttpClient::setTestCaFile({});
    MpvEngine::setTestCaFile({});
}

QString EnginePanelTest::streamAddress(const char *kind, const std::string &tail, const std::string &origin,
                                       const char *user, const char *password)
{
    return QString::fromStdString((origin.empty() ? panel().httpOrigin() : origin)
                                  + TestPanel::streamTarget(kind, user, password, tail));
}

std::string EnginePanelTest::streamPath(const char *kind, const std::string &tail)
{
    return TestPanel::streamTarget(kind, kDemoUser, kDemoPassword, tail);
}

ScopedLocalStore::ScopedLocalStore()
{
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder for the local store");
    auto &registry = platform::Registry::instance();
    m_previousSecure = registry.get<platform::SecureStore>();
    m_previousPreferences = registry.get<platform::Preferences>();
    registry.provide<platform::SecureStore>(std::make_shared<MemorySecureStore>());
    registry.provide<platform::Preferences>(platform::createSqlitePreferences());
    LocalStorage::resetForTests();
    blockingWait(LocalStorage::init(m_dir.path()));
}

ScopedLocalStore::~ScopedLocalStore()
{
    LocalStorage::resetForTests();
    auto &registry = platform::Registry::instance();
    registry.provide<platform::SecureStore>(m_previousSecure);
    registry.provide<platform::Preferences>(m_previousPreferences);
}

FakeEngine::FakeEngine() = default;

FakeEngine::~FakeEngine()
{
    dispose();
}

QCoro::Task<> FakeEngine::open(QString url)
{
    if (isDisposed())
        throw EngineError(QStringLiteral("disposed"));
    opened.append(url);
    auto request = std::make_shared<detail::EngineRequest>();
    m_opens.append(request);
    notePlaying(false);
    co_await request->wait(request);
}

bool FakeEngine::openPending(int index) const
{
    if (index < 0)
        index = int(m_opens.size()) + index;
    return index >= 0 && index < m_opens.size() && !m_opens.at(index)->isDone();
}

int FakeEngine::pendingOpens() const
{
    return int(std::count_if(m_opens.cbegin(), m_opens.cend(), [](const auto &r) { return !r->isDone(); }));
}

void FakeEngine::finishOpen(int index)
{
    if (index < 0)
        index = int(m_opens.size()) + index;
    if (index < 0 || index >= m_opens.size())
        throw std::out_of_range("no such open");
    CallbackScope scope(this);
    notePlaying(true);
    m_opens.at(index)->succeed();
}

void FakeEngine::failOpen(const QString &error, int index)
{
    if (index < 0)
        index = int(m_opens.size()) + index;
    if (index < 0 || index >= m_opens.size())
        throw std::out_of_range("no such open");
    CallbackScope scope(this);
    m_opens.at(index)->fail(error);
}

QCoro::Task<> FakeEngine::request()
{
    if (isDisposed())
        throw EngineError(QStringLiteral("disposed"));
    if (failRequests)
        throw EngineError(QStringLiteral("refused"));
    if (!holdRequests)
        co_return;
    auto request = std::make_shared<detail::EngineRequest>();
    m_held.append(request);
    co_await request->wait(request);
}

void FakeEngine::finishHeldRequests()
{
    CallbackScope scope(this);
    const auto held = std::exchange(m_held, {});
    for (const auto &request : held)
        request->succeed();
}

QCoro::Task<> FakeEngine::seekTo(double seconds)
{
    seeks.append(seconds);
    co_await request();
}

QCoro::Task<> FakeEngine::togglePause()
{
    ++togglePauses;
    co_await request();
}

QCoro::Task<> FakeEngine::setPaused(bool paused)
{
    pauseRequests.append(paused);
    co_await request();
}

QCoro::Task<> FakeEngine::selectAudioTrack(QString id)
{
    audioSelections.append(id);
    co_await request();
}

QCoro::Task<> FakeEngine::setEngineProperty(QString name, QString value)
{
    properties.append({name, value});
    co_await request();
}

void FakeEngine::setAspectOverride(std::optional<double> ratio)
{
    aspectOverrides.append(ratio);
}

void FakeEngine::dispose()
{
    if (isDisposed())
        return;
    CallbackScope scope(this);
    ++disposeCount;
    noteDisposed();
    notePlaying(false);
    const auto opens = m_opens;
    const auto held = std::exchange(m_held, {});
    for (const auto &request : opens)
        request->fail(QStringLiteral("disposed"));
    for (const auto &request : held)
        request->fail(QStringLiteral("disposed"));
}

// ---------------------------------------------------------------------------------------
// PlayerTest

PlayerTest::PlayerTest() = default;
PlayerTest::~PlayerTest() = default;

void PlayerTest::SetUp()
{
    Controller::instance().resetForTests();
    ListProvider::instance().reset();
    VodProvider::instance().reset();
    platform::Registry::instance().provide<platform::WakeLock>(wakeHolds);
    navigator.setRouteFactory([](const QString &name) {
        ui::Route::Spec spec;
        spec.name = name;
        spec.transition = ui::Route::Transition::None;
        return new ui::Route(std::move(spec));
    });

    auto &view = VideoScreenAndroidState::services();
    view.createEngine = [this]() -> std::shared_ptr<MediaEngine> {
        auto engine = makeEngine<FakeEngine>();
        engines.append(engine);
        return engine;
    };
    view.resolveHlsVariant = [](QString address) -> QCoro::Task<QString> { co_return address; };
    // Errors ask no panel: the probe finds nothing, the profile stays as held.
    view.probe = [](QString) -> QCoro::Task<ProbeResult> { co_return ProbeResult{}; };
    view.refreshProfile = []() -> QCoro::Task<> { co_return; };
    view.profileExpired = [] { return false; };
    view.openAccount = [this](QObject *) { navigator.pushNamed(QStringLiteral("/subscription")); };

    auto &s = PlayerState::services();
    s.promptParentalPin = [this](QObject *, QString name) { return askPin(std::move(name)); };
    s.loadPlaylist = [this]() { return loadPlaylist(); };
    s.loadVods = [this]() { return loadVods(); };
    s.reportChannelOpen = [this](QString id) { reports.append(QStringLiteral("channel:") + id); };
    s.reportVodOpen = [this](QString id) { reports.append(QStringLiteral("vod:") + id); };
    s.navigator = [this]() { return &navigator; };
    s.shortestSide = [this]() { return shortestSide; };
    s.endOfFrame = [this]() { return endOfFrame(); };
}

void PlayerTest::TearDown()
{
    player.reset();
    video.reset();
    engines.clear();
    PlayerState::resetServices();
    VideoScreenAndroidState::resetServices();
    ListProvider::instance().reset();
    VodProvider::instance().reset();
    platform::Registry::instance().provide<platform::WakeLock>(nullptr);
    platform::Registry::instance().provide<platform::SystemVolume>(nullptr);
    platform::Registry::instance().provide<platform::ScreenBrightness>(nullptr);
    PlayerVolume::resetListenerForTests();
    Controller::instance().resetForTests();
}

QCoro::Task<> PlayerTest::waitIfHeld(bool hold, QList<Gate> &gates)
{
    if (!hold)
        co_return;
    auto gate = std::make_shared<detail::EngineRequest>();
    gates.append(gate);
    co_await gate->wait(gate);
}

QCoro::Task<bool> PlayerTest::askPin(QString name)
{
    pinAsked.append(name);
    co_await waitIfHeld(holdPin, pinGates);
    co_return pinAnswer;
}

QCoro::Task<ChannelList> PlayerTest::loadPlaylist()
{
    ++playlistLoads;
    co_await waitIfHeld(holdLoads, loadGates);
    co_return playlistAnswer;
}

QCoro::Task<VodList> PlayerTest::loadVods()
{
    ++vodLoads;
    co_await waitIfHeld(holdLoads, loadGates);
    co_return vodAnswer;
}

QCoro::Task<> PlayerTest::endOfFrame()
{
    ++framesAwaited;
    co_await waitIfHeld(holdFrame, frameGates);
}

QString PlayerTest::channelUrl(int i)
{
    return QStringLiteral("https://panel.example/live/u/p/%1.ts").arg(100 + i);
}

QString PlayerTest::filmUrl(int i)
{
    return QStringLiteral("https://panel.example/movie/u/p/%1.mkv").arg(2000 + i);
}

ListModelPtr PlayerTest::makeChannel(const QString &id, const QString &number, const QString &name,
                                     const QString &url)
{
    return std::make_shared<ListModel>(ListModel::fromJson(Json::object({{QStringLiteral("id"), id},
                                                                         {QStringLiteral("channel_number"), number},
                                                                         {QStringLiteral("channel_name"), name},
                                                                         {QStringLiteral("channel_url"), url}})));
}

ChannelList PlayerTest::channelsOf(int n)
{
    ChannelVector channels;
    for (int i = 1; i <= n; ++i)
        channels.push_back(makeChannel(QStringLiteral("c%1").arg(i), QString::number(i),
                                       QStringLiteral("Channel %1").arg(i), channelUrl(i)));
    return makeChannelList(std::move(channels));
}

PlayerState &PlayerTest::startPlayer(const QString &url, const QString &name, bool live)
{
    player.reset();
    video.reset();
    Controller::instance().setLiveMode(live);
    detach(navigator.push(navigator.routeFor(QStringLiteral("player"))), "test player route");

    video = std::make_unique<VideoScreenAndroidState>();
    video->setUrl(url);
    video->start();
    engine().finishOpen();

    player = std::make_unique<PlayerState>();
    player->setUrl(url);
    player->setName(name);
    player->setVideo(video.get());
    player->start();
    settle();
    return *player;
}

std::unique_ptr<PlayerState> PlayerTest::makeSecondPlayer(const QString &url)
{
    auto second = std::make_unique<PlayerState>();
    second->setUrl(url);
    second->setName(QStringLiteral("second"));
    second->start();
    settle();
    return second;
}

FakeEngine &PlayerTest::engine()
{
    auto e = engines.isEmpty() ? nullptr : engines.last().lock();
    if (!e)
        throw std::logic_error("no engine");
    return *e;
}

void PlayerTest::settle()
{
    clock->advance(std::chrono::milliseconds(0));
    QCoreApplication::processEvents();
}

bool PlayerTest::send(const ui::KeyInput &key)
{
    bool handled = false;
    switch (player->focusLayer()) {
    case PlayerState::FocusLayer::Video:
        handled = player->handleKeyPress(key);
        break;
    case PlayerState::FocusLayer::Menu:
        handled = player->handleKeyPressMenu(key);
        break;
    case PlayerState::FocusLayer::AspectRatios:
        handled = player->handleKeyPressAspectRatio(key);
        break;
    case PlayerState::FocusLayer::TopBar:
        handled = player->handleKeyPressTopBar(key);
        break;
    }
    settle();
    return handled;
}

bool PlayerTest::press(ui::LogicalKey key, ui::KeyKind kind, bool keypad)
{
    return send(ui::makeKey(key, kind, {}, keypad));
}

bool PlayerTest::pressLetter(char letter, ui::KeyKind kind)
{
    ui::KeyInput key = ui::makeKey(ui::LogicalKey::Character, kind);
    key.qtKey = Qt::Key_A + (QChar::fromLatin1(letter).toLower().toLatin1() - 'a');
    key.text = QString(QChar::fromLatin1(letter));
    return send(key);
}

QString PlayerTest::topRoute() const
{
    const ui::Route *route = navigator.currentRoute();
    return route ? route->name() : QString();
}

} // namespace lunor::test
