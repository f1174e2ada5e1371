#pragma once
// Snack bars: short messages shown one at a time at the bottom of the application,
// over every route. Messages queue; each stays for its duration (timed on lunor::Clock)
// or until hidden or its action is taken.

#include "utils/clock.h"

#include <QObject>
#include <QQueue>
#include <QString>

#include <chrono>
#include <functional>

namespace lunor {

class SnackBars : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool showing READ showing NOTIFY currentChanged)
    Q_PROPERTY(QString text READ text NOTIFY currentChanged)
    Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY currentChanged)

public:
    static constexpr std::chrono::milliseconds kDefaultDuration{4000};
    // A message with this duration (or any other that is not positive) stays until it
    // is hidden or its action is taken.
    static constexpr std::chrono::milliseconds kUntilDismissed{0};

    static SnackBars &instance();

    // Queues a message; shows it now when nothing is showing.
    void show(const QString &text, std::chrono::milliseconds duration = kDefaultDuration,
              const QString &actionLabel = {}, std::function<void()> action = {});
    Q_INVOKABLE void showText(const QString &text) { show(text); }

    bool showing() const { return m_showing; }
    QString text() const { return m_current.text; }
    QString actionLabel() const { return m_current.actionLabel; }
    int queued() const { return int(m_queue.size()); }

    // Hides the current message; the next one shows.
    Q_INVOKABLE void hideCurrent();
    // Runs the current message's action, then hides it.
    Q_INVOKABLE void triggerAction();
    // Drops the current and every queued message.
    void clear();

Q_SIGNALS:
    void currentChanged();

private:
    struct Message
    {
        QString text;
        std::chrono::milliseconds duration{0};
        QString actionLabel;
        std::function<void()> action;
    };
    void showNext();

    QQueue<Message> m_queue;
    Message m_current;
    bool m_showing = false;
    Timer m_timer;
};

} // namespace lunor
