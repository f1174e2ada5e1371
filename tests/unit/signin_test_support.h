#pragma once
// Shared by the sign-in unit tests: a local store in a throw-away folder with an
// in-memory secure store, a virtual clock, a log capture (to check that no secret is
// ever logged) and a scripted service whose replies the test hands out one by one.

#include "services/local_storage.h"
#include "services/session_guard.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/json.h"

#include "platform/linux_services.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "platform/secure_store.h"

#include "support/memory_secure_store.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <coroutine>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>

namespace lunor::test {

// Every message of the run, for the "never logged" checks.
class SigninLogCapture
{
public:
    SigninLogCapture()
    {
        lines().clear();
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
            lines().append(text);
        });
    }
    ~SigninLogCapture() { qInstallMessageHandler(m_previous); }
    static QStringList &lines()
    {
        static QStringList all;
        return all;
    }
    static bool mentions(const QString &secret)
    {
        for (const QString &l : lines()) {
            if (l.contains(secret))
                return true;
        }
        return false;
    }

private:
    QtMessageHandler m_previous = nullptr;
};

// The local store in a fresh folder, a virtual clock and a clean session guard.
class SigninStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        QLoggingCategory::setFilterRules(QStringLiteral("lunor.*.debug=true"));
        m_previousSecure = platform::Registry::instance().get<platform::SecureStore>();
        m_previousPrefs = platform::Registry::instance().get<platform::Preferences>();
        platform::Registry::instance().provide<platform::SecureStore>(m_secure);
        platform::Registry::instance().provide<platform::Preferences>(platform::createSqlitePreferences());
        LocalStorage::resetForTests();
        SessionGuard::resetForTests();
        blockingWait(LocalStorage::init(m_tmp.filePath(QStringLiteral("store"))));
        Clock::setInstance(m_clock);
    }
    void TearDown() override
    {
        Clock::setInstance(nullptr);
        SessionGuard::resetForTests();
        LocalStorage::resetForTests();
        platform::Registry::instance().provide<platform::SecureStore>(m_previousSecure);
        platform::Registry::instance().provide<platform::Preferences>(m_previousPrefs);
        QLoggingCategory::setFilterRules(QString());
    }

    // Runs posted events (coroutines resumed through the event loop).
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    QTemporaryDir m_tmp;
    std::shared_ptr<MemorySecureStore> m_secure = std::make_shared<MemorySecureStore>();
    std::shared_ptr<VirtualClock> m_clock = std::make_shared<VirtualClock>();
    SigninLogCapture m_log;

private:
    std::shared_ptr<platform::SecureStore> m_previousSecure;
    std::shared_ptr<platform::Preferences> m_previousPrefs;
};

// A service whose requests wait until the test answers them, in order.
class ScriptedService
{
public:
    struct Request
    {
        QString path;
        Json body;
    };

    ScriptedService() = default;
    ScriptedService(const ScriptedService &) = delete;
    ScriptedService &operator=(const ScriptedService &) = delete;
    // Requests still waiting end as a lost connection, so no caller stays suspended.
    ~ScriptedService()
    {
        while (!m_pending.empty())
            fail(std::make_exception_ptr(std::runtime_error("the test ended")));
    }

    // The post function to hand to the object under test.
    auto postFn()
    {
        return [this](QString path, Json body) -> QCoro::Task<Json> { return post(std::move(path), std::move(body)); };
    }

    QCoro::Task<Json> post(QString path, Json body)
    {
        auto slot = std::make_shared<Slot>();
        requests.push_back({path, body});
        m_pending.push_back(slot);
        co_await Wait{slot.get()};
        if (slot->error)
            std::rethrow_exception(slot->error);
        co_return slot->reply;
    }

    int pending() const { return int(m_pending.size()); }
    // Answers the oldest waiting request.
    void reply(Json value)
    {
        auto slot = take();
        slot->reply = std::move(value);
        slot->resume();
    }
    void fail(std::exception_ptr error)
    {
        auto slot = take();
        slot->error = std::move(error);
        slot->resume();
    }

    std::vector<Request> requests;

private:
    struct Slot
    {
        Json reply;
        std::exception_ptr error;
        std::coroutine_handle<> waiter;
        void resume()
        {
            if (waiter)
                std::exchange(waiter, {}).resume();
        }
    };
    struct Wait
    {
        explicit Wait(Slot *s)
            : slot(s)
        {
        }
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) { slot->waiter = h; }
        void await_resume() const noexcept {}
        Slot *slot;
    };
    std::shared_ptr<Slot> take()
    {
        if (m_pending.empty())
            throw std::logic_error("no request is waiting");
        auto slot = m_pending.front();
        m_pending.pop_front();
        return slot;
    }
    std::deque<std::shared_ptr<Slot>> m_pending;
};

} // namespace lunor::test
