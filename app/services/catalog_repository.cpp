#include "services/catalog_repository.h"

#include "model/record_error.h"
#include "providers/connectivity_notifier.h"
#include "providers/list_provider.h"
#include "providers/profile_provider.h"
#include "providers/vod_provider.h"
#include "services/image_cache_provider.h"
#include "services/local_storage.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/worker.h"

#include <QGuiApplication>
#include <QMetaObject>

#include <algorithm>
#include <map>
#include <unordered_map>

namespace lunor {

namespace {

using namespace std::chrono_literals;

// Everything the facade keeps for the run.
struct State {
    CatalogBackend backend; // empty members: the application's own
    quint64 epoch = 0;
    SharedTask<ChannelList> playlistInFlight;
    SharedTask<VodList> vodsInFlight;
    SharedTask<std::optional<ProfileModel>> profileInFlight;
    SharedTask<std::vector<VodCategory>> categoriesInFlight;
    std::optional<std::vector<VodCategory>> categoriesCache;
    std::map<HomeSectionType, std::vector<HomeSectionItem>> sections;
    std::map<HomeSectionType, qint64> sectionsFetchedAt; // monotonic ms
    std::map<HomeSectionType, SharedTask<std::vector<HomeSectionItem>>> sectionsInFlight;
    std::optional<qint64> playlistFetchedAt;  // monotonic ms
    std::optional<qint64> profileRefreshedAt; // monotonic ms
    std::optional<qint64> imagesCheckedAt;    // monotonic ms
    QMetaObject::Connection reconnectSubscription;
    QMetaObject::Connection lifecycleListener;
    bool lifecycleWatched = false;
    Qt::ApplicationState appState = Qt::ApplicationActive;
    std::unique_ptr<Timer> staleTimer;
};

State &state()
{
    static State s;
    return s;
}

qint64 nowMs()
{
    return Clock::instance().monotonicMs();
}

QCoro::Task<Json> post(QString path, Json body, ServiceQuery query = {})
{
    if (state().backend.post)
        co_return co_await state().backend.post(std::move(path), std::move(body), std::move(query));
    co_return co_await ApiService().post(std::move(path), std::move(body), std::move(query));
}

QCoro::Task<QString> postRaw(QString path, Json body)
{
    if (state().backend.postRaw)
        co_return co_await state().backend.postRaw(std::move(path), std::move(body));
    co_return co_await ApiService().postRaw(std::move(path), std::move(body));
}

Json tokenBody(const QString &token)
{
    return Json::object({{QStringLiteral("token"), token}});
}

ApiException unauthorized()
{
    return ApiException(QStringLiteral("unauthorized"));
}

// Fails with "reset" when a sign-out happened since `epoch` was taken.
void checkEpoch(quint64 epoch)
{
    if (state().epoch != epoch)
        throw ApiException(QStringLiteral("reset"));
}

// Empties the slot when `task` ends, if the slot still holds that same task. The
// task's error is not reported on this path.
template <class T, class Slot>
QCoro::Task<> clearSlotWhenDone(SharedTask<T> task, Slot slot)
{
    try {
        co_await task.wait();
    } catch (...) {
    }
    slot(task);
}

template <class T>
void clearWhenDone(SharedTask<T> &slot, const SharedTask<T> &task)
{
    auto empty = [&slot](const SharedTask<T> &done) {
        if (slot.sameAs(done))
            slot = SharedTask<T>();
    };
    detach(clearSlotWhenDone<T>(task, std::move(empty)), "catalogue slot");
}

// The running fetch of a slot, or a new one started with start().
template <class T, class Start>
SharedTask<T> joinOrStart(SharedTask<T> &slot, Start start)
{
    if (slot.isValid())
        return slot;
    SharedTask<T> task = SharedTask<T>::start(start());
    slot = task;
    clearWhenDone(slot, task);
    return task;
}

// The text of a list answer as a JSON array, or the error it stands for. Only
// anything that is not an array is parsed a second time, as a whole value.
template <class Records, class Read>
std::variant<Records, ApiException> decodeList(const QString &text, const char *what, Read read)
{
    if (!text.isEmpty()) {
        const QByteArray utf8 = text.toUtf8();
        if (std::optional<Records> records = read(QByteArrayView(utf8)))
            return std::move(*records);
        const std::optional<Json> value = Json::parse(QByteArrayView(utf8));
        if (!value)
            return ApiException(QStringLiteral("server"), QStringLiteral("Unexpected response."));
        if (std::optional<ApiException> error = ApiException::fromBody(*value))
            return std::move(*error);
    }
    return ApiException(QStringLiteral("server"),
                        QStringLiteral("Unexpected %1 response shape.").arg(QLatin1String(what)));
}

std::optional<qint64> channelNumber(const QString &number)
{
    bool ok = false;
    const qint64 value = number.trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

bool sameEntries(const EpgList &a, const EpgList &b)
{
    if (a == b)
        return true;
    if (!a || !b || a->size() != b->size())
        return false;
    for (std::size_t i = 0; i < a->size(); ++i) {
        const EPG &x = (*a)[i];
        const EPG &y = (*b)[i];
        if (x.startMs() != y.startMs() || x.stopMs() != y.stopMs() || x.title() != y.title()
            || x.start() != y.start() || x.stop() != y.stop())
            return false;
    }
    return true;
}

// A background refresh brought the same channels: the held channels take the fresh
// guide entries (those whose new entries are empty keep theirs). The held list, its
// channel objects and every index into it stay; it is republished once if any
// channel changed.
ChannelList mergeFreshGuide(const ChannelList &held, const ChannelVector &fresh)
{
    bool changed = false;
    for (std::size_t i = 0; i < held->size() && i < fresh.size(); ++i) {
        const EpgList entries = fresh[i]->epg();
        if (entries->empty() || sameEntries((*held)[i]->epg(), entries))
            continue;
        (*held)[i]->setEpg(entries);
        changed = true;
    }
    if (changed)
        ListProvider::instance().updateListModel(held);
    return held;
}

// A big list: posted with the token, its answer text parsed on a worker; the error the
// answer stands for is thrown.
template <class Records>
QCoro::Task<Records> fetchListBody(QString path, std::variant<Records, ApiException> (*parse)(const QString &))
{
    const std::optional<QString> token = CatalogRepository::token();
    if (!token)
        throw unauthorized();
    QString text = co_await postRaw(path, tokenBody(*token));
    auto parsed = co_await runOnWorker(parse, std::move(text));
    if (auto *error = std::get_if<ApiException>(&parsed))
        throw *error;
    co_return std::move(std::get<Records>(parsed));
}

// The channels of the list operation, sorted as the catalogue sorts them (a copy of
// the records' order; the records themselves are shared, not copied).
ChannelVector sortedChannels(ChannelList records)
{
    ChannelVector channels = records ? *records : ChannelVector();
    CatalogRepository::sortByChannelNumber(channels);
    return channels;
}

QCoro::Task<ChannelVector> fetchChannels()
{
    const QString path = QStringLiteral("/api/get-playlist");
    const CatalogBackend &backend = state().backend;
    if (!backend.postChannels && backend.postRaw)
        co_return co_await fetchListBody<ChannelVector>(path, &CatalogRepository::parsePlaylistBody);
    const std::optional<QString> token = CatalogRepository::token();
    if (!token)
        throw unauthorized();
    // (No co_await inside a conditional expression: g++ 12 destroys its result twice.)
    ChannelList records;
    if (backend.postChannels)
        records = co_await backend.postChannels(path, tokenBody(*token));
    else
        records = co_await ApiService().postChannels(path, tokenBody(*token));
    ChannelVector channels = co_await runOnWorker(&sortedChannels, std::move(records));
    co_return channels;
}

// Whether two lists hold the same channels by their signatures. Worked out on a worker:
// the fields it reads never change once a channel is published.
bool sameChannels(ChannelList held, ChannelList fresh)
{
    return CatalogRepository::channelsSignature(*held) == CatalogRepository::channelsSignature(*fresh);
}

QCoro::Task<ChannelList> fetchPlaylist(bool background)
{
    const quint64 epoch = state().epoch;
    try {
        ChannelVector channels = co_await fetchChannels();
        ChannelList list = makeChannelList(std::move(channels));
        checkEpoch(epoch);
        state().playlistFetchedAt = nowMs();
        const ChannelList held = ListProvider::instance().list();
        bool keepHeld = false;
        if (background && held) {
            keepHeld = co_await runOnWorker(&sameChannels, held, list);
            checkEpoch(epoch);
            // Only the list still held takes the fresh guide.
            keepHeld = keepHeld && ListProvider::instance().list() == held;
        }
        if (keepHeld) {
            mergeFreshGuide(held, *list);
            // The fresh records are not kept: they are let go of on a worker.
            releaseOnWorker(std::move(list));
            co_return held;
        }
        ListProvider::instance().updateListModel(list);
        co_return list;
    } catch (...) {
        if (state().epoch == epoch && (!background || !ListProvider::instance().isLoaded()))
            ListProvider::instance().setError();
        throw;
    }
}

QCoro::Task<VodList> fetchFilms()
{
    const QString path = QStringLiteral("/api/get-vod");
    const CatalogBackend &backend = state().backend;
    if (!backend.postFilms && backend.postRaw) {
        VodVector films = co_await fetchListBody<VodVector>(path, &CatalogRepository::parseVodBody);
        co_return makeVodList(std::move(films));
    }
    const std::optional<QString> token = CatalogRepository::token();
    if (!token)
        throw unauthorized();
    // (No co_await inside a conditional expression: g++ 12 destroys its result twice.)
    VodList films;
    if (backend.postFilms)
        films = co_await backend.postFilms(path, tokenBody(*token));
    else
        films = co_await ApiService().postFilms(path, tokenBody(*token));
    co_return films;
}

QCoro::Task<VodList> fetchVods()
{
    const quint64 epoch = state().epoch;
    try {
        VodList list = co_await fetchFilms();
        checkEpoch(epoch);
        VodProvider::instance().updateListModel(list);
        co_return list;
    } catch (...) {
        if (state().epoch == epoch)
            VodProvider::instance().setError();
        throw;
    }
}

QCoro::Task<std::optional<ProfileModel>> fetchProfile()
{
    const quint64 epoch = state().epoch;
    const std::optional<QString> token = CatalogRepository::token();
    if (!token)
        co_return std::nullopt;
    const QString path = QStringLiteral("/api/get-profile");
    const Json reply = co_await post(path, tokenBody(*token));
    if (!reply.isObject())
        throw ApiException(QStringLiteral("server"), QStringLiteral("Unexpected profile response shape."));
    ProfileModel profile = ProfileModel::fromJson(reply);
    checkEpoch(epoch);
    ProfileProvider::instance().updateProfile(profile);
    co_return profile;
}

QCoro::Task<std::vector<HomeSectionItem>> fetchSection(HomeSectionType type)
{
    const quint64 epoch = state().epoch;
    const std::optional<QString> token = CatalogRepository::token();
    if (!token)
        throw unauthorized();
    const QString path = QStringLiteral("/api/get-home-section");
    ServiceQuery query;
    query.insert(QStringLiteral("type"), QString::number(homeSectionCode(type)));
    query.insert(QStringLiteral("limit"), QStringLiteral("20"));
    const Json reply = co_await post(path, tokenBody(*token), std::move(query));
    std::vector<HomeSectionItem> items;
    if (reply.isObject()) {
        const Json &data = reply[u"data"];
        if (!data.isNull() && !data.isArray())
            throw RecordError("the rail's data is not a list");
        for (const Json &entry : data.items()) {
            if (!entry.isObject())
                continue;
            HomeSectionItem item = HomeSectionItem::fromJson(entry);
            if (!item.id().isEmpty())
                items.push_back(std::move(item));
        }
    }
    checkEpoch(epoch);
    state().sections[type] = items;
    state().sectionsFetchedAt[type] = nowMs();
    co_return items;
}

QCoro::Task<std::vector<VodCategory>> fetchCategories()
{
    const quint64 epoch = state().epoch;
    const std::optional<QString> token = CatalogRepository::token();
    if (!token)
        throw unauthorized();
    const QString path = QStringLiteral("/api/get-categories");
    const Json reply = co_await post(path, tokenBody(*token));
    const Json &data = reply.isObject() ? reply[u"data"] : reply;
    if (!data.isNull() && !data.isArray())
        throw RecordError("the categories are not a list");
    std::vector<VodCategory> categories;
    for (const Json &entry : data.items()) {
        if (!entry.isObject())
            continue;
        VodCategory category = VodCategory::fromJson(entry);
        if (!category.id().isEmpty() && !category.name().isEmpty())
            categories.push_back(std::move(category));
    }
    checkEpoch(epoch);
    state().categoriesCache = categories;
    co_return categories;
}

// The reconnection event: the lists that failed are fetched again.
void onReconnected()
{
    if (!CatalogRepository::token())
        return;
    if (ListProvider::instance().hasError())
        detach(CatalogRepository::playlist(true), "playlist after reconnection");
    if (VodProvider::instance().hasError())
        detach(CatalogRepository::vods(true), "films after reconnection");
}

void ensureReconnectHook()
{
    if (state().reconnectSubscription)
        return;
    state().reconnectSubscription = QObject::connect(&ConnectivityNotifier::instance(),
                                                     &ConnectivityNotifier::reconnected, &onReconnected);
}

bool appIsResumed()
{
    // Desktop windows report only active and inactive (by focus): a window without
    // focus still counts as running; hidden or suspended does not.
    return state().appState != Qt::ApplicationHidden && state().appState != Qt::ApplicationSuspended;
}

void staleTick()
{
    if (CatalogRepository::token() && appIsResumed())
        CatalogRepository::refreshPlaylistIfStale(CatalogRepository::kTickStaleGap);
}

template <class Record>
const QString &recordId(const Record &record);
template <>
const QString &recordId(const ListModelPtr &record)
{
    return record->id();
}
template <>
const QString &recordId(const VodModel &record)
{
    return record.id();
}

template <class Record, class List>
std::vector<Record> pickById(const std::vector<HomeSectionItem> &items, const List &list)
{
    std::unordered_map<QString, const Record *> byId;
    for (const Record &record : list)
        byId[recordId(record)] = &record; // a later record with the same id wins
    std::vector<Record> picked;
    for (const HomeSectionItem &item : items) {
        auto it = byId.find(item.id());
        if (it != byId.end())
            picked.push_back(*it->second);
    }
    return picked;
}

} // namespace

std::optional<QString> CatalogRepository::token()
{
    std::optional<QString> token = state().backend.token ? state().backend.token() : LocalStorage::getToken();
    if (token && token->isEmpty())
        return std::nullopt;
    return token;
}

QCoro::Task<ChannelList> CatalogRepository::playlist(bool force, bool background)
{
    ensureReconnectHook();
    ListProvider &provider = ListProvider::instance();
    if (!force && provider.isLoaded() && provider.list())
        co_return provider.list();
    const SharedTask<ChannelList> task =
        joinOrStart(state().playlistInFlight, [background] { return fetchPlaylist(background); });
    co_return co_await task.wait();
}

QCoro::Task<VodList> CatalogRepository::vods(bool force)
{
    ensureReconnectHook();
    VodProvider &provider = VodProvider::instance();
    if (!force && provider.isLoaded() && provider.list())
        co_return provider.list();
    const SharedTask<VodList> task = joinOrStart(state().vodsInFlight, &fetchVods);
    co_return co_await task.wait();
}

QCoro::Task<std::optional<ProfileModel>> CatalogRepository::profile(bool force)
{
    if (!force && ProfileProvider::instance().profile())
        co_return ProfileProvider::instance().profile();
    const SharedTask<std::optional<ProfileModel>> task = joinOrStart(state().profileInFlight, &fetchProfile);
    co_return co_await task.wait();
}

QCoro::Task<std::optional<ProfileModel>> CatalogRepository::refreshProfile(std::chrono::milliseconds minGap)
{
    const qint64 now = nowMs();
    if (state().profileRefreshedAt && now - *state().profileRefreshedAt < minGap.count())
        co_return ProfileProvider::instance().profile();
    state().profileRefreshedAt = now;
    try {
        co_return co_await profile(true);
    } catch (...) {
    }
    co_return ProfileProvider::instance().profile();
}

QCoro::Task<std::vector<HomeSectionItem>> CatalogRepository::homeSection(HomeSectionType type, bool force)
{
    State &s = state();
    const auto fetchedAt = s.sectionsFetchedAt.find(type);
    const bool fresh = fetchedAt != s.sectionsFetchedAt.end()
                       && nowMs() - fetchedAt->second < std::chrono::milliseconds(kSectionFreshFor).count();
    const auto cached = s.sections.find(type);
    if (!force && fresh && cached != s.sections.end())
        co_return std::vector<HomeSectionItem>(cached->second); // a copy: co_return moves from lvalues
    const auto running = s.sectionsInFlight.find(type);
    if (running != s.sectionsInFlight.end()) {
        const SharedTask<std::vector<HomeSectionItem>> task = running->second;
        co_return co_await task.wait();
    }
    const auto task = SharedTask<std::vector<HomeSectionItem>>::start(fetchSection(type));
    s.sectionsInFlight.emplace(type, task);
    auto empty = [type](const SharedTask<std::vector<HomeSectionItem>> &done) {
        eraseIfSame(state().sectionsInFlight, type, done);
    };
    detach(clearSlotWhenDone<std::vector<HomeSectionItem>>(task, std::move(empty)), "catalogue slot");
    co_return co_await task.wait();
}

template <>
QCoro::Task<std::vector<ListModelPtr>> CatalogRepository::ownedSection<ListModelPtr>(HomeSectionType type)
{
    const std::vector<HomeSectionItem> items = co_await homeSection(type);
    if (type != HomeSectionType::popularLive)
        co_return std::vector<ListModelPtr>();
    const ChannelList channels = co_await playlist();
    co_return pickById<ListModelPtr>(items, *channels);
}

template <>
QCoro::Task<std::vector<VodModel>> CatalogRepository::ownedSection<VodModel>(HomeSectionType type)
{
    const std::vector<HomeSectionItem> items = co_await homeSection(type);
    if (type == HomeSectionType::popularLive)
        co_return std::vector<VodModel>();
    const VodList films = co_await vods();
    co_return pickById<VodModel>(items, *films);
}

QCoro::Task<std::vector<VodCategory>> CatalogRepository::categories()
{
    if (state().categoriesCache)
        co_return std::vector<VodCategory>(*state().categoriesCache); // a copy: co_return moves from lvalues
    const SharedTask<std::vector<VodCategory>> task = joinOrStart(state().categoriesInFlight, &fetchCategories);
    co_return co_await task.wait();
}

quint64 CatalogRepository::epoch()
{
    return state().epoch;
}

void CatalogRepository::reset()
{
    State &s = state();
    s.profileRefreshedAt.reset();
    s.playlistFetchedAt.reset();
    ++s.epoch;
    s.playlistInFlight = {};
    s.vodsInFlight = {};
    s.profileInFlight = {};
    s.categoriesInFlight = {};
    s.sectionsInFlight.clear();
    s.categoriesCache.reset();
    s.sections.clear();
    s.sectionsFetchedAt.clear();
    ProfileProvider::instance().reset();
}

void CatalogRepository::watchAppLifecycle()
{
    State &s = state();
    if (!s.lifecycleWatched) {
        s.lifecycleWatched = true;
        if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            s.appState = QGuiApplication::applicationState();
            s.lifecycleListener = QObject::connect(app, &QGuiApplication::applicationStateChanged, app,
                                                   &CatalogRepository::applicationStateChanged);
        }
    }
    if (!s.staleTimer) {
        s.staleTimer = std::make_unique<Timer>();
        s.staleTimer->startPeriodic(kTickPeriod, &staleTick);
    }
}

void CatalogRepository::applicationStateChanged(Qt::ApplicationState newState)
{
    const bool resumed = newState == Qt::ApplicationActive && state().appState != Qt::ApplicationActive;
    state().appState = newState;
    if (!resumed)
        return;
    if (token()) {
        detach(refreshProfile(kDefaultProfileGap), "profile on resume");
        refreshPlaylistIfStale(kResumeStaleGap);
    }
    recheckImagesIfStale();
}

void CatalogRepository::refreshPlaylistIfStale(std::chrono::milliseconds gap)
{
    const std::optional<qint64> fetchedAt = state().playlistFetchedAt;
    if (!ListProvider::instance().isLoaded() || !fetchedAt || nowMs() - *fetchedAt < gap.count())
        return;
    detach(playlist(true, true), "playlist refresh");
}

void CatalogRepository::recheckImagesIfStale()
{
    State &s = state();
    const qint64 now = nowMs();
    if (!s.imagesCheckedAt)
        s.imagesCheckedAt = now;
    if (now - *s.imagesCheckedAt < std::chrono::milliseconds(kImageRecheckGap).count())
        return;
    s.imagesCheckedAt = now;
    CachedImageProvider::clearMemoryCache();
}

std::variant<ChannelVector, ApiException> CatalogRepository::parsePlaylistBody(const QString &text)
{
    auto decoded = decodeList<ChannelVector>(text, "playlist", &ListModel::parseListText);
    if (auto *channels = std::get_if<ChannelVector>(&decoded))
        sortByChannelNumber(*channels);
    // Guide times are worked out when each entry is read, here on the worker.
    return decoded;
}

std::variant<VodVector, ApiException> CatalogRepository::parseVodBody(const QString &text)
{
    return decodeList<VodVector>(text, "vod", &VodModel::parseListText);
}

void CatalogRepository::sortByChannelNumber(ChannelVector &channels)
{
    std::vector<std::pair<std::optional<qint64>, ListModelPtr>> keyed;
    keyed.reserve(channels.size());
    for (ListModelPtr &channel : channels)
        keyed.emplace_back(channelNumber(channel->number()), std::move(channel));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
        if (a.first && b.first)
            return *a.first < *b.first;
        return a.first.has_value() && !b.first.has_value();
    });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        channels[i] = std::move(keyed[i].second);
}

QString CatalogRepository::channelsSignature(const ChannelVector &channels)
{
    QString signature;
    for (const ListModelPtr &channel : channels) {
        if (!signature.isEmpty())
            signature += u'\n';
        signature += channel->id() + u'|' + channel->name() + u'|' + channel->number() + u'|' + channel->url()
                     + u'|' + channel->image();
    }
    return signature;
}

#ifdef LUNOR_TESTING
void CatalogRepository::setBackendForTests(CatalogBackend backend)
{
    state().backend = std::move(backend);
}

void CatalogRepository::resetForTests()
{
    reset();
    State &s = state();
    QObject::disconnect(s.reconnectSubscription);
    QObject::disconnect(s.lifecycleListener);
    s.reconnectSubscription = {};
    s.lifecycleListener = {};
    s.lifecycleWatched = false;
    s.appState = Qt::ApplicationActive;
    s.staleTimer.reset();
    s.imagesCheckedAt.reset();
}
#endif

} // namespace lunor
