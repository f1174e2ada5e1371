/*
 * Turns the stored usage counters into display text and a bar fraction. Nothing is cached: the
 * timer only emits `changed`, and the getters then read the store again.
 */
#include "screens/data_usage/data_usage_state.h"

#include "services/local_storage.h"

#include <algorithm>

namespace lunor {

DataUsageScreenState::DataUsageScreenState(QObject *parent)
    : QObject(parent)
{
    m_refresh.startPeriodic(kRefresh, [this] { emit changed(); });
}

DataUsageScreenState::~DataUsageScreenState() = default;

QString DataUsageScreenState::formatBytes(qint64 bytes)
{
    constexpr double kKiB = 1024.0;
    constexpr double kMiB = kKiB * 1024;
    constexpr double kGiB = kMiB * 1024;
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    // The unit is chosen before rounding, so 1,536 bytes give "1.5 KB" and 1,048,575 bytes give
    // "1024.0 KB".
    if (bytes < 1'048'576)
        return QString::number(double(bytes) / kKiB, 'f', 1) + QStringLiteral(" KB");
    if (bytes < 1'073'741'824)
        return QString::number(double(bytes) / kMiB, 'f', 1) + QStringLiteral(" MB");
    return QString::number(double(bytes) / kGiB, 'f', 2) + QStringLiteral(" GB");
}

qreal DataUsageScreenState::fraction(qint64 bytes)
{
    // Both sides are converted before dividing, as integer division would give 0 below the full
    // reference; 1 GiB gives 0.5.
    return std::clamp(qreal(bytes) / qreal(kDailyReference), 0.0, 1.0);
}

QString DataUsageScreenState::todayText() const
{
    return formatBytes(LocalStorage::getDataUsageToday());
}

QString DataUsageScreenState::totalText() const
{
    return formatBytes(LocalStorage::getDataUsageTotal());
}

qreal DataUsageScreenState::todayFraction() const
{
    return fraction(LocalStorage::getDataUsageToday());
}

} // namespace lunor
