// The reminders screen and the watch history without a window: order, time texts and
// the past look of reminders, removal with failing steps; day buckets (with both clock
// changes of Europe/Berlin), time-ago texts and replay of history entries.

#include "guide_test_support.h"

#include "screens/recent/recently_watched_state.h"
#include "screens/reminders/reminders_screen_state.h"
#include "utils/local_days.h"

using namespace lunor;
using namespace lunor::test;
using namespace std::chrono_literals;

namespace {

// Restores the screen's services after each test, because one test replaces them with failing
// steps and they are shared beyond a single state object.
class RemindersScreenTest : public GuideStoreTest
{
protected:
    void TearDown() override
    {
        RemindersScreenState::resetServices();
        GuideStoreTest::TearDown();
    }
    void remind(const QString &title, const QString &start)
    {
        blockingWait(LocalStorage::addReminder(QStringLiteral("1"), QStringLiteral("One"), title, start));
    }
};

TEST_F(RemindersScreenTest, SortedByStartTextWithTimeAndPastLook)
{
    // Start texts without an offset are read as local time, so the zone is fixed to make the shown
    // hours and the past flags independent of the machine.
    ScopedTimeZone berlin("Europe/Berlin");
    m_clock->setWallTime(utcAt(2026, 3, 4, 19, 0)); // 20:00 local
    remind("Late", "2026-03-05T09:00:00.000");
    remind("", "2026-03-04T20:30:00.000");
    remind("Started", "2026-03-04T19:59:00.000");
    remind("No time", "");
    RemindersScreenState state;
    state.start();
    const QVariantList cards = state.cards();
    ASSERT_EQ(cards.size(), 4);
    // Looks up one field of one card. It reads the list captured above, so the later checks after
    // the clock moves ask the state for new cards.
    const auto card = [&](int i, const char *key) { return cards[i].toMap().value(key); };
    // The order follows the raw start text, so the empty one comes first. The reminder with the
    // empty title is shown as "Unknown".
    EXPECT_EQ(card(0, "title").toString(), "No time");
    EXPECT_EQ(card(1, "title").toString(), "Started");
    EXPECT_EQ(card(2, "title").toString(), "Unknown");
    EXPECT_EQ(card(3, "title").toString(), "Late");
    EXPECT_EQ(card(2, "time").toString(), "Mar 4, 20:30");
    EXPECT_EQ(card(2, "channel").toString(), "One");
    EXPECT_TRUE(card(1, "past").toBool());
    EXPECT_FALSE(card(2, "past").toBool());
    EXPECT_EQ(state.subtitle(), "4 scheduled");

    // The 30 s repaint turns a reminder that has started to its past look.
    int repaints = 0;
    QObject::connect(&state, &RemindersScreenState::changed, [&] { ++repaints; });
    m_clock->advance(30s);
    EXPECT_EQ(repaints, 1);
    EXPECT_FALSE(state.cards()[2].toMap().value("past").toBool());
    // The clock now stands at 20:30:30 local, half a minute after the start of the third card, so
    // its look changes although nothing in storage did.
    m_clock->advance(30min);
    EXPECT_TRUE(state.cards()[2].toMap().value("past").toBool());
}

TEST_F(RemindersScreenTest, TimeTextAndPastTable)
{
    ScopedTimeZone berlin("Europe/Berlin");
    m_clock->setWallTime(utcAt(2026, 3, 4, 19, 0));
    // Text that cannot be read as a time is shown unchanged and never counts as past. The last row
    // ends in "Z" and is converted before both uses: 18:30 UTC is 19:30 in Berlin, already past at
    // 20:00.
    const struct {
        std::optional<QString> text;
        const char *shown;
        bool past;
    } cases[] = {
        {std::nullopt, "", false},
        {QStringLiteral("tonight"), "tonight", false},
        {QStringLiteral("2026-03-04T19:00:00.000"), "Mar 4, 19:00", true},
        {QStringLiteral("2026-03-04T21:15:00.000"), "Mar 4, 21:15", false},
        {QStringLiteral("2026-03-04T18:30:00Z"), "Mar 4, 19:30", true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(RemindersScreenState::formatTime(c.text), QString::fromLatin1(c.shown)) << c.shown;
        EXPECT_EQ(RemindersScreenState::isPast(c.text), c.past) << c.shown;
    }
}

TEST_F(RemindersScreenTest, RemoveLogsFailuresAndStillReloads)
{
    remind("A", "2026-03-04T20:30:00.000");
    remind("B", "2026-03-05T20:30:00.000");
    RemindersScreenState state;
    state.start();
    QStringList cancelled;
    auto &s = RemindersScreenState::services();
    // The co_return can't be reached, but it makes the lambda a coroutine. The exception then
    // surfaces when the task is awaited, as from a real asynchronous step, and not at the call
    // itself.
    s.cancelReminder = [&](QString id) -> QCoro::Task<> {
        cancelled.append(id);
        throw std::runtime_error("bus gone");
        co_return;
    };
    s.removeReminder = [](QString) -> QCoro::Task<> {
        throw std::runtime_error("disk full");
        co_return;
    };
    int reloads = 0;
    QObject::connect(&state, &RemindersScreenState::changed, [&] { ++reloads; });
    // The id is taken before the removal, since the list behind index 0 is reloaded by it.
    const QString firstId = state.reminders()[0].value("id");
    // A failed cancel must not stop the removal from being tried, and a failed removal must not
    // stop the reload. Both log lines, the single change signal and the unchanged count of two
    // show this.
    blockingWait(state.removeAt(0));
    EXPECT_EQ(cancelled, QStringList{firstId});
    EXPECT_TRUE(m_log.mentions("cancelReminder failed: bus gone"));
    EXPECT_TRUE(m_log.mentions("removeReminder failed: disk full"));
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(state.count(), 2);

    RemindersScreenState::resetServices();
    // Index 0 is removed twice on purpose: the list is reloaded after the first removal and the
    // second reminder moves up.
    blockingWait(state.removeAt(0));
    blockingWait(state.removeAt(0));
    EXPECT_EQ(state.count(), 0);
    EXPECT_EQ(state.subtitle(), "Set alerts from the EPG guide");
    EXPECT_TRUE(LocalStorage::getReminders().isEmpty());
}

// --- Watch history -----------------------------------------------------------------

TextRecord historyEntry(const QString &timestamp, const QString &id = QStringLiteral("1"))
{
    // Only the id and the timestamp vary, because grouping depends on the timestamp and the id is
    // enough to recognise an entry.
    return {{"id", id}, {"name", "N" + id}, {"url", "u"}, {"img", ""}, {"isLive", "true"}, {"timestamp", timestamp}};
}

// Flattens each bucket to its label and size, such as "Today:2", so that order, names and counts
// are compared in one step.
QStringList labels(const std::vector<RecentlyWatchedScreenState::Bucket> &buckets)
{
    QStringList out;
    for (const auto &b : buckets)
        out.append(b.label + QStringLiteral(":%1").arg(b.entries.size()));
    return out;
}

TEST(RecentlyWatchedBuckets, LabelsByLocalCalendarDay)
{
    ScopedTimeZone berlin("Europe/Berlin");
    const auto local = [](int y, int mo, int d, int h, int mi) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime);
    };
    // Weekday names reach back only to the Monday of the current week. Seen from Thursday, May 4
    // at 00:00 is "Monday" while May 3 at 23:59 is a date, and seen from a Monday even the
    // Saturday two days before is a date. The clock changes rule out counting in blocks of 24
    // hours: on March 30 at 00:30, March 28 at 23:30 is exactly 24 real hours ago, yet it is two
    // calendar days back.
    const struct {
        const char *name;
        QDateTime now;
        QStringList stamps;
        QStringList expected;
    } cases[] = {
        {"Thursday", local(2026, 5, 7, 12, 0),
         {"2026-05-07T09:00:00.000", "2026-05-07T01:00:00.000", "2026-05-06T23:00:00.000", "2026-05-05T10:00:00.000",
          "2026-05-04T00:00:00.000", "2026-05-03T23:59:00.000"},
         {"Today:2", "Yesterday:1", "Tuesday:1", "Monday:1", "May 3:1"}},
        {"Monday: Saturday is a date", local(2026, 5, 11, 12, 0), {"2026-05-09T20:00:00.000"}, {"May 9:1"}},
        {"January: last December", local(2026, 1, 8, 12, 0), {"2025-12-30T20:00:00.000"}, {"Dec 30, 2025:1"}},
        {"unparsable and missing", local(2026, 5, 7, 12, 0), {"yesterday", "", "2026-05-07T10:00:00.000"},
         {"Earlier:2", "Today:1"}},
        {"spring change: Monday 00:30", local(2026, 3, 30, 0, 30),
         {"2026-03-29T00:30:00.000", "2026-03-28T23:30:00.000"}, {"Yesterday:1", "March 28:1"}},
        {"autumn change: Monday 23:30", local(2026, 10, 26, 23, 30),
         {"2026-10-25T23:30:00.000", "2026-10-26T00:10:00.000", "2026-10-24T23:50:00.000"},
         {"Yesterday:1", "Today:1", "October 24:1"}},
        {"first seen order", local(2026, 5, 7, 12, 0),
         {"2026-05-07T09:00:00.000", "2026-05-06T09:00:00.000", "2026-05-07T08:00:00.000"},
         {"Today:2", "Yesterday:1"}},
    };
    for (const auto &c : cases) {
        QList<TextRecord> entries;
        for (int i = 0; i < c.stamps.size(); ++i)
            entries.append(historyEntry(c.stamps[i], QString::number(i)));
        const auto buckets = RecentlyWatchedScreenState::groupByBucket(entries, c.now);
        EXPECT_EQ(labels(buckets), c.expected) << c.name;
    }
    // Entries keep their stored order and index inside a bucket.
    const auto buckets = RecentlyWatchedScreenState::groupByBucket(
        {historyEntry("2026-05-07T09:00:00.000", "a"), historyEntry("2026-05-06T09:00:00.000", "b"),
         historyEntry("2026-05-07T08:00:00.000", "c")},
        local(2026, 5, 7, 12, 0));
    ASSERT_EQ(buckets[0].entries.size(), 2u);
    // The number beside an entry is its position in the whole history, not in the bucket: "c" is
    // second under its label but third in the list.
    EXPECT_EQ(buckets[0].entries[1].first, 2);
    EXPECT_EQ(buckets[0].entries[1].second.value("id"), "c");
}

TEST(RecentlyWatchedBuckets, TimeAgoTable)
{
    const QDateTime now = utcAt(2026, 5, 7, 12, 0);
    // Writes the moment as local text without an offset, so timeAgo has to read it in the same
    // zone. A negative argument gives a time in the future.
    const auto ago = [&](qint64 seconds) {
        return now.addSecs(-seconds).toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    };
    // Units are cut off and not rounded: 3599 s is "59m ago", 6 days and 23 hours is "6d ago", and
    // 13 days is still "1w ago". A stamp in the future counts as "Just now", and unreadable or
    // empty ones give no text.
    const struct {
        QString stamp;
        const char *text;
    } cases[] = {
        {ago(-3600), "Just now"}, {ago(59), "Just now"},           {ago(5 * 60), "5m ago"},
        {ago(3599), "59m ago"},   {ago(3600), "1h ago"},           {ago(23 * 3600 + 3599), "23h ago"},
        {ago(6 * 86400 + 23 * 3600), "6d ago"}, {ago(7 * 86400), "1w ago"}, {ago(8 * 86400), "1w ago"},
        {ago(13 * 86400), "1w ago"}, {ago(14 * 86400), "2w ago"},   {"", ""}, {"garbage", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RecentlyWatchedScreenState::timeAgo(c.stamp, now), QString::fromLatin1(c.text)) << c.stamp.toStdString();
}

class RecentlyWatchedTest : public GuideStoreTest
{
protected:
    void SetUp() override
    {
        GuideStoreTest::SetUp();
        auto &s = RecentlyWatchedScreenState::services();
        s.navigator = [this] { return &m_nav; };
        s.promptParentalPin = [this](QObject *, QString name) -> QCoro::Task<bool> {
            pinAsked.append(name);
            return pin.wait();
        };
        // Two screens are stacked so that the test can tell replacing the history screen from
        // pushing on top of it or clearing the whole stack.
        m_nav.pushNamedAndRemoveAll(QStringLiteral("/discover"));
        m_nav.pushNamed(QStringLiteral("/recently-watched"));
    }
    void TearDown() override
    {
        // Answers a PIN question that is still open, so that no replay stays suspended when the
        // services are reset.
        if (!pin.given())
            pin.give(false);
        RecentlyWatchedScreenState::resetServices();
        GuideStoreTest::TearDown();
    }
    void watched(const QString &id, const QString &url, bool live)
    {
        blockingWait(LocalStorage::addRecentlyWatched({id, "Name " + id, url, {}, live}));
    }
    Later<bool> pin;
    QStringList pinAsked;
};

TEST_F(RecentlyWatchedTest, ReplayRemoveAndClear)
{
    // The history lists the newest entry first, so the indexes used below run opposite to these
    // calls: 0 is "8", 1 is "7", 2 is "empty" and 3 is "film".
    watched("film", "https://panel.example/movie/u/p/1.mp4", false);
    watched("empty", "", true);
    watched("7", "https://panel.example/live/u/p/7.ts", true);
    watched("8", "https://panel.example/live/u/p/8.ts", true);
    lock("7");
    RecentlyWatchedScreenState state;
    EXPECT_EQ(state.subtitle(), "4 entries");
    EXPECT_EQ(state.rows().size(), 5) << "one bucket header and four rows";

    // An entry without an address cannot be played, so the replay leaves the stack as it is.
    state.replay(2); // "empty": nothing
    settle();
    EXPECT_EQ(screens(), (QStringList{"DiscoverScreen", "RecentlyWatchedScreen"}));

    state.replay(1); // the locked channel: Cancel keeps the screen
    settle();
    EXPECT_EQ(pinAsked, QStringList{"Name 7"});
    pin.give(false);
    settle();
    EXPECT_EQ(screens(), (QStringList{"DiscoverScreen", "RecentlyWatchedScreen"}));

    // Live mode is switched on beforehand so that the film has something to change. Otherwise the
    // check below would pass even if replay ignored the mode.
    Controller::instance().setLiveMode(true);
    state.replay(3); // the film
    settle();
    EXPECT_FALSE(Controller::instance().liveMode());
    ASSERT_EQ(screens(), (QStringList{"DiscoverScreen", "Player"})) << "the history screen is replaced";
    EXPECT_EQ(top()->properties().value("name").toString(), "Name film");
    EXPECT_TRUE(LocalStorage::getTopChannelIds().isEmpty()) << "replay counts no open";
    EXPECT_EQ(LocalStorage::getRecentlyWatched().value(0).value("id"), "8") << "and leaves the history as it was";

    // Index 2 still means "empty" because the replay did not reorder the history.
    blockingWait(state.removeEntry(2));
    QStringList ids;
    for (const auto &e : LocalStorage::getRecentlyWatched())
        ids.append(e.value("id"));
    EXPECT_EQ(ids, (QStringList{"8", "7", "film"}));
    EXPECT_EQ(state.subtitle(), "3 entries");
    blockingWait(state.clearAll());
    EXPECT_EQ(state.subtitle(), "Nothing here yet");
    EXPECT_TRUE(state.rows().isEmpty());
    // The same state object reports the new entry without being told to reload, and uses the
    // singular form for one.
    watched("1", "u", true);
    EXPECT_EQ(state.subtitle(), "1 entry");
}

} // namespace
