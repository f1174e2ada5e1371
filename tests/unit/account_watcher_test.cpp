// The subscription-expiry watcher: which ends show a notice and with what words, once
// per local day (the day stored before the dialog), the guards while a notice is open
// or the navigator is missing, the favourites sync on a change of user, and where "My
// account" leads.

#include "platform/ui/navigator.h"
#include "providers/profile_provider.h"
#include "services/local_storage.h"
#include "widgets/watchers/sablewave_watcher.h"

#include "signin_test_support.h"

#include <QQuickItem>

#include <memory>

using namespace lunor;
using namespace std::chrono_literals;

namespace {

class ExpiryWatcher : public lunor::test::SigninStoreTest
{
protected:
    void SetUp() override
    {
        SigninStoreTest::SetUp();
        qputenv("TZ", "UTC");
        nav.push(new ui::Route(ui::Route::Spec{}));
        nav.attachHost(&host);
        watcher = std::make_unique<SablewaveWatcherState>();
        watcher->setUser([this] { return user; });
        watcher->setSync([this] { ++syncs; });
        watcher->setNavigator([this]() -> ui::Navigator * { return navigatorPresent ? &nav : nullptr; });
        watcher->setExpiresAt([this] { return end; });
        watcher->setDialog([this](ui::Navigator &, QVariantMap properties) -> QCoro::Task<QVariant> {
            dialogs.append(properties);
            pending = std::make_shared<ui::RouteResult>();
            auto result = pending;
            co_return co_await *result;
        });
        watcher->setOpenAccount([this](ui::Navigator &) { ++accountOpens; });
    }
    void TearDown() override
    {
        if (pending && !pending->isDone())
            pending->complete(QVariant());
        watcher.reset();
        nav.detachHost(&host);
        SigninStoreTest::TearDown();
    }

    qint64 now() const { return m_clock->wallNow().toSecsSinceEpoch(); }
    void answer(const QVariant &value)
    {
        ASSERT_TRUE(pending && !pending->isDone());
        pending->complete(value);
        settle();
    }
    void profileChanged()
    {
        watcher->onProfile();
        settle();
    }

    QQuickItem host;
    ui::Navigator nav;
    std::unique_ptr<SablewaveWatcherState> watcher;
    std::optional<QString> user = QStringLiteral("demo");
    std::optional<qint64> end;
    bool navigatorPresent = true;
    int syncs = 0;
    int accountOpens = 0;
    QList<QVariantMap> dialogs;
    std::shared_ptr<ui::RouteResult> pending;
};

TEST_F(ExpiryWatcher, EndsAndTheirWords)
{
    struct Case
    {
        qint64 offset;
        const char *heading; // nullptr: no notice
        const char *text;
    };
    const qint64 hour = 3600;
    // The clock stands at 2026-01-01 00:00 UTC.
    const Case cases[] = {
        {259200, "Your subscription ends soon",
         "It ends on 2026-01-04 (in 3 days). Renew it, or redeem a voucher in My account."},
        {259201, nullptr, nullptr},
        {36 * hour, "Your subscription ends soon",
         "It ends on 2026-01-02 (within a day). Renew it, or redeem a voucher in My account."},
        {50 * hour, "Your subscription ends soon",
         "It ends on 2026-01-03 (in 2 days). Renew it, or redeem a voucher in My account."},
        {-2 * 86400, "Your subscription has expired",
         "It ended on 2025-12-30. Renew it, or redeem a voucher in My account, to keep watching."},
    };
    for (const Case &c : cases) {
        blockingWait(LocalStorage::removePref(QString::fromLatin1(LocalStorage::kExpiryShown)));
        dialogs.clear();
        end = now() + c.offset;
        profileChanged();
        if (!c.heading) {
            EXPECT_TRUE(dialogs.isEmpty()) << c.offset;
            EXPECT_EQ(LocalStorage::getExpiryShownDay(), std::nullopt) << c.offset;
            continue;
        }
        ASSERT_EQ(dialogs.size(), 1) << c.offset;
        EXPECT_EQ(dialogs[0].value("heading").toString(), QString::fromUtf8(c.heading));
        EXPECT_EQ(dialogs[0].value("text").toString(), QString::fromUtf8(c.text));
        answer(false);
    }
    // No known end: never a notice.
    for (std::optional<qint64> none : {std::optional<qint64>(), std::optional<qint64>(0)}) {
        blockingWait(LocalStorage::removePref(QString::fromLatin1(LocalStorage::kExpiryShown)));
        dialogs.clear();
        end = none;
        profileChanged();
        EXPECT_TRUE(dialogs.isEmpty());
    }
}

TEST_F(ExpiryWatcher, OncePerDayEvenWhenLaterOrWhileOpen)
{
    end = now() + 86400;
    profileChanged();
    ASSERT_EQ(dialogs.size(), 1);
    // The day is stored before the dialog answers.
    EXPECT_EQ(LocalStorage::getExpiryShownDay(), QStringLiteral("2026-01-01"));
    EXPECT_TRUE(watcher->noticeOpen());
    // A change while the dialog is open neither stores nor shows again.
    blockingWait(LocalStorage::setExpiryShownDay(QStringLiteral("2025-12-31")));
    profileChanged();
    EXPECT_EQ(dialogs.size(), 1);
    EXPECT_EQ(LocalStorage::getExpiryShownDay(), QStringLiteral("2025-12-31"));
    blockingWait(LocalStorage::setExpiryShownDay(QStringLiteral("2026-01-01")));

    answer(false); // "Later"
    EXPECT_FALSE(watcher->noticeOpen());
    EXPECT_EQ(accountOpens, 0);
    profileChanged();
    EXPECT_EQ(dialogs.size(), 1);

    // The next local day shows it again; dismissing opens nothing either.
    m_clock->advance(24h);
    profileChanged();
    ASSERT_EQ(dialogs.size(), 2);
    answer(QVariant());
    EXPECT_EQ(accountOpens, 0);

    // "My account" opens the account screen.
    m_clock->advance(24h);
    end = now() + 86400;
    profileChanged();
    ASSERT_EQ(dialogs.size(), 3);
    answer(true);
    EXPECT_EQ(accountOpens, 1);
}

TEST_F(ExpiryWatcher, MissingOrVanishingNavigator)
{
    end = now() + 3600;
    navigatorPresent = false;
    profileChanged();
    EXPECT_TRUE(dialogs.isEmpty());
    EXPECT_EQ(LocalStorage::getExpiryShownDay(), std::nullopt);
    EXPECT_FALSE(watcher->noticeOpen());

    // The next change with a navigator works.
    navigatorPresent = true;
    profileChanged();
    EXPECT_EQ(dialogs.size(), 1);
    answer(false);

    // A navigator whose host went away after the day was stored: no dialog, the day is
    // spent.
    blockingWait(LocalStorage::removePref(QString::fromLatin1(LocalStorage::kExpiryShown)));
    nav.detachHost(&host);
    profileChanged();
    EXPECT_EQ(dialogs.size(), 1);
    EXPECT_EQ(LocalStorage::getExpiryShownDay(), QStringLiteral("2026-01-01"));
    EXPECT_FALSE(watcher->noticeOpen());
    nav.attachHost(&host);
}

TEST_F(ExpiryWatcher, FavouritesSyncFollowsTheSignedInUser)
{
    profileChanged();
    profileChanged();
    EXPECT_EQ(syncs, 1);
    user = QStringLiteral("other");
    profileChanged();
    EXPECT_EQ(syncs, 2);
    // Signed out, then the same user again: a new sync.
    user.reset();
    profileChanged();
    EXPECT_EQ(watcher->lastUser(), std::nullopt);
    user = QStringLiteral("other");
    profileChanged();
    EXPECT_EQ(syncs, 3);
    // It listens to the profile notifier by itself.
    user = QStringLiteral("third");
    ProfileProvider::instance().reset();
    settle();
    EXPECT_EQ(syncs, 4);
}

TEST_F(ExpiryWatcher, FocusAttemptsRunOnTheClock)
{
    end = now() + 3600;
    int requests = 0;
    QObject::connect(watcher.get(), &SablewaveWatcherState::focusMyAccountRequested, [&] { ++requests; });
    profileChanged();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0].value("watcher").value<QObject *>(), watcher.get());
    m_clock->advance(49ms);
    EXPECT_EQ(requests, 0);
    m_clock->advance(1s);
    EXPECT_EQ(requests, 3);
    answer(false);
}

} // namespace
