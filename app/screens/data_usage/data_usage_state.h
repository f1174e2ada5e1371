#pragma once
// DataUsageScreenState: today's and the total streamed-data estimate, read afresh from
// the local store on every repaint (every 5 s on lunor::Clock, stopped with the state).

#include "utils/clock.h"

#include <QObject>
#include <QString>

namespace lunor {

class DataUsageScreenState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString todayText READ todayText NOTIFY changed)
    Q_PROPERTY(QString totalText READ totalText NOTIFY changed)
    Q_PROPERTY(qreal todayFraction READ todayFraction NOTIFY changed)

public:
    static constexpr std::chrono::milliseconds kRefresh{5000};
    static constexpr qint64 kDailyReference = 2'147'483'648; // 2 GiB

    explicit DataUsageScreenState(QObject *parent = nullptr);
    ~DataUsageScreenState() override;

    QString todayText() const;
    QString totalText() const;
    qreal todayFraction() const;
    bool refreshing() const { return m_refresh.isActive(); }

    // Bytes as "B", one-decimal "KB" and "MB", or two-decimal "GB" (unit step 1024,
    // rounded to nearest).
    static QString formatBytes(qint64 bytes);
    // Today's share of the 2 GiB reference, clamped to 0..1.
    static qreal fraction(qint64 bytes);

Q_SIGNALS:
    void changed();

private:
    Timer m_refresh;
};

} // namespace lunor
