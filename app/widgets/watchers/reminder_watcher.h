#pragma once
// ReminderWatcher: the programme reminders turned into action while the application
// runs, around every screen (the view is reminder_watcher.qml).
//
// - Every 20 s (first at 20 s) the check either retries a tune that waits for the
//   channel list, or, when no prompt is open, prompts for the first stored reminder (in
//   stored order, with an id not prompted yet this run and a readable "startTime") whose
//   programme started 0 to 90 s ago, both ends included. At most one prompt per check;
//   a reminder is prompted at most once per run, whatever the answer.
// - tuneToChannelId is also the tapped notification's hook. It needs the application's
//   navigator and the channel in the loaded list: without a navigator, or while the list
//   has not loaded, the id waits in Controller::pendingTuneChannelId (a later tune
//   replaces it) and no prompt is shown meanwhile; a channel that is not in a loaded list
//   is dropped with a debug line. Then the PIN of a locked channel, live mode, the
//   selection, the open count and the history entry, the preview released, the stack
//   reset to Discover and, 350 ms later, the player on the channel.
// - Two tunes may overlap (a check and a tap): only the latest one opens its player.
//
// Everything runs on the UI event loop; times come from lunor::Clock.

#include "model/list.h"
#include "services/local_storage_history.h"
#include "utils/clock.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>

namespace lunor {

namespace ui {
class Navigator;
}

class ReminderWatcher
{
public:
    ReminderWatcher() = delete;

    static constexpr std::chrono::milliseconds kCheckEvery{20000};
    static constexpr qint64 kPromptWindowMs = 90'000;
    static constexpr std::chrono::milliseconds kPlayerDelay{350};

    // The notification service's tune hook: starts tune() without waiting.
    static void tuneToChannelId(const QString &channelId);
    // Tunes to the channel (see above); completes when done.
    static QCoro::Task<> tune(QString channelId);

    // What the watcher uses of the outside world; tests replace parts of it.
    struct Services
    {
        // The application's navigator once a host shows it; null before.
        std::function<ui::Navigator *()> navigator;
        std::function<ChannelList()> channels;
        std::function<bool()> channelsLoaded;
        std::function<QCoro::Task<bool>(QObject *context, QString channelName)> promptParentalPin;
        // Releases the video of the active preview tile (not awaited).
        std::function<void()> releasePreview;
        // Shows "Starting now" for the record over the navigator; true only for Watch.
        std::function<QCoro::Task<bool>(ui::Navigator &navigator, TextRecord record)> askWatch;
    };
    // Defaults: the application's navigator, ListProvider, the PIN question, the
    // preview tile and the prompt dialog.
    static Services &services();
    static void resetServices();
};

class ReminderWatcherState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool promptOpen READ promptOpen NOTIFY promptOpenChanged)

public:
    explicit ReminderWatcherState(QObject *parent = nullptr);
    ~ReminderWatcherState() override;

    void classBegin() override {}
    void componentComplete() override { start(); }

    // Starts the 20 s check.
    void start();
    void dispose();

    // One run of the check.
    void check();

    bool promptOpen() const { return m_promptOpen; }
    const QSet<QString> &prompted() const { return m_prompted; }

Q_SIGNALS:
    void promptOpenChanged();

private:
    QCoro::Task<> showPrompt(TextRecord record);

    Timer m_timer;
    QSet<QString> m_prompted;
    bool m_promptOpen = false;
};

} // namespace lunor
