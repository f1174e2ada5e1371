#include "widgets/watchers/reminder_watcher.h"

#include "focusNodes/controller.h"
#include "platform/ui/navigator.h"
#include "providers/list_provider.h"
#include "screens/signin/pin_dialog.h"
#include "screens/signin/signin_dialogs.h"
#include "services/local_storage.h"
#include "utils/async.h"
#include "utils/display_title.h"
#include "utils/local_days.h"
#include "widgets/live_preview.h"
#include "screens/player/player_route.h"

#include <QLoggingCategory>
#include <QPointer>

namespace lunor {

namespace {

Q_LOGGING_CATEGORY(lcReminderWatch, "lunor.reminders", QtInfoMsg)

const QUrl kPromptSource{QStringLiteral("qrc:/Lunor/widgets/watchers/reminder_prompt.qml")};

QCoro::Task<bool> askWatchDialog(ui::Navigator &navigator, TextRecord record)
{
    const QString title = record.value(QStringLiteral("programTitle"));
    const QVariantMap properties{
        {QStringLiteral("programme"), title.isEmpty() ? QStringLiteral("Your program") : title},
        {QStringLiteral("channel"), record.value(QStringLiteral("channelName"))},
    };
    const QVariant answer = co_await navigator.push(
        signin_dialogs::makePopupRoute(kPromptSource, properties, QStringLiteral("ReminderPrompt")));
    co_return answer.typeId() == QMetaType::Bool && answer.toBool();
}

ReminderWatcher::Services defaultServices()
{
    ReminderWatcher::Services s;
    s.navigator = [] { return ui::Navigator::app(); };
    s.channels = [] { return ListProvider::instance().list(); };
    s.channelsLoaded = [] { return ListProvider::instance().isLoaded(); };
    s.promptParentalPin = [](QObject *context, QString name) {
        return pin_dialog::promptParentalPin(context, std::move(name));
    };
    s.releasePreview = [] { detach(LivePreview::releaseActive(), "release preview"); };
    s.askWatch = &askWatchDialog;
    return s;
}

// Counts tunes, so that an older one still waiting does not open a second player.
quint64 g_tuneGeneration = 0;

} // namespace

ReminderWatcher::Services &ReminderWatcher::services()
{
    static Services s = defaultServices();
    return s;
}

void ReminderWatcher::resetServices()
{
    services() = defaultServices();
}

void ReminderWatcher::tuneToChannelId(const QString &channelId)
{
    detach(tune(channelId), "reminder tune");
}

QCoro::Task<> ReminderWatcher::tune(QString channelId)
{
    Services &s = services();
    Controller &controller = Controller::instance();
    ui::Navigator *navigator = s.navigator ? s.navigator() : nullptr;
    const ChannelList list = navigator ? s.channels() : nullptr;
    int index = -1;
    if (list) {
        for (std::size_t i = 0; i < list->size(); ++i) {
            if ((*list)[i]->id() == channelId) {
                index = int(i);
                break;
            }
        }
    }
    if (index < 0) {
        if (navigator && s.channelsLoaded() && list) {
            // A loaded list without the channel: waiting would only silence every
            // later prompt.
            qCDebug(lcReminderWatch, "reminder tune dropped: channel not in the list");
            if (controller.pendingTuneChannelId() == channelId)
                controller.setPendingTuneChannelId(std::nullopt);
            co_return;
        }
        controller.setPendingTuneChannelId(channelId);
        co_return;
    }
    const quint64 generation = ++g_tuneGeneration;
    const ListModelPtr channel = (*list)[std::size_t(index)];
    controller.setPendingTuneChannelId(std::nullopt);

    QPointer<ui::Navigator> nav = navigator;
    if (LocalStorage::isParentalEnabled() && LocalStorage::isChannelLocked(channelId)) {
        const bool ok = co_await s.promptParentalPin(navigator, channel->name());
        if (!ok || !nav)
            co_return;
    }
    controller.setLiveMode(true);
    controller.setSelectedChannelIndex(index);
    controller.setSkipNextAutoStart(true);
    const QString title = display_title::displayTitle(channel->number(), channel->name());
    detach(LocalStorage::incrementChannelOpenCount(channelId), "reminder open count");
    detach(LocalStorage::addRecentlyWatched({channelId, title, channel->url(), channel->image(), true}),
           "reminder history");
    if (s.releasePreview)
        s.releasePreview();
    nav->pushNamedAndRemoveAll(QStringLiteral("/discover"));
    co_await Clock::instance().sleep(kPlayerDelay);
    if (!nav || generation != g_tuneGeneration)
        co_return;
    player::openPlayer(*nav, channel->url(), title, std::nullopt, false);
}

ReminderWatcherState::ReminderWatcherState(QObject *parent)
    : QObject(parent)
{
}

ReminderWatcherState::~ReminderWatcherState()
{
    dispose();
}

void ReminderWatcherState::start()
{
    m_timer.startPeriodic(ReminderWatcher::kCheckEvery, [this] { check(); });
}

void ReminderWatcherState::dispose()
{
    m_timer.stop();
}

void ReminderWatcherState::check()
{
    Controller &controller = Controller::instance();
    if (const std::optional<QString> pending = controller.pendingTuneChannelId()) {
        ReminderWatcher::tuneToChannelId(*pending);
        return;
    }
    if (m_promptOpen)
        return;
    const qint64 now = Clock::instance().wallNowMs();
    for (const TextRecord &record : LocalStorage::getReminders()) {
        const QString id = record.value(QStringLiteral("id"));
        if (id.isEmpty() || m_prompted.contains(id))
            continue;
        const std::optional<QDateTime> start = local_days::parseIso(record.value(QStringLiteral("startTime")));
        if (!start)
            continue;
        const qint64 since = now - start->toMSecsSinceEpoch();
        if (since < 0 || since > ReminderWatcher::kPromptWindowMs)
            continue;
        m_prompted.insert(id);
        detach(showPrompt(record), "reminder prompt");
        return;
    }
}

QCoro::Task<> ReminderWatcherState::showPrompt(TextRecord record)
{
    ReminderWatcher::Services &s = ReminderWatcher::services();
    ui::Navigator *navigator = s.navigator ? s.navigator() : nullptr;
    if (!navigator)
        co_return;
    QPointer<ReminderWatcherState> self = this;
    m_promptOpen = true;
    Q_EMIT promptOpenChanged();
    const bool watch = co_await s.askWatch(*navigator, record);
    if (!self)
        co_return;
    m_promptOpen = false;
    Q_EMIT promptOpenChanged();
    const QString channelId = record.value(QStringLiteral("channelId"));
    if (watch && !channelId.isEmpty())
        co_await ReminderWatcher::tune(channelId);
}

} // namespace lunor
