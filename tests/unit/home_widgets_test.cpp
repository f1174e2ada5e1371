// What the shared views of the Home browser decide in C++: the decode size and the
// address check of the network image views, and the list models' answer to a
// republished list (row-level change for the same channels, reset otherwise).

#include "model/list.h"
#include "model/vod.h"
#include "providers/list_models.h"
#include "providers/list_provider.h"
#include "providers/vod_provider.h"
#include "utils/json.h"
#include "widgets/image_views.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>

using namespace lunor;

namespace {

std::optional<qreal> none = std::nullopt;

// One row of the table. An unset side means the view has no size in that direction, and what names
// the row in a failure message.
struct DecodeCase
{
    const char *what;
    std::optional<qreal> w, h;
    qreal ratio;
    // The side that doesn't decide stays 0, so {600, 0} fixes the width at 600 and leaves the
    // height open.
    QSize expected;
};

TEST(ImageDecodeSize, DecidingSideScaledByThePixelRatioAndCappedAt800)
{
    // The larger side decides and is multiplied by the ratio: 300x100 at 2 gives a width of 600.
    // For 500x300 the product is 1000, which the cap brings down to 800. 100.25 at 2 is 200.5 and
    // rounds up to 201.
    const DecodeCase cases[] = {
        {"no size: 800 wide", none, none, 2, {800, 0}},
        {"wide box", 300.0, 100.0, 2, {600, 0}},
        {"tall box", 100.0, 300.0, 2, {0, 600}},
        {"capped", 500.0, 300.0, 2, {800, 0}},
        {"square: width decides", 120.0, 120.0, 1.5, {180, 0}},
        {"width only", 120.0, none, 2, {240, 0}},
        {"height only", none, 90.0, 2, {0, 180}},
        {"half rounds away from zero", 100.25, none, 2, {201, 0}},
        {"zero counts as absent", 0.0, 0.0, 2, {800, 0}},
        {"logo 120x80 at 2", 120.0, 80.0, 2, {240, 0}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(image_views::decodeSize(c.w, c.h, c.ratio), c.expected) << c.what;
}

TEST(ImageSources, OnlyHttpAndHttpsAddressesGetASource)
{
    EXPECT_TRUE(image_views::sourceFor(QString()).isEmpty());
    EXPECT_TRUE(image_views::sourceFor(QStringLiteral("file:///etc/passwd")).isEmpty());
    EXPECT_TRUE(image_views::sourceFor(QStringLiteral("ftp://host/a.png")).isEmpty());
    EXPECT_TRUE(image_views::sourceFor(QStringLiteral("/img/a.png")).isEmpty());
    EXPECT_TRUE(image_views::sourceFor(QStringLiteral("http://h/a.png")).startsWith(QLatin1String("image://cached/")));
    // The upper-case scheme must pass too, so the scheme is compared without regard to case.
    EXPECT_TRUE(image_views::sourceFor(QStringLiteral("HTTPS://h/a.png")).startsWith(QLatin1String("image://cached/")));
}

// Each call builds new objects with the ids 0 to n-1. Two calls with the same n therefore agree in
// ids and names but share no channel object, which is what the refresh step of the test below
// depends on.
ChannelList channels(int n)
{
    ChannelVector v;
    for (int i = 0; i < n; ++i) {
        v.push_back(std::make_shared<ListModel>(ListModel::fromJson(
            Json::object({{QStringLiteral("id"), QString::number(i)},
                          {QStringLiteral("channel_name"), QStringLiteral("C%1").arg(i)}}))));
    }
    return makeChannelList(std::move(v));
}

class ListModelsTest : public ::testing::Test
{
protected:
    // Both providers are singletons, so a list left by one test would still be there in the next.
    // They are emptied before and after each test.
    void SetUp() override { ListProvider::instance().reset(); VodProvider::instance().reset(); }
    void TearDown() override { SetUp(); }
};

TEST_F(ListModelsTest, AGuideFillIsARowChangeAnyOtherListAReset)
{
    ChannelListModel model;
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

    const ChannelList first = channels(3);
    ListProvider::instance().updateListModel(first);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(resets.count(), 1);

    // The guide fill: the same channel objects in a new list, one channel's entries set.
    const quint64 serial = ListProvider::instance().serial();
    (*first)[1]->setEpg(std::vector<EPG>{EPG(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("News"))});
    // The new list copies the pointers, not the channels, so the model meets the same three
    // objects in the same order. The serial must still rise, although no channel was added,
    // removed or moved.
    ListProvider::instance().updateListModel(makeChannelList(*first));
    EXPECT_GT(ListProvider::instance().serial(), serial);
    EXPECT_EQ(resets.count(), 1);
    ASSERT_EQ(changes.count(), 1);
    // One signal covers the whole range, rows 0 to 2, although only row 1 got an entry.
    EXPECT_EQ(changes.at(0).at(0).toModelIndex().row(), 0);
    EXPECT_EQ(changes.at(0).at(1).toModelIndex().row(), 2);
    EXPECT_EQ(model.data(model.index(1), ChannelListModel::GuideCountRole).toInt(), 1);

    // A refresh with other channel objects, the same count: a reset.
    ListProvider::instance().updateListModel(channels(3));
    EXPECT_EQ(resets.count(), 2);
    // Reordered: a reset.
    ChannelVector reordered(*ListProvider::instance().list());
    // The swap works on a copy of the current list. The objects and their number stay the same, so
    // the order alone causes the reset.
    std::swap(reordered[0], reordered[2]);
    ListProvider::instance().updateListModel(makeChannelList(std::move(reordered)));
    EXPECT_EQ(resets.count(), 3);
    // Sign-out: empty.
    ListProvider::instance().reset();
    EXPECT_EQ(model.rowCount(), 0);
    // Still the single row change from the guide fill: the refresh, the reordering and the
    // sign-out added none.
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(ListModelsTest, FilmModelFollowsTheNotifier)
{
    VodListModel model;
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    // Builds a film whose name equals its id, so reading the name of a row shows which film stands
    // there.
    auto film = [](const char *id) {
        return VodModel::fromJson(Json::object({{QStringLiteral("id"), QString::fromLatin1(id)},
                                                {QStringLiteral("name"), QString::fromLatin1(id)}}));
    };
    VodProvider::instance().updateListModel(makeVodList({film("a"), film("b")}));
    EXPECT_EQ(model.rowCount(), 2);
    // The films are parsed again but carry the same ids in the same order. That counts as a row
    // change, so the reset count stays at the 1 from the first list.
    VodProvider::instance().updateListModel(makeVodList({film("a"), film("b")}));
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(changes.count(), 1);
    VodProvider::instance().updateListModel(makeVodList({film("b"), film("a")}));
    EXPECT_EQ(resets.count(), 2);
    EXPECT_EQ(model.data(model.index(0), VodListModel::NameRole).toString(), QStringLiteral("b"));
}

} // namespace
