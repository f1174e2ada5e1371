// The shared change notifiers: flag transitions, synchronous ordered notification,
// and the profile's expiry test.

#include "model/list.h"
#include "model/vod.h"
#include "providers/list_provider.h"
#include "providers/local_storage_notifier.h"
#include "providers/profile_provider.h"
#include "providers/vod_provider.h"
#include "utils/clock.h"

#include <QDate>
#include <QDateTime>
#include <QTest>
#include <QThread>
#include <QTime>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

using namespace lunor;

namespace {

// Records every notification of `sender` while alive.
template <class Notifier>
struct Listener
{
    // The lambda captures `this`, so a Listener has to stay where it was built. `count` is
    // declared before `connection` and is therefore already 0 when the connection is made.
    explicit Listener(Notifier &n)
        : connection(QObject::connect(&n, &Notifier::changed, [this] { ++count; }))
    {
    }
    // The notifiers are singletons that outlive the test body. Without this disconnect, the resets
    // in TearDown would increment the counter of a destroyed Listener.
    ~Listener() { QObject::disconnect(connection); }
    int count = 0;
    QMetaObject::Connection connection;
};

class NotifiersTest : public ::testing::Test
{
protected:
    // The providers are shared by the whole process, so each test begins by emptying them. This
    // happens before a test attaches its listeners, which is why their counts start at zero.
    void SetUp() override { resetAll(); }
    void TearDown() override
    {
        // Dropping the published lists and the profile here keeps them from living on into
        // whatever test runs next in the same process.
        resetAll();
        // ProfileExpiryUsesTheLocalDayOfTheClock installs a clock of its own. Replacing the
        // instance after each test keeps that clock from staying in place.
        Clock::setInstance(nullptr);
    }
    static void resetAll()
    {
        ListProvider::instance().reset();
        VodProvider::instance().reset();
        ProfileProvider::instance().reset();
    }
    // Builds a new list object on each call, so two calls with the same `n` are equal in size but
    // differ in identity. The tests that compare lists rely on that.
    static ChannelList channels(int n)
    {
        ChannelVector v;
        for (int i = 0; i < n; ++i)
            v.push_back(std::make_shared<ListModel>());
        return makeChannelList(std::move(v));
    }
};

} // namespace

TEST_F(NotifiersTest, PlaylistFlagTransitions)
{
    ListProvider &p = ListProvider::instance();
    Listener<ListProvider> heard(p);

    // One action and the full state expected after it. The steps are not independent: each starts
    // from what the previous one left behind, so reordering them changes the expected values.
    struct Step {
        const char *what;
        std::function<void()> act;
        bool hasList;
        int count;
        bool hasError;
        bool isLoaded;
    };
    // Kept in a variable so that two steps can publish the very same object. The second time,
    // publishing has to clear the error and notify even though the list has not changed.
    const ChannelList first = channels(3);
    const std::vector<Step> steps = {
        {"error before any load", [&] { p.setError(); }, false, 0, true, false},
        {"load clears the error", [&] { p.updateListModel(first); }, true, 3, false, true},
        {"error keeps list and loaded", [&] { p.setError(); }, true, 3, true, true},
        {"republishing the same list clears it", [&] { p.updateListModel(first); }, true, 3, false, true},
        {"an empty list is still a loaded list", [&] { p.updateListModel(channels(0)); }, true, 0, false, true},
        {"reset", [&] { p.reset(); }, false, 0, false, false},
        {"reset when already empty", [&] { p.reset(); }, false, 0, false, false},
    };
    // Every step has to add exactly one notification, including the reset of an already empty
    // provider, so the seven steps end at seven.
    int expectedNotifications = 0;
    for (const Step &s : steps) {
        s.act();
        ++expectedNotifications;
        // Read straight after the action without running an event loop, so a queued or merged
        // notification would fail here.
        EXPECT_EQ(heard.count, expectedNotifications) << s.what;
        EXPECT_EQ(p.hasList(), s.hasList) << s.what;
        EXPECT_EQ(p.count(), s.count) << s.what;
        EXPECT_EQ(p.hasError(), s.hasError) << s.what;
        EXPECT_EQ(p.isLoaded(), s.isLoaded) << s.what;
        // The QML side sees the same values.
        EXPECT_EQ(p.property("hasError").toBool(), s.hasError) << s.what;
        EXPECT_EQ(p.property("isLoaded").toBool(), s.isLoaded) << s.what;
    }
}

TEST_F(NotifiersTest, PlaylistListenersRunSynchronouslyInOrderAndSeeTheSameList)
{
    ListProvider &p = ListProvider::instance();
    // Both lambdas write to this local vector, which works without locking because the slots run
    // on the calling thread.
    std::vector<std::string> calls;
    const ChannelList list = channels(2);
    // Qt runs the slots of a signal in the order they were connected, so connecting `a` before `b`
    // is what fixes the expected order.
    auto a = QObject::connect(&p, &ListProvider::changed, [&] {
        calls.push_back("a");
        // The provider has to store the list before it emits. If it emitted first, a listener
        // would still read the previous list here.
        EXPECT_EQ(p.list(), list); // the very same list object
    });
    auto b = QObject::connect(&p, &ListProvider::changed, [&] { calls.push_back("b"); });
    p.updateListModel(list);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b"}));
    // The lambdas refer to locals of this test, and the reset in TearDown notifies again. Both
    // connections must be gone before `calls` goes out of scope.
    QObject::disconnect(a);
    QObject::disconnect(b);
}

TEST_F(NotifiersTest, FilmListHasTheSameRules)
{
    VodProvider &p = VodProvider::instance();
    Listener<VodProvider> heard(p);
    const VodList films = makeVodList(VodVector(4));
    p.updateListModel(films);
    // An error after a load sits beside the list: the same list object stays published and the
    // provider stays loaded.
    p.setError();
    EXPECT_EQ(p.list(), films);
    EXPECT_TRUE(p.isLoaded());
    EXPECT_TRUE(p.hasError());
    p.reset();
    p.reset();
    EXPECT_EQ(p.list(), nullptr);
    EXPECT_FALSE(p.isLoaded());
    EXPECT_FALSE(p.hasError());
    // One update, one error and two resets make four. The second reset counts although there was
    // nothing left to drop.
    EXPECT_EQ(heard.count, 4);
}

// Freeing a big list takes long enough to stall the UI: the notifiers let go of a
// list they no longer hold on a worker thread.
TEST_F(NotifiersTest, ReplacedAndResetListsAreFreedOffTheUiThread)
{
    // Atomic because the deleters write these from another thread while the test thread polls
    // them.
    std::atomic<QThread *> channelsFreedOn{nullptr};
    std::atomic<QThread *> filmsFreedOn{nullptr};
    // The list goes in as a temporary with its own deleter, and the test keeps no copy. A copy
    // held here would postpone the deletion and move it to whichever thread let go last.
    ListProvider::instance().updateListModel(ChannelList(new ChannelVector(3), [&](const ChannelVector *v) {
        channelsFreedOn = QThread::currentThread();
        delete v;
    }));
    VodProvider::instance().updateListModel(VodList(new VodVector(3), [&](const VodVector *v) {
        filmsFreedOn = QThread::currentThread();
        delete v;
    }));
    // The two ways of letting go are each covered once: the channel list is replaced by another,
    // the film list is dropped by a reset.
    ListProvider::instance().updateListModel(channels(1));
    VodProvider::instance().reset();
    // An assertion, not an expectation: if a deleter had not run, its pointer would still be null,
    // and null also differs from the current thread, so the checks below would pass without
    // proving anything.
    ASSERT_TRUE(QTest::qWaitFor([&] { return channelsFreedOn && filmsFreedOn; }, 10000));
    EXPECT_NE(channelsFreedOn.load(), QThread::currentThread());
    EXPECT_NE(filmsFreedOn.load(), QThread::currentThread());
}

TEST_F(NotifiersTest, ProfileUpdateWithNothingNotifiesAndLeavesNoProfile)
{
    ProfileProvider &p = ProfileProvider::instance();
    Listener<ProfileProvider> heard(p);
    p.updateProfile(ProfileModel(QStringLiteral("2024-05-01")));
    EXPECT_TRUE(p.hasProfile());
    EXPECT_EQ(p.expireDate(), u"2024-05-01");
    // An update without a profile removes the stored one and still notifies. The later reset
    // notifies once more with nothing left to remove, giving three.
    p.updateProfile(std::nullopt);
    EXPECT_FALSE(p.hasProfile());
    EXPECT_EQ(heard.count, 2);
    p.reset();
    EXPECT_EQ(heard.count, 3);
}

TEST_F(NotifiersTest, ProfileExpiresTheDayAfterItsLastDay)
{
    ProfileProvider &p = ProfileProvider::instance();
    struct Case {
        std::optional<const char *> expiry; // nothing: no profile
        QDate today;
        bool expired;
    };
    // The expiry day itself still counts as valid: 2024-05-01 is not expired on 1 May but is on 2
    // May. With a time attached, the written date decides. Text that does not read as an ISO date,
    // like a missing profile, never expires.
    const Case cases[] = {
        {"2024-05-01", QDate(2024, 5, 1), false},
        {"2024-05-01", QDate(2024, 5, 2), true},
        {"2024-05-01", QDate(2024, 4, 30), false},
        {"2024-05-01", QDate(2025, 1, 1), true},
        {"2024-05-01T23:00:00Z", QDate(2024, 5, 2), true},
        {"", QDate(2030, 1, 1), false},
        {"garbage", QDate(2030, 1, 1), false},
        {"2024-5-1", QDate(2030, 1, 1), false}, // not ISO 8601
        {std::nullopt, QDate(2030, 1, 1), false},
    };
    for (const Case &c : cases) {
        // Each round overwrites the profile of the round before, so the last case also proves that
        // an update with nothing leaves no old expiry date behind.
        if (c.expiry)
            p.updateProfile(ProfileModel(QString::fromUtf8(*c.expiry)));
        else
            p.updateProfile(std::nullopt);
        EXPECT_EQ(p.isExpiredOn(c.today), c.expired) << (c.expiry ? *c.expiry : "(none)") << " on "
                                                      << c.today.toString(Qt::ISODate).toStdString();
    }
}

TEST_F(NotifiersTest, ProfileExpiryUsesTheLocalDayOfTheClock)
{
    // The time is one minute before local midnight, converted to UTC for the clock. Building it
    // from local time keeps the test valid in whatever time zone it runs.
    auto clock = std::make_shared<VirtualClock>(
        QDateTime(QDate(2024, 5, 1), QTime(23, 59), Qt::LocalTime).toUTC());
    Clock::setInstance(clock);
    ProfileProvider &p = ProfileProvider::instance();
    p.updateProfile(ProfileModel(QStringLiteral("2024-05-01")));
    EXPECT_FALSE(p.isExpired());
    EXPECT_FALSE(p.property("isExpired").toBool());
    // 23:59 plus two minutes is 00:01 on 2 May. No profile update follows, so the answer has to be
    // worked out from the clock at each call and not stored when the profile arrives.
    clock->advance(std::chrono::minutes(2));
    EXPECT_TRUE(p.isExpired());
}

TEST_F(NotifiersTest, HistoryNotifierTellsEveryListenerInOrder)
{
    LocalStorageNotifier &n = LocalStorageNotifier::instance();
    std::vector<int> calls;
    auto a = QObject::connect(&n, &LocalStorageNotifier::changed, [&] { calls.push_back(1); });
    auto b = QObject::connect(&n, &LocalStorageNotifier::changed, [&] { calls.push_back(2); });
    n.notify();
    n.notify();
    // The first notify() reaches both listeners before the second begins, hence 1, 2, 1, 2 and not
    // 1, 1, 2, 2.
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 1, 2}));
    // The notifier outlives this test, so a later notify() would otherwise push into a vector that
    // no longer exists.
    QObject::disconnect(a);
    QObject::disconnect(b);
}
