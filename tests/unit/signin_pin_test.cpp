// The parental PIN question: only complete entries are checked, a wrong one clears the
// field and the question stays (however many tries), the right one answers true at
// once; Cancel, Back and the barrier answer false. The PIN never reaches the log.

#include "platform/ui/navigator.h"
#include "screens/signin/pin_dialog.h"
#include "screens/signin/pin_prompt_state.h"

#include "signin_test_support.h"

#include <QSignalSpy>

using namespace lunor;
using Outcome = PinPromptState::Outcome;

namespace {

const QString kPin = QStringLiteral("4711");

class PinPrompt : public lunor::test::SigninStoreTest
{
protected:
    void SetUp() override
    {
        SigninStoreTest::SetUp();
        blockingWait(LocalStorage::setParentalPin(kPin));
    }
};

TEST_F(PinPrompt, ChecksOnlyCompleteEntriesAndKeepsAskingAfterMismatches)
{
    PinPromptState state;
    state.setChannelName(QStringLiteral("<b>UK: News</b>"));
    EXPECT_EQ(state.question(), QStringLiteral("Enter PIN to watch <b>UK: News</b>"));
    QSignalSpy answered(&state, &PinPromptState::answered);

    for (const char *partial : {"", "4", "47", "471"})
        EXPECT_EQ(state.entryChanged(QString::fromLatin1(partial)), Outcome::Incomplete) << partial;
    // No digit filter: any four characters are a try. A hundred wrong tries are all checked.
    EXPECT_EQ(state.entryChanged(QStringLiteral("ab c")), Outcome::Mismatched);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(state.entryChanged(QStringLiteral("0000")), Outcome::Mismatched) << i;
    EXPECT_EQ(answered.count(), 0);

    EXPECT_EQ(state.entryChanged(kPin), Outcome::Matched);
    ASSERT_EQ(answered.count(), 1);
    EXPECT_EQ(answered.at(0).at(0).toBool(), true);
    // Answered once: later input and Cancel change nothing.
    state.cancel();
    EXPECT_EQ(state.entryChanged(kPin), Outcome::Incomplete);
    EXPECT_EQ(answered.count(), 1);

    EXPECT_FALSE(lunor::test::SigninLogCapture::mentions(kPin));
}

TEST_F(PinPrompt, WithoutStoredPinNothingMatchesAndCancelAnswersFalse)
{
    blockingWait(LocalStorage::setParentalPin(std::nullopt));
    PinPromptState state;
    QSignalSpy answered(&state, &PinPromptState::answered);
    EXPECT_EQ(state.entryChanged(kPin), Outcome::Mismatched);
    state.cancel();
    ASSERT_EQ(answered.count(), 1);
    EXPECT_EQ(answered.at(0).at(0).toBool(), false);
}

QCoro::Task<> ask(bool *done, bool *answer)
{
    *answer = co_await pin_dialog::promptParentalPin(nullptr, QStringLiteral("Kids TV"));
    *done = true;
}

// The question's route and how each way of closing it is answered.
TEST_F(PinPrompt, RouteClosingAnswers)
{
    auto &nav = ui::Navigator::instance();
    struct Case
    {
        const char *how;
        std::function<void(ui::Route *)> close;
        bool expected;
    };
    const std::vector<Case> cases{
        {"matched", [&](ui::Route *r) { nav.removeRoute(r, true); }, true},
        {"cancel", [&](ui::Route *r) { nav.removeRoute(r, false); }, false},
        {"back", [&](ui::Route *) { nav.maybePop(); }, false},
        {"barrier", [&](ui::Route *r) { nav.barrierTapped(r); }, false},
    };
    // A screen below, as in the application.
    nav.push(pin_dialog::makePinRoute(QStringLiteral("base")));
    for (const Case &c : cases) {
        bool done = false, answer = !c.expected;
        const int depth = nav.depth();
        ask(&done, &answer);
        ui::Route *route = nav.currentRoute();
        ASSERT_EQ(nav.depth(), depth + 1) << c.how;
        EXPECT_EQ(route->screen(), QStringLiteral("PinDialog"));
        EXPECT_TRUE(route->isPopup());
        EXPECT_EQ(route->barrierColor(), QColor::fromRgba(0xCC000000));
        EXPECT_EQ(route->properties().value(QStringLiteral("channelName")).toString(), QStringLiteral("Kids TV"));
        c.close(route);
        settle();
        ASSERT_TRUE(done) << c.how;
        EXPECT_EQ(answer, c.expected) << c.how;
        EXPECT_EQ(nav.depth(), depth) << c.how;
    }
    nav.removeRoute(nav.currentRoute());
    settle();
}

} // namespace
