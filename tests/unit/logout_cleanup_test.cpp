// The logout clean-up: the token goes (even when the notice cannot be sent), the
// lists, selection and session flag are reset, and what belongs to the device stays.

#include "focusNodes/controller.h"
#include "model/list.h"
#include "model/vod.h"
#include "providers/list_provider.h"
#include "providers/vod_provider.h"
#include "services/local_storage.h"
#include "services/sablewave_backend.h"
#include "services/session.h"
#include "services/session_guard.h"
#include "utils/async.h"

#include "platform/linux_services.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "platform/secure_store.h"

#include <QMap>
#include <QTemporaryDir>

#include "support/memory_secure_store.h"

#include <gtest/gtest.h>

#include <memory>

using namespace lunor;
using lunor::platform::Preferences;
using lunor::platform::Registry;
using lunor::platform::SecureStore;
using lunor::platform::SecureStoreError;

namespace {


class LogoutCleanup : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        m_previousSecure = Registry::instance().get<SecureStore>();
        m_previousPrefs = Registry::instance().get<Preferences>();
        Registry::instance().provide<SecureStore>(m_secure);
        Registry::instance().provide<Preferences>(lunor::platform::createSqlitePreferences());
        LocalStorage::resetForTests();
        SessionGuard::resetForTests();
        Controller::instance().resetForTests();
        blockingWait(LocalStorage::init(m_tmp.filePath(QStringLiteral("store"))));
    }
    void TearDown() override
    {
        ListProvider::instance().reset();
        VodProvider::instance().reset();
        Controller::instance().resetForTests();
        SessionGuard::resetForTests();
        LocalStorage::resetForTests();
        Registry::instance().provide<SecureStore>(m_previousSecure);
        Registry::instance().provide<Preferences>(m_previousPrefs);
    }

    // A signed-in account with lists, a selection and an already signalled revocation.
    void signIn()
    {
        m_token = SablewaveBackend::token(QStringLiteral("anna"), QStringLiteral("secret"));
        blockingWait(LocalStorage::setToken(m_token));
        blockingWait(LocalStorage::setParentalPin(QStringLiteral("1234")));
        blockingWait(LocalStorage::setLastChannel(QStringLiteral("https://panel.example/live/anna/secret/1.ts"),
                                                  QStringLiteral("News")));
        auto channels = std::make_shared<ChannelVector>();
        channels->push_back(std::make_shared<ListModel>());
        ListProvider::instance().updateListModel(std::move(channels));
        VodProvider::instance().updateListModel(std::make_shared<const VodVector>());
        Controller::instance().setSelectedChannelIndex(0);
        Controller::instance().setSelectedVodIndex(2);
        Controller::instance().setCurrentFocusNode(3);
        SessionGuard::reportUnauthorized(m_token);
        ASSERT_TRUE(SessionGuard::reported());
        ASSERT_EQ(SessionGuard::revoked(), 1);
    }

    void restart()
    {
        LocalStorage::resetForTests();
        blockingWait(LocalStorage::init(m_tmp.filePath(QStringLiteral("store"))));
    }

    void expectSignedOutAndReset()
    {
        EXPECT_EQ(LocalStorage::getToken(), std::nullopt);
        EXPECT_FALSE(ListProvider::instance().hasList());
        EXPECT_FALSE(VodProvider::instance().hasList());
        EXPECT_EQ(Controller::instance().selectedChannelIndex(), -1);
        EXPECT_EQ(Controller::instance().selectedVodIndex(), -1);
        EXPECT_EQ(Controller::instance().currentFocusNode(), -1);
        EXPECT_FALSE(SessionGuard::reported());
        // What belongs to the device stays.
        EXPECT_TRUE(LocalStorage::checkParentalPin(QStringLiteral("1234")));
        EXPECT_EQ(LocalStorage::getLastChannelUrl().has_value(), true);
    }

    QTemporaryDir m_tmp;
    std::shared_ptr<lunor::test::MemorySecureStore> m_secure = std::make_shared<lunor::test::MemorySecureStore>();
    QString m_token;

private:
    std::shared_ptr<SecureStore> m_previousSecure;
    std::shared_ptr<Preferences> m_previousPrefs;
};

TEST_F(LogoutCleanup, WithNoticeRemovesTokenAndResetsEverything)
{
    signIn();
    blockingWait(session::logoutCleanup());
    expectSignedOutAndReset();
    EXPECT_FALSE(m_secure->entries.contains(QString::fromLatin1(LocalStorage::kAuthToken)));

    // A new session can be revoked again.
    blockingWait(LocalStorage::setToken(m_token));
    SessionGuard::reportUnauthorized(m_token);
    EXPECT_EQ(SessionGuard::revoked(), 2);
}

TEST_F(LogoutCleanup, SilentOrWithoutTokenStillResets)
{
    for (const bool notify : {false, true}) {
        signIn();
        if (notify)
            blockingWait(LocalStorage::removeToken()); // nothing to tell the service
        blockingWait(session::logoutCleanup(notify));
        expectSignedOutAndReset();
        SessionGuard::resetForTests();
    }
}

TEST_F(LogoutCleanup, FailedRemovalIsFinishedAtTheNextStart)
{
    const QString mark = QString::fromLatin1(session::kTokenRemovalPending);
    signIn();
    m_secure->failRemovals = true;
    blockingWait(session::logoutCleanup());
    // Gone from memory for this run, and everything else reset.
    expectSignedOutAndReset();
    EXPECT_TRUE(LocalStorage::prefValue(mark).toBool());

    // Next start, keyring still locked: the token is not read back as a session and
    // the mark stays.
    restart();
    ASSERT_EQ(LocalStorage::getToken(), m_token); // what the keyring still holds
    blockingWait(session::finishPendingLogout());
    EXPECT_EQ(LocalStorage::getToken(), std::nullopt);
    EXPECT_TRUE(LocalStorage::prefValue(mark).toBool());

    // The start after that, with the keyring working: removed for good.
    m_secure->failRemovals = false;
    restart();
    blockingWait(session::finishPendingLogout());
    EXPECT_EQ(LocalStorage::getToken(), std::nullopt);
    EXPECT_FALSE(m_secure->entries.contains(QString::fromLatin1(LocalStorage::kAuthToken)));
    EXPECT_FALSE(LocalStorage::prefValue(mark).isValid());
}

TEST_F(LogoutCleanup, SignInInTheSameRunCancelsThePendingRemoval)
{
    const QString mark = QString::fromLatin1(session::kTokenRemovalPending);
    signIn();
    m_secure->failRemovals = true;
    blockingWait(session::logoutCleanup());
    m_secure->failRemovals = false;
    SessionGuard::resetForTests();
    signIn();
    blockingWait(session::noteSignedIn());
    EXPECT_FALSE(LocalStorage::prefValue(mark).isValid());
    restart();
    blockingWait(session::finishPendingLogout());
    EXPECT_EQ(LocalStorage::getToken(), m_token);
}

} // namespace
