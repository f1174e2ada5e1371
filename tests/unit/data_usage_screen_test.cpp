// The data usage screen's state: byte texts, the bar against 2 GiB, today versus the
// total across local midnight, and the 5 s repaint that stops with the state.

#include "screens/data_usage/data_usage_state.h"
#include "services/local_storage.h"

#include "signin_test_support.h"

#include <QSignalSpy>

using namespace lunor;
using namespace std::chrono_literals;

namespace {

using DataUsage = lunor::test::SigninStoreTest;

TEST(DataUsageTexts, FormatBytes)
{
    const std::pair<qint64, const char *> cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1048575, "1024.0 KB"},
        {1048576, "1.0 MB"},
        {1073741824, "1.00 GB"},
        {2147483648LL, "2.00 GB"},
        {5LL * 1073741824 + 1, "5.00 GB"},
    };
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(DataUsageScreenState::formatBytes(bytes), QString::fromLatin1(text)) << bytes;
}

TEST(DataUsageTexts, BarFraction)
{
    EXPECT_EQ(DataUsageScreenState::fraction(0), 0.0);
    EXPECT_DOUBLE_EQ(DataUsageScreenState::fraction(1073741824), 0.5);
    EXPECT_EQ(DataUsageScreenState::fraction(2147483648LL), 1.0);
    EXPECT_EQ(DataUsageScreenState::fraction(10LL * 2147483648LL), 1.0);
    EXPECT_EQ(DataUsageScreenState::fraction(-5), 0.0);
}

TEST_F(DataUsage, TodayAndTotalAcrossMidnightAndRepaints)
{
    qputenv("TZ", "UTC");
    blockingWait(LocalStorage::setPrefValue(QStringLiteral("data_usage_2025-12-30"), 1024));
    blockingWait(LocalStorage::addDataUsage(2048));
    auto state = std::make_unique<DataUsageScreenState>();
    EXPECT_EQ(state->todayText(), QStringLiteral("2.0 KB"));
    EXPECT_EQ(state->totalText(), QStringLiteral("3.0 KB"));

    // A counter written between repaints shows at the next one.
    QSignalSpy repaint(state.get(), &DataUsageScreenState::changed);
    blockingWait(LocalStorage::addDataUsage(1024));
    m_clock->advance(5s);
    EXPECT_EQ(repaint.count(), 1);
    EXPECT_EQ(state->todayText(), QStringLiteral("3.0 KB"));

    // After local midnight today starts again; the total keeps the earlier days.
    m_clock->advance(24h);
    EXPECT_EQ(state->todayText(), QStringLiteral("0 B"));
    EXPECT_EQ(state->totalText(), QStringLiteral("4.0 KB"));

    EXPECT_TRUE(state->refreshing());
    state.reset();
    EXPECT_EQ(m_clock->pendingTimers(), 0);
}

} // namespace
