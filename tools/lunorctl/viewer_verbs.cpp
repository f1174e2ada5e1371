// The verbs of what a viewer keeps: programme guides of XMLTV addresses, favourites
// and programme reminders. They call the services the way the guide and the channel
// screens do.

#include "verbs.h"

#include "services/api_service.h"
#include "services/epg_service.h"
#include "services/favourites.h"
#include "services/local_storage.h"
#include "services/notification_service.h"
#include "utils/clock.h"
#include "utils/concurrency.h"
#include "utils/log.h"

#include "platform/notifications.h"
#include "platform/registry.h"

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace lunor::ctl {

namespace {

using namespace std::chrono_literals;

// --- epg ---------------------------------------------------------------------------

// epg URL...: each guide through the service, at most five downloads at a time, as the
// channel screens fetch them. The same address twice shares one download (or the
// cached guide); a failure shows as 0 programmes with its log line on standard error.
QCoro::Task<Json> epg(QStringList args)
{
    struct Guide {
        qsizetype index = 0;
        QString address;
    };
    std::vector<Guide> guides;
    for (qsizetype i = 0; i < args.size(); ++i)
        guides.push_back({i, args.at(i)});
    std::vector<qsizetype> counts(guides.size(), 0);
    co_await mapConcurrent(guides, [&counts](const Guide &guide) -> QCoro::Task<> {
        const EpgList entries = co_await EpgService::fetchEpg(guide.address);
        counts[std::size_t(guide.index)] = entries ? qsizetype(entries->size()) : 0;
    });

    Json out = Json::array();
    for (const Guide &guide : guides) {
        // The address as the log shows it: no user info, no query.
        Json line = Json::object({{QStringLiteral("url"), redactUrl(guide.address.trimmed())}});
        if (EpgService::isFetchable(guide.address))
            line.insert(QStringLiteral("programmes"), qint64(counts[std::size_t(guide.index)]));
        else
            line.insert(QStringLiteral("error"), QStringLiteral("not_http"));
        out.append(std::move(line));
    }
    co_return out;
}

// --- favs --------------------------------------------------------------------------

Json storedFavourites()
{
    FavSets sets;
    for (const QString &kind : FavSets::kKinds) {
        const QSet<QString> ids = LocalStorage::getFavourites(kind);
        sets.ofKind(kind) = QStringList(ids.cbegin(), ids.cend());
    }
    return sets.toJson();
}

// What waiting for a push came to.
struct Flushed {
    bool pushed = false;          // a push went out and the panel took it
    std::optional<QString> error; // why none was taken (refused, failed, never sent)
};

// Waits out a pending push delay and the push it starts.
QCoro::Task<Flushed> flushFavourites()
{
    Favourites &favourites = Favourites::instance();
    if (!favourites.pushPending())
        co_return Flushed{};
    // The delay runs on the real clock here; the bound only guards against a timer
    // that never fires.
    const qint64 giveUpMs = Clock::instance().monotonicMs() + 4 * std::chrono::milliseconds(Favourites::kPushDelay).count();
    while (favourites.pushPending() && Clock::instance().monotonicMs() < giveUpMs)
        co_await Clock::instance().sleep(50ms);
    if (favourites.pushPending())
        co_return Flushed{false, QStringLiteral("timeout")};
    // The push the delay started.
    Flushed flushed;
    if (const SharedTask<std::optional<QString>> push = favourites.lastTimedPush(); push.isValid())
        flushed.error = co_await push.wait();
    flushed.pushed = !flushed.error;
    co_return flushed;
}

// The answer of a verb that pushed: printed whether or not the panel took the push,
// and the verb fails when it did not.
Json pushAnswer(Json answer, const Flushed &flushed)
{
    answer.insert(QStringLiteral("pushed"), flushed.pushed);
    if (flushed.error)
        throw AnsweredFailure(std::move(answer), *flushed.error);
    return answer;
}

// favs list | toggle KIND ID... | sync | push | flush
QCoro::Task<Json> favs(QStringList args)
{
    const QString sub = args.takeFirst();
    auto expect = [&](bool fits) {
        if (!fits)
            throw std::invalid_argument("wrong arguments for favs " + sub.toStdString());
    };
    Favourites &favourites = Favourites::instance();
    if (sub == QLatin1String("list")) {
        expect(args.isEmpty());
        co_return storedFavourites();
    }
    if (sub == QLatin1String("toggle")) {
        // Several ids toggle in turn, like taps in quick succession: one push follows.
        expect(args.size() >= 2);
        const QString kind = args.takeFirst();
        if (!FavSets::kKinds.contains(kind))
            throw std::invalid_argument("KIND must be live, movie or series");
        Json toggled = Json::array();
        for (const QString &id : std::as_const(args)) {
            const bool added = co_await favourites.toggle(kind, id);
            toggled.append(Json::object({{QStringLiteral("id"), id}, {QStringLiteral("added"), added}}));
        }
        const Flushed flushed = co_await flushFavourites();
        co_return pushAnswer(Json::object({{QStringLiteral("toggled"), toggled}}), flushed);
    }
    if (sub == QLatin1String("sync")) {
        expect(args.isEmpty());
        // A read that failed says so (the device's sets are not the merge); a push the
        // merge called for that the panel did not take fails the verb after the sets.
        const Favourites::SyncOutcome outcome = co_await favourites.sync();
        if (outcome.readError)
            throw ApiException(*outcome.readError);
        if (outcome.pushError)
            throw AnsweredFailure(storedFavourites(), *outcome.pushError);
        co_return storedFavourites();
    }
    if (sub == QLatin1String("push")) {
        expect(args.isEmpty());
        const std::optional<QString> error = co_await favourites.pushNow();
        const Json answer = Json::object({{QStringLiteral("serverEnabled"), favourites.serverEnabled()}});
        if (error)
            throw AnsweredFailure(answer, *error);
        co_return answer;
    }
    if (sub == QLatin1String("flush")) {
        expect(args.isEmpty());
        const Flushed flushed = co_await flushFavourites();
        co_return pushAnswer(Json::object(), flushed);
    }
    throw std::invalid_argument("unknown favs verb " + sub.toStdString());
}

// --- remind ------------------------------------------------------------------------

// The platform's notifications with a note of every one shown, so that "remind wait"
// can tell when a reminder went out.
class ShownNotifications final : public platform::LocalNotifications {
public:
    explicit ShownNotifications(std::shared_ptr<platform::LocalNotifications> inner)
        : m_inner(std::move(inner))
    {
    }

    QCoro::Task<> initialise() override { return m_inner->initialise(); }
    QCoro::Task<> show(platform::LocalNotification notification) override
    {
        try {
            co_await m_inner->show(notification);
        } catch (const std::exception &e) {
            failures.append(QString::fromUtf8(e.what()));
            throw;
        }
        shown.push_back(std::move(notification));
    }
    QCoro::Task<> close(qint32 id) override { return m_inner->close(id); }
    void setClickHandler(std::function<void(const QString &payload)> handler) override
    {
        m_inner->setClickHandler(std::move(handler));
    }

    std::vector<platform::LocalNotification> shown;
    QStringList failures;

private:
    std::shared_ptr<platform::LocalNotifications> m_inner;
};

// Puts the note-taking wrapper around the registered notifications once, before the
// reminder service first reaches for them; null without a notification service.
std::shared_ptr<ShownNotifications> shownNotifications()
{
    static std::shared_ptr<ShownNotifications> wrapper;
    if (!wrapper) {
        auto &registry = platform::Registry::instance();
        if (std::shared_ptr<platform::LocalNotifications> inner = registry.get<platform::LocalNotifications>()) {
            wrapper = std::make_shared<ShownNotifications>(std::move(inner));
            registry.provide<platform::LocalNotifications>(wrapper);
        }
    }
    return wrapper;
}

// As the program does at start: connect the notifications and re-arm the stored
// reminders (an overdue one whose programme has not started is notified at once).
QCoro::Task<std::shared_ptr<ShownNotifications>> startNotifications()
{
    std::shared_ptr<ShownNotifications> shown = shownNotifications();
    co_await NotificationService::init();
    co_return shown;
}

Json notificationJson(const platform::LocalNotification &notification)
{
    return Json::object({{QStringLiteral("id"), qint64(notification.id)},
                         {QStringLiteral("title"), notification.title},
                         {QStringLiteral("body"), notification.body},
                         {QStringLiteral("payload"), notification.payload}});
}

// Runs until the next reminder notification of this run is shown, at most `limitMs`.
QCoro::Task<Json> waitForReminder(qint64 limitMs)
{
    const std::shared_ptr<ShownNotifications> shown = co_await startNotifications();
    if (!shown || !NotificationService::isInitialised())
        throw std::runtime_error("notifications unavailable");
    const std::size_t seen = shown->shown.size();
    const qsizetype failed = shown->failures.size();
    const qint64 giveUpMs = Clock::instance().monotonicMs() + limitMs;
    while (shown->shown.size() == seen && shown->failures.size() == failed) {
        if (Clock::instance().monotonicMs() >= giveUpMs)
            throw std::runtime_error("timeout");
        co_await Clock::instance().sleep(100ms);
    }
    if (shown->shown.size() == seen)
        throw std::runtime_error("notification failed: " + shown->failures.last().toStdString());
    co_return notificationJson(shown->shown.at(seen));
}

// remind add CHANNEL-ID CHANNEL-NAME TITLE START | cancel ID | list | wait [--timeout SECONDS]
QCoro::Task<Json> remind(QStringList args)
{
    const QString sub = args.takeFirst();
    auto expect = [&](bool fits) {
        if (!fits)
            throw std::invalid_argument("wrong arguments for remind " + sub.toStdString());
    };
    if (sub == QLatin1String("list")) {
        expect(args.isEmpty());
        co_return textRecords(LocalStorage::getReminders());
    }
    if (sub == QLatin1String("add")) {
        // As the guide does it: the record first, then its notification.
        expect(args.size() == 4);
        const QDateTime start = instantArgument(args.at(3));
        co_await startNotifications();
        const QString id = co_await LocalStorage::addReminder(args.at(0), args.at(1), args.at(2),
                                                              QString::number(start.toSecsSinceEpoch()));
        const bool scheduled = co_await NotificationService::scheduleReminder(args.at(0), args.at(1), id, args.at(2), start);
        co_return Json::object({{QStringLiteral("id"), id}, {QStringLiteral("scheduled"), scheduled}});
    }
    if (sub == QLatin1String("cancel")) {
        // The record and whatever this run scheduled or showed for it.
        expect(args.size() == 1);
        co_await LocalStorage::removeReminder(args.at(0));
        co_await NotificationService::cancelReminder(args.at(0));
        co_return textRecords(LocalStorage::getReminders());
    }
    if (sub == QLatin1String("wait")) {
        qint64 seconds = 600;
        if (!args.isEmpty()) {
            expect(args.size() == 2 && args.at(0) == QLatin1String("--timeout"));
            seconds = secondsArgument(args.at(1), "SECONDS");
        }
        co_return co_await waitForReminder(std::max<qint64>(0, seconds) * 1000);
    }
    throw std::invalid_argument("unknown remind verb " + sub.toStdString());
}

} // namespace

QList<Verb> viewerVerbs()
{
    return {
        {QStringLiteral("epg"), QStringLiteral("URL..."), 1, 100, epg},
        {QStringLiteral("favs"), QStringLiteral("list | toggle KIND ID... | sync | push | flush"), 1, 100, favs},
        {QStringLiteral("remind"),
         QStringLiteral("add CHANNEL-ID CHANNEL-NAME TITLE START | cancel ID | list | wait [--timeout SECONDS]"), 1, 5,
         remind},
    };
}

} // namespace lunor::ctl
