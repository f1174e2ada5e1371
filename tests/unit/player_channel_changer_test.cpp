// The player's channel changer without a player: where the adjacent channel, the track
// keys and typed numbers land, typed digits and their commit on the virtual clock, and
// a locked channel whose PIN question outlives its player.

#include "support/fake_engine.h"

#include "focusNodes/controller.h"
#include "model/list.h"
#include "screens/player/channel_changer.h"
#include "services/local_storage.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

using namespace lunor;
using namespace std::chrono_literals;

namespace {

ChannelList numbered(std::initializer_list<const char *> numbers)
{
    ChannelVector channels;
    int i = 0;
    for (const char *n : numbers) {
        ++i;
        channels.push_back(std::make_shared<ListModel>(ListModel::fromJson(Json::object({
            {QStringLiteral("id"), QStringLiteral("c%1").arg(i)},
            {QStringLiteral("channel_number"), QString::fromLatin1(n)},
            {QStringLiteral("channel_name"), QStringLiteral("Channel %1").arg(i)},
            {QStringLiteral("channel_url"), QStringLiteral("https://panel.example/live/%1.ts").arg(i)}}))));
    }
    return makeChannelList(std::move(channels));
}

TEST(PlayerChannelChangerTest, WhereEachRoadLands)
{
    using C = ChannelChanger;
    const std::optional<int> none;
    struct Case
    {
        const char *name;
        std::optional<int> got, expected;
    };
    const ChannelList list = numbered({"1", "7", "70", "007", "7"});
    const Case cases[] = {
        {"up from the middle", C::adjacentTarget(5, 2, 0, 1), 3},
        {"up from the last wraps to the first", C::adjacentTarget(5, 4, 0, 1), 0},
        {"down from the first wraps to the last", C::adjacentTarget(5, 0, 0, -1), 4},
        {"not in the list: from the selected channel", C::adjacentTarget(5, none, 3, 1), 4},
        {"not in the list, selection out of range: clamped", C::adjacentTarget(5, none, 9, 1), 0},
        {"no channels: nowhere", C::adjacentTarget(0, none, 0, 1), none},
        {"track next", C::stepTarget(5, 1, 1), 2},
        {"track next at the end: nowhere", C::stepTarget(5, 4, 1), none},
        {"track previous at the start: nowhere", C::stepTarget(5, 0, -1), none},
        {"track key off the list: the first channel", C::stepTarget(5, none, 1), 0},
        {"typed number: exact match", C::numberedTarget(list, QStringLiteral("70")), 2},
        {"typed number: leading zeros are part of it", C::numberedTarget(list, QStringLiteral("007")), 3},
        {"typed number shared: the first", C::numberedTarget(list, QStringLiteral("7")), 1},
        {"typed number unknown", C::numberedTarget(list, QStringLiteral("8")), none},
        {"no digits", C::numberedTarget(list, QString()), none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.expected);
    }
}

class PlayerChannelChangerHooksTest : public ::testing::Test
{
protected:
    PlayerChannelChangerHooksTest()
    {
        ChannelChanger::Hooks hooks;
        hooks.mounted = [this] { return mounted; };
        hooks.channels = [this] { return channels; };
        hooks.position = [] { return std::optional<int>(0); };
        hooks.currentUrl = [this] { return channels->at(0)->url(); };
        hooks.swap = [this](bool, QString title, QString) { swaps.append(title); };
        hooks.closeChannels = [] {};
        hooks.persistVolume = []() -> QCoro::Task<> { co_return; };
        hooks.promptPin = [this](QString name) -> QCoro::Task<bool> {
            asked.append(name);
            co_await pin->wait(pin);
            co_return true;
        };
        changer = std::make_unique<ChannelChanger>(std::move(hooks));
    }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    ScopedClock scopedClock{clock};
    test::ScopedLocalStore store;
    ChannelList channels = numbered({"1", "2", "3", "12", "123", "1234"});
    bool mounted = true;
    QStringList swaps, asked;
    test::Gate pin = std::make_shared<detail::EngineRequest>();
    std::unique_ptr<ChannelChanger> changer;
};

TEST_F(PlayerChannelChangerHooksTest, TypedDigitsKeepTheLastFourAndPlayAfterTheLastOne)
{
    for (const char *d : {"9", "1", "2", "3"})
        changer->typeDigit(QString::fromLatin1(d));
    clock->advance(ChannelChanger::kZapCommit - 1ms);
    EXPECT_TRUE(swaps.isEmpty());
    changer->typeDigit(QStringLiteral("4")); // "1234": the first digit is dropped
    EXPECT_EQ(changer->digits(), QStringLiteral("1234"));
    clock->advance(ChannelChanger::kZapCommit - 1ms);
    EXPECT_TRUE(swaps.isEmpty());
    clock->advance(1ms);
    EXPECT_EQ(swaps, QStringList{QStringLiteral("1234. Channel 6")});
    EXPECT_TRUE(changer->digits().isEmpty());
    EXPECT_EQ(Controller::instance().selectedChannelIndex(), 5);
}

TEST_F(PlayerChannelChangerHooksTest, ALockedChannelWhosePlayerWentWhileAskingPlaysNothing)
{
    blockingWait(LocalStorage::setParentalPin(QStringLiteral("1234")));
    blockingWait(LocalStorage::toggleLockedChannel(QStringLiteral("c2")));
    detach(changer->stepChannel(1), "test step");
    ASSERT_EQ(asked, QStringList{QStringLiteral("Channel 2")});
    mounted = false;
    pin->succeed();
    clock->advance(0ms);
    EXPECT_TRUE(swaps.isEmpty());
}

} // namespace
