#include "services/session.h"

#include "focusNodes/controller.h"
#include "providers/list_provider.h"
#include "providers/vod_provider.h"
#include "services/api_service.h"
#include "services/catalog_repository.h"
#include "services/local_storage.h"
#include "services/session_guard.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/json.h"
#include "utils/log.h"

#if __has_include("services/epg_service.h")
#include "services/epg_service.h"
#define LUNOR_HAVE_EPG_SERVICE 1
#endif

#include <coroutine>
#include <memory>

namespace lunor::session {

namespace {

// Whichever comes first: the notice's answer (or failure) or the time limit.
struct NoticeRace {
    bool settled = false;
    std::coroutine_handle<> waiter;

    void settle()
    {
        if (settled)
            return;
        settled = true;
        if (auto h = std::exchange(waiter, {}))
            h.resume();
    }
};

class NoticeWait {
public:
    explicit NoticeWait(NoticeRace *race)
        : m_race(race)
    {
    }
    bool await_ready() const noexcept { return m_race->settled; }
    void await_suspend(std::coroutine_handle<> h) { m_race->waiter = h; }
    void await_resume() const noexcept {}

private:
    NoticeRace *m_race;
};

QCoro::Task<> sendNotice(std::shared_ptr<NoticeRace> race, QString token)
{
    try {
        ApiService api;
        Json body = Json::object({{"token", token}});
        co_await api.post(QStringLiteral("/api/logout"), std::move(body));
    } catch (const std::exception &e) {
        qCDebug(lcApp, "[Session] logout notice failed: %s", e.what());
    }
    race->settle();
}

QCoro::Task<> notifyLogout(QString token)
{
    auto race = std::make_shared<NoticeRace>();
    Clock &clock = Clock::instance();
    const quint64 timer = clock.startTimer(kLogoutNoticeLimit, [race] { race->settle(); });
    detach(sendNotice(race, std::move(token)), "logout notice");
    co_await NoticeWait(race.get());
    clock.cancelTimer(timer);
}

void clearGuideCache()
{
#ifdef LUNOR_HAVE_EPG_SERVICE
    EpgService::clearCache();
#endif
    // Without the guide service there is no guide cache to forget.
}

QCoro::Task<> markRemovalPending()
{
    try {
        co_await LocalStorage::setPrefValue(QString::fromLatin1(kTokenRemovalPending), true);
    } catch (const std::exception &e) {
        qCDebug(lcStore, "[Session] could not mark the token removal: %s", e.what());
    }
}

} // namespace

QCoro::Task<> logoutCleanup(bool notifyServer)
{
    std::optional<QString> token;
    bool removed = false;
    try {
        token = LocalStorage::getToken();
        co_await LocalStorage::removeToken();
        removed = true;
    } catch (const std::exception &e) {
        qCDebug(lcStore, "[Session] token removal failed: %s", e.what());
    }
    if (!removed)
        co_await markRemovalPending();

    if (notifyServer && token && !token->isEmpty())
        co_await notifyLogout(*token);

    ListProvider::instance().reset();
    VodProvider::instance().reset();
    CatalogRepository::reset(); // the profile model with it
    clearGuideCache();
    SessionGuard::clearReported();
    Controller::instance().clearSelection();
}

QCoro::Task<> finishPendingLogout()
{
    const QString mark = QString::fromLatin1(kTokenRemovalPending);
    try {
        if (!LocalStorage::prefValue(mark).toBool())
            co_return;
        co_await LocalStorage::removeToken();
        co_await LocalStorage::removePref(mark);
    } catch (const std::exception &e) {
        qCDebug(lcStore, "[Session] pending token removal failed: %s", e.what());
    }
}

QCoro::Task<> noteSignedIn()
{
    const QString mark = QString::fromLatin1(kTokenRemovalPending);
    try {
        if (LocalStorage::prefValue(mark).isValid())
            co_await LocalStorage::removePref(mark);
    } catch (const std::exception &e) {
        qCDebug(lcStore, "[Session] could not clear the token removal mark: %s", e.what());
    }
}

} // namespace lunor::session
