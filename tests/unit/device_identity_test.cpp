// DeviceIdentity over a real SQLite preference file in a throw-away folder.

#include "services/device_identity.h"
#include "services/local_storage.h"
#include "utils/async.h"

#include "platform/preferences.h"
#include "platform/registry.h"
#include "platform/secure_store.h"
#include "platform/services.h"

#include <QCoroTask>

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace lunor;
using platform::Registry;

namespace {

// The computer's name of a test; `failing` makes the service throw.
class FakeDeviceInfo final : public platform::DeviceInfo {
public:
    QString name;
    bool failing = false;
    // Counts the questions put to the service, so a test can tell a remembered name from one asked
    // for again. It is mutable because computerName() is const.
    mutable int asked = 0;
    QString computerName() const override
    {
        // Counted before the throw, so a failed question counts as well.
        ++asked;
        if (failing)
            throw std::runtime_error("no name");
        return name;
    }
};

// A keyring that has nothing and keeps nothing: the identity needs none.
class EmptySecureStore final : public platform::SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString, QString) override { co_return std::nullopt; }
    QCoro::Task<> write(QString, QString, QString) override { co_return; }
    QCoro::Task<> remove(QString, QString) override { co_return; }
};

// The third group must begin with the version digit 4 and the fourth with 8, 9, a or b, the
// variant bits. The anchors and the lower-case classes refuse braces and capitals.
const QRegularExpression kUuidV4(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));

// Replaces three services in the process-wide registry for each test and puts the earlier ones
// back afterwards. The preference store is the real SQLite one, so a uid is written to a file and
// read again.
class DeviceIdentityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        // The earlier services must be fetched before the provide calls below replace them.
        m_previousInfo = Registry::instance().get<platform::DeviceInfo>();
        m_previousSecure = Registry::instance().get<platform::SecureStore>();
        m_previousPrefs = Registry::instance().get<platform::Preferences>();
        Registry::instance().provide<platform::DeviceInfo>(m_info);
        Registry::instance().provide<platform::SecureStore>(std::make_shared<EmptySecureStore>());
        Registry::instance().provide<platform::Preferences>(platform::createSqlitePreferences());
        // Both keep state between calls, so they are reset before the store is opened with the new
        // services.
        DeviceIdentity::resetForTests();
        LocalStorage::resetForTests();
        open();
    }
    void TearDown() override
    {
        // Runs before the fixture's members are destroyed, so the store is let go before m_tmp
        // removes its folder.
        LocalStorage::resetForTests();
        DeviceIdentity::resetForTests();
        Registry::instance().provide<platform::DeviceInfo>(m_previousInfo);
        Registry::instance().provide<platform::SecureStore>(m_previousSecure);
        Registry::instance().provide<platform::Preferences>(m_previousPrefs);
    }

    QString dir() const { return m_tmp.filePath(QStringLiteral("store")); }
    void open() { blockingWait(LocalStorage::init(dir())); }
    // Stands in for the next run of the program: the storage state is dropped and the same folder
    // is loaded again.
    void reopen()
    {
        LocalStorage::resetForTests();
        open();
    }

    std::shared_ptr<FakeDeviceInfo> m_info = std::make_shared<FakeDeviceInfo>();
    QTemporaryDir m_tmp;

private:
    std::shared_ptr<platform::DeviceInfo> m_previousInfo;
    std::shared_ptr<platform::SecureStore> m_previousSecure;
    std::shared_ptr<platform::Preferences> m_previousPrefs;
};

TEST(DeviceUidTest, NewUidsAreRandomVersionFourUuids)
{
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString uid = DeviceIdentity::newUid();
        ASSERT_EQ(uid.size(), 36);
        ASSERT_TRUE(kUuidV4.match(uid).hasMatch()) << qPrintable(uid);
        seen.insert(uid);
    }
    // A set keeps equal strings once, so 200 entries mean that no uid came twice.
    EXPECT_EQ(seen.size(), 200);
}

TEST_F(DeviceIdentityTest, TheUidIsMadeOnceStoredAndKeptAcrossRuns)
{
    EXPECT_EQ(LocalStorage::getDeviceUid(), std::nullopt);
    const QString first = blockingWait(DeviceIdentity::uid());
    EXPECT_TRUE(kUuidV4.match(first).hasMatch()) << qPrintable(first);
    // Position 14 is the start of the third group (8 + 1 + 4 + 1), and position 19 the start of
    // the fourth.
    EXPECT_EQ(first[14], QLatin1Char('4'));
    EXPECT_TRUE(QStringLiteral("89ab").contains(first[19]));
    EXPECT_EQ(LocalStorage::getDeviceUid(), first);
    EXPECT_EQ(blockingWait(DeviceIdentity::uid()), first);

    reopen();
    EXPECT_EQ(blockingWait(DeviceIdentity::uid()), first);

    // Two first calls at once agree on one uid.
    blockingWait(LocalStorage::removePref(QStringLiteral("device_uid")));
    // A QCoro task starts running when it is called, so both calls are under way before either is
    // waited for.
    QCoro::Task<QString> a = DeviceIdentity::uid();
    QCoro::Task<QString> b = DeviceIdentity::uid();
    const QString made = blockingWait(std::move(a));
    EXPECT_EQ(blockingWait(std::move(b)), made);
    // Removing the preference was enough to get a new uid, so the old one is not remembered
    // outside the store.
    EXPECT_NE(made, first);
}

TEST_F(DeviceIdentityTest, AStoredUidIsUsedAsItIsAndAnEmptyOneIsReplaced)
{
    // This text is not a UUID. A stored value is not checked for its form, since changing it would
    // give the device another identity.
    blockingWait(LocalStorage::setDeviceUid(QStringLiteral("from-an-earlier-version")));
    EXPECT_EQ(blockingWait(DeviceIdentity::uid()), QStringLiteral("from-an-earlier-version"));

    // An empty value is present but useless as an identity, so it is treated like a missing one
    // and overwritten.
    blockingWait(LocalStorage::setDeviceUid(QString()));
    const QString made = blockingWait(DeviceIdentity::uid());
    EXPECT_TRUE(kUuidV4.match(made).hasMatch()) << qPrintable(made);
    EXPECT_EQ(LocalStorage::getDeviceUid(), made);
}

TEST_F(DeviceIdentityTest, AFailedWriteOfANewUidReachesTheCaller)
{
    // A connection name of its own keeps this raw connection apart from the one the store uses.
    const QString name = QStringLiteral("device-identity-test-raw");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QDir(dir()).filePath(QStringLiteral("preferences.sqlite")));
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        // The trigger refuses each insert into the preferences table while reads go on working, so
        // only the write of a new uid fails.
        ASSERT_TRUE(query.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON preferences "
                                              "BEGIN SELECT RAISE(ABORT, 'refused'); END")))
            << qPrintable(query.lastError().text());
    }
    // The inner block has ended, so the database handle and the query are gone. Qt requires that
    // before a connection is removed.
    QSqlDatabase::removeDatabase(name);

    EXPECT_THROW(blockingWait(DeviceIdentity::uid()), platform::PreferenceError);
    EXPECT_THROW(blockingWait(DeviceIdentity::fields()), platform::PreferenceError);
    // The refused uid must not stay readable in memory either, or this run would use an identity
    // the file does not hold.
    EXPECT_EQ(LocalStorage::getDeviceUid(), std::nullopt);
}

TEST_F(DeviceIdentityTest, TheNameIsTheTrimmedComputerNameOrTheFallbackWorkedOutOncePerRun)
{
    struct Case {
        const char *computer;
        bool failing;
        const char *shown;
    };
    const Case cases[] = {
        {"  living-room \n", false, "living-room"},
        {"   ", false, "LUNOR device"},
        {"", false, "LUNOR device"},
        {"ignored", true, "LUNOR device"},
    };
    for (const Case &c : cases) {
        // The name is remembered for the run, so without this reset the second case would get the
        // first one's answer.
        DeviceIdentity::resetForTests();
        m_info->name = QString::fromUtf8(c.computer);
        m_info->failing = c.failing;
        m_info->asked = 0;
        EXPECT_EQ(blockingWait(DeviceIdentity::name()), QString::fromLatin1(c.shown)) << c.computer;
        // Remembered for the run: a new computer name does not show.
        m_info->name = QStringLiteral("renamed");
        m_info->failing = false;
        EXPECT_EQ(blockingWait(DeviceIdentity::name()), QString::fromLatin1(c.shown)) << c.computer;
        // One question for two calls, also when that question threw: the fallback is remembered
        // just as a real name is.
        EXPECT_EQ(m_info->asked, 1);
    }

    // No device-information service at all.
    DeviceIdentity::resetForTests();
    Registry::instance().provide<platform::DeviceInfo>(nullptr);
    EXPECT_EQ(blockingWait(DeviceIdentity::name()), QStringLiteral("LUNOR device"));
}

TEST_F(DeviceIdentityTest, FieldsAreTheNameThenTheUid)
{
    m_info->name = QStringLiteral("Kitchen TV");
    const Json fields = blockingWait(DeviceIdentity::fields());
    // Compares the exact bytes, which fixes the order of the keys and the compact form as well as
    // the values.
    EXPECT_EQ(fields.serialize(), QByteArray("{\"device\":\"Kitchen TV\",\"uid\":\"")
                                      + LocalStorage::getDeviceUid().value_or(QString()).toLatin1() + "\"}");
}

} // namespace
