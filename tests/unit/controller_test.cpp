// The shared navigation state: start values, the sign-out reset, one-shot hand-overs,
// bounds-checked index reads and the QML-facing properties.

#include "focusNodes/controller.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace lunor;

namespace {

// Checks the one shared Controller object that each test reaches through instance(). That object
// outlives a test, so the fixture resets it before and after each one, and no case sees values
// left by another. The cases write through the setters or Qt's property system, then read back
// through plain getters, the take functions or the lookups that are given a list. Indexes and
// visible counts are stored as written and checked only when they are read, so a stored value may
// be out of range for the list or screen of the moment.
class ControllerTest : public ::testing::Test
{
protected:
    void SetUp() override { Controller::instance().resetForTests(); }
    void TearDown() override { Controller::instance().resetForTests(); }
};

} // namespace

TEST_F(ControllerTest, StartValues)
{
    const Controller &c = Controller::instance();
    EXPECT_EQ(c.currentFocusNode(), -1);
    EXPECT_EQ(c.selectedChannelIndex(), -1);
    EXPECT_EQ(c.selectedVodIndex(), -1);
    EXPECT_EQ(c.scrolledProgramIndex(), -1);
    EXPECT_EQ(c.liveProgramIndex(), -1);
    EXPECT_EQ(c.currentFocusNodeOnAds(), -1);
    EXPECT_FALSE(c.selectedLiveCategoryId().has_value());
    EXPECT_FALSE(c.pendingVodCategory().has_value());
    EXPECT_FALSE(c.pendingTuneChannelId().has_value());
    EXPECT_FALSE(c.skipNextAutoStart());
    EXPECT_FALSE(c.isTv());
    // Only the lower bound is checked here, since a clamped count may not fall below 2 whatever
    // the raw start value is.
    EXPECT_GE(c.clampedVisibleChannelRows(), 2);
    EXPECT_GE(c.clampedVisibleOverlayCards(), 2);
}

TEST_F(ControllerTest, SignOutClearsTheThreeSelectionFieldsOnly)
{
    Controller &c = Controller::instance();
    c.setCurrentFocusNode(10);
    c.setSelectedChannelIndex(42);
    c.setSelectedVodIndex(7);
    c.setScrolledProgramIndex(3);
    c.setLiveMode(false);
    // An empty string is a value of its own here: the optional is filled, which differs from the
    // nullopt it starts with.
    c.setSelectedLiveCategoryId(QString());
    c.setPendingVodCategory(QStringLiteral("Drama"));

    // The current focus node and the two selected indexes go back to -1. The scrolled programme,
    // live mode, category and pending category must come through unchanged.
    c.clearSelection();

    EXPECT_EQ(c.currentFocusNode(), -1);
    EXPECT_EQ(c.selectedChannelIndex(), -1);
    EXPECT_EQ(c.selectedVodIndex(), -1);
    EXPECT_EQ(c.scrolledProgramIndex(), 3);
    EXPECT_FALSE(c.liveMode());
    ASSERT_TRUE(c.selectedLiveCategoryId().has_value());
    EXPECT_TRUE(c.selectedLiveCategoryId()->isEmpty()); // still the favourites, not "all"
    EXPECT_EQ(c.pendingVodCategory(), QStringLiteral("Drama"));
}

TEST_F(ControllerTest, HandOversAreClearedByTheirReader)
{
    Controller &c = Controller::instance();
    c.setSkipNextAutoStart(true);
    c.setPendingVodCategory(QStringLiteral("10"));
    c.setPendingTuneChannelId(QStringLiteral("101"));
    EXPECT_TRUE(c.takeSkipNextAutoStart());
    // The first take returned true and cleared the flag, so a second reader gets the start value.
    EXPECT_FALSE(c.takeSkipNextAutoStart());
    EXPECT_EQ(c.takePendingVodCategory(), QStringLiteral("10"));
    EXPECT_FALSE(c.takePendingVodCategory().has_value());
    EXPECT_EQ(c.takePendingTuneChannelId(), QStringLiteral("101"));
    // Read through the plain getter, which shows that the take itself emptied the field.
    EXPECT_FALSE(c.pendingTuneChannelId().has_value());
}

TEST_F(ControllerTest, IndexesAreCheckedAgainstTheListTheyIndex)
{
    Controller &c = Controller::instance();
    ChannelVector three;
    // The lookups are compared by pointer, so three separate default objects are enough.
    for (int i = 0; i < 3; ++i)
        three.push_back(std::make_shared<ListModel>());
    const ChannelList longList = makeChannelList(three);
    // Holds only the first channel of the long list. Index 2 is valid in one list and past the end
    // of the other, as when a playlist shrinks under a kept selection.
    const ChannelList shortList = makeChannelList(ChannelVector(three.begin(), three.begin() + 1));
    const VodList films = makeVodList(VodVector(2));

    struct Case {
        int index;
        const ChannelList *list;
        bool found;
    };
    // Both ends are tested: 3 is one past the last of three, and a negative such as INT_MIN must
    // be refused before it is turned into an unsigned position.
    const Case cases[] = {
        {-1, &longList, false}, {0, &longList, true},   {2, &longList, true},  {3, &longList, false},
        {2, &shortList, false}, {0, &shortList, true}, {INT_MIN, &longList, false},
    };
    for (const Case &k : cases) {
        c.setSelectedChannelIndex(k.index);
        const ListModelPtr got = c.selectedChannel(*k.list);
        EXPECT_EQ(got != nullptr, k.found) << k.index;
        if (got) {
            EXPECT_EQ(got, (**k.list)[std::size_t(k.index)]);
        }
    }
    c.setSelectedChannelIndex(0);
    // Index 0 would suit a filled list, but a null list has nothing to point at.
    EXPECT_EQ(c.selectedChannel(nullptr), nullptr);

    c.setSelectedVodIndex(1);
    // The result is the address of the element inside the list, not a copy, so it is good only
    // while that list lives.
    EXPECT_EQ(c.selectedVod(films), &(*films)[1]);
    c.setSelectedVodIndex(2);
    EXPECT_EQ(c.selectedVod(films), nullptr);
    EXPECT_EQ(Controller::vodAt(nullptr, 0), nullptr);
}

TEST_F(ControllerTest, VisibleCountsAreClampedWhereTheyAreRead)
{
    Controller &c = Controller::instance();
    // Pairs of written and read values for the range 2 to 50: 1 reads as 2, 17 stays 17 and 51
    // reads as 50.
    const std::pair<int, int> cases[] = {{-5, 2}, {0, 2}, {1, 2}, {2, 2}, {17, 17}, {50, 50}, {51, 50}, {1000, 50}};
    for (const auto &[written, read] : cases) {
        c.setVisibleChannelRows(written);
        c.setVisibleOverlayCards(written);
        // The plain getter still gives the raw number; the clamp does not write back.
        EXPECT_EQ(c.visibleChannelRows(), written);
        EXPECT_EQ(c.clampedVisibleChannelRows(), read) << written;
        EXPECT_EQ(c.clampedVisibleOverlayCards(), read) << written;
    }
}

TEST_F(ControllerTest, QmlSeesChangesAndTellsNullFromEmptyCategory)
{
    Controller &c = Controller::instance();
    QSignalSpy index(&c, &Controller::selectedChannelIndexChanged);
    QSignalSpy category(&c, &Controller::selectedLiveCategoryIdChanged);

    c.setSelectedChannelIndex(5);
    c.setSelectedChannelIndex(5); // unchanged: no signal
    EXPECT_EQ(index.count(), 1);
    EXPECT_EQ(c.property("selectedChannelIndex").toInt(), 5);
    ASSERT_TRUE(c.setProperty("selectedChannelIndex", 9));
    EXPECT_EQ(c.selectedChannelIndex(), 9);

    // null: all channels; "": the favourites; anything else: a category id.
    EXPECT_FALSE(c.property("selectedLiveCategoryId").isValid());
    ASSERT_TRUE(c.setProperty("selectedLiveCategoryId", QString()));
    ASSERT_TRUE(c.selectedLiveCategoryId().has_value());
    EXPECT_TRUE(c.selectedLiveCategoryId()->isEmpty());
    EXPECT_TRUE(c.property("selectedLiveCategoryId").isValid());
    ASSERT_TRUE(c.setProperty("selectedLiveCategoryId", QStringLiteral("3")));
    EXPECT_EQ(c.selectedLiveCategoryId(), QStringLiteral("3"));
    // A QVariant holding nullptr must empty the optional rather than store an empty string.
    ASSERT_TRUE(c.setProperty("selectedLiveCategoryId", QVariant::fromValue(nullptr)));
    EXPECT_FALSE(c.selectedLiveCategoryId().has_value());
    // Three changes: nothing to empty, empty to "3", and "3" to nothing. The first counts although
    // the text is empty.
    EXPECT_EQ(category.count(), 3);
}
