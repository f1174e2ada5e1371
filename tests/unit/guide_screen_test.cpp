// The programme guide without a window: now and next, the day rules on local calendar
// days (both clock changes of Europe/Berlin), the fill of missing guides, the focus
// debounce, the programme actions, reminders, the section keys and navigation.

#include "guide_test_support.h"

#include "screens/guide/epg_guide_state.h"
#include "services/api_service.h"
#include "utils/local_days.h"

using namespace lunor;
using namespace lunor::test;
using namespace std::chrono_literals;

namespace {

// The tests drive EpgGuideState directly and read its effects back from the channel list, the
// controller, local storage, the navigator and the log. The fixture replaces the outward calls of
// the guide with functions that note their arguments. The playlist, guide, PIN and catch-up calls
// then wait for an answer that the test gives, so a test can stop between request and reply and
// change something in that gap. Time comes from the fixture's clock, and settle() lets waiting
// work run before a check. The replacements must be in place before a state is started, and open
// answers are given before they are taken away.
constexpr qint64 kMin = 60'000;
constexpr qint64 kHour = 3'600'000;

// Holds the answers the guide waits for and the record of what it asked. The counters and lists
// start afresh for each test but not for each round of a loop inside one, so such loops clear what
// they count.
class GuideScreenTest : public GuideStoreTest
{
protected:
    // The guide ends up on top of Discover, so a test starts with the stack DiscoverScreen,
    // EpgGuide. That lets it tell a closed guide from a replaced one.
    void SetUp() override
    {
        GuideStoreTest::SetUp();
        auto &s = EpgGuideState::services();
        s.navigator = [this] { return &m_nav; };
        s.loadPlaylist = [this]() -> QCoro::Task<ChannelList> { ++playlistLoads; return playlist.wait(); };
        // The lambda itself is no coroutine: it counts and registers the request at once, then
        // hands the waiting to countDone. The test finds the pending answer under its address in
        // fetches, so two open requests for one address would share a slot and only the later
        // could be answered.
        s.fetchEpg = [this](QString address) -> QCoro::Task<EpgList> {
            ++inFlight;
            maxInFlight = std::max(maxInFlight, inFlight);
            fetched.append(address);
            auto later = std::make_shared<Later<EpgList>>();
            fetches[address] = later;
            return countDone(later);
        };
        s.promptParentalPin = [this](QObject *, QString name) -> QCoro::Task<bool> {
            pinAsked.append(name);
            return pin.wait();
        };
        // The answer true means that catch-up has dealt with the tap and the guide must do nothing
        // more; false lets the guide go on by the phase of the programme. The callback passed in
        // is not called here.
        s.catchupTap = [this](QObject *, ListModelPtr, EPG entry, std::function<QCoro::Task<>()>) -> QCoro::Task<bool> {
            catchupTitles.append(entry.title());
            return catchupAnswer.wait();
        };
        // Keeps channel, reminder id and title in one text joined by bars, so a test can compare
        // all three at once. The time is not recorded.
        s.scheduleReminder = [this](QString channelId, QString, QString reminderId, QString title,
                                    QDateTime) -> QCoro::Task<bool> {
            scheduled.append(channelId + "|" + reminderId + "|" + title);
            return doneWith(true);
        };
        s.cancelReminder = [this](QString id) -> QCoro::Task<> {
            cancelled.append(id);
            return doneVoid();
        };
        s.logoutCleanup = [this]() -> QCoro::Task<> { ++logouts; return doneVoid(); };
        s.snack = [this](QString text, std::chrono::milliseconds) { snacks.append(text); };
        m_nav.pushNamedAndRemoveAll(QStringLiteral("/discover"));
        m_nav.pushNamed(QStringLiteral("/epg"));
    }
    // A test may end with requests still open. Each unanswered one gets the neutral reply, null or
    // false, so that no task stays suspended on it, and this comes before the services and the
    // base fixture are reset. Answers already given are left alone.
    void TearDown() override
    {
        if (!playlist.given())
            playlist.give(nullptr);
        for (auto &[k, f] : fetches)
            if (!f->given())
                f->give(nullptr);
        if (!pin.given())
            pin.give(false);
        if (!catchupAnswer.given())
            catchupAnswer.give(false);
        EpgGuideState::resetServices();
        GuideStoreTest::TearDown();
    }

    // The request counts as in flight until the test answers it. The shared pointer is taken by
    // value so the answer lives in the coroutine frame even after fetches is cleared or the entry
    // replaced.
    QCoro::Task<EpgList> countDone(std::shared_ptr<Later<EpgList>> later)
    {
        EpgList result = co_await later->wait();
        --inFlight;
        // failNext is read after the wait, not when the request was made. A test must therefore
        // keep it set until settle() has resumed the task. A null answer without the flag is
        // passed on as null.
        if (!result && failNext)
            throw std::runtime_error("broken guide");
        co_return result;
    }
    static QCoro::Task<bool> doneWith(bool v) { co_return v; }
    static QCoro::Task<> doneVoid() { co_return; }

    // An answer that was given stays given, so later calls get it as well. A test that needs a
    // different second answer assigns a fresh Later first.
    Later<ChannelList> playlist;
    Later<bool> pin;
    Later<bool> catchupAnswer;
    std::map<QString, std::shared_ptr<Later<EpgList>>> fetches;
    QStringList fetched, pinAsked, catchupTitles, scheduled, cancelled, snacks;
    // maxInFlight is the high-water mark, raised at the moment a request starts. It catches a
    // short excess that a look at inFlight between two steps would miss.
    int playlistLoads = 0, inFlight = 0, maxInFlight = 0, logouts = 0;
    bool failNext = false;
};

// --- Now and next ------------------------------------------------------------------

TEST_F(GuideScreenTest, FindNowNextTable)
{
    // The moment is read once, so that the rows which start or stop exactly at t test the boundary
    // itself. An empty text in the table stands for no programme.
    const qint64 t = now();
    const struct {
        const char *name;
        std::vector<EPG> entries;
        const char *current;
        const char *next;
    } cases[] = {
        {"on air and its neighbour whatever its times",
         {entryAt("A", t - 2 * kHour, t - kHour), entryAt("B", t - 10 * kMin, t + 10 * kMin),
          entryAt("Odd", std::nullopt, std::nullopt)},
         "B", "Odd"},
        {"both ends included", {entryAt("Edge", t, t + kHour), entryAt("N", t + kHour, t + 2 * kHour)}, "Edge", "N"},
        {"stop included", {entryAt("Ends", t - kHour, t), entryAt("N", t, t + kHour)}, "Ends", "N"},
        {"all in the future: the first is next", {entryAt("F1", t + kHour, t + 2 * kHour), entryAt("F2", t + 2 * kHour, t + 3 * kHour)}, "", "F1"},
        {"last entry on air: no next", {entryAt("Old", t - 2 * kHour, t - kHour), entryAt("Last", t - kMin, t + kMin)}, "Last", ""},
        {"unparsable entries skipped",
         {EPG("soon", "later", "Bad"), entryAt("NoStop", t - kMin, std::nullopt), entryAt("Now", t - kMin, t + kMin)}, "Now", ""},
        {"everything over", {entryAt("Old", t - 2 * kHour, t - kHour)}, "", ""},
        {"no entries", {}, "", ""},
    };
    // An entry is on air when start <= t <= stop, and the first match wins: in "stop included"
    // both entries contain t, yet "Ends" is current. Next is then simply the following entry in
    // the list, even one without times. With nothing on air, next is the first entry that starts
    // after t.
    for (const auto &c : cases) {
        const auto [current, next] = EpgGuideState::findNowNext(c.entries, t);
        EXPECT_EQ(current ? current->title() : QString(), QString::fromLatin1(c.current)) << c.name;
        EXPECT_EQ(next ? next->title() : QString(), QString::fromLatin1(c.next)) << c.name;
    }
}

TEST_F(GuideScreenTest, TimeTextAndProgress)
{
    // The expected texts hold only in this zone: 06:05 UTC in January is 07:05 at one hour ahead,
    // and 18:30 UTC in July is 20:30 at two.
    ScopedTimeZone berlin("Europe/Berlin");
    EXPECT_EQ(EpgGuideState::formatTimeMs(std::nullopt), "");
    EXPECT_EQ(EpgGuideState::formatTimeMs(utcAt(2026, 1, 5, 6, 5).toMSecsSinceEpoch()), "07:05");
    EXPECT_EQ(EpgGuideState::formatTimeMs(utcAt(2026, 7, 5, 18, 30).toMSecsSinceEpoch()), "20:30");
    const qint64 t = now();
    // One minute gone of four gives 1 / 4 = 0.25. The next rows hold the result within 0 and 1
    // before the start and after the stop. A missing stop or a length of zero gives 0, as there is
    // nothing to divide by.
    EXPECT_DOUBLE_EQ(EpgGuideState::liveProgress(entryAt("x", t - kMin, t + 3 * kMin), t), 0.25);
    EXPECT_DOUBLE_EQ(EpgGuideState::liveProgress(entryAt("x", t + kMin, t + 3 * kMin), t), 0.0);
    EXPECT_DOUBLE_EQ(EpgGuideState::liveProgress(entryAt("x", t - 3 * kMin, t - kMin), t), 1.0);
    EXPECT_DOUBLE_EQ(EpgGuideState::liveProgress(entryAt("x", t - kMin, std::nullopt), t), 0.0);
    EXPECT_DOUBLE_EQ(EpgGuideState::liveProgress(entryAt("x", t, t), t), 0.0);
}

// --- Days --------------------------------------------------------------------------

// Hourly programmes from `from` (local) for `hours` hours.
std::vector<EPG> hourly(const QDateTime &fromLocal, int hours)
{
    std::vector<EPG> out;
    for (int i = 0; i < hours; ++i) {
        // The step is in absolute milliseconds, not in local clock time. Across a clock change a
        // local hour is skipped or repeated, but the programmes still follow each other without
        // gap or overlap.
        const qint64 s = fromLocal.toMSecsSinceEpoch() + i * kHour;
        out.push_back(entryAt(QStringLiteral("P%1").arg(i), s, s + kHour));
    }
    return out;
}

TEST_F(GuideScreenTest, DaySlicesFollowLocalCalendarDaysAcrossClockChanges)
{
    ScopedTimeZone berlin("Europe/Berlin");
    const struct {
        QDate day;
        int hoursThatDay;
    } changes[] = {{QDate(2026, 3, 29), 23}, {QDate(2026, 10, 25), 25}};
    for (const auto &c : changes) {
        // Hourly from 20:00 the evening before until well into the day after.
        const QDateTime from(c.day.addDays(-1), QTime(20, 0), Qt::LocalTime);
        // Four programmes fill the evening from 20:00 to midnight, then come those of the day
        // itself and six of the day after. For 29 March that is 4 + 23 + 6 = 33, for 25 October 4
        // + 25 + 6 = 35.
        const auto entries = hourly(from, 4 + c.hoursThatDay + 6);
        const auto list = std::make_shared<const std::vector<EPG>>(entries);
        EpgGuideState state;
        const std::vector<QDate> days = state.programDays(list);
        ASSERT_EQ(days, (std::vector<QDate>{c.day.addDays(-1), c.day, c.day.addDays(1)})) << c.day.toString().toStdString();
        std::vector<int> seen;
        for (const QDate &d : days) {
            const std::vector<int> slice = EpgGuideState::sliceDay(entries, d);
            for (int i : slice)
                EXPECT_EQ(local_days::dateOf(*entries[std::size_t(i)].startMs()), d);
            seen.insert(seen.end(), slice.begin(), slice.end());
        }
        // The slices hold positions in the full list. As many positions as entries, with no two
        // equal after sorting, means that no programme is lost and none is shown on two days.
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(int(seen.size()), int(entries.size())) << "every programme in exactly one day";
        EXPECT_TRUE(std::adjacent_find(seen.begin(), seen.end()) == seen.end());
        // A fixed window of 24 hours would fail here: in March it would take in one programme of
        // the next day, in October it would leave out the last one.
        EXPECT_EQ(int(EpgGuideState::sliceDay(entries, c.day).size()), c.hoursThatDay) << c.day.toString().toStdString();
    }
}

TEST_F(GuideScreenTest, DayLabelsCountCalendarDays)
{
    ScopedTimeZone berlin("Europe/Berlin");
    // Dividing elapsed hours by 24 would go wrong around a clock change: from noon on 28 March to
    // noon on the 30th is 47 hours, and 47 / 24 gives 1, so "Tomorrow". The label has to compare
    // dates. Beyond one day either way it is the short weekday and the day of the month.
    const struct {
        QDateTime nowUtc;
        QDate day;
        const char *label;
    } cases[] = {
        {utcAt(2026, 3, 28, 11, 0), QDate(2026, 3, 28), "Today"},
        {utcAt(2026, 3, 28, 11, 0), QDate(2026, 3, 29), "Tomorrow"},
        {utcAt(2026, 3, 28, 11, 0), QDate(2026, 3, 30), "Mon 30"}, // 47 hours away
        {utcAt(2026, 3, 28, 11, 0), QDate(2026, 3, 27), "Yesterday"},
        {utcAt(2026, 3, 30, 11, 0), QDate(2026, 3, 28), "Sat 28"}, // 47 hours back
        {utcAt(2026, 3, 30, 11, 0), QDate(2026, 3, 29), "Yesterday"},
        {utcAt(2026, 10, 24, 11, 0), QDate(2026, 10, 25), "Tomorrow"},
        {utcAt(2026, 10, 24, 11, 0), QDate(2026, 10, 26), "Mon 26"}, // 49 hours away
        {utcAt(2026, 10, 26, 11, 0), QDate(2026, 10, 25), "Yesterday"},
        {utcAt(2026, 10, 26, 11, 0), QDate(2026, 10, 24), "Sat 24"},
        {utcAt(2026, 3, 28, 23, 30), QDate(2026, 3, 30), "Tomorrow"}, // 00:30 local on the 29th
    };
    for (const auto &c : cases) {
        // dayLabel takes only the day and gets today from the clock, so the clock is set for each
        // row.
        m_clock->setWallTime(c.nowUtc);
        EXPECT_EQ(EpgGuideState::dayLabel(c.day), QString::fromLatin1(c.label))
            << c.nowUtc.toString(Qt::ISODate).toStdString() << " " << c.day.toString(Qt::ISODate).toStdString();
    }
}

TEST_F(GuideScreenTest, EffectiveDayRules)
{
    ScopedTimeZone berlin("Europe/Berlin");
    m_clock->setWallTime(utcAt(2026, 5, 6, 10, 0));
    const QDate today(2026, 5, 6);
    EpgGuideState state;
    // The lists are shared objects because the state remembers its results by list object, not by
    // content.
    const auto make = [](std::vector<EPG> e) { return std::make_shared<const std::vector<EPG>>(std::move(e)); };
    const auto at = [](QDate d, int h) { return QDateTime(d, QTime(h, 0), Qt::LocalTime).toMSecsSinceEpoch(); };

    const auto threeDays = make({entryAt("Y", at(today.addDays(-1), 23), at(today, 1)),
                                 entryAt("T", at(today, 9), at(today, 10)),
                                 entryAt("M", at(today.addDays(1), 9), at(today.addDays(1), 10))});
    // The order of choice is the selected day if the list has it, then today if the list has it,
    // then the first day of the list. A list without a single usable start falls back to today.
    EXPECT_EQ(state.effectiveDay(threeDays), today);
    EXPECT_EQ(state.programsForDay(threeDays, today.addDays(-1)), std::vector<int>{0})
        << "a programme that runs past midnight belongs to the day it starts";
    state.selectDay(today.addDays(1));
    EXPECT_EQ(state.effectiveDay(threeDays), today.addDays(1));

    const auto later = make({entryAt("A", at(today.addDays(1), 9), at(today.addDays(1), 10)),
                             entryAt("B", at(today.addDays(2), 9), at(today.addDays(2), 10))});
    EXPECT_EQ(state.effectiveDay(later), today.addDays(1)) << "the chosen day is among these days";
    // Five days ahead is in neither list, so the earlier choice no longer hides the fallback rule.
    state.selectDay(today.addDays(5));
    EXPECT_EQ(state.effectiveDay(later), today.addDays(1)) << "no today: the first day";
    EXPECT_EQ(state.effectiveDay(make({entryAt("NoStart", std::nullopt, std::nullopt)})), today);

    // Memos: the same list object answers from the memo; a new one is computed again.
    const auto &slice = state.programsForDay(threeDays, today);
    // Equal contents could also come from a second computation, so the addresses are compared. The
    // value {1} is the position of "T" in the whole list, not within its day.
    EXPECT_EQ(&slice, &state.programsForDay(threeDays, today));
    EXPECT_EQ(slice, std::vector<int>{1});
}

// --- Loading and filling -----------------------------------------------------------

TEST_F(GuideScreenTest, FillKeepsFiveInFlightRepaintsRarelyAndRepublishesOnce)
{
    std::vector<ListModelPtr> channels;
    for (int i = 0; i < 12; ++i)
        channels.push_back(makeChannel(QString::number(i), QStringLiteral("C%1").arg(i), {}, {},
                                       QStringLiteral("https://guide.example/%1.xml").arg(i)));
    channels.push_back(makeChannel("full", "Full", {}, {entryAt("x", now(), now() + kHour)}, "https://guide.example/f.xml"));
    channels.push_back(makeChannel("nosource", "No source"));
    publish(channels);
    const ChannelList published = ListProvider::instance().list();
    int notifications = 0;
    QObject listener;
    // Connected after publish(), so only a notification caused by the fill is counted.
    QObject::connect(&ListProvider::instance(), &ListNotifier::changed, &listener, [&] { ++notifications; });

    EpgGuideState state;
    int repaints = 0;
    QObject::connect(&state, &EpgGuideState::repainted, [&] { ++repaints; });
    state.start();
    state.ensureDataLoaded();
    settle();
    EXPECT_EQ(playlistLoads, 0) << "a held list is not loaded again";
    // Twelve channels need a guide but only five requests go out; the others wait until an answer
    // frees a place.
    EXPECT_EQ(fetched.size(), 5);
    EXPECT_EQ(inFlight, 5);

    const auto entries = [&](int n) {
        return std::make_shared<const std::vector<EPG>>(std::vector<EPG>{entryAt(QStringLiteral("G%1").arg(n), now(), now() + kHour)});
    };
    failNext = true;
    fetches["https://guide.example/0.xml"]->give(nullptr); // fails: logged, the others go on
    settle();
    failNext = false;
    for (int i = 1; i < 12; ++i) {
        // Odd channels get one programme, even ones an empty list, which is a valid answer and not
        // a failure. Each answer frees a place, and the clock moves 100 ms per round, 1.1 s over
        // the eleven rounds.
        fetches[QStringLiteral("https://guide.example/%1.xml").arg(i)]->give(i % 2 ? entries(i) : std::make_shared<const std::vector<EPG>>());
        settle();
        m_clock->advance(100ms);
        EXPECT_LE(inFlight, 5);
    }
    EXPECT_EQ(maxInFlight, 5);
    EXPECT_EQ(fetched.size(), 12) << "channels with entries or without a source are not fetched";
    EXPECT_LE(repaints, 3) << "at most one repaint per 400 ms over 1.1 s";
    EXPECT_GE(repaints, 1);
    EXPECT_TRUE(m_log.mentions("EPG fetch error for C0: error"));
    EXPECT_EQ(notifications, 1);
    // The list object has to differ so that users who compare pointers notice the change, while
    // the channel records in it stay the same ones. The fill writes into those shared records,
    // which is why the programmes are also visible through the old list below.
    EXPECT_NE(ListProvider::instance().list(), published) << "a new list object";
    EXPECT_EQ(*ListProvider::instance().list(), *published) << "with the same records";
    EXPECT_EQ((*published)[1]->epg()->front().title(), "G1");
    EXPECT_TRUE((*published)[2]->epg()->empty());
}

TEST_F(GuideScreenTest, FillDoesNotRepublishWhenNothingFilledOrTheListChanged)
{
    const struct {
        const char *name;
        bool fill;
        int change; // 0 nothing, 1 a new list published, 2 the catalogue reset, 3 screen disposed
    } cases[] = {{"nothing filled", false, 0}, {"list replaced", true, 1}, {"reset", true, 2}, {"disposed", true, 3}};
    for (const auto &c : cases) {
        // The fixture keeps these across the rounds of the loop. Without clearing, the count of
        // one request per round would fail from the second round on.
        fetches.clear();
        fetched.clear();
        inFlight = 0;
        const auto channel = makeChannel("1", "One", {}, {}, "https://guide.example/1.xml");
        publish({channel});
        auto state = std::make_unique<EpgGuideState>();
        state->start();
        state->ensureDataLoaded();
        settle();
        ASSERT_EQ(fetched.size(), 1) << c.name;
        // By default the list must stay the very object it was. The branches below change the
        // expectation to what the test itself put there while the request was still open.
        ChannelList expected = ListProvider::instance().list();
        if (c.change == 1) {
            publish({makeChannel("2", "Two")});
            expected = ListProvider::instance().list();
        } else if (c.change == 2) {
            ListProvider::instance().reset();
            expected = nullptr;
        } else if (c.change == 3) {
            state->dispose();
        }
        int notifications = 0;
        // Connected after the change, so the test's own publish or reset is not counted. There is
        // no context object to end the connection, and the lambda refers to a local of this round,
        // so it must be disconnected by hand.
        auto conn = QObject::connect(&ListProvider::instance(), &ListNotifier::changed, [&] { ++notifications; });
        fetches["https://guide.example/1.xml"]->give(
            c.fill ? std::make_shared<const std::vector<EPG>>(std::vector<EPG>{entryAt("G", now(), now() + kHour)})
                   : std::make_shared<const std::vector<EPG>>());
        settle();
        QObject::disconnect(conn);
        EXPECT_EQ(notifications, 0) << c.name;
        EXPECT_EQ(ListProvider::instance().list(), expected) << c.name;
    }
}

TEST_F(GuideScreenTest, EmptyListLoadsThePlaylistOnceAndLogsAFailure)
{
    EpgGuideState state;
    state.start();
    state.ensureDataLoaded();
    settle();
    EXPECT_TRUE(state.loading());
    EXPECT_EQ(playlistLoads, 1);
    publish({makeChannel("1", "One", {}, {}, "https://guide.example/1.xml")});
    playlist.give(ListProvider::instance().list());
    settle();
    EXPECT_FALSE(state.loading());
    EXPECT_EQ(fetched, QStringList{"https://guide.example/1.xml"});
    EXPECT_EQ(state.channelCount(), 1);

    // With no list held, the second state has to load again and so reaches the failing loader.
    ListProvider::instance().reset();
    EpgGuideState failing;
    auto &s = EpgGuideState::services();
    // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
    // exception then arrives where the task is awaited, not at the call.
    s.loadPlaylist = []() -> QCoro::Task<ChannelList> { throw ApiException(QStringLiteral("network"), QStringLiteral("Network unavailable. https://x/secret")); co_return ChannelList(); };
    failing.start();
    failing.ensureDataLoaded();
    settle();
    EXPECT_FALSE(failing.loading());
    // The log names the kind of failure only. The message text may carry an address and must not
    // appear, which the next check confirms.
    EXPECT_TRUE(m_log.mentions("EPG load error: network"));
    EXPECT_FALSE(m_log.mentions("secret"));
    EXPECT_EQ(failing.channelCount(), 0);
}

// --- Selection -----------------------------------------------------------------------

TEST_F(GuideScreenTest, InitialSelectionAndFocusDebounce)
{
    std::vector<ListModelPtr> channels;
    for (int i = 0; i < 10; ++i)
        channels.push_back(makeChannel(QString::number(i), QStringLiteral("C%1").arg(i)));
    publish(channels);
    // The ten channels have positions 0 to 9, so -1 and 42 fall back to the first. Position 7
    // opens with row 5 on top, two rows above the selection, while position 0 cannot go above row
    // 0.
    const struct {
        int controller;
        int expected;
        int topRow;
    } starts[] = {{-1, 0, 0}, {0, 0, 0}, {7, 7, 5}, {42, 0, 0}};
    for (const auto &c : starts) {
        Controller::instance().setSelectedChannelIndex(c.controller);
        EpgGuideState state;
        state.start();
        EXPECT_EQ(state.selectedIndex(), c.expected) << c.controller;
        EXPECT_EQ(state.initialChannelTopRow(), c.topRow) << c.controller;
        EXPECT_TRUE(state.hasSelectedChannel());
    }

    Controller::instance().setSelectedChannelIndex(2);
    EpgGuideState state;
    state.start();
    // Each focus move restarts the wait. At the check below 200 ms have passed since the first
    // move but only 40 ms since the last, so channel 2 is still selected; 210 ms more let the wait
    // run out on channel 7.
    for (int i = 3; i <= 7; ++i) {
        state.onChannelFocus(i);
        m_clock->advance(40ms);
    }
    EXPECT_EQ(state.selectedIndex(), 2);
    EXPECT_TRUE(state.userFocused());
    m_clock->advance(210ms);
    EXPECT_EQ(state.selectedIndex(), 7) << "only the row where focus came to rest";
    EXPECT_FALSE(state.portraitDrill());
    EXPECT_EQ(Controller::instance().selectedChannelIndex(), 2) << "never written back";

    // An explicit selection takes effect at once, without the wait that focus has, and here also
    // opens the drill. The first header back only closes the drill; the second leaves the guide.
    state.selectChannel(4, true);
    EXPECT_TRUE(state.portraitDrill());
    EXPECT_EQ(state.selectedName(), "C4");
    state.headerBack(true);
    EXPECT_FALSE(state.portraitDrill());
    EXPECT_EQ(screens(), (QStringList{"DiscoverScreen", "EpgGuide"}));
    state.headerBack(true);
    EXPECT_EQ(screens(), QStringList{"DiscoverScreen"}) << "not drilled: the header closes the guide";
}

TEST_F(GuideScreenTest, SelectingAnotherChannelDropsTheChosenDay)
{
    const qint64 t = now();
    // Both channels have a programme on the second day. The chosen day would thus still be valid
    // for channel two, and only a deliberate drop brings back today.
    publish({makeChannel("1", "One", {}, {entryAt("Now", t - kMin, t + kHour), entryAt("Tomorrow", t + 24 * kHour, t + 25 * kHour)}),
             makeChannel("2", "Two", {}, {entryAt("Two now", t - kMin, t + kHour), entryAt("Two tomorrow", t + 24 * kHour, t + 25 * kHour)})});
    EpgGuideState state;
    state.start();
    EXPECT_EQ(state.dayChips().size(), 2);
    const int generation = state.programmeGeneration();
    state.selectDayAt(1);
    EXPECT_GT(state.programmeGeneration(), generation);
    EXPECT_EQ(state.programmeRows()->data(state.programmeRows()->index(0, 0), GuideProgrammeRows::TitleRole).toString(), "Tomorrow");
    // The rows show another day, so none of them is on air and the index is -1.
    EXPECT_EQ(state.liveProgrammeIndex(), -1);
    state.selectChannel(1);
    EXPECT_FALSE(state.selectedDay());
    EXPECT_EQ(state.programmeRows()->data(state.programmeRows()->index(0, 0), GuideProgrammeRows::TitleRole).toString(), "Two now");
    EXPECT_EQ(state.liveProgrammeIndex(), 0);
}

// --- Programme actions -----------------------------------------------------------------

TEST_F(GuideScreenTest, ProgrammeSelectByPhase)
{
    const qint64 t = now();
    const auto channel = makeChannel("1", "One", "5",
                                     {entryAt("Ended", t - 2 * kHour, t - kHour), entryAt("On air", t - kMin, t + kHour),
                                      entryAt("Upcoming", t + kHour, t + 2 * kHour)});
    publish({channel});
    EpgGuideState state;
    state.start();

    // Catch-up takes the tap: nothing else happens.
    catchupAnswer.give(true);
    blockingWait(state.activateProgramme(channel, (*channel->epg())[0]));
    blockingWait(state.activateProgramme(channel, (*channel->epg())[1]));
    EXPECT_EQ(screens(), (QStringList{"DiscoverScreen", "EpgGuide"}));

    // The first answer stays true for good, so it is replaced before the same taps are tried with
    // catch-up declining.
    catchupAnswer = Later<bool>();
    catchupAnswer.give(false);
    blockingWait(state.activateProgramme(channel, (*channel->epg())[0]));
    EXPECT_EQ(screens(), (QStringList{"DiscoverScreen", "EpgGuide"})) << "ended without archive: nothing";
    EXPECT_TRUE(LocalStorage::getReminders().isEmpty());

    blockingWait(state.activateProgramme(channel, (*channel->epg())[2]));
    ASSERT_EQ(LocalStorage::getReminders().size(), 1) << "upcoming: a reminder";

    blockingWait(state.activateProgramme(channel, (*channel->epg())[1]));
    ASSERT_EQ(screens(), (QStringList{"DiscoverScreen", "EpgGuide", "Player"})) << "on air: pushed over the guide";
    EXPECT_EQ(top()->properties().value("name").toString(), "5. One");
    EXPECT_TRUE(Controller::instance().liveMode());
    settle();
    EXPECT_EQ(LocalStorage::getTopChannelIds(), QStringList{"1"});
    EXPECT_EQ(LocalStorage::getRecentlyWatched().value(0).value("name"), "5. One");
    // Catch-up is asked first on each of the five taps, the upcoming programme included, and
    // whatever it answered before.
    EXPECT_EQ(catchupTitles, (QStringList{"Ended", "On air", "Ended", "Upcoming", "On air"}));
}

TEST_F(GuideScreenTest, LockedChannelAsksThePinAndCancelRecordsNothing)
{
    const auto channel = makeChannel("1", "One", "5");
    publish({channel});
    lock("1");
    EpgGuideState state;
    state.start();
    // Started without waiting, because the task stops at the PIN prompt until the test answers. A
    // blocking wait here would never return.
    detach(state.tuneChannel(channel), "test");
    settle();
    EXPECT_EQ(pinAsked, QStringList{"One"});
    pin.give(false);
    settle();
    EXPECT_EQ(screens(), (QStringList{"DiscoverScreen", "EpgGuide"}));
    EXPECT_TRUE(LocalStorage::getTopChannelIds().isEmpty());
    EXPECT_TRUE(LocalStorage::getRecentlyWatched().isEmpty());

    pin = Later<bool>();
    // Answered in advance, so the blocking wait below can run through to the player.
    pin.give(true);
    blockingWait(state.tuneChannel(channel));
    EXPECT_EQ(screens(), (QStringList{"DiscoverScreen", "EpgGuide", "Player"}));
}

TEST_F(GuideScreenTest, ReminderToggleStoresSchedulesAndRemoves)
{
    ScopedTimeZone berlin("Europe/Berlin");
    m_clock->setWallTime(utcAt(2026, 3, 4, 18, 0));
    // 19:30 UTC in early March is 20:30 in Berlin. The stored start and the message to the user
    // both use that local time, and the stored text carries no offset.
    const qint64 start = utcAt(2026, 3, 4, 19, 30).toMSecsSinceEpoch();
    const auto one = makeChannel("1", "One", {}, {entryAt("Film", start, start + kHour)});
    const auto two = makeChannel("2", "Two", {}, {entryAt("Film", start, start + kHour)});
    publish({one, two});
    EpgGuideState state;
    state.start();
    const EPG film = (*one->epg())[0];

    blockingWait(state.toggleReminder(one, film));
    const auto stored = LocalStorage::getReminders();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].value("startTime"), "2026-03-04T20:30:00.000");
    EXPECT_EQ(stored[0].value("channelName"), "One");
    // Scheduling gets the id under which the reminder is stored. The later removal passes the same
    // id to cancel, so the two must not drift apart.
    EXPECT_EQ(scheduled, QStringList{"1|" + stored[0].value("id") + "|Film"});
    EXPECT_EQ(snacks, QStringList{"Reminder set for Mar 4, 20:30"});
    EXPECT_TRUE(EpgGuideState::existingReminder(*one, film));
    EXPECT_FALSE(EpgGuideState::existingReminder(*two, (*two->epg())[0])) << "the same programme elsewhere is apart";
    EXPECT_TRUE(state.programmeRows()->data(state.programmeRows()->index(0, 0), GuideProgrammeRows::BellOnRole).toBool());

    // The same programme after a reload (new records, same texts) is found again.
    const auto reloaded = makeChannel("1", "One", {}, {entryAt("Film", start, start + kHour)});
    EXPECT_TRUE(EpgGuideState::existingReminder(*reloaded, (*reloaded->epg())[0]));

    // Removal goes through the reloaded records to show that a reminder is matched by channel and
    // programme texts, not by object. Otherwise this call would add a second reminder.
    blockingWait(state.toggleReminder(reloaded, (*reloaded->epg())[0]));
    EXPECT_TRUE(LocalStorage::getReminders().isEmpty());
    EXPECT_EQ(cancelled, QStringList{stored[0].value("id")});
    EXPECT_EQ(snacks.last(), "Reminder removed");
    EXPECT_FALSE(state.programmeRows()->data(state.programmeRows()->index(0, 0), GuideProgrammeRows::BellOnRole).toBool());

    // Without a start there is no time to remind at, so nothing is stored.
    blockingWait(state.toggleReminder(one, entryAt("No start", std::nullopt, std::nullopt)));
    EXPECT_TRUE(LocalStorage::getReminders().isEmpty());
}

// --- Keys and navigation ---------------------------------------------------------------

TEST_F(GuideScreenTest, SectionKeysAndNavigation)
{
    publish({makeChannel("1", "One")});
    // Red and Green both lead to Home and differ in live mode, which Green turns off. Blue and
    // Guide are taken although the guide is already open, so they change nothing; Down and Enter
    // are left for others to handle.
    const struct {
        ui::LogicalKey key;
        bool handled;
        const char *top;
        bool liveMode;
    } keys[] = {
        {ui::LogicalKey::Red, true, "Home", true},       {ui::LogicalKey::Green, true, "Home", false},
        {ui::LogicalKey::Yellow, true, "SeriesScreen", true}, {ui::LogicalKey::Blue, true, "EpgGuide", true},
        {ui::LogicalKey::Guide, true, "EpgGuide", true}, {ui::LogicalKey::Down, false, "EpgGuide", true},
        {ui::LogicalKey::Enter, false, "EpgGuide", true},
    };
    for (const auto &k : keys) {
        // The key before may have changed the stack and both controller flags, so each round sets
        // them again. skipNextAutoStart starts as false, so finding it true later shows that the
        // key set it.
        m_nav.pushNamedAndRemoveAll(QStringLiteral("/discover"));
        m_nav.pushNamed(QStringLiteral("/epg"));
        Controller::instance().setLiveMode(true);
        Controller::instance().setSkipNextAutoStart(false);
        EpgGuideState state;
        state.start();
        EXPECT_EQ(state.onSectionKey(ui::makeKey(k.key)), k.handled) << ui::logicalKeyName(k.key);
        EXPECT_FALSE(state.onSectionKey(ui::makeKey(k.key, ui::KeyKind::Up))) << "key-down only";
        EXPECT_EQ(top()->screen(), QString::fromLatin1(k.top)) << ui::logicalKeyName(k.key);
        EXPECT_EQ(Controller::instance().liveMode(), k.liveMode) << ui::logicalKeyName(k.key);
        // QLatin1String compares the characters; comparing the two char pointers would only
        // compare addresses.
        if (QLatin1String(k.top) == QLatin1String("Home")) {
            EXPECT_TRUE(Controller::instance().skipNextAutoStart());
            EXPECT_EQ(screens(), (QStringList{"DiscoverScreen", "Home"})) << "the guide is replaced";
        }
    }

    // "home" puts a new Discover in place of the guide, so two of them are on the stack. "series"
    // and "profile" open above the guide, "guide" does nothing, and "logout" clears all screens
    // down to Login.
    const struct {
        const char *action;
        QStringList stack;
    } actions[] = {
        {"home", {"DiscoverScreen", "DiscoverScreen"}},
        {"series", {"DiscoverScreen", "EpgGuide", "SeriesScreen"}},
        {"profile", {"DiscoverScreen", "EpgGuide", "AccountScreen"}},
        {"guide", {"DiscoverScreen", "EpgGuide"}},
        {"logout", {"Login"}},
    };
    for (const auto &a : actions) {
        m_nav.pushNamedAndRemoveAll(QStringLiteral("/discover"));
        m_nav.pushNamed(QStringLiteral("/epg"));
        EpgGuideState state;
        state.start();
        state.navigate(QString::fromLatin1(a.action));
        // Logging out waits for its clean-up task, so the stack is read only after pending work
        // has run.
        settle();
        EXPECT_EQ(screens(), a.stack) << a.action;
    }
    // Counted over all five actions: only "logout" may run the clean-up, and only once.
    EXPECT_EQ(logouts, 1);
}

} // namespace
