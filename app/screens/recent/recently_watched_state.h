#pragma once
// RecentlyWatchedScreenState: the watch history on "/recently-watched" (the view is
// recently_watched_screen.qml, "RecentlyWatchedScreen").
//
// The history is read from the store on every repaint; the screen keeps no copy. Entries
// are grouped into local calendar-day buckets ("Today", "Yesterday", the weekday from
// Monday of this week, then dates) in the order their labels first occur. Replay opens
// the player in this screen's place without counting an open or touching the history.

#include "services/local_storage_history.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QVariantList>

#include <functional>
#include <utility>
#include <vector>

namespace lunor {

namespace ui {
class Navigator;
}

class RecentlyWatchedScreenState : public QObject
{
    Q_OBJECT
    // Header and entry items, flattened: {header: true, label, count} or {header: false,
    // index, id, name, img, live, ago}.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)

public:
    struct Bucket
    {
        QString label;
        std::vector<std::pair<int, TextRecord>> entries;
    };

    struct Services
    {
        std::function<QCoro::Task<bool>(QObject *context, QString channelName)> promptParentalPin;
        std::function<ui::Navigator *()> navigator;
    };
    static Services &services();
    static void resetServices();

    explicit RecentlyWatchedScreenState(QObject *parent = nullptr);

    static std::vector<Bucket> groupByBucket(const QList<TextRecord> &entries, const QDateTime &now);
    static QString timeAgo(const QString &timestamp, const QDateTime &now);

    QVariantList rows() const;
    int count() const;
    QString subtitle() const;

    Q_INVOKABLE void removeAt(int index);
    Q_INVOKABLE void clear();
    Q_INVOKABLE void replay(int index);
    QCoro::Task<> removeEntry(int index);
    QCoro::Task<> clearAll();
    QCoro::Task<> replayEntry(TextRecord entry);

Q_SIGNALS:
    void changed();
};

} // namespace lunor
