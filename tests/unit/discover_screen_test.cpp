// The Discover screen's rules without a window: greeting, section visibility, genre
// selection, hero rotation and stepping, colour keys, browse mode and the play road,
// and the card helpers.

#include "discover_test_support.h"

#include "platform/ui/keys.h"
#include "platform/ui/navigator.h"
#include "screens/discover/discover_sections_model.h"
#include "screens/discover/discover_state.h"
#include "theme/responsive.h"

#include <QCoroTask>

using namespace lunor;
using namespace lunor::test;
using namespace std::chrono_literals;

namespace {

// Replaces the screen's ways out with recorders: page changes, player starts and PIN questions end
// up in three text lists the tests read back. Waits run on the test clock, so nothing that sleeps
// goes on until a test advances it.
class DiscoverScreen : public DiscoverStoreTest
{
protected:
    void SetUp() override
    {
        DiscoverStoreTest::SetUp();
        auto &s = DiscoverScreenState::services();
        // A frame lasts 16 ms on the test clock. Work put off to the end of the frame therefore
        // waits until a test advances the clock, and the 20 ms steps used below pass exactly one
        // such frame.
        s.endOfFrame = [this]() -> QCoro::Task<> { co_await m_clock->sleep(16ms); };
        s.pushNamed = [this](QString name) { pushed.append(name); };
        // A reset shares the list with ordinary pushes, so their order is kept. The prefix tells
        // them apart: going to the sign-in page shows up as "reset:/login".
        s.resetTo = [this](QString name) { pushed.append(QStringLiteral("reset:") + name); };
        s.openPlayer = [this](QString url, QString title) { players.append(title + QLatin1Char('|') + url); };
        // The title is recorded before the answer is given, and pinAnswer is read at the time of
        // the call. A test can therefore check that the question was asked and change the answer
        // between two plays.
        s.promptParentalPin = [this](QObject *, QString title) -> QCoro::Task<bool> {
            asked.append(title);
            co_return pinAnswer;
        };
        // Signing out takes 100 ms, which leaves a gap in which a test can destroy the screen
        // while the sign-out is still running.
        s.logout = [this]() -> QCoro::Task<> {
            co_await m_clock->sleep(100ms);
        };
        // Responsive is one object for the whole process, so a size set by one test would
        // otherwise reach the next. It is remembered here and put back in TearDown.
        m_previousSize = QSizeF(Responsive::instance().width(), Responsive::instance().height());
    }
    void TearDown() override
    {
        Responsive::instance().setSize(m_previousSize);
        // The replaced services hold lambdas that captured this fixture. They must go before the
        // fixture does, or a later test could call into a destroyed object.
        DiscoverScreenState::resetServices();
        DiscoverStoreTest::TearDown();
    }
    // Reduces a section to its kind, or to "kind:title" when it has a title, for example
    // "film:Fresh Releases". One list comparison then checks which sections show, their order and
    // their headings.
    static QStringList kinds(const QVariantList &sections)
    {
        QStringList out;
        for (const QVariant &s : sections) {
            const QVariantMap m = s.toMap();
            out.append(m.value("title").toString().isEmpty() ? m.value("kind").toString()
                                                             : m.value("kind").toString() + QLatin1Char(':') + m.value("title").toString());
        }
        return out;
    }
    static ui::Route *route()
    {
        ui::Route::Spec spec;
        spec.screen = QStringLiteral("Test");
        return new ui::Route(spec);
    }
    // A playlist whose channels are all on air (so the spotlight has pages).
    ChannelList onAir(int n)
    {
        // The programmes began a minute ago and last another hour. Tests can move the clock by
        // many seconds without one ending and changing the hero's pages under them.
        ChannelVector out;
        for (int i = 1; i <= n; ++i)
            out.push_back(channel(QString::number(i), QStringLiteral("Channel %1").arg(i), QString::number(i),
                                  {entry(nowSec() - 60, nowSec() + 3600, QStringLiteral("Show %1").arg(i))}));
        return makeChannelList(std::move(out));
    }

    QStringList pushed;
    QStringList players;
    QStringList asked;
    // What the PIN question answers: true means the right PIN was given, false means it was
    // refused or cancelled.
    bool pinAnswer = true;
    QSizeF m_previousSize;
};

TEST(DiscoverGreeting, ByLocalHour)
{
    // Takes both ends of each part of the day: 0 to 4, 5 to 11, 12 to 17 and 18 to 23. A limit
    // that is off by one hour fails here.
    const std::pair<int, const char *> cases[] = {
        {0, "Late Show"}, {4, "Late Show"}, {5, "Good morning"}, {11, "Good morning"},
        {12, "Afternoon viewing"}, {17, "Afternoon viewing"}, {18, "Tonight on Lunor"}, {23, "Tonight on Lunor"},
    };
    for (const auto &[hour, text] : cases)
        EXPECT_EQ(DiscoverScreenState::greetingFor(hour), QString::fromUtf8(text)) << hour;
}

TEST(DiscoverCards, EntryIntervalsAccentsAndPercent)
{
    // An interval is a start and an end, as fractions of one run shared by the cards. Since 0.5 is
    // 450 ms, the whole run is 900 ms, and the last 0.2 is 180 ms. Starts stop growing at 0.8, so
    // later cards come in together rather than running past the end.
    EXPECT_EQ(DiscoverScreenState::entryInterval(0), std::make_pair(0.0, 0.5)); // the first 450 ms
    EXPECT_EQ(DiscoverScreenState::entryInterval(16), std::make_pair(0.8, 1.0));
    EXPECT_EQ(DiscoverScreenState::entryInterval(19), std::make_pair(0.8, 1.0)); // the last 180 ms, shared
    // The second argument is the position in the whole run, not in the card's own interval. Card 0
    // is finished at 0.5, card 19 hasn't begun at 0.79 because it starts at 0.8, and card 1 is
    // already moving at 0.3.
    EXPECT_DOUBLE_EQ(DiscoverScreenState::entryProgress(0, 0.5), 1.0);
    EXPECT_DOUBLE_EQ(DiscoverScreenState::entryProgress(19, 0.79), 0.0);
    EXPECT_GT(DiscoverScreenState::entryProgress(1, 0.3), 0.0);

    // The colours are written as alpha, red, green, blue, so the leading FF means fully opaque.
    // "Plain Channel" names no genre and shows the colour used when nothing matches.
    const std::pair<const char *, QRgb> accents[] = {
        {"Sky Sports 1", 0xFF2FA8E0}, {"BBC News", 0xFFFF3B5C}, {"Plain Channel", 0xFF76B74F},
    };
    for (const auto &[name, colour] : accents)
        EXPECT_EQ(DiscoverScreenState::catColor(QString::fromUtf8(name)).rgba(), colour) << name;

    // The input is a fraction, and the result is rounded rather than cut off: 0.456 is 45.6
    // percent and shows as 46%.
    EXPECT_EQ(DiscoverScreenState::percentText(0.456), QStringLiteral("46%"));
    EXPECT_EQ(DiscoverScreenState::percentText(0), QStringLiteral("0%"));
}

TEST_F(DiscoverScreen, SectionsShowByTheirData)
{
    DiscoverScreenState state;
    // Nothing has arrived yet, which counts as loading. "empty" below is a different state: it
    // needs lists that have arrived with nothing in them.
    EXPECT_EQ(state.emptyKind(), QStringLiteral("loading"));
    ListProvider::instance().setError();
    EXPECT_EQ(state.emptyKind(), QStringLiteral("error"));
    // A new list also ends the error state set just before, even when the list has no channels.
    ListProvider::instance().updateListModel(makeChannelList({}));
    VodProvider::instance().updateListModel(makeVodList({}));
    EXPECT_EQ(state.emptyKind(), QStringLiteral("empty"));
    // Nothing but the self-deciding rails.
    EXPECT_EQ(kinds(state.sections()), (QStringList{"top", "tonight", "continue", "series"}));

    ListProvider::instance().updateListModel(
        makeChannelList({channel("1", "Sky Sports"), channel("2", "Eurosport"), channel("3", "Plain")}));
    VodProvider::instance().updateListModel(makeVodList({film("a", "A", "3"), film("b", "B", "9")}));
    EXPECT_EQ(state.emptyKind(), QString());
    // Films without a server rail: "Fresh Releases"; every film is fresh, so no cinema.
    EXPECT_EQ(kinds(state.sections()),
              (QStringList{"top", "tonight", "continue", "series", "genres:Browse by Genre", "film:Fresh Releases"}));

    // A genre with channels, then one without.
    state.selectCategory(QStringLiteral("sports"));
    // The chosen genre's rail takes index 5, where the film section stood before. If the order
    // changes, this index has to change with it; value() gives an invalid entry rather than
    // crashing when the list is too short.
    QVariantList s = state.sections();
    QVariantMap genre = s.value(5).toMap();
    EXPECT_EQ(genre.value("kicker").toString(), QStringLiteral("SPORTS"));
    EXPECT_EQ(genre.value("title").toString(), QStringLiteral("2 channels"));
    EXPECT_EQ(genre.value("seeAll").toString(), QStringLiteral("genre"));
    // Picking another genre replaces the first one. A genre without channels keeps its rail, which
    // then carries a message and a hint but no way to see all.
    state.selectCategory(QStringLiteral("kids"));
    genre = state.sections().value(5).toMap();
    EXPECT_EQ(genre.value("title").toString(), QStringLiteral("No channels in this category yet"));
    EXPECT_TRUE(genre.value("seeAll").toString().isEmpty());
    EXPECT_FALSE(genre.value("hint").toString().isEmpty());
    // The same genre again clears it.
    state.selectCategory(QStringLiteral("kids"));
    EXPECT_FALSE(state.selectedGenre());
    // Back to the six sections there were before a genre was chosen, so clearing the choice
    // removes the whole rail and not just its cards.
    EXPECT_EQ(state.sections().size(), 6);

    // History: a keep-watching section.
    blockingWait(LocalStorage::addRecentlyWatched({QStringLiteral("a"), QStringLiteral("A"), filmUrl("a"), {}, false}));
    // Goes past the thirty seconds that derived rails are held, so the next read must derive them
    // again with the new history entry. The film is found because its address matches film "a" in
    // the list.
    m_clock->advance(31s);
    EXPECT_TRUE(kinds(state.sections()).contains(QStringLiteral("keep:Jump back in")));
}

TEST_F(DiscoverScreen, GenreRailHoldsTenOfItsChannels)
{
    ChannelVector many;
    for (int i = 0; i < 25; ++i)
        many.push_back(channel(QString::number(i), QStringLiteral("Sport %1").arg(i)));
    ListProvider::instance().updateListModel(makeChannelList(many));
    DiscoverScreenState state;
    // Counts how often the screen asks for the genre rail to be brought into view. The request
    // waits for the end of the frame, so the clock has to move before the count is checked.
    int wanted = 0;
    QObject::connect(&state, &DiscoverScreenState::genreRailWanted, [&] { ++wanted; });
    state.selectCategory(QStringLiteral("sports"));
    m_clock->advance(20ms);
    EXPECT_EQ(wanted, 1);
    for (const QVariant &v : state.sections()) {
        const QVariantMap m = v.toMap();
        if (m.value("kind") == QStringLiteral("genreRail")) {
            // The heading counts all 25 channels of the genre, while the rail itself stops at ten
            // cards. The two numbers are meant to differ.
            EXPECT_EQ(m.value("title").toString(), QStringLiteral("25 channels"));
            EXPECT_EQ(m.value("cards").toList().size(), 10);
        }
    }
}

TEST_F(DiscoverScreen, HeroRotatesOnlyWhileCurrentWithPagesAndStepsWithinBounds)
{
    ui::Navigator nav;
    nav.push(route());
    DiscoverScreenState state;
    // Ties the state to the route on top now. Rotation depends on that route being the current
    // one, which the test changes further down by pushing another over it.
    state.attachTo(nav.currentRoute());
    // Holds the page moved to and whether a step caused the move. The flag separates a move by
    // hand from a move by the timer.
    QList<std::pair<int, bool>> animations;
    QObject::connect(&state, &DiscoverScreenState::heroAnimate,
                     [&](int page, int, bool step) { animations.append({page, step}); });

    // One page: no rotation.
    ListProvider::instance().updateListModel(onAir(1));
    EXPECT_EQ(state.heroPages().size(), 1);
    m_clock->advance(20ms);
    EXPECT_FALSE(state.rotating());
    // Three pages: the timer starts after the frame.
    ListProvider::instance().updateListModel(onAir(3));
    EXPECT_EQ(state.heroPages().size(), 3);
    m_clock->advance(20ms);
    EXPECT_TRUE(state.rotating());
    // One tick comes every 7 seconds, so a single period moves the hero from page 0 to page 1.
    m_clock->advance(7s);
    EXPECT_EQ(state.heroIndex(), 1);
    // Covered: the ticks do nothing.
    nav.push(route());
    // Two full periods pass under the other route. The missed ticks aren't made up for: after the
    // pop, one period leads to page 2 and no further.
    m_clock->advance(14s);
    EXPECT_EQ(state.heroIndex(), 1);
    nav.pop();
    m_clock->advance(7s);
    EXPECT_EQ(state.heroIndex(), 2);
    m_clock->advance(7s);
    // The timer wraps from the last page to the first, unlike stepping by hand, which stops at
    // both ends.
    EXPECT_EQ(state.heroIndex(), 0);
    // The three moves went to pages 1, 2 and 0. The two ticks while covered must not have asked
    // for an animation either.
    EXPECT_EQ(animations.size(), 3);
    EXPECT_FALSE(animations.back().second);

    // Stepping: not before the pager is attached, never past either end.
    EXPECT_FALSE(state.stepHero(1));
    state.setHeroAttached(true);
    // The hero is on page 0 here, so a step back is refused. Two steps on reach page 2, the last
    // of three, and the next is refused as well. A result of false means that nothing moved.
    EXPECT_FALSE(state.stepHero(-1));
    EXPECT_TRUE(state.stepHero(1));
    EXPECT_TRUE(state.stepHero(1));
    EXPECT_FALSE(state.stepHero(1));
    EXPECT_EQ(state.heroIndex(), 2);
    EXPECT_TRUE(animations.back().second);

    // Keys: Left on WATCH NOW steps back, Right on GUIDE on; key-up never steps; the
    // other button passes the key on.
    using ui::KeyKind;
    using ui::LogicalKey;
    // The second argument tells whether the key came from WATCH NOW, and true as a result means
    // the key was used up. Starting on page 2, the first two calls change nothing, Left goes to 1
    // and its repeat to 0. The next repeat is handed back because there is no page before 0, so a
    // held key isn't swallowed at the edge.
    EXPECT_FALSE(state.heroKeyInput(ui::makeKey(LogicalKey::Left, KeyKind::Up), true));
    EXPECT_FALSE(state.heroKeyInput(ui::makeKey(LogicalKey::Left), false));
    EXPECT_TRUE(state.heroKeyInput(ui::makeKey(LogicalKey::Left), true));
    EXPECT_TRUE(state.heroKeyInput(ui::makeKey(LogicalKey::Left, KeyKind::Repeat), true));
    EXPECT_FALSE(state.heroKeyInput(ui::makeKey(LogicalKey::Left, KeyKind::Repeat), true)); // page 0
    EXPECT_FALSE(state.heroKeyInput(ui::makeKey(LogicalKey::Right), true));
    EXPECT_TRUE(state.heroKeyInput(ui::makeKey(LogicalKey::Right), false));
}

// Fails since the screens were put together in one tree: to mend, then switch back on.
TEST_F(DiscoverScreen, ColourKeysOnlyInTheRailLayout)
{
    using ui::KeyKind;
    using ui::LogicalKey;
    DiscoverScreenState state;
    struct Case
    {
        LogicalKey key;
        KeyKind kind;
        bool consumed;
        const char *pushed;
        bool live;
    };
    const Case cases[] = {
        {LogicalKey::Red, KeyKind::Down, true, "/home", true},
        {LogicalKey::Green, KeyKind::Down, true, "/home", false},
        {LogicalKey::Yellow, KeyKind::Down, true, "/series", false},
        {LogicalKey::Blue, KeyKind::Down, true, "/epg", false},
        {LogicalKey::Guide, KeyKind::Down, true, "/epg", false},
        {LogicalKey::Red, KeyKind::Repeat, false, "", false},
        {LogicalKey::Red, KeyKind::Up, false, "", false},
        {LogicalKey::Select, KeyKind::Down, false, "", false},
    };
    Responsive::instance().setSize({1280, 800});
    ASSERT_TRUE(state.railLayout());
    for (const Case &c : cases) {
        pushed.clear();
        // The mode is first set to the opposite of what the case expects, so a matching value
        // afterwards can't be left over from the case before.
        Controller::instance().setLiveMode(!c.live);
        EXPECT_EQ(state.onSectionKey(ui::makeKey(c.key, c.kind)), c.consumed) << ui::logicalKeyName(c.key);
        EXPECT_EQ(pushed.value(0), QString::fromLatin1(c.pushed)) << ui::logicalKeyName(c.key);
        if (QString::fromLatin1(c.pushed) == QLatin1String("/home")) {
            EXPECT_EQ(Controller::instance().liveMode(), c.live);
            EXPECT_TRUE(Controller::instance().takeSkipNextAutoStart());
            EXPECT_FALSE(Controller::instance().pendingVodCategory());
        }
    }
    // A phone in landscape: the bottom bar, no colour keys.
    Responsive::instance().setSize({560, 380});
    EXPECT_FALSE(state.railLayout());
    pushed.clear();
    EXPECT_FALSE(state.onSectionKey(ui::makeKey(LogicalKey::Red)));
    EXPECT_TRUE(pushed.isEmpty());
    // The genre's SEE ALL hands its key on as the pending film category.
    state.selectCategory(QStringLiteral("news"));
    m_clock->advance(20ms); // the frame the genre rail's scroll waits for
    state.seeAll(QStringLiteral("genre"));
    EXPECT_EQ(Controller::instance().pendingVodCategory(), std::optional<QString>(QStringLiteral("news")));
    EXPECT_TRUE(Controller::instance().liveMode());
}

TEST_F(DiscoverScreen, PlayRoadAsksForThePinOfALockedChannelOnly)
{
    // Both channels are playable and differ in the lock set below, so a PIN question can only be
    // due to that lock.
    const ChannelList list = makeChannelList({channel("1", "Locked", "5"), channel("2", "Open", "")});
    ListProvider::instance().updateListModel(list);
    blockingWait(LocalStorage::setParentalPin(QStringLiteral("1234")));
    // This call toggles, so it locks the channel only because it wasn't locked before. A second
    // call would open it again.
    blockingWait(LocalStorage::toggleLockedChannel(QStringLiteral("1")));
    DiscoverScreenState state;
    using Target = DiscoverScreenState::PlayTarget;
    pinAnswer = false;
    // A refused PIN ends the road early: the question was asked, but no player opens and the
    // channel's open count isn't even created.
    EXPECT_FALSE(blockingWait(state.play(Target{"1", "img", true, "5. Locked", channelUrl("1")})));
    EXPECT_EQ(asked, (QStringList{"5. Locked"}));
    EXPECT_TRUE(players.isEmpty());
    EXPECT_FALSE(LocalStorage::prefValue(QStringLiteral("ch_opens_1")).isValid());
    pinAnswer = true;
    EXPECT_TRUE(blockingWait(state.play(Target{"1", "img", true, "5. Locked", channelUrl("1")})));
    EXPECT_EQ(players.value(0), QStringLiteral("5. Locked|") + channelUrl("1"));
    // The open count is written after play() has given its answer, so pending events must run
    // before the stored value is read.
    QCoreApplication::processEvents();
    // Play was called twice for this channel, but the count is 1, because the refused attempt
    // doesn't add to it.
    EXPECT_EQ(LocalStorage::prefValue(QStringLiteral("ch_opens_1")).toLongLong(), 1);
    // An open channel: no question. A film: film mode, history, no open count.
    asked.clear();
    // pinAnswer is still true, so the result alone would not show a needless question. The empty
    // list of titles does.
    EXPECT_TRUE(blockingWait(state.play(Target{"2", "", true, "Open", channelUrl("2")})));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(blockingWait(state.play(Target{"f", "", false, "Film", filmUrl("f")})));
    EXPECT_FALSE(Controller::instance().liveMode());
    QCoreApplication::processEvents();
    // The front of the history is the newest entry, here the film just played. Its flag is stored
    // as text, so it is compared with the word "false".
    EXPECT_EQ(LocalStorage::getRecentlyWatched().front().value("isLive"), QStringLiteral("false"));
    EXPECT_FALSE(LocalStorage::prefValue(QStringLiteral("ch_opens_f")).isValid());
}

TEST_F(DiscoverScreen, CardsPlayTheirOwnTargetsAndLogoutResetsToSignIn)
{
    ListProvider::instance().updateListModel(onAir(3));
    VodProvider::instance().updateListModel(makeVodList({film("a", "Alpha", "7")}));
    DiscoverScreenState state;
    // The cards carry numbers, and activate() looks up what to play by that number. These were
    // given out before the sections were read twice, so reading sections must not reuse or drop
    // the hero's numbers.
    const QVariantList hero = state.heroPages();
    const QVariantList sections = state.sections();
    // Hero refs stay valid after the sections were read again.
    state.sections();
    state.activate(hero.value(0).toMap().value("ref").toInt());
    // activate() returns no result to wait for, so the event loop has to run before the player
    // list is checked.
    QCoreApplication::processEvents();
    ASSERT_EQ(players.size(), 1);
    // Checks just the ending of the address, so the test doesn't depend on which of the three
    // channels leads the hero.
    EXPECT_TRUE(players[0].endsWith(QLatin1String(".ts")));
    // Reads the sections once more and takes the film's number from that same reading, so the card
    // is activated with a current number. Its title is then the number, a dot and the name: "7.
    // Alpha".
    for (const QVariant &v : state.sections()) {
        const QVariantMap m = v.toMap();
        if (m.value("kind") == QStringLiteral("film"))
            state.activate(m.value("cards").toList().value(0).toMap().value("ref").toInt());
    }
    QCoreApplication::processEvents();
    ASSERT_EQ(players.size(), 2);
    EXPECT_EQ(players[1], QStringLiteral("7. Alpha|") + filmUrl("a"));
    // A number that belongs to no card is ignored: nothing plays and nothing fails.
    state.activate(99999);
    EXPECT_EQ(players.size(), 2);

    state.navigate(QStringLiteral("logout"));
    // Longer than the 100 ms the sign-out takes, so the reset that follows it has happened by the
    // time of the check.
    m_clock->advance(200ms);
    EXPECT_EQ(pushed, (QStringList{"reset:/login"}));
    // A screen gone before the sign-out ends goes nowhere.
    pushed.clear();
    auto gone = std::make_unique<DiscoverScreenState>();
    gone->navigate(QStringLiteral("logout"));
    // The screen is destroyed while its sign-out still sleeps. When the sleep ends, the rest of
    // that work must notice that its screen is gone and leave the page as it is.
    gone.reset();
    m_clock->advance(200ms);
    EXPECT_TRUE(pushed.isEmpty());
}

TEST_F(DiscoverScreen, EveryNavigationEntryTakesItsRoad)
{
    DiscoverScreenState state;
    const QVariantList items = DiscoverScreenState::navItems();
    struct Case
    {
        const char *entry;
        const char *label;
        bool footer;
        const char *pushed;
    };
    // The order must match navItems(), since the two are compared position by position. Home stays
    // on this screen and More opens a sheet, so neither pushes a page.
    const Case cases[] = {
        {"home", "Home", false, ""},          {"live", "TV LIVE", false, "/home"}, {"vod", "VOD", false, "/home"},
        {"series", "Series", false, "/series"}, {"guide", "Guide", false, "/epg"},   {"more", "More", false, ""},
        {"profile", "Profile", true, "/subscription"}, {"logout", "Logout", true, "reset:/login"},
    };
    // Stops the test when the lengths differ, as the loop below indexes the items by the position
    // in the table.
    ASSERT_EQ(items.size(), std::size(cases));
    int shownMore = 0;
    // The last three parameters are left generic because the test counts the calls and doesn't
    // look at what they carry.
    DiscoverScreenState::services().showMore = [&](QObject *, auto, auto, auto) { ++shownMore; };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        const QVariantMap item = items[qsizetype(i)].toMap();
        EXPECT_EQ(item.value("entry").toString(), QString::fromLatin1(c.entry));
        EXPECT_EQ(item.value("label").toString(), QString::fromLatin1(c.label));
        EXPECT_EQ(item.value("footer").toBool(), c.footer) << c.entry;
        // Only Home is drawn selected; every entry carries its colour.
        EXPECT_EQ(item.value("selected").toBool(), i == 0) << c.entry;
        EXPECT_TRUE(item.value("color").value<QColor>().isValid()) << c.entry;
        pushed.clear();
        state.navigate(item.value("entry").toString());
        // Enough for the slowest road, the sign-out with its 100 ms, so the same wait serves all
        // entries.
        m_clock->advance(200ms);
        EXPECT_EQ(pushed.value(0), QString::fromLatin1(c.pushed)) << c.entry;
    }
    EXPECT_EQ(shownMore, 1);
}

TEST_F(DiscoverScreen, APullPastTheThresholdRefreshesOnce)
{
    auto &s = DiscoverScreenState::services();
    // The channels and films each take one second of test time. The refresh therefore stays
    // unfinished until the clock moves, which gives the second pull something to run into.
    s.playlist = [this](bool) -> QCoro::Task<ChannelList> {
        co_await m_clock->sleep(1s);
        co_return makeChannelList({});
    };
    s.vods = [this](bool) -> QCoro::Task<VodList> {
        co_await m_clock->sleep(1s);
        co_return makeVodList({});
    };
    // The remaining loads answer at once, so the two slow lists decide how long the refresh lasts.
    // Advancing 5 seconds covers them whether they run together or one after the other.
    s.profile = [](bool) -> QCoro::Task<> { co_return; };
    s.forceSection = [](HomeSectionType) -> QCoro::Task<> { co_return; };
    s.ownedChannels = [](HomeSectionType) -> QCoro::Task<std::vector<ListModelPtr>> { co_return {}; };
    s.ownedFilms = [](HomeSectionType) -> QCoro::Task<std::vector<VodModel>> { co_return {}; };
    DiscoverScreenState state;
    EXPECT_FALSE(state.pullReleased(DiscoverScreenState::kPullThreshold - 1));
    EXPECT_FALSE(state.refreshing());
    // The threshold itself counts as far enough; one less doesn't.
    EXPECT_TRUE(state.pullReleased(DiscoverScreenState::kPullThreshold));
    EXPECT_TRUE(state.refreshing());
    // A second pull while the refresh runs starts nothing.
    EXPECT_FALSE(state.pullReleased(400));
    m_clock->advance(5s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(state.refreshing());
    // The same distance of 400 was refused a moment ago. It is accepted now, so the running
    // refresh was the reason and not the length of the pull.
    EXPECT_TRUE(state.pullReleased(400));
    m_clock->advance(5s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(state.refreshing());
}

TEST(DiscoverSectionsModel, ASectionThatStaysKeepsItsRow)
{
    // The key names the section across updates, and the rest is its content. A plain number is
    // enough for the cards, as the test just needs a value that can change under the same key.
    auto section = [](const char *key, int cards) {
        return QVariant(QVariantMap{{"key", QString::fromLatin1(key)}, {"kind", QStringLiteral("film")}, {"cards", cards}});
    };
    DiscoverSectionsModel model;
    QStringList events;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex &, int a, int b) {
        events << QStringLiteral("insert %1-%2").arg(a).arg(b);
    });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&](const QModelIndex &, int a, int b) {
        events << QStringLiteral("remove %1-%2").arg(a).arg(b);
    });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&](const QModelIndex &a, const QModelIndex &) {
        events << QStringLiteral("change %1").arg(a.row());
    });
    // A reset is recorded so that it would show up as an unexpected event. Rebuilding the whole
    // model would give the right sections too, but it would lose the rows that stayed.
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { events << QStringLiteral("reset"); });

    // The first fill. Its events are cleared before the first step, so the comparisons start from
    // these three rows.
    model.update({section("top", 0), section("keep", 2), section("cinema", 9)});
    // A persistent index follows its row while others come and go: "keep" moves from row 1 to 2
    // and back to 1. An ordinary index would go on pointing at the old position.
    const QPersistentModelIndex keep = model.index(1);
    struct Step
    {
        QVariantList sections;
        QStringList events;
    };
    // Each step is compared with the sections left by the one before it, so the order matters. In
    // the last one "cinema" stands at row 3, but the row above it goes first, so its change is
    // reported at row 2.
    const Step steps[] = {
        // The same content: nothing at all.
        {{section("top", 0), section("keep", 2), section("cinema", 9)}, {}},
        // A rail arrives above: one insert, the rows below stay.
        {{section("top", 0), section("popular", 4), section("keep", 2), section("cinema", 9)}, {"insert 1-1"}},
        // Its content changes: that row only.
        {{section("top", 0), section("popular", 5), section("keep", 2), section("cinema", 9)}, {"change 1"}},
        // It hides and the last one changes.
        {{section("top", 0), section("keep", 2), section("cinema", 3)}, {"remove 1-1", "change 2"}},
    };
    for (const Step &step : steps) {
        events.clear();
        model.update(step.sections);
        EXPECT_EQ(events, step.events);
        EXPECT_EQ(model.sections(), step.sections);
    }
    // The index from before all the steps still points at the same section, which shows that its
    // row was kept and not removed and added again.
    EXPECT_TRUE(keep.isValid());
    EXPECT_EQ(keep.data(DiscoverSectionsModel::KeyRole).toString(), QStringLiteral("keep"));
}

} // namespace
