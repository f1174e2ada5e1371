#include "widgets/sw_catchup.h"

#include "focusNodes/controller.h"
#include "platform/ui/navigator.h"
#include "screens/player/player_route.h"
#include "screens/signin/pin_dialog.h"
#include "screens/signin/signin_dialogs.h"
#include "services/local_storage.h"
#include "services/sablewave_backend.h"
#include "utils/clock.h"

#include <QPointer>

namespace lunor::sw_catchup {

namespace {

Services defaultServices()
{
    Services s;
    s.promptParentalPin = [](QObject *context, QString name) {
        return pin_dialog::promptParentalPin(context, std::move(name));
    };
    s.catchupUrl = [](const ListModel &channel, QDateTime start, QDateTime end) {
        return SablewaveBackend::catchupUrl(channel, std::move(start), std::move(end));
    };
    s.catchupRecorded = [](ListModelPtr channel, QDateTime start) {
        return SablewaveBackend::catchupRecorded(std::move(channel), std::move(start));
    };
    s.navigator = [] { return &ui::Navigator::instance(); };
    return s;
}

// Whether the screen that started a flow is still there. A flow started without a
// screen (a tool) is never cut short.
class Shown
{
public:
    explicit Shown(QObject *context)
        : m_context(context)
        , m_watched(context != nullptr)
    {
    }
    bool operator()() const { return !m_watched || !m_context.isNull(); }

private:
    QPointer<QObject> m_context;
    bool m_watched;
};

bool needsPin(const ListModel &channel)
{
    return LocalStorage::isParentalEnabled() && LocalStorage::isChannelLocked(channel.id());
}

QDateTime local(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

} // namespace

Services &services()
{
    static Services s = defaultServices();
    return s;
}

void resetServices()
{
    services() = defaultServices();
}

CatchupKind catchupKind(const ListModel &channel, const EPG &entry)
{
    if (channel.archiveDays() <= 0)
        return CatchupKind::none;
    const std::optional<qint64> start = entry.startMs();
    const std::optional<qint64> stop = entry.stopMs();
    if (!start || !stop)
        return CatchupKind::none;
    const qint64 now = Clock::instance().wallNowMs();
    const qint64 window = qint64(channel.archiveDays()) * kDayMs;
    const bool withinWindow = now - *start <= window;
    if (now >= *stop && withinWindow)
        return CatchupKind::past;
    if (*start <= now && now < *stop && withinWindow)
        return CatchupKind::startOver;
    return CatchupKind::none;
}

QString badgeIcon(CatchupKind kind)
{
    switch (kind) {
    case CatchupKind::startOver:
        return QStringLiteral("replay");
    case CatchupKind::past:
        return QStringLiteral("history");
    case CatchupKind::none:
        break;
    }
    return {};
}

QString catchupTitle(const ListModel &channel, const EPG &entry)
{
    return channel.name() + QStringLiteral(" - ") + entry.title();
}

QCoro::Task<bool> catchupTap(QObject *context, ListModelPtr channel, EPG entry, WatchLive watchLive)
{
    if (!channel)
        co_return false;
    const CatchupKind kind = catchupKind(*channel, entry);
    if (kind == CatchupKind::none)
        co_return false;
    const Shown shown(context);
    if (kind == CatchupKind::past) {
        co_await playCatchup(context, channel, entry);
        co_return true;
    }
    ui::Navigator *navigator = services().navigator();
    if (!navigator)
        co_return true;
    ui::Route *route = signin_dialogs::makePopupRoute(kChoiceDialogSource, {{QStringLiteral("title"), entry.title()}},
                                                      QStringLiteral("CatchupChoiceDialog"));
    const QVariant answer = co_await navigator->push(route);
    if (!shown())
        co_return true;
    const QString word = answer.typeId() == QMetaType::QString ? answer.toString() : QString();
    if (word == QLatin1String("start"))
        co_await playCatchup(context, channel, entry);
    else if (word == QLatin1String("live") && watchLive)
        watchLive();
    co_return true;
}

QCoro::Task<> playCatchup(QObject *context, ListModelPtr channel, EPG entry)
{
    if (!channel)
        co_return;
    const std::optional<qint64> start = entry.startMs();
    const std::optional<qint64> stop = entry.stopMs();
    if (!start || !stop)
        co_return;
    const std::optional<QString> address = services().catchupUrl(*channel, local(*start), local(*stop));
    if (!address)
        co_return;
    const Shown shown(context);
    if (needsPin(*channel)) {
        const bool entered = co_await services().promptParentalPin(context, channel->name());
        if (!entered || !shown())
            co_return;
    }
    if (Clock::instance().wallNowMs() >= *stop) {
        const bool recorded = co_await services().catchupRecorded(channel, local(*start));
        if (!shown())
            co_return;
        if (!recorded) {
            if (ui::Navigator *navigator = services().navigator()) {
                ui::Route *notice = signin_dialogs::makePopupRoute(
                    kNotRecordedDialogSource, {{QStringLiteral("title"), entry.title()}},
                    QStringLiteral("CatchupNotRecordedDialog"));
                co_await navigator->push(notice);
            }
            co_return;
        }
    }
    if (!shown())
        co_return;
    ui::Navigator *navigator = services().navigator();
    if (!navigator)
        co_return;
    Controller &controller = Controller::instance();
    controller.setLiveMode(false);
    controller.setSelectedVodIndex(Controller::kNone);
    ui::Route *playerRoute = player::makePlayerRoute(*address, catchupTitle(*channel, entry));
    const QVariant closed = co_await navigator->push(playerRoute);
    // Live again once the viewer comes back from the programme; a newer player that took
    // its place (a film chosen in its film panel) has set its own mode and keeps it.
    if (closed != QVariant(player::kReplacedByPlayer))
        Controller::instance().setLiveMode(true);
}

} // namespace lunor::sw_catchup
