// Onboarding: the pages' button labels, the mark stored before done(), Skip, and a
// failed write that does not keep the viewer on these pages.

#include "screens/signin/onboarding_state.h"

#include "signin_test_support.h"

#include <QSignalSpy>

#include <stdexcept>

using namespace lunor;

namespace {

class Onboarding : public lunor::test::SigninStoreTest
{
};

TEST_F(Onboarding, NextFourTimesThenGetStartedStoresTheMarkFirst)
{
    OnboardingScreenState state;
    ASSERT_EQ(state.pageCount(), 5);
    EXPECT_EQ(OnboardingScreenState::pages().at(0).title, QStringLiteral("Live TV Channels"));
    EXPECT_EQ(OnboardingScreenState::pages().at(4).title, QStringLiteral("Parental Controls"));
    QSignalSpy scroll(&state, &OnboardingScreenState::scrollRequested);
    bool markSeenInDone = false;
    int doneCount = 0;
    QObject::connect(&state, &OnboardingScreenState::done, [&] {
        ++doneCount;
        markSeenInDone = LocalStorage::hasSeenOnboarding();
    });

    for (int page = 0; page < 4; ++page) {
        EXPECT_EQ(state.buttonLabel(), QStringLiteral("Next")) << page;
        state.next();
        ASSERT_EQ(scroll.count(), page + 1);
        EXPECT_EQ(scroll.last().at(0).toInt(), page + 1);
        state.setCurrentPage(page + 1); // the pager settled
    }
    EXPECT_EQ(state.buttonLabel(), QStringLiteral("Get Started"));
    EXPECT_FALSE(LocalStorage::hasSeenOnboarding());
    state.next();
    settle();
    EXPECT_EQ(scroll.count(), 4);
    EXPECT_EQ(doneCount, 1);
    EXPECT_TRUE(markSeenInDone);

    // Swiping back from the last page.
    state.setCurrentPage(3);
    EXPECT_EQ(state.buttonLabel(), QStringLiteral("Next"));

    // Left goes one page back, and is not used on the first page.
    EXPECT_TRUE(state.previous());
    EXPECT_EQ(scroll.last().at(0).toInt(), 2);
    state.setCurrentPage(0);
    const int scrolls = scroll.count();
    EXPECT_FALSE(state.previous());
    EXPECT_EQ(scroll.count(), scrolls);

    // The next start remembers it.
    LocalStorage::resetForTests();
    blockingWait(LocalStorage::init(m_tmp.filePath(QStringLiteral("store"))));
    EXPECT_TRUE(LocalStorage::hasSeenOnboarding());
}

TEST_F(Onboarding, SkipOnTheFirstPageFinishes)
{
    OnboardingScreenState state;
    QSignalSpy done(&state, &OnboardingScreenState::done);
    state.finish();
    state.finish(); // a second tap while finishing
    settle();
    EXPECT_EQ(done.count(), 1);
    EXPECT_TRUE(LocalStorage::hasSeenOnboarding());
}

TEST_F(Onboarding, FailedMarkStillEnds)
{
    OnboardingScreenState state;
    state.setStoreMark([]() -> QCoro::Task<> { throw std::runtime_error("disk full"); co_return; });
    QSignalSpy done(&state, &OnboardingScreenState::done);
    state.finish();
    settle();
    EXPECT_EQ(done.count(), 1);
}

} // namespace
