/*
 * Gives each test its own process-wide state. SetUp keeps the secure store and preferences found
 * in the registry, puts fresh ones in their place, installs the virtual clock and then opens the
 * local store, so that nothing the store reads from them comes from outside the test; TearDown
 * ends by putting the kept ones back. The maker functions go through the models' fromJson, so a
 * test's channels and films are parsed from maps and not assembled by hand. The url helpers spell
 * out the same addresses as the makers, and the two must change together.
 */
#pragma once
// What the Discover tests share: a throw-away local store on a virtual clock, channels
// and films made from the adapter's maps, and guide entries in epoch seconds.

#include "focusNodes/controller.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "platform/secure_store.h"
#include "providers/list_provider.h"
#include "providers/vod_provider.h"
#include "services/local_storage.h"
#include "support/memory_secure_store.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

namespace lunor::test {

// The process's local zone for one test (glibc reads TZ again after tzset).
class ScopedZone
{
public:
    // getenv's result is copied before setenv runs, as setenv may invalidate that pointer.
    explicit ScopedZone(const char *zone)
    {
        if (const char *old = std::getenv("TZ"))
            m_old = old;
        m_had = std::getenv("TZ") != nullptr;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedZone()
    {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string m_old;
    // Tells an unset TZ from an empty one, so the destructor can remove the variable instead of
    // leaving it empty.
    bool m_had = false;
};

class DiscoverStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        m_previousSecure = platform::Registry::instance().get<platform::SecureStore>();
        m_previousPrefs = platform::Registry::instance().get<platform::Preferences>();
        platform::Registry::instance().provide<platform::SecureStore>(std::make_shared<MemorySecureStore>());
        platform::Registry::instance().provide<platform::Preferences>(platform::createSqlitePreferences());
        Clock::setInstance(m_clock);
        // Drops the state an earlier test left in LocalStorage before init opens the new path.
        LocalStorage::resetForTests();
        // The path lies in this fixture's temporary directory, so no two tests share stored counts
        // or history.
        blockingWait(LocalStorage::init(m_tmp.filePath(QStringLiteral("store"))));
        ListProvider::instance().reset();
        VodProvider::instance().reset();
        Controller::instance().resetForTests();
    }
    void TearDown() override
    {
        ListProvider::instance().reset();
        VodProvider::instance().reset();
        LocalStorage::resetForTests();
        Clock::setInstance(nullptr);
        platform::Registry::instance().provide<platform::SecureStore>(m_previousSecure);
        platform::Registry::instance().provide<platform::Preferences>(m_previousPrefs);
    }

    qint64 nowSec() const { return m_clock->wallNowMs() / 1000; }
    // Converts from local time, so a ScopedZone must already be in place when this is called.
    void setLocalTime(const QDateTime &local) { m_clock->setWallTime(local.toUTC()); }

    std::shared_ptr<VirtualClock> m_clock = std::make_shared<VirtualClock>();
    // Deleted with its contents when the fixture is destroyed, which is after TearDown has reset
    // the store.
    QTemporaryDir m_tmp;

private:
    std::shared_ptr<platform::SecureStore> m_previousSecure;
    std::shared_ptr<platform::Preferences> m_previousPrefs;
};

// A guide entry from epoch seconds.
inline Json entry(qint64 start, qint64 stop, const QString &title)
{
    // Times travel as decimal strings, not as JSON numbers.
    return Json::object({{QStringLiteral("start"), Json(QString::number(start))},
                         {QStringLiteral("stop"), Json(QString::number(stop))},
                         {QStringLiteral("title"), Json(title)}});
}

inline ListModelPtr channel(const QString &id, const QString &name, const QString &number = {},
                            std::vector<Json> guide = {}, const QString &epgFile = {})
{
    // The number, epg_file and epg keys are written even when empty, so each map has the same
    // shape.
    Json map = Json::object({
        {QStringLiteral("id"), Json(id)},
        {QStringLiteral("channel_name"), Json(name)},
        {QStringLiteral("channel_number"), Json(number)},
        {QStringLiteral("channel_url"), Json(QStringLiteral("https://tv.test/channels/") + id + QStringLiteral(".ts"))},
        {QStringLiteral("channel_image"), Json(QStringLiteral("https://tv.test/img/") + id + QStringLiteral(".png"))},
        {QStringLiteral("epg_file"), Json(epgFile)},
        {QStringLiteral("epg"), Json(Json::Array(guide.begin(), guide.end()))},
    });
    return std::make_shared<ListModel>(ListModel::fromJson(map));
}

inline QString channelUrl(const QString &id)
{
    return QStringLiteral("https://tv.test/channels/") + id + QStringLiteral(".ts");
}

inline VodModel film(const QString &id, const QString &name, const QString &number = {})
{
    return VodModel::fromJson(Json::object({
        {QStringLiteral("id"), Json(id)},
        {QStringLiteral("name"), Json(name)},
        {QStringLiteral("number"), Json(number)},
        {QStringLiteral("url"), Json(QStringLiteral("https://tv.test/films/") + id + QStringLiteral(".mp4"))},
    }));
}

inline QString filmUrl(const QString &id)
{
    return QStringLiteral("https://tv.test/films/") + id + QStringLiteral(".mp4");
}

} // namespace lunor::test
