// The player's lists without a player: what the playback report names for an address,
// the report that waits for a list to arrive, and a failed load that keeps the list.

#include "model/list.h"
#include "model/vod.h"
#include "screens/player/player_lists.h"
#include "utils/async.h"
#include "utils/json.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace lunor;

namespace {

// List entries and lookups both get their address from here, so a short name such as live/1 gives
// the same string on either side and matching is a plain comparison.
QString address(const char *name)
{
    return QStringLiteral("https://panel.example/%1").arg(QLatin1String(name));
}

// Pairs keep their order, so the first one given ends up at position 0. Channels carry their
// address under channel_url, while films below use url.
ChannelList channels(std::initializer_list<std::pair<const char *, const char *>> idAndAddress)
{
    ChannelVector out;
    for (const auto &[id, url] : idAndAddress)
        out.push_back(std::make_shared<ListModel>(ListModel::fromJson(
            Json::object({{QStringLiteral("id"), QString::fromLatin1(id)}, {QStringLiteral("channel_url"), address(url)}}))));
    return makeChannelList(std::move(out));
}

VodList films(std::initializer_list<std::pair<const char *, const char *>> idAndAddress)
{
    VodVector out;
    for (const auto &[id, url] : idAndAddress)
        out.push_back(VodModel::fromJson(
            Json::object({{QStringLiteral("id"), QString::fromLatin1(id)}, {QStringLiteral("url"), address(url)}})));
    return makeVodList(std::move(out));
}

// The hooks read the fixture's fields when they are called, not when they are set up. A test
// therefore chooses the next answer by assigning mounted, playing, failLoad or playlistAnswer
// before it calls into the lists.
class PlayerListsTest : public ::testing::Test
{
protected:
    PlayerListsTest()
    {
        PlayerLists::Hooks hooks;
        hooks.mounted = [this] { return mounted; };
        hooks.currentUrl = [this] { return playing; };
        // Because the body is a coroutine, the throw is stored in the task and comes out where the
        // task is awaited, as a failed network load would. The lambda object has to outlive its
        // task, since the coroutine reaches this through it.
        hooks.loadPlaylist = [this]() -> QCoro::Task<ChannelList> {
            if (failLoad)
                throw std::runtime_error("offline");
            co_return playlistAnswer;
        };
        hooks.loadVods = []() -> QCoro::Task<VodList> { co_return VodList(); };
        hooks.reportChannelOpen = [this](QString id) { reports.append(QStringLiteral("channel:") + id); };
        hooks.reportVodOpen = [this](QString id) { reports.append(QStringLiteral("vod:") + id); };
        lists = std::make_unique<PlayerLists>(std::move(hooks));
        QObject::connect(lists.get(), &PlayerLists::loaded, [this] { ++loaded; });
        QObject::connect(lists.get(), &PlayerLists::loadFailed, [this] { ++failed; });
    }

    bool mounted = true;
    bool failLoad = false;
    QString playing;
    ChannelList playlistAnswer;
    QStringList reports;
    int loaded = 0, failed = 0;
    // Declared last so that it is destroyed first: its hooks and signal handlers write to the
    // fields above.
    std::unique_ptr<PlayerLists> lists;
};

TEST_F(PlayerListsTest, WhatTheReportNames)
{
    struct Case
    {
        const char *name;
        const char *playing;
        QStringList reports;
        bool waits;
    };
    // Channels c2 and c3 share one address, and c4 and f4 share another, so these rows fix which
    // entry wins. The row that waits stands last, so no row starts with a report still pending.
    const Case cases[] = {
        {"a channel", "live/1", {QStringLiteral("channel:c1")}, false},
        {"an address two channels share: the later one", "live/shared", {QStringLiteral("channel:c3")}, false},
        {"a film", "movie/9", {QStringLiteral("vod:f9")}, false},
        {"an address on both lists: the channel", "both", {QStringLiteral("channel:c4")}, false},
        {"in neither list: the report waits", "catchup/5", {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        lists->take(channels({{"c1", "live/1"}, {"c2", "live/shared"}, {"c3", "live/shared"}, {"c4", "both"}}),
                    films({{"f9", "movie/9"}, {"f4", "both"}}));
        lists->reportPlaybackStart(address(c.playing));
        EXPECT_EQ(reports, c.reports);
        EXPECT_EQ(lists->pendingReportUrl().has_value(), c.waits);
    }
}

TEST_F(PlayerListsTest, AWaitingReportGoesOutWithTheListThatHoldsItWhileItStillPlays)
{
    // With both lists null nothing can match, so the report for live/7 has to wait.
    lists->take(nullptr, nullptr);
    playing = address("live/7");
    lists->reportPlaybackStart(playing);
    ASSERT_TRUE(lists->pendingReportUrl());

    playlistAnswer = channels({{"c7", "live/7"}});
    blockingWait(lists->loadChannels());
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(reports, QStringList{QStringLiteral("channel:c7")});
    EXPECT_FALSE(lists->pendingReportUrl());

    // Another address waits, but the viewer moved on before the list came.
    reports.clear();
    // The list now in place holds only c7, so live/8 waits. When c8 arrives the current address is
    // already live/9, and the match alone is not enough to send the report.
    lists->reportPlaybackStart(address("live/8"));
    playing = address("live/9");
    playlistAnswer = channels({{"c8", "live/8"}});
    blockingWait(lists->loadChannels());
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(PlayerListsTest, AFailedOrEmptyLoadKeepsTheListAndALoadAfterTheOwnerWentChangesNothing)
{
    const ChannelList before = channels({{"c1", "live/1"}});
    lists->take(before, nullptr);

    failLoad = true;
    blockingWait(lists->loadChannels());
    EXPECT_EQ(lists->channels(), before);
    EXPECT_EQ(failed, 1);

    failLoad = false;
    // A null answer still counts as loaded, but it does not replace the list.
    playlistAnswer = ChannelList(); // answered with no list
    blockingWait(lists->loadChannels());
    EXPECT_EQ(lists->channels(), before);
    EXPECT_EQ(loaded, 1);

    // The load itself still succeeds and brings c2. Only the mounted hook differs, so neither the
    // list nor the loaded count may move.
    mounted = false;
    playlistAnswer = channels({{"c2", "live/2"}});
    blockingWait(lists->loadChannels());
    EXPECT_EQ(lists->channels(), before);
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(lists->positionOf(address("live/1")), 0);
}

} // namespace
