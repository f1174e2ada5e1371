#pragma once
// RemindersScreenState: the reminders screen on "/reminders" (the view is
// reminders_screen.qml, "RemindersScreen").
//
// A snapshot of the stored reminders, earliest "startTime" text first (a record without
// one sorts first), read when the screen opens and after each removal; every 30 s it
// only repaints, so a reminder whose programme has started turns to its past look.
// Removing cancels the notification and removes the record; a failure of either is
// logged and the other step and the reload still run.

#include "services/local_storage_history.h"
#include "utils/clock.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QVariantList>

#include <chrono>
#include <functional>
#include <optional>

namespace lunor {

class RemindersScreenState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)

public:
    static constexpr std::chrono::milliseconds kRepaintEvery{30000};

    struct Services
    {
        std::function<QCoro::Task<>(QString id)> cancelReminder;
        std::function<QCoro::Task<>(QString id)> removeReminder;
    };
    static Services &services();
    static void resetServices();

    explicit RemindersScreenState(QObject *parent = nullptr);
    ~RemindersScreenState() override;

    void classBegin() override {}
    void componentComplete() override { start(); }
    void start();
    void dispose();

    void loadReminders();
    const QList<TextRecord> &reminders() const { return m_reminders; }

    // Each card: id, title, channel, time, past.
    QVariantList cards() const;
    int count() const { return int(m_reminders.size()); }
    QString subtitle() const;

    static QString formatTime(const std::optional<QString> &startText);
    static bool isPast(const std::optional<QString> &startText);

    Q_INVOKABLE void remove(int index);
    QCoro::Task<> removeAt(int index);

Q_SIGNALS:
    void changed();

private:
    QList<TextRecord> m_reminders;
    Timer m_timer;
    bool m_mounted = false;
};

} // namespace lunor
