#pragma once
// Shared by the guide, reminder, history and search unit tests: a local store in a
// throw-away folder, a virtual clock, a navigator that builds the route table's routes
// (no host: routes leave at once), published channel and film lists, and answers a test
// hands out later.

#include "focusNodes/controller.h"
#include "model/list.h"
#include "model/vod.h"
#include "platform/ui/navigator.h"
#include "providers/list_provider.h"
#include "providers/vod_provider.h"
#include "routes/routes.h"
#include "services/local_storage.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/json.h"

#include "signin_test_support.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <coroutine>
#include <memory>
#include <optional>

namespace lunor::test {

// A value the test hands to a waiting coroutine later (a PIN answer, a dialog's
// choice, a fetch). Awaiting it after it was given resumes at once.
template<class T>
class Later
{
public:
    QCoro::Task<T> wait()
    {
        auto s = m_state;
        if (!s->value) {
            ++s->waiting;
            co_await Awaiter{s.get()};
        }
        co_return *s->value;
    }
    void give(T value)
    {
        m_state->value = std::move(value);
        auto waiters = std::exchange(m_state->waiters, {});
        m_state->waiting = 0;
        for (auto h : waiters)
            h.resume();
    }
    int waiting() const { return m_state->waiting; }
    bool given() const { return m_state->value.has_value(); }

private:
    struct State
    {
        std::optional<T> value;
        std::vector<std::coroutine_handle<>> waiters;
        int waiting = 0;
    };
    struct Awaiter
    {
        State *s;
        bool await_ready() const noexcept { return s->value.has_value(); }
        void await_suspend(std::coroutine_handle<> h) { s->waiters.push_back(h); }
        void await_resume() const noexcept {}
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

inline QDateTime utcAt(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}

// Sets the process's local time zone for the life of the object.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char *zone)
        : m_previous(qgetenv("TZ"))
        , m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_had)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_previous;
    bool m_had;
};

// A guide entry from epoch milliseconds (none: no time).
inline EPG entryAt(const QString &title, std::optional<qint64> startMs, std::optional<qint64> stopMs)
{
    return EPG(startMs ? QString::number(*startMs) : QString(), stopMs ? QString::number(*stopMs) : QString(), title);
}

inline ListModelPtr makeChannel(const QString &id, const QString &name, const QString &number = {},
                                std::vector<EPG> epg = {}, const QString &epgFile = {}, int archiveDays = 0)
{
    auto channel = std::make_shared<ListModel>(ListModel::fromJson(Json::object({
        {"id", id},
        {"channel_name", name},
        {"channel_number", number},
        {"channel_url", QString("https://panel.example/live/u/p/" + id + ".ts")},
        {"channel_image", QString("https://img.example/" + id + ".png")},
        {"epg_file", epgFile},
        {"tv_archive_days", archiveDays},
    })));
    if (!epg.empty())
        channel->setEpg(std::move(epg));
    return channel;
}

// The sign-in tests' store, clock and log capture, plus a navigator with the route
// table and clean shared state.
class GuideStoreTest : public SigninStoreTest
{
protected:
    void SetUp() override
    {
        SigninStoreTest::SetUp();
        Controller::instance().resetForTests();
        ListProvider::instance().reset();
        VodProvider::instance().reset();
        routes::install(m_nav);
    }
    void TearDown() override
    {
        settle();
        Controller::instance().resetForTests();
        ListProvider::instance().reset();
        VodProvider::instance().reset();
        SigninStoreTest::TearDown();
    }

    void publish(std::vector<ListModelPtr> channels)
    {
        ListProvider::instance().updateListModel(makeChannelList(std::move(channels)));
    }

    // Parental control on with `channelId` locked.
    void lock(const QString &channelId)
    {
        blockingWait(LocalStorage::setParentalPin(QStringLiteral("1234")));
        blockingWait(LocalStorage::toggleLockedChannel(channelId));
    }

    QStringList screens() const
    {
        QStringList out;
        for (ui::Route *r : m_nav.stack())
            out.append(r->screen());
        return out;
    }
    ui::Route *top() const { return m_nav.currentRoute(); }

    qint64 now() const { return m_clock->wallNowMs(); }

    ui::Navigator m_nav;
};

} // namespace lunor::test
