// The live category picker: its entries, which one is marked current, the answer for
// each choice (none and "" differ), a failed category load, and a screen gone before the
// dialog could open.

#include "focusNodes/controller.h"
#include "platform/ui/navigator.h"
#include "widgets/sw_pickers.h"

#include "live_test_support.h"

#include <gtest/gtest.h>

#include <QPointer>

#include <stdexcept>

using namespace lunor;
using namespace lunor::test::live;
using sw_pickers::CategoryEntry;

namespace {

const QList<SwCategory> kThree{{"1", "News"}, {"2", "Sports"}, {"3", "Kids"}};

class LivePicker : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Controller::instance().resetForTests();
        nav = std::make_unique<ui::Navigator>();
        detach(nav->push(screenRoute(QStringLiteral("Home"))), "test");
        auto &s = sw_pickers::services();
        s.navigator = [this] { return nav.get(); };
        s.liveCategories = [this]() -> QCoro::Task<QList<SwCategory>> {
            ++loads;
            co_await gate;
            if (fail)
                throw std::runtime_error("network");
            co_return QList<SwCategory>(categories); // a copy: co_return moves from what it names
        };
        gate.complete({});
    }
    void TearDown() override
    {
        sw_pickers::resetServices();
        nav.reset();
        Controller::instance().resetForTests();
    }

    struct Run
    {
        bool done = false;
        bool changed = false;
    };
    static QCoro::Task<> open(QObject *context, Run *run)
    {
        run->changed = co_await sw_pickers::showLiveCategoryPicker(context);
        run->done = true;
    }
    QVariantList shownEntries() const
    {
        return nav->currentRoute()->properties().value(QStringLiteral("entries")).toList();
    }

    std::unique_ptr<ui::Navigator> nav;
    QList<SwCategory> categories = kThree;
    bool fail = false;
    int loads = 0;
    ui::RouteResult gate;
};

TEST(LivePickerEntries, ForZeroOneAndThreeCategories)
{
    const QList<CategoryEntry> base{{std::nullopt, "All channels"}, {QString(""), "Favourites"}};
    EXPECT_EQ(sw_pickers::liveCategoryEntries({}), base);
    EXPECT_EQ(sw_pickers::liveCategoryEntries({{"1", "News"}}), base);
    QList<CategoryEntry> three = base;
    three.append({{"1", "News"}, {"2", "Sports"}, {"3", "Kids"}});
    EXPECT_EQ(sw_pickers::liveCategoryEntries(kThree), three);
    // The favourites entry writes the empty text, not none.
    EXPECT_TRUE(sw_pickers::liveCategoryEntries({}).at(1).id.has_value());

    // The current mark: none and "" are told apart.
    const auto marks = [&](const std::optional<QString> &current) {
        QList<bool> out;
        for (const QVariant &e : sw_pickers::dialogEntries(three, current))
            out.append(e.toMap().value(QStringLiteral("current")).toBool());
        return out;
    };
    EXPECT_EQ(marks(std::nullopt), (QList<bool>{true, false, false, false, false}));
    EXPECT_EQ(marks(QString("")), (QList<bool>{false, true, false, false, false}));
    EXPECT_EQ(marks(QString("2")), (QList<bool>{false, false, false, true, false}));
    EXPECT_EQ(marks(QString("gone")), (QList<bool>{false, false, false, false, false}));
}

// Each row: the choice before, the entry activated (-1: closed without a choice), the
// choice after and the answer.
TEST_F(LivePicker, AnswersWhetherTheChoiceChanged)
{
    const struct
    {
        std::optional<QString> before;
        int picked;
        std::optional<QString> after;
        bool changed;
    } cases[] = {
        {std::nullopt, 0, std::nullopt, false},
        {std::nullopt, 1, QString(""), true},
        {QString(""), 0, std::nullopt, true},
        {QString(""), 1, QString(""), false},
        {QString("2"), 3, QString("2"), false},
        {QString("2"), 4, QString("3"), true},
        {QString("2"), -1, QString("2"), false},
        {std::nullopt, -1, std::nullopt, false},
    };
    QObject screen;
    for (const auto &c : cases) {
        Controller::instance().setSelectedLiveCategoryId(c.before);
        Run run;
        open(&screen, &run);
        ASSERT_EQ(nav->currentRoute()->screen(), QStringLiteral("LiveCategoryPicker"));
        EXPECT_EQ(shownEntries().size(), 5);
        if (c.picked >= 0)
            nav->pop(c.picked);
        else
            nav->maybePop(); // Back
        settleEvents();
        ASSERT_TRUE(run.done);
        EXPECT_EQ(run.changed, c.changed) << c.picked;
        EXPECT_EQ(Controller::instance().selectedLiveCategoryId(), c.after) << c.picked;
    }
}

TEST_F(LivePicker, FailedLoadOffersAllAndFavourites)
{
    fail = true;
    QObject screen;
    Run run;
    open(&screen, &run);
    ASSERT_EQ(nav->currentRoute()->screen(), QStringLiteral("LiveCategoryPicker"));
    const QVariantList entries = shownEntries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.at(0).toMap().value("label").toString(), QStringLiteral("All channels"));
    EXPECT_EQ(entries.at(1).toMap().value("label").toString(), QStringLiteral("Favourites"));
    nav->pop(1);
    settleEvents();
    EXPECT_TRUE(run.changed);
    EXPECT_EQ(Controller::instance().selectedLiveCategoryId(), std::optional<QString>(QString("")));
}

TEST_F(LivePicker, ScreenGoneWhileLoadingOpensNothing)
{
    gate = ui::RouteResult();
    auto *screen = new QObject;
    Run run;
    open(screen, &run);
    EXPECT_EQ(loads, 1);
    delete screen;
    gate.complete({});
    settleEvents();
    EXPECT_TRUE(run.done);
    EXPECT_FALSE(run.changed);
    EXPECT_EQ(nav->currentRoute()->screen(), QStringLiteral("Home"));
}

} // namespace
