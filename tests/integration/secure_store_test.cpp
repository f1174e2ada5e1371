// The secure key store against the real keyring: the test command runs the suite in a
// private session D-Bus with a throw-away, unlocked gnome-keyring. The "no keyring"
// case runs in a child process of this program whose session bus leads nowhere.

#include "services/local_storage.h"
#include "utils/async.h"

#include "platform/preferences.h"
#include "platform/registry.h"
#include "platform/secure_store.h"

#include <QCoroTask>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using lunor::blockingWait;
using lunor::LocalStorage;
using lunor::platform::Preferences;
using lunor::platform::Registry;
using lunor::platform::SecureStore;
using lunor::platform::SecureStoreError;

namespace {

// Whether any file under `dir` holds `needle`.
bool folderContains(const QString &dir, const QString &needle)
{
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle.toUtf8()))
            return true;
    }
    return false;
}

const char *const kChildVariable = "LUNOR_SECURE_STORE_CHILD";
const QString kRunOnlyToken = QStringLiteral("run-only-token-5c1e9b");

// The real Linux services, whatever the registry held before.
class RealStores : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previousSecure = Registry::instance().get<SecureStore>();
        m_previousPrefs = Registry::instance().get<Preferences>();
        Registry::instance().provide<SecureStore>(m_store);
        Registry::instance().provide<Preferences>(lunor::platform::createSqlitePreferences());
        LocalStorage::resetForTests();
        ASSERT_TRUE(m_tmp.isValid());
    }
    void TearDown() override
    {
        LocalStorage::resetForTests();
        Registry::instance().provide<SecureStore>(m_previousSecure);
        Registry::instance().provide<Preferences>(m_previousPrefs);
    }

    QString folder(const char *name) const { return m_tmp.filePath(QString::fromLatin1(name)); }
    static void openAt(const QString &dir)
    {
        LocalStorage::resetForTests();
        blockingWait(LocalStorage::init(dir));
    }

    std::shared_ptr<SecureStore> m_store = lunor::platform::createKeychainSecureStore();
    QTemporaryDir m_tmp;

private:
    std::shared_ptr<SecureStore> m_previousSecure;
    std::shared_ptr<Preferences> m_previousPrefs;
};

class SecureStoreTest : public RealStores {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsSet(kChildVariable))
            GTEST_SKIP() << "a child run of SecureStoreNoKeyring";
        RealStores::SetUp();
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            << "needs a session D-Bus with an unlocked keyring: run under dbus-run-session with "
               "gnome-keyring-daemon --unlock --components=secrets";
    }
};

TEST_F(SecureStoreTest, ThePlatformStoreWritesReadsAndRemovesEntries)
{
    const QString service = QStringLiteral("lunor-live-tests:") + m_tmp.path();
    const QString key = QStringLiteral("auth_token");
    EXPECT_EQ(blockingWait(m_store->read(service, key)), std::nullopt);
    EXPECT_NO_THROW(blockingWait(m_store->remove(service, key))); // removing nothing succeeds

    const QString value = QStringLiteral("välue with spaces, \"quotes\" and 🔑");
    blockingWait(m_store->write(service, key, value));
    EXPECT_EQ(blockingWait(m_store->read(service, key)), value);
    EXPECT_EQ(blockingWait(m_store->read(service + QStringLiteral("-other"), key)), std::nullopt);
    blockingWait(m_store->write(service, key, QStringLiteral("second")));
    EXPECT_EQ(blockingWait(m_store->read(service, key)), QStringLiteral("second"));
    blockingWait(m_store->remove(service, key));
    EXPECT_EQ(blockingWait(m_store->read(service, key)), std::nullopt);
}

TEST_F(SecureStoreTest, TokenAndPinSurviveARestartAndStayOutOfTheDataFolder)
{
    const QString dir = folder("a");
    const QString token = QStringLiteral("eyJ1IjoiZGVtbyIsInAiOiJsdW5vci1kZW1vIn0=");
    openAt(dir);
    EXPECT_EQ(LocalStorage::getToken(), std::nullopt);
    blockingWait(LocalStorage::setToken(token));
    blockingWait(LocalStorage::setParentalPin(QStringLiteral("1357")));
    blockingWait(LocalStorage::setLanguage(QStringLiteral("German")));
    const QString record = LocalStorage::getParentalPin().value_or(QString());

    openAt(dir);
    EXPECT_EQ(LocalStorage::getToken(), token);
    EXPECT_EQ(LocalStorage::getParentalPin(), record);
    EXPECT_TRUE(LocalStorage::checkParentalPin(QStringLiteral("1357")));
    EXPECT_FALSE(LocalStorage::checkParentalPin(QStringLiteral("1358")));
    EXPECT_EQ(LocalStorage::getLanguage(), QStringLiteral("German"));
    for (const QString &secret : {token, record, QStringLiteral("1357")})
        EXPECT_FALSE(folderContains(dir, secret)) << qPrintable(secret);

    blockingWait(LocalStorage::removeToken());
    blockingWait(LocalStorage::setParentalPin(std::nullopt));
    openAt(dir);
    EXPECT_EQ(LocalStorage::getToken(), std::nullopt);
    EXPECT_FALSE(LocalStorage::isParentalEnabled());
}

TEST_F(SecureStoreTest, EachDataFolderKeepsItsOwnSecrets)
{
    openAt(folder("one"));
    blockingWait(LocalStorage::setToken(QStringLiteral("token-one")));
    openAt(folder("two"));
    EXPECT_EQ(LocalStorage::getToken(), std::nullopt);
    blockingWait(LocalStorage::setToken(QStringLiteral("token-two")));
    openAt(folder("one"));
    EXPECT_EQ(LocalStorage::getToken(), QStringLiteral("token-one"));
    blockingWait(LocalStorage::removeToken());
    openAt(folder("two"));
    EXPECT_EQ(LocalStorage::getToken(), QStringLiteral("token-two"));
    blockingWait(LocalStorage::removeToken());
}

TEST_F(SecureStoreTest, UnawaitedWritesLandInTheOrderTheyWereIssued)
{
    const QString dir = folder("order");
    openAt(dir);
    {
        QCoro::Task<> first = LocalStorage::setToken(QStringLiteral("first"));
        QCoro::Task<> second = LocalStorage::setToken(QStringLiteral("second"));
        QCoro::Task<> gone = LocalStorage::removeToken();
        QCoro::Task<> third = LocalStorage::setToken(QStringLiteral("third"));
        EXPECT_EQ(LocalStorage::getToken(), QStringLiteral("third"));
        blockingWait(std::move(first));
        blockingWait(std::move(second));
        blockingWait(std::move(gone));
        blockingWait(std::move(third));
    }
    openAt(dir);
    EXPECT_EQ(LocalStorage::getToken(), QStringLiteral("third"));
    blockingWait(LocalStorage::removeToken());
}

class SecureStoreNoKeyring : public RealStores {
protected:
    // The child's part: runs with a session bus address that leads nowhere.
    void runAsChild()
    {
        const QString dir = QDir(qEnvironmentVariable(kChildVariable)).filePath(QStringLiteral("data"));
        try {
            blockingWait(m_store->write(QStringLiteral("lunor-live-tests"), QStringLiteral("probe"), QStringLiteral("x")));
            FAIL() << "the keyring write succeeded without a bus";
        } catch (const SecureStoreError &e) {
            EXPECT_EQ(e.kind(), SecureStoreError::Kind::Unavailable) << e.what();
        }

        openAt(dir);
        EXPECT_EQ(LocalStorage::getToken(), std::nullopt);
        blockingWait(LocalStorage::setToken(kRunOnlyToken));
        EXPECT_EQ(LocalStorage::getToken(), kRunOnlyToken);
        // A PIN that would be gone after a restart fails its setter instead.
        EXPECT_THROW(blockingWait(LocalStorage::setParentalPin(QStringLiteral("1111"))), SecureStoreError);
        blockingWait(LocalStorage::setLanguage(QStringLiteral("Turkish")));

        openAt(dir);
        EXPECT_EQ(LocalStorage::getToken(), std::nullopt);
        EXPECT_EQ(LocalStorage::getLanguage(), QStringLiteral("Turkish"));
    }
};

// This test runs itself again as a child process without a keyring, then checks that
// the child kept the token for its run only and wrote it nowhere.
TEST_F(SecureStoreNoKeyring, TheTokenLastsForTheRunOnlyAndIsWrittenNowhere)
{
    if (qEnvironmentVariableIsSet(kChildVariable)) {
        runAsChild();
        return;
    }
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), scratch.path());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + scratch.filePath(QStringLiteral("no-bus")));
    env.remove(QStringLiteral("DISPLAY")); // no bus may be started for an X session either
    for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString path = scratch.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(QDir().mkpath(path));
        env.insert(QString::fromLatin1(name), path);
    }
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("lunor.store.debug=true"));

    const auto *self = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(QLatin1String(self->test_suite_name()),
                                                            QLatin1String(self->name()))});
    ASSERT_TRUE(child.waitForFinished(120'000));
    const QString output = QString::fromUtf8(child.readAll());
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << qPrintable(output);
    EXPECT_EQ(child.exitCode(), 0) << qPrintable(output);
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << qPrintable(output);
    // One line for each of the child's two starts, none for its writes.
    EXPECT_EQ(output.count(QStringLiteral("the session will not be kept")), 2) << qPrintable(output);
    EXPECT_FALSE(output.contains(kRunOnlyToken)) << qPrintable(output);
    EXPECT_FALSE(folderContains(scratch.path(), kRunOnlyToken));
}

} // namespace
