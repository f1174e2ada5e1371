// The catalogue repository's rules against a fake of the service interface: shared
// pending results, caches, the sign-out reset, background refreshes and the refresh
// timers on a virtual clock.

#include "model/record_error.h"
#include "providers/connectivity_notifier.h"
#include "providers/list_provider.h"
#include "providers/profile_provider.h"
#include "providers/vod_provider.h"
#include "services/catalog_repository.h"
#include "utils/async.h"
#include "utils/clock.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

using namespace lunor;
using namespace std::chrono_literals;

namespace {

// The fake service: answers read when the request ends, after `delay` of virtual time.
struct FakeService {
    std::map<QString, int> calls;
    std::map<QString, QString> raw;
    std::map<QString, Json> replies;
    std::map<QString, QString> failWith; // path → error word
    std::vector<ServiceQuery> queries;
    std::optional<QString> token = QStringLiteral("tok");
    std::chrono::milliseconds delay{0};
};

FakeService *g_fake = nullptr;

void failIfAsked(const QString &path)
{
    const auto failure = g_fake->failWith.find(path);
    if (failure != g_fake->failWith.end())
        throw ApiException(failure->second);
}

QCoro::Task<Json> fakePost(QString path, Json, ServiceQuery query)
{
    ++g_fake->calls[path];
    g_fake->queries.push_back(query);
    const std::chrono::milliseconds delay = g_fake->delay;
    co_await Clock::instance().sleep(delay);
    failIfAsked(path);
    co_return Json(g_fake->replies[path]); // copies: co_return moves from lvalues
}

QCoro::Task<QString> fakePostRaw(QString path, Json)
{
    ++g_fake->calls[path];
    const std::chrono::milliseconds delay = g_fake->delay;
    co_await Clock::instance().sleep(delay);
    failIfAsked(path);
    co_return QString(g_fake->raw[path]);
}

struct Channel {
    const char *id;
    const char *number;
    const char *image = "";
    const char *title = ""; // one guide entry with this title; none when empty
};

QString channelsText(std::initializer_list<Channel> channels)
{
    Json list = Json::array();
    for (const Channel &c : channels) {
        Json epg = Json::array();
        if (*c.title)
            epg.append(Json::object({{QStringLiteral("start"), "1767225600"},
                                     {QStringLiteral("stop"), "1767229200"},
                                     {QStringLiteral("title"), c.title}}));
        list.append(Json::object({{QStringLiteral("id"), c.id},
                                  {QStringLiteral("channel_name"), QStringLiteral("Channel %1").arg(c.id)},
                                  {QStringLiteral("channel_number"), c.number},
                                  {QStringLiteral("channel_url"), QStringLiteral("https://tv.example/live/u/p/%1.ts").arg(c.id)},
                                  {QStringLiteral("channel_image"), c.image},
                                  {QStringLiteral("epg"), epg}}));
    }
    return list.serializeText();
}

QStringList ids(const ChannelVector &channels)
{
    QStringList out;
    for (const ListModelPtr &c : channels)
        out << c->id();
    return out;
}

QString firstTitle(const ListModelPtr &channel)
{
    return channel->epg()->empty() ? QString() : channel->epg()->front().title();
}

const QString kPlaylist = QStringLiteral("/api/get-playlist");
const QString kVod = QStringLiteral("/api/get-vod");
const QString kProfile = QStringLiteral("/api/get-profile");
const QString kSection = QStringLiteral("/api/get-home-section");
const QString kCategories = QStringLiteral("/api/get-categories");

template <class T>
QString errorWord(QCoro::Task<T> task)
{
    try {
        blockingWait(std::move(task));
    } catch (const ApiException &error) {
        return error.code();
    }
    return QStringLiteral("no error");
}

class CatalogRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_fake = &fake;
        CatalogRepository::resetForTests();
        CatalogRepository::setBackendForTests({&fakePost, &fakePostRaw, [] { return g_fake->token; }});
        ListProvider::instance().reset();
        VodProvider::instance().reset();
        ProfileProvider::instance().reset();
        fake.raw[kPlaylist] = channelsText({{"1", "1", "", "News"}, {"2", "2", "", "Film"}});
        fake.raw[kVod] = QStringLiteral(R"([{"id":"7","name":"Seven"},{"id":"8","name":"Eight"}])");
        fake.replies[kProfile] = Json::object({{QStringLiteral("expire_date"), "2027-01-01"}});
    }
    void TearDown() override
    {
        CatalogRepository::resetForTests();
        CatalogRepository::setBackendForTests({});
        g_fake = nullptr;
    }

    // Starts a call and keeps its pending result.
    template <class T>
    static SharedTask<T> begin(QCoro::Task<T> task)
    {
        return SharedTask<T>::start(std::move(task));
    }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    ScopedClock scopedClock{clock};
    FakeService fake;
};

TEST(CatalogSort, ChannelNumbersAreStableWithUnnumberedLast)
{
    const struct {
        std::vector<std::pair<const char *, const char *>> channels; // id, number
        QStringList order;
    } cases[] = {
        {{{"a", " 2"}, {"b", "10"}, {"c", ""}, {"d", "1"}, {"e", "x"}}, {"d", "a", "b", "c", "e"}},
        {{{"a", "5"}, {"b", "05"}, {"c", "5 "}}, {"a", "b", "c"}}, // equal numbers keep answer order
        {{{"a", "x"}, {"b", "3"}, {"c", "y"}, {"d", "-1"}}, {"d", "b", "a", "c"}},
        {{{"a", "1 2"}, {"b", "2.0"}, {"c", "7"}}, {"c", "a", "b"}},
    };
    for (const auto &testCase : cases) {
        ChannelVector channels;
        for (const auto &[id, number] : testCase.channels)
            channels.push_back(std::make_shared<ListModel>(ListModel::fromJson(
                Json::object({{QStringLiteral("id"), id}, {QStringLiteral("channel_number"), number}}))));
        CatalogRepository::sortByChannelNumber(channels);
        EXPECT_EQ(ids(channels), testCase.order);
    }
}

TEST(CatalogDecode, ErrorsOfListBodies)
{
    const struct {
        QString text;
        QString code;
        QString message;
    } cases[] = {
        {QString(), QStringLiteral("server"), QStringLiteral("Unexpected playlist response shape.")},
        {QStringLiteral("not json"), QStringLiteral("server"), QStringLiteral("Unexpected response.")},
        {QStringLiteral(R"({"a":1})"), QStringLiteral("server"), QStringLiteral("Unexpected playlist response shape.")},
        {QStringLiteral("null"), QStringLiteral("server"), QStringLiteral("Unexpected playlist response shape.")},
        {QStringLiteral(R"({"status":"err","msg":"unauthorized"})"), QStringLiteral("unauthorized"), QString()},
    };
    for (const auto &testCase : cases) {
        const auto result = CatalogRepository::parsePlaylistBody(testCase.text);
        ASSERT_TRUE(std::holds_alternative<ApiException>(result)) << testCase.text.toStdString();
        const ApiException &error = std::get<ApiException>(result);
        EXPECT_EQ(error.code(), testCase.code);
        if (!testCase.message.isEmpty()) {
            EXPECT_EQ(error.message(), testCase.message);
        }
    }
    const auto films = CatalogRepository::parseVodBody(QStringLiteral(R"({"data":[]})"));
    ASSERT_TRUE(std::holds_alternative<ApiException>(films));
    EXPECT_EQ(std::get<ApiException>(films).message(), QStringLiteral("Unexpected vod response shape."));
    const auto empty = CatalogRepository::parsePlaylistBody(QStringLiteral("[]"));
    ASSERT_TRUE(std::holds_alternative<ChannelVector>(empty));
    EXPECT_TRUE(std::get<ChannelVector>(empty).empty());
}

TEST_F(CatalogRepositoryTest, ConcurrentCallsShareOneRequest)
{
    fake.delay = 1s;
    const auto first = begin(CatalogRepository::playlist());
    const auto second = begin(CatalogRepository::playlist());
    const auto forced = begin(CatalogRepository::playlist(true));
    EXPECT_EQ(fake.calls[kPlaylist], 1);
    clock->advance(1s);
    const ChannelList list = blockingWait(first.wait());
    EXPECT_EQ(blockingWait(second.wait()), list);
    EXPECT_EQ(blockingWait(forced.wait()), list);
    EXPECT_EQ(ids(*list), (QStringList{"1", "2"}));
    EXPECT_EQ(ListProvider::instance().list(), list);

    // Held: answered without a request; forced after the end: a new request.
    EXPECT_EQ(blockingWait(CatalogRepository::playlist()), list);
    EXPECT_EQ(fake.calls[kPlaylist], 1);
    fake.delay = 0s;
    blockingWait(CatalogRepository::playlist(true));
    EXPECT_EQ(fake.calls[kPlaylist], 2);

    // The films the same way; a failed fetch empties its slot, so the next call asks again.
    fake.failWith[kVod] = QStringLiteral("network");
    EXPECT_EQ(errorWord(CatalogRepository::vods()), QStringLiteral("network"));
    EXPECT_TRUE(VodProvider::instance().hasError());
    fake.failWith.clear();
    fake.delay = 1s;
    const auto filmsA = begin(CatalogRepository::vods());
    const auto filmsB = begin(CatalogRepository::vods());
    clock->advance(1s);
    EXPECT_EQ(blockingWait(filmsA.wait())->size(), 2u);
    EXPECT_EQ(blockingWait(filmsB.wait()), blockingWait(filmsA.wait()));
    EXPECT_EQ(fake.calls[kVod], 2);
    EXPECT_FALSE(VodProvider::instance().hasError());
}

TEST_F(CatalogRepositoryTest, SignOutDuringFetchFailsWithResetAndPublishesNothing)
{
    fake.delay = 1s;
    QSignalSpy changed(&ListProvider::instance(), &ListProvider::changed);
    const auto running = begin(CatalogRepository::playlist());
    const auto rail = begin(CatalogRepository::homeSection(HomeSectionType::newVod));
    CatalogRepository::reset();
    // A new fetch after the reset does not join the old one.
    const auto fresh = begin(CatalogRepository::playlist());
    EXPECT_EQ(fake.calls[kPlaylist], 2);
    clock->advance(1s);
    EXPECT_EQ(errorWord(running.wait()), QStringLiteral("reset"));
    EXPECT_EQ(errorWord(rail.wait()), QStringLiteral("reset"));
    EXPECT_FALSE(ListProvider::instance().hasError());
    EXPECT_EQ(blockingWait(fresh.wait())->size(), 2u);
    EXPECT_EQ(changed.count(), 1); // the fresh fetch only
}

TEST_F(CatalogRepositoryTest, NoTokenFailsUnauthorizedButProfileIsNone)
{
    fake.token = QString(); // empty counts as absent
    EXPECT_EQ(errorWord(CatalogRepository::playlist()), QStringLiteral("unauthorized"));
    EXPECT_TRUE(ListProvider::instance().hasError());
    EXPECT_EQ(errorWord(CatalogRepository::vods()), QStringLiteral("unauthorized"));
    EXPECT_EQ(errorWord(CatalogRepository::categories()), QStringLiteral("unauthorized"));
    EXPECT_EQ(errorWord(CatalogRepository::homeSection(HomeSectionType::popularLive)), QStringLiteral("unauthorized"));
    EXPECT_FALSE(blockingWait(CatalogRepository::profile()).has_value());
    EXPECT_TRUE(fake.calls.empty());
}

TEST_F(CatalogRepositoryTest, BackgroundRefreshKeepsChannelsAndTakesFreshGuide)
{
    fake.raw[kPlaylist] = channelsText({{"1", "1", "", "Old one"}, {"2", "2", "", "Old two"}});
    const ChannelList held = blockingWait(CatalogRepository::playlist());
    QSignalSpy changed(&ListProvider::instance(), &ListProvider::changed);

    // Same channels; channel 1 brings new entries, channel 2 none.
    fake.raw[kPlaylist] = channelsText({{"1", "1", "", "New one"}, {"2", "2"}});
    const ChannelList after = blockingWait(CatalogRepository::playlist(true, true));
    EXPECT_EQ(after, held);
    EXPECT_EQ(ListProvider::instance().list(), held);
    EXPECT_EQ(firstTitle((*held)[0]), QStringLiteral("New one"));
    EXPECT_EQ(firstTitle((*held)[1]), QStringLiteral("Old two"));
    EXPECT_EQ(changed.count(), 1);

    // Nothing new: nothing published.
    blockingWait(CatalogRepository::playlist(true, true));
    EXPECT_EQ(changed.count(), 1);

    // A failing background refresh leaves the list and its flags alone.
    fake.failWith[kPlaylist] = QStringLiteral("network");
    EXPECT_EQ(errorWord(CatalogRepository::playlist(true, true)), QStringLiteral("network"));
    EXPECT_FALSE(ListProvider::instance().hasError());
    EXPECT_EQ(changed.count(), 1);
    // A foreground one sets the error flag and keeps the list.
    EXPECT_EQ(errorWord(CatalogRepository::playlist(true)), QStringLiteral("network"));
    EXPECT_TRUE(ListProvider::instance().hasError());
    EXPECT_EQ(ListProvider::instance().list(), held);
    fake.failWith.clear();

    // A changed logo is a different channel set: the new list is published.
    fake.raw[kPlaylist] = channelsText({{"1", "1", "https://img.example/1.png", "New one"}, {"2", "2"}});
    const ChannelList relogoed = blockingWait(CatalogRepository::playlist(true, true));
    EXPECT_NE(relogoed, held);
    EXPECT_EQ(ListProvider::instance().list(), relogoed);
    EXPECT_FALSE(ListProvider::instance().hasError());
}

// A backend that hands the channel list over as records: the catalogue publishes those
// very records (no copies), in its own order, and a background refresh compares and
// merges them as it does a list read from text.
TEST_F(CatalogRepositoryTest, ChannelRecordsArePublishedAsTheyAre)
{
    static ChannelList answer;
    const auto channel = [](const char *id, const char *number, const char *title) {
        ChannelFields fields;
        fields.id = QString::fromLatin1(id);
        fields.number = QString::fromLatin1(number);
        if (*title)
            fields.epg = std::make_shared<const std::vector<EPG>>(
                std::vector<EPG>{EPG::fromSeconds(1767225600, 1767229200, QString::fromLatin1(title))});
        return std::make_shared<ListModel>(std::move(fields));
    };
    CatalogBackend backend{&fakePost, &fakePostRaw, [] { return g_fake->token; }};
    backend.postChannels = [](QString path, Json) -> QCoro::Task<ChannelList> {
        ++g_fake->calls[path];
        failIfAsked(path);
        co_return ChannelList(answer);
    };
    CatalogRepository::setBackendForTests(backend);

    // The adapter's order puts a number past 2^30 after the unnumbered ones; the
    // catalogue's own order puts it among the numbered.
    answer = makeChannelList({channel("a", "2", "A"), channel("b", "", ""), channel("c", "1073741825", "C"),
                              channel("d", "1", "D")});
    const ChannelList held = blockingWait(CatalogRepository::playlist());
    EXPECT_EQ(ids(*held), (QStringList{"d", "a", "c", "b"}));
    EXPECT_EQ((*held)[0], (*answer)[3]); // the same record
    EXPECT_EQ(ListProvider::instance().list(), held);
    EXPECT_EQ(fake.calls[kPlaylist], 1);

    // Same channels in the background: the held records take the fresh guide.
    QSignalSpy changed(&ListProvider::instance(), &ListProvider::changed);
    answer = makeChannelList({channel("a", "2", "A2"), channel("b", "", ""), channel("c", "1073741825", "C"),
                              channel("d", "1", "D")});
    EXPECT_EQ(blockingWait(CatalogRepository::playlist(true, true)), held);
    EXPECT_EQ(firstTitle((*held)[1]), QStringLiteral("A2"));
    EXPECT_EQ(changed.count(), 1);

    // An error of the service is the fetch's error.
    fake.failWith[kPlaylist] = QStringLiteral("unauthorized");
    EXPECT_EQ(errorWord(CatalogRepository::playlist(true)), QStringLiteral("unauthorized"));
    EXPECT_TRUE(ListProvider::instance().hasError());
    answer.reset();
}

TEST_F(CatalogRepositoryTest, ResumeAndTickRefreshAStalePlaylist)
{
    CatalogRepository::watchAppLifecycle();
    CatalogRepository::applicationStateChanged(Qt::ApplicationActive);
    blockingWait(CatalogRepository::playlist());
    QSignalSpy published(&ListProvider::instance(), &ListProvider::changed);
    auto resume = [] {
        CatalogRepository::applicationStateChanged(Qt::ApplicationInactive);
        CatalogRepository::applicationStateChanged(Qt::ApplicationActive);
    };
    // Each refresh brings new guide entries, so that each one publishes once when it ends.
    auto nextGuide = [this] {
        const QByteArray title = "Guide " + QByteArray::number(fake.calls[kPlaylist]);
        fake.raw[kPlaylist] = channelsText({{"1", "1", "", title.constData()}, {"2", "2"}});
    };
    auto expectRefreshes = [&](int n) {
        EXPECT_EQ(fake.calls[kPlaylist], 1 + n);
        EXPECT_TRUE(QTest::qWaitFor([&] { return published.count() >= n; }));
        EXPECT_EQ(published.count(), n);
        nextGuide();
    };
    const int profileAsked = fake.calls[kProfile]; // the resume from the start may have asked
    expectRefreshes(0);

    clock->advance(4min + 59s);
    resume();
    expectRefreshes(0);
    EXPECT_EQ(fake.calls[kProfile], profileAsked + 1); // a resume asks for the profile too
    clock->advance(1s);
    resume();
    expectRefreshes(1);
    EXPECT_EQ(fake.calls[kProfile], profileAsked + 1); // at most once a minute

    // The 300 s tick refreshes only a playlist at least 30 minutes old.
    clock->advance(25min);
    expectRefreshes(1);
    clock->advance(5min);
    expectRefreshes(2);

    // Not while the application is hidden; the resume afterwards does it.
    CatalogRepository::applicationStateChanged(Qt::ApplicationHidden);
    clock->advance(35min);
    expectRefreshes(2);
    CatalogRepository::applicationStateChanged(Qt::ApplicationActive);
    expectRefreshes(3);
    EXPECT_EQ(fake.calls[kProfile], profileAsked + 2);
}

TEST_F(CatalogRepositoryTest, ReconnectionRefetchesOnlyFailedLists)
{
    blockingWait(CatalogRepository::vods());
    fake.failWith[kPlaylist] = QStringLiteral("network");
    EXPECT_EQ(errorWord(CatalogRepository::playlist()), QStringLiteral("network"));
    fake.failWith.clear();

    ConnectivityNotifier &connectivity = ConnectivityNotifier::instance();
    connectivity.resetForTests();
    connectivity.reportFailure();
    connectivity.reportSuccess(); // the reconnection event comes through the event loop
    EXPECT_TRUE(QTest::qWaitFor([&] { return fake.calls[kPlaylist] == 2; }));
    EXPECT_EQ(fake.calls[kVod], 1);
    EXPECT_TRUE(QTest::qWaitFor([] { return !ListProvider::instance().hasError(); }));
    EXPECT_EQ(ListProvider::instance().count(), 2);

    // Signed out: nothing.
    ListProvider::instance().setError();
    fake.token.reset();
    connectivity.reportFailure();
    connectivity.reportSuccess();
    QCoreApplication::processEvents();
    EXPECT_EQ(fake.calls[kPlaylist], 2);
    connectivity.resetForTests();
}

TEST_F(CatalogRepositoryTest, RefreshProfileIsThrottledByItsAttempts)
{
    fake.failWith[kProfile] = QStringLiteral("network");
    EXPECT_FALSE(blockingWait(CatalogRepository::refreshProfile(15s)).has_value());
    fake.failWith.clear();
    clock->advance(14s);
    EXPECT_FALSE(blockingWait(CatalogRepository::refreshProfile(15s)).has_value());
    EXPECT_EQ(fake.calls[kProfile], 1);
    clock->advance(1s);
    const auto profile = blockingWait(CatalogRepository::refreshProfile(15s));
    ASSERT_TRUE(profile.has_value());
    EXPECT_EQ(profile->expireDate(), QStringLiteral("2027-01-01"));
    EXPECT_TRUE(ProfileProvider::instance().hasProfile());
    // Held: profile() asks nothing; the reset forgets it.
    blockingWait(CatalogRepository::profile());
    EXPECT_EQ(fake.calls[kProfile], 2);
    CatalogRepository::reset();
    EXPECT_FALSE(ProfileProvider::instance().hasProfile());
}

TEST_F(CatalogRepositoryTest, RailsAreKeptFifteenMinutes)
{
    fake.replies[kSection] = Json::parse(QStringView(
        u"{\"data\":[{\"id\":\"8\"},{\"id\":\"\"},{\"id\":\"7\"},{\"id\":\"99\"},{\"id\":\"1\"}]}")).value();
    const auto rail = blockingWait(CatalogRepository::homeSection(HomeSectionType::newVod));
    ASSERT_EQ(rail.size(), 4u);
    EXPECT_EQ(rail[0].id(), QStringLiteral("8"));
    ASSERT_EQ(fake.queries.size(), 1u);
    EXPECT_EQ(fake.queries[0].value(QStringLiteral("type")), QStringLiteral("2"));
    EXPECT_EQ(fake.queries[0].value(QStringLiteral("limit")), QStringLiteral("20"));

    clock->advance(14min);
    blockingWait(CatalogRepository::homeSection(HomeSectionType::newVod));
    EXPECT_EQ(fake.calls[kSection], 1);
    blockingWait(CatalogRepository::homeSection(HomeSectionType::newVod, true));
    EXPECT_EQ(fake.calls[kSection], 2);
    clock->advance(15min);
    blockingWait(CatalogRepository::homeSection(HomeSectionType::newVod));
    EXPECT_EQ(fake.calls[kSection], 3);
    CatalogRepository::reset();
    blockingWait(CatalogRepository::homeSection(HomeSectionType::newVod));
    EXPECT_EQ(fake.calls[kSection], 4);

    // Owned: the held films of the rail's ids, in rail order.
    const std::vector<VodModel> films = blockingWait(CatalogRepository::ownedSection<VodModel>(HomeSectionType::newVod));
    ASSERT_EQ(films.size(), 2u);
    EXPECT_EQ(films[0].name(), QStringLiteral("Eight"));
    EXPECT_EQ(films[1].name(), QStringLiteral("Seven"));
    const auto channels = blockingWait(CatalogRepository::ownedSection<ListModelPtr>(HomeSectionType::popularLive));
    ASSERT_EQ(channels.size(), 1u);
    EXPECT_EQ(channels[0]->id(), QStringLiteral("1"));

    // "data" absent: an empty rail; "data" of another kind: the fetch fails.
    fake.replies[kSection] = Json::object({{QStringLiteral("status"), "ok"}});
    EXPECT_TRUE(blockingWait(CatalogRepository::homeSection(HomeSectionType::mostWatchedVod)).empty());
    fake.replies[kSection] = Json::object({{QStringLiteral("data"), "many"}});
    EXPECT_THROW(blockingWait(CatalogRepository::homeSection(HomeSectionType::recommendedVod)), RecordError);
}

TEST_F(CatalogRepositoryTest, CategoriesFromEitherShapeUntilReset)
{
    const struct {
        const char *reply;
        QStringList names;
    } cases[] = {
        {R"([{"id":"1","name":"Drama"},{"id":"2","name":""},{"id":"","name":"X"},{"id":3,"name":"Comedy"}])",
         {"Drama", "Comedy"}},
        {R"({"data":[{"id":"4","name":"Horror"}]})", {"Horror"}},
        {R"({"data":null})", {}},
    };
    for (const auto &testCase : cases) {
        CatalogRepository::reset();
        fake.replies[kCategories] = Json::parse(QByteArrayView(testCase.reply)).value();
        QStringList names;
        for (const VodCategory &category : blockingWait(CatalogRepository::categories()))
            names << category.name();
        EXPECT_EQ(names, testCase.names) << testCase.reply;
    }
    blockingWait(CatalogRepository::categories());
    EXPECT_EQ(fake.calls[kCategories], 3);
    fake.replies[kCategories] = Json::object({{QStringLiteral("data"), "x"}});
    CatalogRepository::reset();
    EXPECT_THROW(blockingWait(CatalogRepository::categories()), RecordError);
}

} // namespace
