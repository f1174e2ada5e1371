// Discover's derived rails: seeds, keep watching, genres, fresh and cinema films, the
// hero spotlight, the programme slot and the memo that decides when to derive again.

#include "discover_test_support.h"

#include "screens/discover/discover_rails.h"
#include "screens/discover/discover_state.h"

#include <QStringList>

using namespace lunor;
using namespace lunor::discover;
using namespace lunor::test;
using namespace std::chrono_literals;

namespace {

// Builds a history record as a map of texts, so the live flag travels as the word "true" or
// "false" rather than as a bool. The id stays empty unless given. The keep-watching test leaves it
// empty throughout, so a match there can't come from the id and has to come from the address.
TextRecord historyEntry(const QString &url, bool live, const QString &id = {})
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("url"), url},
            {QStringLiteral("isLive"), live ? QStringLiteral("true") : QStringLiteral("false")}};
}

// Turns a list into its ids, so one comparison checks content, order and length together and a
// failure prints readable text. The pointers are followed without a null check, so the list must
// hold no null channel.
QStringList ids(const ChannelVector &channels)
{
    QStringList out;
    for (const ListModelPtr &c : channels)
        out.append(c->id());
    return out;
}

QStringList ids(const VodVector &films)
{
    QStringList out;
    for (const VodModel &f : films)
        out.append(f.id());
    return out;
}

class DiscoverDerived : public DiscoverStoreTest
{
protected:
    // Channels 1..n, every one with a programme on air when `onAir`.
    ChannelList channels(int n, bool onAir)
    {
        ChannelVector out;
        // The clock is read once for the whole list, so the guides all sit around the same
        // instant. An on-air programme runs from 600 seconds before it to 600 seconds after, which
        // puts it half way through.
        const qint64 now = nowSec();
        for (int i = 1; i <= n; ++i) {
            std::vector<Json> guide;
            // Channels off the air still get a guide entry, one that starts ten minutes ahead. The
            // seeds test therefore tells "has a guide" apart from "has a programme running now".
            if (onAir)
                guide.push_back(entry(now - 600, now + 600, QStringLiteral("Show %1").arg(i)));
            else
                guide.push_back(entry(now + 600, now + 1200, QStringLiteral("Later %1").arg(i)));
            out.push_back(channel(QString::number(i), QStringLiteral("Channel %1").arg(i), QString::number(i), guide));
        }
        return makeChannelList(std::move(out));
    }
    // Shared by the derivations inside one test. GoogleTest builds a new fixture object for each
    // test, so no cached slot passes from one test to the next.
    SlotCache m_slots;
};

TEST_F(DiscoverDerived, SeedsAreAFixedShuffleOfTheChannelsOnAirElseTheFirstThree)
{
    const ChannelList onAir = channels(8, true);
    const DerivedRails a = deriveRails(onAir, nullptr, {}, m_slots, nowSec());
    // The generator is fixed, so the order is too (the same on every machine).
    EXPECT_EQ(ids(*a.seeds), (QStringList{"6", "5", "7"}));
    // The same records in a new list give the same order.
    SlotCache other;
    // The vector is copied, but its elements are pointers, so both lists share the same channel
    // objects. With a second, empty cache as well, the equal order can't come from the list's
    // identity or from slots worked out earlier.
    const DerivedRails b = deriveRails(makeChannelList(ChannelVector(*onAir)), nullptr, {}, other, nowSec());
    EXPECT_EQ(ids(*b.seeds), ids(*a.seeds));

    // With nobody on air the fallback is plain list order, not a shuffle: five channels give 1, 2,
    // 3.
    const DerivedRails none = deriveRails(channels(5, false), nullptr, {}, m_slots, nowSec());
    EXPECT_EQ(ids(*none.seeds), (QStringList{"1", "2", "3"}));

    // An empty playlist still gives a seeds object that can be dereferenced. The list inside it is
    // empty; the pointer isn't null.
    const DerivedRails empty = deriveRails(makeChannelList({}), nullptr, {}, m_slots, nowSec());
    EXPECT_TRUE(empty.seeds->empty());
}

TEST_F(DiscoverDerived, KeepWatchingWalksTheHistoryNewestFirstOnceByAddress)
{
    const ChannelList list = channels(3, true);
    const VodList films = makeVodList({film("f1", "One"), film("f2", "Two")});
    // Index 0 is the newest entry. The flag picks the list an address is looked up in, and entries
    // that find nothing are dropped without leaving a gap, so seven entries come down to f1,
    // channel 2 and f2.
    const QList<TextRecord> history{
        historyEntry(filmUrl("f1"), false),
        historyEntry(channelUrl("2"), true),
        historyEntry(filmUrl("f1"), true),             // older, same address: ignored
        historyEntry(channelUrl("gone"), true),        // left the playlist: takes no place
        historyEntry(QString(), false),                // no address
        historyEntry(channelUrl("1"), false),          // not live: looked up among films only
        historyEntry(filmUrl("f2"), false),
    };
    const DerivedRails d = deriveRails(list, films, history, m_slots, nowSec());
    // ASSERT rather than EXPECT, because the checks below index into the list and would read past
    // its end if it were shorter.
    ASSERT_EQ(d.keepWatching.size(), 3u);
    EXPECT_FALSE(d.keepWatching[0].live);
    EXPECT_EQ(d.keepWatching[0].film->id(), QStringLiteral("f1"));
    EXPECT_TRUE(d.keepWatching[1].live);
    EXPECT_EQ(d.keepWatching[1].channel->id(), QStringLiteral("2"));
    ASSERT_TRUE(d.keepWatching[1].programme);
    EXPECT_EQ(d.keepWatching[1].programme->title(), QStringLiteral("Show 2"));
    // The programme is 600 of its 1200 seconds in, which is 0.5. The guide and the derivation read
    // the clock separately, and the tolerance of 0.01 leaves room for about 12 seconds between the
    // two readings.
    EXPECT_NEAR(*d.keepWatching[1].progress, 0.5, 0.01);
    EXPECT_EQ(d.keepWatching[2].film->id(), QStringLiteral("f2"));

    // Fifteen playable entries give twelve.
    VodVector many;
    QList<TextRecord> long_;
    // Films and history are filled in the same order, so film 0 is the newest entry. The limit of
    // twelve keeps 0 to 11 and drops the three oldest, which is why the last id is 11.
    for (int i = 0; i < 15; ++i) {
        many.push_back(film(QString::number(i), QStringLiteral("F%1").arg(i)));
        long_.append(historyEntry(filmUrl(QString::number(i)), false));
    }
    const DerivedRails twelve = deriveRails(list, makeVodList(many), long_, m_slots, nowSec());
    EXPECT_EQ(twelve.keepWatching.size(), 12u);
    EXPECT_EQ(twelve.keepWatching.back().film->id(), QStringLiteral("11"));
}

TEST_F(DiscoverDerived, FreshFilmsSortNumbersAsTextAndCinemaLeavesThemOut)
{
    VodVector films;
    // The position in this array becomes the film's id, so v0 has number "12" and v2 has "100".
    // Sorted as text from high to low, the first seven are 9, 8, 7, 5, 3, 2 and 12. That leaves
    // 11, 100, 1, 0 and the empty number for cinema, which shows them in film-list order: v2, v3,
    // v8, v9, v10.
    const char *numbers[] = {"12", "9", "100", "", "8", "7", "3", "2", "1", "0", "11", "5"};
    for (int i = 0; i < 12; ++i)
        films.push_back(film(QStringLiteral("v%1").arg(i), QStringLiteral("Film %1").arg(i), QString::fromLatin1(numbers[i])));
    const DerivedRails d = deriveRails(makeChannelList({}), makeVodList(films), {}, m_slots, nowSec());
    // "9" > "8" > ... > "12" > "11" > "100" by character codes; seven of them.
    EXPECT_EQ(ids(d.fresh), (QStringList{"v1", "v4", "v5", "v11", "v6", "v7", "v0"}));
    // The smallest case that tells the two orders apart: sorting by value would give c, a, b,
    // while sorting by text gives b, a, c, since "9" is above "1" at the first character.
    EXPECT_EQ(ids(freshFilms({film("a", "A", "12"), film("b", "B", "9"), film("c", "C", "100")})),
              (QStringList{"b", "a", "c"}));
    // Cinema: film-list order without the fresh ones, nine at most.
    EXPECT_EQ(ids(d.cinema), (QStringList{"v2", "v3", "v8", "v9", "v10"}));
}

TEST_F(DiscoverDerived, GenresFollowTheChannelNamesInListOrder)
{
    // "Eurosport" has to land in sports although it lacks the separate word that "Sky Sports 1"
    // has. "Plain" names no genre and falls to entertainment.
    const ChannelList list = makeChannelList({channel("1", "Sky Sports 1"), channel("2", "BBC News"),
                                              channel("3", "Eurosport"), channel("4", "Plain")});
    const DerivedRails d = deriveRails(list, nullptr, {}, m_slots, nowSec());
    // Stops the test here if the key is missing, since at() below throws for a key the map doesn't
    // hold.
    ASSERT_TRUE(d.genres.count(QStringLiteral("sports")));
    EXPECT_EQ(ids(d.genres.at(QStringLiteral("sports"))), (QStringList{"1", "3"}));
    EXPECT_EQ(ids(d.genres.at(QStringLiteral("news"))), (QStringList{"2"}));
    EXPECT_EQ(ids(d.genres.at(QStringLiteral("entertainment"))), (QStringList{"4"}));
    // A genre without channels has no key in the map at all, not an empty list. Readers must check
    // for the key before they use at().
    EXPECT_FALSE(d.genres.count(QStringLiteral("kids")));
}

TEST_F(DiscoverDerived, SpotlightMergesPopularLiveWithTheSeedsAndKeepsItsObject)
{
    DiscoverScreenState state;
    const ChannelList all = channels(8, true);
    // Positions 1, 6 and 7 are channels 2, 7 and 8. Two of them, 2 and 7, are also in the popular
    // list below, so the merge has duplicates to drop.
    const ChannelPick seeds = std::make_shared<const ChannelVector>(ChannelVector{all->at(1), all->at(6), all->at(7)});
    // Popular live arrives through the rail load; here set through a fake owned rail.
    DiscoverScreenState::services().playlist = [all](bool) -> QCoro::Task<ChannelList> { co_return ChannelList(all); };
    // The film load fails on purpose. The popular rail must still fill with its five channels.
    DiscoverScreenState::services().vods = [](bool) -> QCoro::Task<VodList> { throw std::runtime_error("x"); };
    DiscoverScreenState::services().ownedChannels = [all](HomeSectionType) -> QCoro::Task<std::vector<ListModelPtr>> {
        co_return std::vector<ListModelPtr>{all->at(0), all->at(1), all->at(2), all->at(3), all->at(6)};
    };
    blockingWait(state.loadServerRails());
    // Reset only after the load has finished. A coroutine lambda keeps its captures in the lambda
    // object, not in the coroutine's frame, so dropping the lambda while it runs would leave the
    // coroutine reading freed memory.
    DiscoverScreenState::resetServices();
    ASSERT_EQ(state.popularLive()->size(), 5u);

    const ChannelPick spot = state.resolveSpotlight(seeds);
    // Popular channels come first in their own order, then the seeds not yet present: 1, 2, 3, 4,
    // 7 and then 8.
    EXPECT_EQ(ids(*spot), (QStringList{"1", "2", "3", "4", "7", "8"}));
    // This compares pointers, not contents. Unchanged inputs must hand back the same object, so a
    // caller can tell "nothing changed" by identity.
    EXPECT_EQ(state.resolveSpotlight(seeds), spot); // the same object
    // A new seeds list is a change even with the same channels.
    const ChannelPick again = std::make_shared<const ChannelVector>(*seeds);
    EXPECT_NE(state.resolveSpotlight(again), spot);

    // No seeds (no channels): an empty spotlight even with popular live filled.
    const ChannelPick none = std::make_shared<const ChannelVector>();
    EXPECT_TRUE(state.resolveSpotlight(none)->empty());
    // No popular live: the seeds list itself.
    EXPECT_EQ(mergeSpotlight(seeds, makeChannelList({})), seeds);
}

TEST_F(DiscoverDerived, SlotBoundariesAndProgress)
{
    // One reading serves both the guides and the evaluation. The cases differ by single seconds,
    // so a second reading could push a boundary case over to the other side.
    const qint64 now = nowSec();
    struct Case
    {
        const char *what;
        std::vector<Json> guide;
        bool current;
        const char *title;
        std::optional<double> progress;
        qint64 validUntil;
    };
    const Json unparsable = Json::object({{QStringLiteral("start"), Json("soon")},
                                          {QStringLiteral("stop"), Json("later")},
                                          {QStringLiteral("title"), Json("Bad")}});
    // A programme is current from its start to its stop, both ends included. Without a current one
    // the slot is held for 60 seconds, even when the next programme starts in one second. A length
    // of zero has no progress, as there is nothing to divide by. For "Good", 50 of 200 seconds
    // have passed, which is 0.25.
    const std::vector<Case> cases{
        {"stop == now is current", {entry(now - 100, now, "Ends")}, true, "Ends", 1.0, now},
        {"start one second ahead is not", {entry(now + 1, now + 100, "Next")}, false, "", std::nullopt, now + 60},
        {"length 0: current, no progress", {entry(now, now, "Zero")}, true, "Zero", std::nullopt, now},
        {"unparsable skipped", {unparsable, entry(now - 50, now + 150, "Good")}, true, "Good", 0.25, now + 150},
        {"empty guide", {}, false, "", std::nullopt, now + 60},
    };
    for (const Case &c : cases) {
        const ListModelPtr ch = channel(QStringLiteral("1"), QStringLiteral("One"), {}, c.guide);
        const ProgramSlot slot = computeSlot(*ch, now);
        EXPECT_EQ(slot.current.has_value(), c.current) << c.what;
        if (slot.current) {
            EXPECT_EQ(slot.current->title(), QString::fromLatin1(c.title)) << c.what;
        }
        EXPECT_EQ(slotProgress(slot, now), c.progress) << c.what;
        EXPECT_EQ(slot.validUntil, c.validUntil) << c.what;
    }
}

TEST_F(DiscoverDerived, SlotCacheHoldsUntilItsTimeOrANewGuideList)
{
    const qint64 now = nowSec();
    const ListModelPtr ch = channel(QStringLiteral("1"), QStringLiteral("One"));
    SlotCache cache;
    // This call stores an empty slot that would be good until now + 60. The next lookup at the
    // same time finds a programme, so the cache must look at the guide list as well as at the
    // time.
    EXPECT_FALSE(cache.resolve(*ch, now).current);
    // A guide filled in place is a new list: the cache notices at once.
    ch->setEpg(std::vector<EPG>{EPG(QString::number(now - 10), QString::number(now + 100), QStringLiteral("New"))});
    EXPECT_TRUE(cache.resolve(*ch, now).current);
    // Valid until the programme's stop, then worked out again.
    const ProgramSlot &held = cache.resolve(*ch, now + 99);
    EXPECT_EQ(held.current->title(), QStringLiteral("New"));
    // One second past the stop at now + 100, so the held slot is worked out again and finds
    // nothing on air. Its new limit counts from that moment: 101 + 60 = 161.
    EXPECT_FALSE(cache.resolve(*ch, now + 101).current);
    EXPECT_EQ(cache.resolve(*ch, now + 101).validUntil, now + 161);
}

TEST_F(DiscoverDerived, MemoDerivesAgainOnNewListsHistoryHeadOrAfterThirtySeconds)
{
    DiscoverScreenState state;
    ListProvider::instance().updateListModel(channels(3, true));
    VodProvider::instance().updateListModel(makeVodList({film("f1", "One")}));
    // The history isn't handed to the state; it is read from storage. The entry must be written
    // before the first derivation, or it would count as a change later.
    blockingWait(LocalStorage::addRecentlyWatched({QStringLiteral("f1"), QStringLiteral("One"), filmUrl("f1"), {}, false}));

    const auto first = state.derivedRails();
    EXPECT_EQ(state.derivations(), 1);
    EXPECT_EQ(state.derivedRails(), first); // nothing changed

    struct Step
    {
        const char *what;
        std::function<void()> change;
        bool derives;
    };
    // The steps build on each other, so their order matters. The timestamp step moves the clock 5
    // seconds and derives nothing, since the newest entry is still f1. The new head then derives
    // and starts a fresh thirty seconds: 29 seconds later the result still holds, and one more
    // second reaches 30.
    const std::vector<Step> steps{
        {"same channels republished", [] { ListProvider::instance().updateListModel(makeChannelList(ChannelVector(*ListProvider::instance().list()))); }, true},
        {"new film list", [] { VodProvider::instance().updateListModel(makeVodList({film("f1", "One"), film("f2", "Two")})); }, true},
        {"only the timestamp", [this] {
             m_clock->advance(5s);
             blockingWait(LocalStorage::addRecentlyWatched({QStringLiteral("f1"), QStringLiteral("One"), filmUrl("f1"), {}, false}));
         }, false},
        {"a new head of the history", [] {
             blockingWait(LocalStorage::addRecentlyWatched({QStringLiteral("f2"), QStringLiteral("Two"), filmUrl("f2"), {}, false}));
         }, true},
        {"29 s later", [this] { m_clock->advance(29s); }, false},
        {"30 s after the last derivation", [this] { m_clock->advance(1s); }, true},
    };
    for (const Step &step : steps) {
        const int before = state.derivations();
        step.change();
        state.derivedRails();
        EXPECT_EQ(state.derivations(), before + (step.derives ? 1 : 0)) << step.what;
    }
    // f1 was written twice but counts once by its address. With f2 that makes two, and both are in
    // the current film list.
    EXPECT_EQ(state.derivedRails()->keepWatching.size(), 2u);
}

} // namespace
