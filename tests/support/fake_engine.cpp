#include "support/fake_engine.h"
#include "support/memory_secure_store.h"

#include "platform/preferences.h"
#include "platform/registry.h"
#include "platform/secure_store.h"
#include "services/local_storage.h"
#include "utils/async.h"
#include "utils/http.h"
#include "utils/stream_quality.h"
#include "widgets/video/mpv_engine.h"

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

} // namespace lunor::test
