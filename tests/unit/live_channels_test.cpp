// The live channels screen: which rows show for a source, category and text (and the
// memo that keeps them), the category pills, the play road (PIN on every tap, first
// tap selects or opens the preview, second tap plays) and the context menu.

#include "focusNodes/controller.h"
#include "platform/ui/navigator.h"
#include "providers/list_provider.h"
#include "screens/live/channels_state.h"
#include "services/favourites.h"
#include "services/local_storage.h"
#include "services/local_storage_history.h"

#include "live_test_support.h"
#include "signin_test_support.h"

using namespace lunor;
using namespace lunor::test::live;
using Filter = ChannelsState::ChannelFilter;

namespace {

// Ids 1..6; "3" twice (positions 2 and 5); numbers as stored, one with a blank.
ChannelList fixture()
{
    return makeChannelList({
        makeChannel({"1", "BBC News", "1", "news"}),
        makeChannel({"2", "Sky Sports", " 2", "sport"}),
        makeChannel({"3", "Kids Zone", "12", "kids"}),
        makeChannel({"4", "News Extra", "", "news"}),
        makeChannel({"5", "Film4", "21", "film"}),
        makeChannel({"3", "Kids Zone HD", "13", "kids"}),
    });
}

QList<int> indexes(const std::vector<ChannelRowRef> &rows)
{
    QList<int> out;
    for (const ChannelRowRef &r : rows)
        out.append(r.index);
    return out;
}

void watched(const QString &id, bool live)
{
    RecentlyWatchedItem item;
    item.id = id;
    item.name = id;
    item.url = QStringLiteral("http://panel.test/live/u/p/") + id + QStringLiteral(".ts");
    item.isLive = live;
    blockingWait(LocalStorage::addRecentlyWatched(item));
}

class LiveChannels : public lunor::test::SigninStoreTest
{
protected:
    void SetUp() override
    {
        SigninStoreTest::SetUp();
        Controller::instance().resetForTests();
        nav = std::make_unique<ui::Navigator>();
        nav->setRouteFactory([](const QString &name) { return screenRoute(name); });
        detach(nav->push(screenRoute(QStringLiteral("Home"))), "test");
        auto &s = ChannelsState::services();
        s.navigator = [this] { return nav.get(); };
        s.promptParentalPin = [this](QObject *, QString name) -> QCoro::Task<bool> {
            pinAsked.append(name);
            co_return pinAnswer;
        };
        // Copies: co_return moves from what it names.
        s.liveCategories = [this]() -> QCoro::Task<QList<SwCategory>> { co_return QList<SwCategory>(categories); };
        s.releaseLivePreview = [this] { ++released; };
        s.showChannelMenu = [this](ui::Navigator &, QVariantMap properties) -> QCoro::Task<QVariant> {
            menus.append(properties);
            co_return QVariant(menuAnswer);
        };
    }
    void TearDown() override
    {
        ChannelsState::resetServices();
        ListProvider::instance().reset();
        nav.reset();
        Controller::instance().resetForTests();
        SigninStoreTest::TearDown();
    }

    QString topScreen() const { return nav->currentRoute()->screen(); }

    std::unique_ptr<ui::Navigator> nav;
    bool pinAnswer = true;
    QStringList pinAsked;
    QList<SwCategory> categories{{"news", "News"}, {"sport", "Sports"}};
    int released = 0;
    QList<QVariantMap> menus;
    QVariant menuAnswer;
};

TEST_F(LiveChannels, VisibleRowsBySourceCategoryAndSearch)
{
    const ChannelList channels = fixture();
    blockingWait(Favourites::instance().toggle(QStringLiteral("live"), QStringLiteral("2")));
    blockingWait(Favourites::instance().toggle(QStringLiteral("live"), QStringLiteral("3")));
    // History, oldest first: a repeated id, a film, a channel no longer in the playlist,
    // an entry without id.
    watched(QStringLiteral("5"), true);
    watched(QStringLiteral("3"), true);
    watched(QStringLiteral("1"), false);
    watched(QStringLiteral("99"), true);
    watched(QStringLiteral(""), true);
    watched(QStringLiteral("2"), true);

    const std::optional<QString> none;
    const struct
    {
        Filter source;
        std::optional<QString> category;
        const char *search;
        QList<int> rows;
    } cases[] = {
        {Filter::all, none, "", {0, 1, 2, 3, 4, 5}},
        {Filter::all, QString(""), "", {1, 2, 5}},           // favourites: both "3"s
        {Filter::all, QString("news"), "", {0, 3}},
        {Filter::all, QString("News"), "", {}},              // the id matches exactly
        {Filter::all, none, "  NEWS ", {0, 3}},               // trimmed, any case
        {Filter::all, none, "2", {1, 2, 4}},                  // " 2", "12" and "21" as stored
        {Filter::all, none, " 2 ", {1, 2, 4}},                // the text is trimmed
        {Filter::all, none, "13", {5}},
        {Filter::all, QString("kids"), "hd", {5}},
        {Filter::history, none, "", {1, 5, 4}},               // newest first; "3" at its later index
        {Filter::history, QString(""), "", {1, 5}},
        {Filter::history, QString("film"), "film", {4}},
        {Filter::history, none, "zzz", {}},
    };
    ChannelsState state;
    for (const auto &c : cases) {
        state.setSource(c.source);
        state.setSearchText(QString::fromLatin1(c.search));
        Controller::instance().setSelectedLiveCategoryId(c.category);
        EXPECT_EQ(indexes(state.computeVisibleRows(channels)), c.rows)
            << int(c.source) << " " << c.category.value_or("<none>").toStdString() << " '" << c.search << "'";
        EXPECT_EQ(indexes(*state.visibleRows(channels)), c.rows);
    }

    // Rows point at the playlist's channels, never copies.
    state.setSource(Filter::all);
    state.setSearchText({});
    Controller::instance().setSelectedLiveCategoryId(none);
    EXPECT_EQ(state.visibleRows(channels)->at(4).channel, channels->at(4));

    // History with only films, or empty.
    blockingWait(LocalStorage::clearRecentlyWatched());
    state.setSource(Filter::history);
    EXPECT_TRUE(state.computeVisibleRows(channels).empty());
    watched(QStringLiteral("1"), false);
    EXPECT_TRUE(state.computeVisibleRows(channels).empty());
}

TEST_F(LiveChannels, RowMemoFollowsListKeyAndFavourites)
{
    ChannelsState state;
    const ChannelList channels = fixture();
    const ChannelRows first = state.visibleRows(channels);
    EXPECT_EQ(state.visibleRows(channels), first) << "same list, same key";

    // The same channels in a new list object (a guide fill): recomputed.
    const ChannelList refilled = makeChannelList(*channels);
    const ChannelRows second = state.visibleRows(refilled);
    EXPECT_NE(second, first);
    EXPECT_EQ(state.visibleRows(refilled), second);

    // Each part of the key.
    state.setSearchText(QStringLiteral("a"));
    const ChannelRows searched = state.visibleRows(refilled);
    EXPECT_NE(searched, second);
    state.setSearchText({});
    Controller::instance().setSelectedLiveCategoryId(QString(""));
    const ChannelRows favourites = state.visibleRows(refilled);
    EXPECT_NE(favourites, searched);
    EXPECT_TRUE(favourites->empty());
    blockingWait(Favourites::instance().toggle(QStringLiteral("live"), QStringLiteral("5")));
    const ChannelRows afterFav = state.visibleRows(refilled);
    EXPECT_EQ(indexes(*afterFav), QList<int>{4});

    // A favourite toggled and toggled back (same count) still shows: the listener drops
    // the memo.
    state.start();
    blockingWait(Favourites::instance().toggle(QStringLiteral("live"), QStringLiteral("5")));
    blockingWait(Favourites::instance().toggle(QStringLiteral("live"), QStringLiteral("3")));
    EXPECT_EQ(indexes(*state.visibleRows(refilled)), (QList<int>{2, 5}));

    // The history source is computed every time.
    Controller::instance().setSelectedLiveCategoryId(std::nullopt);
    state.setSearchText({});
    state.setSource(Filter::history);
    const ChannelRows h1 = state.visibleRows(refilled);
    EXPECT_NE(state.visibleRows(refilled), h1);
    watched(QStringLiteral("4"), true);
    EXPECT_EQ(indexes(*state.visibleRows(refilled)), QList<int>{3});
}

TEST_F(LiveChannels, CategoryPillsAndStart)
{
    Controller::instance().setPendingVodCategory(QStringLiteral("drama"));
    ChannelsState state;
    const auto labels = [&] {
        QStringList out;
        for (const QVariant &p : state.categoryPills())
            out.append(p.toMap().value("label").toString() + (p.toMap().value("selected").toBool() ? "*" : ""));
        return out;
    };
    EXPECT_EQ(labels(), (QStringList{"ALL*", "Favourites"}));
    state.start();
    settleEvents();
    EXPECT_EQ(Controller::instance().pendingVodCategory(), std::nullopt);
    EXPECT_EQ(labels(), (QStringList{"ALL*", "Favourites", "News", "Sports"}));

    const int key = state.paneKey();
    ListProvider::instance().updateListModel(fixture());
    const int allRows = state.rowsModel()->rowCount();
    // The fresh pane that the new key brings reads the new category's rows at once.
    int rowsForNewPane = -1;
    const auto seen = QObject::connect(&state, &ChannelsState::filtersChanged,
                                       [&] { rowsForNewPane = state.rowsModel()->rowCount(); });
    state.tapCategoryPill(3);
    QObject::disconnect(seen);
    EXPECT_EQ(Controller::instance().selectedLiveCategoryId(), std::optional<QString>("sport"));
    EXPECT_EQ(labels(), (QStringList{"ALL", "Favourites", "News", "Sports*"}));
    EXPECT_NE(state.paneKey(), key) << "a new category makes a fresh pane";
    EXPECT_EQ(allRows, 6);
    EXPECT_EQ(rowsForNewPane, 1) << "the one sports channel";
    state.tapCategoryPill(3); // the selected category again: all channels
    EXPECT_EQ(Controller::instance().selectedLiveCategoryId(), std::nullopt);
    state.tapCategoryPill(1);
    state.tapCategoryPill(1); // favourites stay favourites
    EXPECT_EQ(Controller::instance().selectedLiveCategoryId(), std::optional<QString>(""));
    EXPECT_EQ(labels(), (QStringList{"ALL", "Favourites*", "News", "Sports"}));
    // The picker's choice shows on the next build.
    Controller::instance().setSelectedLiveCategoryId(QStringLiteral("news"));
    EXPECT_EQ(labels(), (QStringList{"ALL", "Favourites", "News*", "Sports"}));

    // One category only: no category pills; a failed load: none either.
    ChannelsState single;
    single.setLiveCategories({{"news", "News"}});
    EXPECT_EQ(single.categoryPills().size(), 2);
    ChannelsState::services().liveCategories = []() -> QCoro::Task<QList<SwCategory>> {
        throw std::runtime_error("offline");
        co_return {};
    };
    ChannelsState failed;
    failed.start();
    settleEvents();
    EXPECT_EQ(failed.categoryPills().size(), 2);
}

TEST_F(LiveChannels, PlayRoad)
{
    ListProvider::instance().updateListModel(fixture());
    const ChannelList &channels = ListProvider::instance().list();
    ChannelsState state;
    state.start();
    Controller &c = Controller::instance();

    // Landscape: the first tap only selects.
    state.setProperty("viewWidth", 1280);
    state.setProperty("viewHeight", 720);
    blockingWait(state.playChannel(0, channels->at(0)));
    EXPECT_EQ(c.selectedChannelIndex(), 0);
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_TRUE(state.selectionValid());

    // Portrait: a first tap on another channel selects it and opens its preview.
    state.setProperty("viewWidth", 400);
    state.setProperty("viewHeight", 800);
    blockingWait(state.playChannel(1, channels->at(1)));
    settleEvents();
    EXPECT_EQ(c.selectedChannelIndex(), 1);
    ASSERT_EQ(topScreen(), QStringLiteral("ChannelPreview"));
    EXPECT_EQ(nav->currentRoute()->properties().value("index").toInt(), 1);
    nav->pop();
    settleEvents();

    // The second tap plays: open count, history, preview released, the player replaces Home.
    blockingWait(state.playChannel(1, channels->at(1)));
    settleEvents();
    ASSERT_EQ(topScreen(), QStringLiteral("Player"));
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_EQ(nav->currentRoute()->properties().value("name").toString(), QStringLiteral("2. Sky Sports"));
    EXPECT_EQ(nav->currentRoute()->properties().value("url").toString(), channels->at(1)->url());
    EXPECT_EQ(released, 1);
    EXPECT_EQ(LocalStorage::getTopChannelIds(), QStringList{"2"});
    ASSERT_EQ(LocalStorage::getRecentlyWatched().size(), 1);
    EXPECT_EQ(LocalStorage::getRecentlyWatched().at(0).value("name"), QStringLiteral("2. Sky Sports"));
    EXPECT_EQ(LocalStorage::getRecentlyWatched().at(0).value("isLive"), QStringLiteral("true"));
    EXPECT_TRUE(pinAsked.isEmpty());
}

TEST_F(LiveChannels, LockedChannelAsksOnEveryTap)
{
    ListProvider::instance().updateListModel(fixture());
    const ChannelList &channels = ListProvider::instance().list();
    blockingWait(LocalStorage::toggleLockedChannel(QStringLiteral("3")));
    ChannelsState state;
    state.setProperty("viewWidth", 1280);
    state.setProperty("viewHeight", 720);
    Controller &c = Controller::instance();

    // Locked but parental control off: like any channel.
    blockingWait(state.playChannel(2, channels->at(2)));
    EXPECT_TRUE(pinAsked.isEmpty());
    EXPECT_EQ(c.selectedChannelIndex(), 2);
    c.setSelectedChannelIndex(0);

    blockingWait(LocalStorage::setParentalPin(QStringLiteral("1234")));
    pinAnswer = false;
    blockingWait(state.playChannel(2, channels->at(2)));
    EXPECT_EQ(pinAsked, QStringList{"Kids Zone"});
    EXPECT_EQ(c.selectedChannelIndex(), 0) << "a refused PIN changes nothing";

    pinAnswer = true;
    blockingWait(state.playChannel(2, channels->at(2)));
    EXPECT_EQ(c.selectedChannelIndex(), 2);
    EXPECT_FALSE(state.showPreview()) << "no preview tile for a locked channel";
    blockingWait(state.playChannel(2, channels->at(2)));
    EXPECT_EQ(pinAsked.size(), 3) << "asked again on the playing tap";
    settleEvents();
    EXPECT_EQ(topScreen(), QStringLiteral("Player"));

    // The screen gone while the PIN is asked: nothing.
    ChannelsState::services().promptParentalPin = [](QObject *context, QString) -> QCoro::Task<bool> {
        delete context;
        co_return true;
    };
    auto *gone = new ChannelsState;
    c.setSelectedChannelIndex(0);
    blockingWait(gone->playChannel(5, channels->at(5)));
    EXPECT_EQ(c.selectedChannelIndex(), 0);
}

TEST_F(LiveChannels, SelectionPastTheEndOfAShorterList)
{
    ListProvider::instance().updateListModel(fixture());
    ChannelsState state;
    state.start();
    Controller::instance().setSelectedChannelIndex(5);
    EXPECT_TRUE(state.selectionValid());
    ListProvider::instance().updateListModel(makeChannelList({makeChannel({"1", "BBC News", "1", "news"})}));
    EXPECT_FALSE(state.selectionValid());
    EXPECT_FALSE(state.showPreview());
    EXPECT_EQ(state.selectedTitle(), QString());
    EXPECT_FALSE(state.programs()->hasChannel());
    EXPECT_EQ(Controller::instance().liveProgramIndex(), -1);
}

TEST_F(LiveChannels, ContextMenu)
{
    ListProvider::instance().updateListModel(fixture());
    const ChannelList &channels = ListProvider::instance().list();
    ChannelsState state;
    state.start();

    // The favourite entry toggles the favourite.
    menuAnswer = QStringLiteral("fav");
    blockingWait(state.showChannelContextMenu(channels->at(0)));
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus[0].value("channelName").toString(), QStringLiteral("BBC News"));
    EXPECT_FALSE(menus[0].value("favourite").toBool());
    EXPECT_TRUE(Favourites::instance().isFav(QStringLiteral("live"), QStringLiteral("1")));
    EXPECT_TRUE(state.rowsModel()->data(state.rowsModel()->index(0), ChannelRowsModel::TitleRole)
                    .toString()
                    .startsWith(QStringLiteral("\u2665 1. BBC News")));

    // Lock without a PIN set: the parental controls screen, nothing locked.
    menuAnswer = QStringLiteral("lock");
    blockingWait(state.showChannelContextMenu(channels->at(0)));
    EXPECT_EQ(topScreen(), QStringLiteral("/parental-controls"));
    EXPECT_FALSE(LocalStorage::isChannelLocked(QStringLiteral("1")));
    nav->pop();

    // With a PIN: locking asks nothing; unlocking asks, and a refused PIN keeps the lock.
    blockingWait(LocalStorage::setParentalPin(QStringLiteral("1234")));
    blockingWait(state.showChannelContextMenu(channels->at(0)));
    EXPECT_TRUE(LocalStorage::isChannelLocked(QStringLiteral("1")));
    EXPECT_TRUE(pinAsked.isEmpty());
    pinAnswer = false;
    blockingWait(state.showChannelContextMenu(channels->at(0)));
    EXPECT_TRUE(menus.last().value("locked").toBool());
    EXPECT_EQ(pinAsked.size(), 1);
    EXPECT_TRUE(LocalStorage::isChannelLocked(QStringLiteral("1")));
    pinAnswer = true;
    blockingWait(state.showChannelContextMenu(channels->at(0)));
    EXPECT_FALSE(LocalStorage::isChannelLocked(QStringLiteral("1")));

    // Cancel: nothing.
    menuAnswer = QVariant();
    blockingWait(state.showChannelContextMenu(channels->at(0)));
    EXPECT_FALSE(LocalStorage::isChannelLocked(QStringLiteral("1")));
    EXPECT_TRUE(Favourites::instance().isFav(QStringLiteral("live"), QStringLiteral("1")));
}

} // namespace
