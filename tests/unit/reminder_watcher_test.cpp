// The reminder watcher on the virtual clock: which stored reminder is prompted and
// when, and the tune road (pending while the list is missing, dropped when a loaded
// list lacks the channel, the PIN, the stack reset and the player 350 ms later).

#include "guide_test_support.h"

#include "utils/local_days.h"
#include "widgets/watchers/reminder_watcher.h"

using namespace lunor;
using namespace lunor::test;
using namespace std::chrono_literals;

namespace {

// Swaps the watcher's outside services for recorders. Questions to the user stay unanswered until
// the test gives the answer, so a test can look at the state while a prompt or PIN request is
// still open.
class ReminderWatcherTest : public GuideStoreTest
{
protected:
    void SetUp() override
    {
        GuideStoreTest::SetUp();
        auto &s = ReminderWatcher::services();
        s.navigator = [this] { return &m_nav; };
        s.promptParentalPin = [this](QObject *, QString name) -> QCoro::Task<bool> {
            pinAsked.append(name);
            return pin.wait();
        };
        s.releasePreview = [this] { ++released; };
        // Every prompt gets its own pending answer, so a test replies to a particular one by
        // index. The vector shares ownership and keeps the answer alive after this lambda returns,
        // while the watcher is still waiting on it.
        s.askWatch = [this](ui::Navigator &, TextRecord record) -> QCoro::Task<bool> {
            promptedTitles.append(record.value(QStringLiteral("programTitle")));
            auto answer = std::make_shared<Later<bool>>();
            answers.push_back(answer);
            return answer->wait();
        };
        m_nav.pushNamedAndRemoveAll(QStringLiteral("/home"));
    }
    void TearDown() override
    {
        // Waits left open by a test are answered with false before the services are reset, so the
        // code suspended on them can finish first. Answers already given are left alone.
        for (auto &a : answers) {
            if (!a->given())
                a->give(false);
        }
        if (!pin.given())
            pin.give(false);
        ReminderWatcher::resetServices();
        GuideStoreTest::TearDown();
    }

    // Takes the start as free text so that unreadable and empty times can be stored too. The
    // returned value is the id that removeReminder expects.
    QString remind(const QString &channelId, const QString &title, const QString &startText)
    {
        return blockingWait(LocalStorage::addReminder(channelId, QStringLiteral("Channel ") + channelId, title, startText));
    }
    QString remindAt(const QString &channelId, const QString &title, qint64 startMs)
    {
        return remind(channelId, title, local_days::isoLocalMs(startMs));
    }

    QStringList pinAsked;
    QStringList promptedTitles;
    std::vector<std::shared_ptr<Later<bool>>> answers;
    // One answer serves the whole test, so a test can settle the PIN question once.
    Later<bool> pin;
    int released = 0;
};

TEST_F(ReminderWatcherTest, PromptWindowIncludesBothEnds)
{
    // A reminder is due from its start up to and including 90'000 ms later. One millisecond more,
    // or a start one millisecond in the future, gives no prompt.
    const struct {
        qint64 sinceStartMs;
        bool prompted;
    } cases[] = {
        {0, true}, {30'000, true}, {90'000, true}, {90'001, false}, {91'000, false}, {-1, false}, {-600'000, false},
    };
    for (const auto &c : cases) {
        blockingWait(LocalStorage::removeReminder(remindAt("1", "Show", now() - c.sinceStartMs)));
        remindAt("1", "Show", now() - c.sinceStartMs);
        // A new watcher for each row keeps an open prompt or a remembered reminder from the
        // previous row from suppressing this one. Calling check() directly leaves the clock where
        // it was, so the age stays exact.
        ReminderWatcherState state;
        promptedTitles.clear();
        state.check();
        EXPECT_EQ(promptedTitles.size(), c.prompted ? 1 : 0) << c.sinceStartMs;
        // Storage outlives the watcher, so it is emptied here. A leftover reminder could otherwise
        // be prompted in the next row.
        for (const TextRecord &r : LocalStorage::getReminders())
            blockingWait(LocalStorage::removeReminder(r.value("id")));
    }
}

TEST_F(ReminderWatcherTest, OnePromptPerCheckInStoredOrderOncePerRun)
{
    // The first check comes 20 s after the start; times are given as seen then.
    const qint64 firstCheck = now() + 20'000;
    // "Thirty" and "Sixty" are both inside the 90 s window at the first check. "Thirty" wins
    // because it was stored first, not because of its age. The other four are too old, too early
    // or without a readable time.
    remindAt("1", "Too old", firstCheck - 91'000);
    remindAt("1", "Later", firstCheck + 5'000);
    remindAt("1", "Thirty", firstCheck - 30'000);
    remindAt("1", "Sixty", firstCheck - 60'000);
    remind("1", "Unreadable", QStringLiteral("tonight"));
    remind("1", "No time", QString());

    ReminderWatcherState state;
    state.start();
    m_clock->advance(19'999ms);
    EXPECT_TRUE(promptedTitles.isEmpty()) << "the first check runs at 20 s";
    m_clock->advance(1ms);
    ASSERT_EQ(promptedTitles, QStringList{"Thirty"});
    EXPECT_TRUE(state.promptOpen());

    m_clock->advance(20s); // the prompt is still open: nothing
    EXPECT_EQ(promptedTitles.size(), 1);
    answers[0]->give(false); // Dismiss
    settle();
    EXPECT_FALSE(state.promptOpen());

    m_clock->advance(20s); // "Sixty" is 100 s old now; "Later" started 35 s ago
    // "Thirty" is 70 s old at this check and still inside the window, so only the memory of having
    // prompted it keeps it from coming back. "Sixty" lost its chance while the first prompt was
    // open.
    EXPECT_EQ(promptedTitles, (QStringList{"Thirty", "Later"}));
    answers[1]->give(false);
    settle();
    // "Later" is still within its 90 s during the first of these checks, so the unchanged count
    // tests the memory and not just the age limit.
    for (int i = 0; i < 6; ++i)
        m_clock->advance(20s);
    EXPECT_EQ(promptedTitles.size(), 2) << "dismissed reminders are not prompted again";
    EXPECT_EQ(LocalStorage::getReminders().size(), 6) << "the watcher removes no record";
}

TEST_F(ReminderWatcherTest, WatchTunesResetsTheStackAndOpensThePlayerLater)
{
    publish({makeChannel("7", "Arte", "12"), makeChannel("9", "Plain")});
    // Puts the start 10 s before the first check, well inside the prompt window.
    remindAt("9", "Film", now() + 20'000 - 10'000);
    ReminderWatcherState state;
    state.start();
    m_clock->advance(20s);
    ASSERT_EQ(answers.size(), 1u);
    answers[0]->give(true);
    settle();

    // All of this happens as soon as the answer is yes, and only the player waits. Channel "9" is
    // second in the published list, hence index 1.
    Controller &c = Controller::instance();
    EXPECT_TRUE(c.liveMode());
    EXPECT_EQ(c.selectedChannelIndex(), 1);
    EXPECT_TRUE(c.skipNextAutoStart());
    EXPECT_EQ(released, 1);
    EXPECT_EQ(screens(), QStringList{"DiscoverScreen"});
    m_clock->advance(349ms);
    EXPECT_EQ(screens(), QStringList{"DiscoverScreen"});
    m_clock->advance(1ms);
    ASSERT_EQ(screens(), (QStringList{"DiscoverScreen", "Player"}));
    EXPECT_EQ(top()->properties().value("name").toString(), "Plain") << "no number: the name alone";
    EXPECT_EQ(top()->properties().value("url").toString(), "https://panel.example/live/u/p/9.ts");
    settle();
    EXPECT_EQ(LocalStorage::getTopChannelIds(), QStringList{"9"});
    const auto history = LocalStorage::getRecentlyWatched();
    ASSERT_FALSE(history.isEmpty());
    EXPECT_EQ(history[0].value("id"), "9");
    EXPECT_EQ(history[0].value("isLive"), "true");
}

TEST_F(ReminderWatcherTest, TuneWaitsForTheListAndBlocksPromptsMeanwhile)
{
    ReminderWatcherState state;
    state.start();
    // No list has been published, so the watcher cannot tell whether the channel exists and keeps
    // the id for a later check.
    ReminderWatcher::tuneToChannelId(QStringLiteral("7"));
    settle();
    EXPECT_EQ(Controller::instance().pendingTuneChannelId(), std::optional<QString>("7"));
    EXPECT_EQ(screens(), QStringList{"Home"});

    // This reminder starts exactly at the first check and would be prompted then. At the second
    // check it is 20 s old and still due, yet that check is used up by the tune.
    remindAt("7", "Blocked", now() + 20'000);
    m_clock->advance(20s);
    EXPECT_TRUE(promptedTitles.isEmpty()) << "a pending tune blocks prompts";
    EXPECT_EQ(Controller::instance().pendingTuneChannelId(), std::optional<QString>("7"));

    publish({makeChannel("7", "Arte", "12")});
    m_clock->advance(20s);
    // The pending id is cleared when the tune begins, before the 350 ms for the player have
    // passed.
    EXPECT_FALSE(Controller::instance().pendingTuneChannelId());
    m_clock->advance(350ms);
    EXPECT_EQ(screens(), (QStringList{"DiscoverScreen", "Player"}));
    EXPECT_EQ(top()->properties().value("name").toString(), "12. Arte");
    EXPECT_TRUE(promptedTitles.isEmpty()) << "that check only tuned";
}

TEST_F(ReminderWatcherTest, ChannelMissingFromALoadedListIsDropped)
{
    publish({makeChannel("7", "Arte")});
    ReminderWatcherState state;
    state.start();
    ReminderWatcher::tuneToChannelId(QStringLiteral("404"));
    settle();
    EXPECT_FALSE(Controller::instance().pendingTuneChannelId());
    EXPECT_TRUE(m_log.mentions("reminder tune dropped"));
    EXPECT_FALSE(m_log.mentions("404")) << "the line names no channel";

    // A pending id left from before the list loaded is dropped by the next check, and
    // prompts come again.
    Controller::instance().setPendingTuneChannelId(QStringLiteral("404"));
    // The reminder starts 15 s after the first check and 5 s before the second. The first check
    // therefore only drops the stale id, and the second one prompts.
    remindAt("7", "Next", now() + 40'000 - 5'000);
    m_clock->advance(20s);
    EXPECT_FALSE(Controller::instance().pendingTuneChannelId());
    m_clock->advance(20s);
    EXPECT_EQ(promptedTitles, QStringList{"Next"});
    EXPECT_EQ(screens(), QStringList{"Home"});
}

TEST_F(ReminderWatcherTest, RefusedPinRecordsNothingAndLeavesNothingPending)
{
    publish({makeChannel("7", "Arte", "12")});
    lock("7");
    Controller::instance().setPendingTuneChannelId(QStringLiteral("7"));
    detach(ReminderWatcher::tune(QStringLiteral("7")), "test");
    settle();
    EXPECT_EQ(pinAsked, QStringList{"Arte"});
    // The pending id is gone while the PIN question is still open. If it stayed until the answer,
    // the next check could start the same tune again.
    EXPECT_FALSE(Controller::instance().pendingTuneChannelId());
    pin.give(false);
    settle();
    // One second is well past the 350 ms delay, so a player scheduled despite the refusal would be
    // on the stack by now.
    m_clock->advance(1s);
    EXPECT_EQ(screens(), QStringList{"Home"});
    EXPECT_EQ(Controller::instance().selectedChannelIndex(), -1);
    EXPECT_TRUE(LocalStorage::getTopChannelIds().isEmpty());
    EXPECT_TRUE(LocalStorage::getRecentlyWatched().isEmpty());
    EXPECT_EQ(released, 0);
}

TEST_F(ReminderWatcherTest, OverlappingTunesOpenOnePlayer)
{
    publish({makeChannel("7", "Arte", "12"), makeChannel("9", "Plain", "13")});
    detach(ReminderWatcher::tune(QStringLiteral("7")), "test");
    // The second tune arrives before the first one's player is due at 350 ms. By the end both
    // delays, at 350 and 550 ms, have run out, yet only the later channel may have opened a
    // player.
    m_clock->advance(200ms);
    detach(ReminderWatcher::tune(QStringLiteral("9")), "test");
    m_clock->advance(1s);
    EXPECT_EQ(screens(), (QStringList{"DiscoverScreen", "Player"}));
    EXPECT_EQ(top()->properties().value("name").toString(), "13. Plain");
}

TEST_F(ReminderWatcherTest, NoNavigatorLeavesTheTunePending)
{
    // The channel is in the loaded list, so the missing navigator is the only obstacle. That case
    // keeps the id for another try, unlike an absent channel, which is dropped.
    publish({makeChannel("7", "Arte")});
    ReminderWatcher::services().navigator = [] { return static_cast<ui::Navigator *>(nullptr); };
    ReminderWatcher::tuneToChannelId(QStringLiteral("7"));
    settle();
    EXPECT_EQ(Controller::instance().pendingTuneChannelId(), std::optional<QString>("7"));
}

} // namespace
