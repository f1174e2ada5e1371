#include "verbs.h"

#include "output.h"

#include "model/home_section.h"
#include "providers/connectivity_notifier.h"
#include "providers/list_provider.h"
#include "services/api_service.h"
#include "services/catalog_repository.h"
#include "services/device_identity.h"
#include "services/image_cache.h"
#include "services/sablewave_account.h"
#include "services/session.h"
#include "services/local_storage.h"
#include "services/sablewave_backend.h"
#include "services/sablewave_logic.h"
#include "services/session_guard.h"
#include "utils/clock.h"
#include "utils/http.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimeZone>
#include <QUrl>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace lunor::ctl {

Json textRecords(const QList<TextRecord> &records)
{
    return arrayOf(records, [](const TextRecord &record) {
        Json map = Json::object();
        for (auto it = record.begin(); it != record.end(); ++it)
            map.insert(it.key(), it.value());
        return map;
    });
}

QString failureWord(const std::exception &error)
{
    if (dynamic_cast<const ApiException *>(&error) || dynamic_cast<const HttpError *>(&error)
        || dynamic_cast<const PanelReplyError *>(&error) || dynamic_cast<const SignedOutError *>(&error))
        return ApiException::fromFailure(error).code();
    return QString::fromUtf8(error.what());
}

qint64 wholeNumber(const QString &text, const char *what, qint64 min, qint64 max)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok)
        throw std::invalid_argument(std::string(what) + " must be a whole number");
    if (value < min || value > max)
        throw std::invalid_argument(std::string(what) + " must lie between " + std::to_string(min) + " and "
                                    + std::to_string(max));
    return value;
}

qint64 secondsArgument(const QString &text, const char *what)
{
    return wholeNumber(text, what, 0, 366LL * 86400);
}

namespace {
// The instants a command line may name: every later step (a stored time, a catch-up
// address with a four-digit year, milliseconds) holds them without overflow.
constexpr qint64 kFirstInstant = 0;              // 1970-01-01T00:00:00Z
constexpr qint64 kLastInstant = 253402300799LL;  // 9999-12-31T23:59:59Z
const char *const kInstantRange = "a time must lie between 1970-01-01 and 9999-12-31";
} // namespace

QDateTime instantArgument(const QString &text)
{
    bool ok = false;
    std::optional<qint64> seconds;
    QDateTime when;
    if (text.startsWith(u'+')) {
        const qint64 ahead = text.mid(1).toLongLong(&ok);
        if (ok) {
            // Range-checked before it is added, so that no count of seconds overflows.
            const qint64 nowSeconds = Clock::instance().wallNowMs() / 1000;
            if (ahead < kFirstInstant - nowSeconds || ahead > kLastInstant - nowSeconds)
                throw std::invalid_argument(kInstantRange);
            return QDateTime::fromMSecsSinceEpoch(Clock::instance().wallNowMs() + ahead * 1000, QTimeZone::utc());
        }
    }
    if (const qint64 value = text.toLongLong(&ok); ok) {
        seconds = value;
    } else {
        when = QDateTime::fromString(text, Qt::ISODate);
        if (!when.isValid())
            throw std::invalid_argument("a time must be epoch seconds, +SECONDS from now or ISO 8601");
        if (when.timeSpec() == Qt::LocalTime)
            when.setTimeZone(QTimeZone::utc());
        seconds = when.toSecsSinceEpoch();
    }
    if (*seconds < kFirstInstant || *seconds > kLastInstant)
        throw std::invalid_argument(kInstantRange);
    return when.isValid() ? when : QDateTime::fromSecsSinceEpoch(*seconds, QTimeZone::utc());
}

namespace {

// A fields map from the command line; it must be a JSON object.
Json objectArgument(const QString &text, const char *what)
{
    std::optional<Json> value = Json::parse(QStringView(text));
    if (!value || !value->isObject())
        throw std::invalid_argument(std::string(what) + " must be a JSON object");
    return std::move(*value);
}

// The stored session token in the "token" field, as screens send it.
Json withStoredToken(Json body)
{
    if (!body.contains(u"token")) {
        if (const std::optional<QString> token = LocalStorage::getToken())
            body.insert(QStringLiteral("token"), *token);
    }
    return body;
}

// Sign-in as the sign-in form does it: the token is stored and a new session begins.
QCoro::Task<Json> login(QStringList args)
{
    const Json body = Json::object({{QStringLiteral("login"), args.at(0)}, {QStringLiteral("password"), args.at(1)}});
    const QString path = QStringLiteral("/api/login");
    Json reply = co_await ApiService().post(path, body);
    co_await LocalStorage::setToken(reply[u"token"].string());
    co_await session::noteSignedIn();
    SessionGuard::clearReported();
    co_return reply;
}

QCoro::Task<Json> profile(QStringList)
{
    const QString path = QStringLiteral("/api/get-profile");
    co_return co_await ApiService().post(path, withStoredToken(Json::object()));
}

QCoro::Task<Json> call(QStringList args)
{
    Json body = args.size() > 1 ? objectArgument(args.at(1), "the body") : Json::object();
    ServiceQuery query;
    if (args.size() > 2) {
        const Json fields = objectArgument(args.at(2), "the query");
        for (const Json::Member &member : fields.members())
            query.insert(member.first, member.second.text());
    }
    co_return co_await ApiService().post(args.at(0), withStoredToken(std::move(body)), std::move(query));
}

QCoro::Task<Json> probe(QStringList args)
{
    const ProbeResult result = co_await SablewaveBackend::probe(args.at(0));
    co_return Json::object({{QStringLiteral("status"), result.status},
                            {QStringLiteral("reason"), result.reason ? Json(*result.reason) : Json()}});
}

// 50,000 channels with their guide entries make tens of MB of text: written a channel
// at a time. The channels are copied here (their texts and guide lists are shared), so
// that the workers that write them read nothing the catalogue may still replace.
QCoro::Task<ElementList> playlist(QStringList)
{
    const ChannelList channels = co_await CatalogRepository::playlist();
    auto copies = std::make_shared<std::vector<ListModel>>();
    copies->reserve(channels->size());
    for (const ListModelPtr &channel : *channels)
        copies->push_back(*channel);
    const std::size_t count = copies->size();
    co_return ElementList{count, [copies](std::size_t i) { return (*copies)[i].toJson(); },
                          [copies](std::size_t i, bool raw, QByteArray &out) {
                              appendChannelText((*copies)[i], raw, out);
                          }};
}

// 100,000 films are tens of MB of text: written a block of films at a time, from the
// published list (its records never change).
QCoro::Task<ElementList> vod(QStringList)
{
    const VodList films = co_await CatalogRepository::vods();
    co_return ElementList{films->size(), [films](std::size_t i) { return (*films)[i].toJson(); }};
}

// The adapter's rail rows as the service interface answers them.
QCoro::Task<Json> rails(QStringList args)
{
    bool ok = false;
    const int code = args.at(0).toInt(&ok);
    if (!ok || !homeSectionTypeFromCode(code))
        throw std::invalid_argument("TYPE must be 1, 2, 3 or 4");
    // The service answers an empty rail when its list cannot be read. The list is read
    // here first, through the same 120 s cache, so that such a failure is said.
    const std::optional<PanelCredentials> creds = SablewaveBackend::currentCreds();
    if (const std::optional<QString> action = sablewave_logic::homeSectionAction(code); action && creds)
        co_await SablewaveBackend::cached(creds->user, creds->pass, *action);
    ServiceQuery query;
    query.insert(QStringLiteral("type"), QString::number(code));
    query.insert(QStringLiteral("limit"), QStringLiteral("20"));
    const QString path = QStringLiteral("/api/get-home-section");
    co_return co_await ApiService().post(path, withStoredToken(Json::object()), std::move(query));
}

QCoro::Task<Json> categories(QStringList)
{
    const std::vector<VodCategory> list = co_await CatalogRepository::categories();
    co_return arrayOf(list, [](const VodCategory &category) { return category.toJson(); });
}

QCoro::Task<Json> series(QStringList)
{
    // Signed out, the service answers an empty list; the tool says why, as every
    // other verb does.
    if (!SablewaveBackend::currentCreds())
        throw ApiException(QStringLiteral("unauthorized"));
    const QList<SwSeries> list = co_await SablewaveBackend::seriesList();
    co_return arrayOf(list, [](const SwSeries &item) {
        return Json::object({{QStringLiteral("id"), item.id},
                             {QStringLiteral("name"), item.name},
                             {QStringLiteral("cover"), item.cover},
                             {QStringLiteral("plot"), item.plot},
                             {QStringLiteral("category_id"), item.categoryId},
                             {QStringLiteral("modified"), item.modifiedAt}});
    });
}

QCoro::Task<Json> seriesInfo(QStringList args)
{
    const SwSeriesInfo info = co_await SablewaveBackend::seriesInfo(args.at(0));
    Json seasons = Json::object();
    for (const auto &[season, episodes] : info.seasons) {
        seasons.insert(QString::number(season), arrayOf(episodes, [](const SwEpisode &episode) {
            return Json::object({{QStringLiteral("id"), episode.id},
                                 {QStringLiteral("season"), episode.season},
                                 {QStringLiteral("episode"), episode.episodeNumber},
                                 {QStringLiteral("title"), episode.title},
                                 {QStringLiteral("extension"), episode.extension},
                                 {QStringLiteral("duration"), episode.durationSeconds},
                                 {QStringLiteral("plot"), episode.plot},
                                 {QStringLiteral("url"), SablewaveBackend::episodeStreamUrl(episode)}});
        }));
    }
    co_return Json::object({{QStringLiteral("cover"), info.cover},
                            {QStringLiteral("plot"), info.plot},
                            {QStringLiteral("genre"), info.genre},
                            {QStringLiteral("seasons"), seasons}});
}

QCoro::Task<Json> image(QStringList args)
{
    const QUrl address(args.at(0));
    const CachedImageFile file = co_await AppImageCache::instance().getFile(address);
    const qint64 size = file.bytes.isEmpty() ? QFileInfo(file.path).size() : file.bytes.size();
    co_return Json::object({{QStringLiteral("path"), file.path},
                            {QStringLiteral("bytes"), size},
                            {QStringLiteral("fromCache"), file.fromCache}});
}

QCoro::Task<Json> uid(QStringList)
{
    const QString id = co_await DeviceIdentity::uid();
    co_return Json(id);
}

Json position(const VodPosition &point)
{
    return Json::object({{QStringLiteral("id"), point.id},
                         {QStringLiteral("pos"), point.pos},
                         {QStringLiteral("dur"), point.dur}});
}

// history SUBVERB ...: the local store's histories.
QCoro::Task<Json> history(QStringList args)
{
    const QString sub = args.takeFirst();
    auto expect = [&](qsizetype least, qsizetype most) {
        if (args.size() < least || args.size() > most)
            throw std::invalid_argument("wrong arguments for history " + sub.toStdString());
    };
    if (sub == QLatin1String("recent")) {
        expect(0, 0);
        co_return textRecords(LocalStorage::getRecentlyWatched());
    }
    if (sub == QLatin1String("add")) {
        const bool live = args.removeAll(QStringLiteral("--live")) > 0;
        expect(3, 3);
        RecentlyWatchedItem item{args.at(0), args.at(1), args.at(2), QString(), live};
        co_await LocalStorage::addRecentlyWatched(std::move(item));
        co_return textRecords(LocalStorage::getRecentlyWatched());
    }
    if (sub == QLatin1String("resume")) {
        expect(1, 3);
        if (args.size() == 2)
            throw std::invalid_argument("history resume URL [POS DUR]");
        if (args.size() == 3)
            co_await LocalStorage::setVodPosition(args.at(0), wholeNumber(args.at(1), "POS"),
                                                  wholeNumber(args.at(2), "DUR"));
        const std::optional<VodPosition> point = LocalStorage::getVodPosition(args.at(0));
        co_return point ? position(*point) : Json();
    }
    if (sub == QLatin1String("resumes")) {
        expect(0, 0);
        co_return arrayOf(LocalStorage::getAllVodPositions(), &position);
    }
    if (sub == QLatin1String("top")) {
        expect(0, 0);
        co_return arrayOf(LocalStorage::getTopChannelIds(), [](const QString &id) { return Json(id); });
    }
    if (sub == QLatin1String("open")) {
        expect(1, 1);
        co_await LocalStorage::incrementChannelOpenCount(args.at(0));
        co_return arrayOf(LocalStorage::getTopChannelIds(), [](const QString &id) { return Json(id); });
    }
    if (sub == QLatin1String("reminders")) {
        expect(0, 0);
        co_return textRecords(LocalStorage::getReminders());
    }
    if (sub == QLatin1String("usage")) {
        expect(0, 0);
        co_return Json::object({{QStringLiteral("today"), LocalStorage::getDataUsageToday()},
                                {QStringLiteral("total"), LocalStorage::getDataUsageTotal()}});
    }
    if (sub == QLatin1String("last-channel")) {
        expect(0, 0);
        const std::optional<QString> url = LocalStorage::getLastChannelUrl();
        co_return url ? Json(*url) : Json();
    }
    throw std::invalid_argument("unknown history verb " + sub.toStdString());
}

// logout [--silent]: the logout clean-up, as the More sheet runs it.
QCoro::Task<Json> logout(QStringList args)
{
    const bool silent = args.removeAll(QStringLiteral("--silent")) > 0;
    if (!args.isEmpty())
        throw std::invalid_argument("logout takes only --silent");
    co_await session::logoutCleanup(!silent);
    co_return Json::object({{QStringLiteral("token"), LocalStorage::getToken() ? Json(true) : Json()},
                            {QStringLiteral("signedOut"), true}});
}

// texts account WORD | texts refusal REASON [DEVICE-LIMIT]: the sentences screens show.
QCoro::Task<Json> texts(QStringList args)
{
    const QString kind = args.value(0);
    if (kind == QLatin1String("account") && args.size() == 2)
        co_return Json(sablewave_logic::accountErrorText(args.at(1)));
    if (kind == QLatin1String("refusal") && (args.size() == 2 || args.size() == 3)) {
        std::optional<qint64> limit;
        if (args.size() == 3)
            limit = wholeNumber(args.at(2), "the device limit");
        const RefusalMessage message = sablewave_logic::refusalMessage(args.at(1).toLower(), limit);
        co_return Json::object({{QStringLiteral("title"), message.title},
                                {QStringLiteral("message"), message.message},
                                {QStringLiteral("account"), message.account}});
    }
    throw std::invalid_argument("texts account WORD | texts refusal REASON [DEVICE-LIMIT]");
}

// catchup CHANNEL-ID START STOP: the time-shift address of a programme of a channel of
// the playlist, and whether the panel recorded it.
QCoro::Task<Json> catchup(QStringList args)
{
    const QDateTime start = instantArgument(args.at(1));
    const QDateTime stop = instantArgument(args.at(2));
    const std::optional<PanelCredentials> creds = SablewaveBackend::currentCreds();
    if (!creds)
        throw ApiException(QStringLiteral("unauthorized"), QString());
    co_await SablewaveBackend::loadServerInfo(creds->user, creds->pass);
    const ChannelList channels = co_await CatalogRepository::playlist();
    ListModelPtr channel;
    for (const ListModelPtr &candidate : *channels) {
        if (candidate->id() == args.at(0))
            channel = candidate;
    }
    if (!channel)
        throw std::invalid_argument("no channel with that id in the playlist");
    const std::optional<QString> address = SablewaveBackend::catchupUrl(*channel, start, stop);
    const bool recorded = co_await SablewaveBackend::catchupRecorded(channel, start);
    co_return Json::object({{QStringLiteral("url"), address ? Json(*address) : Json()},
                            {QStringLiteral("recorded"), recorded}});
}

// watch-offline [SECONDS]: asks for the playlist and follows the connectivity watch: the
// offline flag, each probe, the reconnection and the refetch of the list in error. Each
// event is also written to standard error as it happens; the answer lists them all.
QCoro::Task<Json> watchOffline(QStringList args)
{
    const qint64 limitMs = (args.isEmpty() ? 120 : secondsArgument(args.at(0), "SECONDS")) * 1000;
    QElapsedTimer elapsed;
    elapsed.start();
    Json events = Json::array();
    bool reconnected = false;
    auto note = [&](const QString &what) {
        const double seconds = double(elapsed.elapsed()) / 1000.0;
        events.append(Json::object({{QStringLiteral("t"), Json(seconds)}, {QStringLiteral("event"), what}}));
        std::fprintf(stderr, "%7.1f s  %s\n", seconds, qPrintable(what));
    };
    QObject context;
    auto &watch = ConnectivityNotifier::instance();
    QObject::connect(&watch, &ConnectivityNotifier::offlineChanged, &context,
                     [&](bool offline) { note(offline ? QStringLiteral("offline") : QStringLiteral("online")); });
    QObject::connect(&watch, &ConnectivityNotifier::probed, &context, [&](bool reachable) {
        note(reachable ? QStringLiteral("probe answered") : QStringLiteral("probe failed"));
    });
    QObject::connect(&watch, &ConnectivityNotifier::reconnected, &context, [&] {
        reconnected = true;
        note(QStringLiteral("reconnected"));
    });

    try {
        const ChannelList first = co_await CatalogRepository::playlist(true);
        note(QStringLiteral("playlist: %1 channels").arg(first ? first->size() : 0));
    } catch (const std::exception &error) {
        note(QStringLiteral("playlist failed: ") + QString::fromUtf8(error.what()));
    }
    // The repository fetches the list in error again on the reconnection event.
    while (elapsed.elapsed() < limitMs) {
        if (reconnected && ListProvider::instance().hasList()) {
            note(QStringLiteral("refetched: %1 channels").arg(ListProvider::instance().count()));
            break;
        }
        if (!watch.isOffline() && ListProvider::instance().hasList() && !reconnected)
            break; // the panel answered at once: nothing to watch
        co_await Clock::instance().sleep(std::chrono::milliseconds(200));
    }
    co_return events;
}

} // namespace

const QList<Verb> &verbs()
{
    static const QList<Verb> table = {
        {QStringLiteral("login"), QStringLiteral("USER PASS"), 2, 2, login},
        {QStringLiteral("profile"), QString(), 0, 0, profile},
        {QStringLiteral("call"), QStringLiteral("PATH [BODY-JSON [QUERY-JSON]]"), 1, 3, call},
        {QStringLiteral("probe"), QStringLiteral("STREAM-ADDRESS"), 1, 1, probe},
        {QStringLiteral("playlist"), QString(), 0, 0, nullptr, playlist},
        {QStringLiteral("vod"), QString(), 0, 0, nullptr, vod},
        {QStringLiteral("rails"), QStringLiteral("TYPE"), 1, 1, rails},
        {QStringLiteral("categories"), QString(), 0, 0, categories},
        {QStringLiteral("series"), QString(), 0, 0, series},
        {QStringLiteral("series-info"), QStringLiteral("ID"), 1, 1, seriesInfo},
        {QStringLiteral("image"), QStringLiteral("URL"), 1, 1, image},
        {QStringLiteral("uid"), QString(), 0, 0, uid},
        {QStringLiteral("catchup"), QStringLiteral("CHANNEL-ID START STOP"), 3, 3, catchup},
        {QStringLiteral("texts"), QStringLiteral("account WORD | refusal REASON [DEVICE-LIMIT]"), 2, 3, texts},
        {QStringLiteral("logout"), QStringLiteral("[--silent]"), 0, 1, logout},
        {QStringLiteral("watch-offline"), QStringLiteral("[SECONDS]"), 0, 1, watchOffline},
        {QStringLiteral("history"),
         QStringLiteral("recent | add ID NAME URL [--live] | resume URL [POS DUR] | resumes | top | open ID"
                        " | reminders | usage | last-channel"),
         1, 5, history},
    };
    static const QList<Verb> all = table + viewerVerbs();
    return all;
}

const Verb *findVerb(const QString &name)
{
    for (const Verb &verb : verbs()) {
        if (verb.name == name)
            return &verb;
    }
    return nullptr;
}

} // namespace lunor::ctl
