// The exit guard's timings, the focus kit's looks and the snack bar queue.

#include "platform/ui/navigator.h"
#include "utils/clock.h"
#include "widgets/back_exit_guard_state.h"
#include "widgets/focus_kit.h"
#include "widgets/snack_bars.h"

#include <QCoroTask>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace lunor;
using namespace std::chrono_literals;

namespace {

// A question that the test answers by hand.
struct FakeQuestion
{
    int asked = 0;
    std::shared_ptr<ui::RouteResult> pending;

    std::function<QCoro::Task<bool>()> asker()
    {
        return [this]() -> QCoro::Task<bool> {
            ++asked;
            pending = std::make_shared<ui::RouteResult>();
            const auto result = *pending;
            co_return (co_await result).toBool();
        };
    }
    void answer(bool yes)
    {
        auto p = std::move(pending);
        p->complete(yes);
    }
};

class ShellExitGuard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Clock::setInstance(clock);
        guard = std::make_unique<BackExitGuardState>();
        guard->setExitConfirm(question.asker());
        guard->setQuit([this] { ++quits; });
    }
    void TearDown() override
    {
        guard.reset();
        Clock::setInstance(nullptr);
    }
    // Back presses at the given times (ms after the guard was made); returns how often
    // the question was asked.
    int pressAt(std::initializer_list<int> times)
    {
        qint64 now = 0;
        for (int t : times) {
            clock->advance(std::chrono::milliseconds(t - now));
            now = t;
            guard->handleBack();
        }
        return question.asked;
    }

    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    FakeQuestion question;
    std::unique_ptr<BackExitGuardState> guard;
    int quits = 0;
};

} // namespace

TEST(ShellExitGuardTimings, Table)
{
    struct Case { std::vector<int> presses; int asked; };
    const Case cases[] = {
        {{1000}, 0},                 // within the first 1.2 s: ignored
        {{1000, 1300}, 0},           // the first one did not count
        {{1200, 1300}, 1},           // 1.2 s exactly counts
        {{1300, 2500}, 1},
        {{1300, 3800}, 0},           // 2.5 s apart: the count starts over
        {{1300, 3800, 5000}, 1},     // ... and the third within 2 s of the second asks
        {{1300, 3300}, 1},           // 2 s exactly is still within
    };
    for (const Case &c : cases) {
        auto clock = std::make_shared<VirtualClock>();
        Clock::setInstance(clock);
        FakeQuestion q;
        BackExitGuardState guard;
        guard.setExitConfirm(q.asker());
        guard.setQuit([] {});
        qint64 now = 0;
        for (int t : c.presses) {
            clock->advance(std::chrono::milliseconds(t - now));
            now = t;
            guard.handleBack();
        }
        EXPECT_EQ(q.asked, c.asked) << "presses: " << c.presses.size() << " last " << c.presses.back();
        if (q.pending)
            q.answer(false);
        Clock::setInstance(nullptr);
    }
}

TEST_F(ShellExitGuard, NoStartsTheCountOverAndYesQuits)
{
    EXPECT_EQ(pressAt({1300, 1500}), 1);
    EXPECT_TRUE(guard->dialogOpen());
    guard->handleBack(); // Back while the question is open belongs to the question
    EXPECT_EQ(question.asked, 1);
    question.answer(false);
    EXPECT_FALSE(guard->dialogOpen());
    EXPECT_EQ(quits, 0);
    // The next single Back does nothing; two ask again, and Yes quits.
    EXPECT_EQ(pressAt({1600}), 1);
    EXPECT_EQ(pressAt({1700}), 2);
    question.answer(true);
    EXPECT_EQ(quits, 1);
}

TEST_F(ShellExitGuard, AGuardGoneBeforeTheAnswerDoesNothing)
{
    EXPECT_EQ(pressAt({1300, 1400}), 1);
    guard.reset();
    question.answer(true);
    EXPECT_EQ(quits, 0);
}

TEST_F(ShellExitGuard, RefusesThePopsOfItsRouteAndCountsThemAsBack)
{
    ui::Navigator nav;
    ui::Route::Spec spec;
    spec.screen = QStringLiteral("Home");
    nav.push(new ui::Route(spec));
    nav.push(new ui::Route(spec));
    guard->attachTo(nav.currentRoute());
    clock->advance(1300ms);
    EXPECT_TRUE(nav.maybePop());
    EXPECT_EQ(nav.depth(), 2); // refused
    EXPECT_EQ(guard->backCount(), 1);
    EXPECT_TRUE(nav.maybePop());
    EXPECT_EQ(question.asked, 1);
    question.answer(false);
    // Gone guard: its route pops again.
    guard.reset();
    EXPECT_TRUE(nav.maybePop());
    EXPECT_EQ(nav.depth(), 1);
}

TEST(ShellFocusKit, FocusGlowRing)
{
    struct Case { bool active, highContrast; QColor colour; qreal width; };
    const Case cases[] = {
        {false, false, Qt::transparent, 1.5},
        {true, false, QColor::fromRgba(0xFF76B74F), 1.5},
        {false, true, Qt::transparent, 2.5},
        {true, true, Qt::white, 2.5},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(focus_glow::ringColor(c.active, c.highContrast), c.colour);
        EXPECT_EQ(focus_glow::ringWidth(c.highContrast), c.width);
    }
}

TEST(ShellFocusKit, ActionButtonLooks)
{
    const QColor green = QColor::fromRgba(0xFF76B74F), red = QColor::fromRgba(0xFFFF3B5C);
    // primary, danger, highlighted, enabled
    auto look = actionButtonLook(true, true, true, true);
    EXPECT_EQ(look.fill, red);
    EXPECT_EQ(look.text, QColor(Qt::white));
    EXPECT_EQ(look.border, QColor(Qt::white));
    EXPECT_EQ(look.glow, QColor::fromRgba(0x55FF3B5C));
    EXPECT_EQ(look.borderWidth, 2);

    look = actionButtonLook(true, false, false, true);
    EXPECT_TRUE(look.gradient);
    EXPECT_EQ(look.text, QColor::fromRgba(0xFF08090C));
    EXPECT_EQ(look.border.alpha(), 0);
    EXPECT_EQ(look.borderWidth, 1.2);

    look = actionButtonLook(false, false, true, true);
    EXPECT_EQ(look.border, green);
    EXPECT_EQ(look.text, QColor::fromRgba(0xFFF5F6F8));
    EXPECT_EQ(look.scale, 1.03);
    look = actionButtonLook(false, true, true, true);
    EXPECT_EQ(look.border, red);

    // Disabled: half opacity and never highlighted, whatever focus or hover say.
    look = actionButtonLook(false, false, true, false);
    EXPECT_EQ(look.opacity, 0.5);
    EXPECT_EQ(look.scale, 1.0);
    EXPECT_EQ(look.glow.alpha(), 0);
    EXPECT_EQ(look.text, QColor::fromRgba(0xFFB5BAC7));
}

TEST(ShellFocusKit, BackdropHairlines)
{
    const FocusKit &kit = FocusKit::instance();
    EXPECT_EQ(kit.hairlineCount(300), 4); // y = 0, 80, 160, 240
    EXPECT_EQ(kit.hairlineCount(320), 4);
    EXPECT_EQ(kit.hairlineCount(321), 5);
    EXPECT_EQ(kit.hairlineCount(0), 0);
}

TEST(ShellSnackBars, OneAtATimeEachForItsDuration)
{
    auto clock = std::make_shared<VirtualClock>();
    Clock::setInstance(clock);
    SnackBars &bars = SnackBars::instance();
    bars.clear();
    int undone = 0;
    bars.show(QStringLiteral("Added to favourites"), 2s, QStringLiteral("Undo"), [&] { ++undone; });
    bars.show(QStringLiteral("Reminder set"), 4s);
    EXPECT_EQ(bars.text(), QStringLiteral("Added to favourites"));
    EXPECT_EQ(bars.queued(), 1);
    clock->advance(2s);
    EXPECT_EQ(bars.text(), QStringLiteral("Reminder set"));
    bars.show(QStringLiteral("Third"), 1s, QStringLiteral("Retry"), [&] { ++undone; });
    clock->advance(3999ms);
    EXPECT_EQ(bars.text(), QStringLiteral("Reminder set"));
    clock->advance(1ms);
    EXPECT_EQ(bars.text(), QStringLiteral("Third"));
    bars.triggerAction();
    EXPECT_EQ(undone, 1);
    EXPECT_FALSE(bars.showing());
    Clock::setInstance(nullptr);
}
