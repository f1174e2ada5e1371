#include "services/favourites.h"

#include "services/api_service.h"
#include "services/local_storage.h"
#include "services/sablewave_backend.h"
#include "utils/log.h"

#include <QCryptographicHash>
#include <QSet>

#include <algorithm>
#include <stdexcept>

namespace lunor {

namespace {

const QString kReadPath = QStringLiteral("/app/favourites");
const QString kWritePath = QStringLiteral("/app/favourites/set");

QStringList sortedIds(const QSet<QString> &ids)
{
    QStringList list(ids.cbegin(), ids.cend());
    list.sort();
    return list;
}

QSet<QString> toSet(const QStringList &ids)
{
    return QSet<QString>(ids.cbegin(), ids.cend());
}

QString userMark(const QString &user)
{
    return QString::fromLatin1(QCryptographicHash::hash(user.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Whether the preference `key` holds the mark of the user signed in now.
bool markedForSignedInUser(const char *key)
{
    const std::optional<PanelCredentials> signedIn = SablewaveBackend::currentCreds();
    if (!signedIn)
        return false;
    const QString stored = LocalStorage::prefValue(QString::fromLatin1(key)).toString();
    return !stored.isEmpty() && stored == userMark(signedIn->user);
}

// Whether the panel took a push: a 2xx status with a JSON object that is not an error
// reply (the reading sync uses), or with no body at all (a write answered "no
// content"). An error page, a truncated body or {"status":"err"} is a refusal.
bool accepted(const AppReply &reply)
{
    if (reply.status < 200 || reply.status > 299)
        return false;
    if (reply.body == AppReply::Body::Empty)
        return true;
    return reply.body == AppReply::Body::Object && reply.json[u"status"].text() != u"err";
}

// Why a reply was not used, in the words the service gives every other operation: an
// error reply's own word, "network" for a body that is not a JSON object (as a reply
// that cannot be read is for them), "server" for anything else.
QString refusalWord(const AppReply &reply)
{
    if (const std::optional<ApiException> error = ApiException::fromBody(reply.json))
        return error->code();
    return reply.body == AppReply::Body::Other ? QStringLiteral("network") : QStringLiteral("server");
}

bool sameIds(const QStringList &a, const QStringList &b)
{
    return a.size() == b.size() && std::all_of(a.cbegin(), a.cend(), [&](const QString &id) { return b.contains(id); });
}

} // namespace

// --- FavSets ------------------------------------------------------------------------

QStringList &FavSets::ofKind(const QString &kind)
{
    if (kind == u"live")
        return live;
    if (kind == u"movie")
        return movie;
    if (kind == u"series")
        return series;
    throw std::invalid_argument("unknown favourites kind");
}

const QStringList &FavSets::ofKind(const QString &kind) const
{
    return const_cast<FavSets *>(this)->ofKind(kind);
}

Json FavSets::toJson() const
{
    Json json = Json::object();
    for (const QString &kind : kKinds) {
        QStringList ids = ofKind(kind);
        ids.sort(); // code-unit order
        Json::Array items;
        items.reserve(std::size_t(ids.size()));
        for (const QString &id : ids)
            items.emplace_back(id);
        json.insert(kind, Json(std::move(items)));
    }
    return json;
}

FavSets FavSets::fromJson(const Json &value)
{
    FavSets sets;
    if (!value.isObject())
        return sets;
    for (const QString &kind : kKinds) {
        const Json &items = value[kind];
        if (!items.isArray())
            continue;
        QStringList &ids = sets.ofKind(kind);
        for (const Json &item : items.items()) {
            QString id = item.text();
            if (!ids.contains(id))
                ids.append(std::move(id));
        }
    }
    return sets;
}

bool FavSets::isServerSets(const Json &value)
{
    if (!value.isObject())
        return false;
    bool any = false;
    for (const QString &kind : kKinds) {
        if (const Json *items = value.find(kind)) {
            if (!items->isArray())
                return false;
            any = true;
        }
    }
    return any;
}

bool operator==(const FavSets &a, const FavSets &b)
{
    return sameIds(a.live, b.live) && sameIds(a.movie, b.movie) && sameIds(a.series, b.series);
}

FavSets favourites_logic::mergeFavourites(const FavSets &server, const FavSets &local, bool unite)
{
    FavSets merged = server;
    if (!unite)
        return merged;
    for (const QString &kind : FavSets::kKinds) {
        QStringList &ids = merged.ofKind(kind);
        for (const QString &id : local.ofKind(kind)) {
            if (!ids.contains(id))
                ids.append(id);
        }
    }
    return merged;
}

// --- Favourites ---------------------------------------------------------------------

Favourites &Favourites::instance()
{
    static Favourites *favourites = new Favourites; // lives for the whole run
    return *favourites;
}

bool Favourites::isFav(const QString &kind, const QString &id) const
{
    return LocalStorage::getFavourites(kind).contains(id);
}

QCoro::Task<bool> Favourites::toggle(QString kind, QString id)
{
    QSet<QString> ids = LocalStorage::getFavourites(kind);
    const bool added = !ids.contains(id);
    if (added)
        ids.insert(id);
    else
        ids.remove(id);
    co_await LocalStorage::setFavourites(kind, std::move(ids));
    ++m_changes;
    if (mergedForSignedInUser()) {
        // Marked before the push is even scheduled: the program may end before it runs.
        const QString user = SablewaveBackend::currentCreds()->user;
        if (!unpushedForSignedInUser())
            co_await LocalStorage::setPrefValue(QString::fromLatin1(kUnpushedKey), userMark(user));
    }
    Q_EMIT changed();
    schedulePush();
    co_return added;
}

void Favourites::schedulePush()
{
    if (!m_serverEnabled || !mergedForSignedInUser())
        return;
    m_pushTimer.start(kPushDelay,
                      [this] { m_lastTimedPush = SharedTask<std::optional<QString>>::start(pushNow()); });
}

QCoro::Task<std::optional<QString>> Favourites::pushNow()
{
    if (!m_serverEnabled || !mergedForSignedInUser())
        co_return std::nullopt;
    try {
        const QString path = kWritePath;
        const Json body = local().toJson();
        const quint64 changesSent = m_changes;
        const std::optional<PanelCredentials> sentFor = SablewaveBackend::currentCreds();
        const AppReply reply = co_await SablewaveBackend::app(path, body);
        if (reply.status == 404) {
            m_serverEnabled = false;
            m_pushTimer.stop();
        }
        if (!accepted(reply)) {
            // A refusal keeps the mark: the next sync pushes the device's sets again.
            qCDebug(lcFavourites, "[Favourites] push failed: status %d", reply.status);
            co_return refusalWord(reply);
        }
        if (changesSent == m_changes && sentFor) {
            // Accepted, and nothing changed meanwhile: the panel holds the device's sets.
            const QString stored = LocalStorage::prefValue(QString::fromLatin1(kUnpushedKey)).toString();
            if (stored == userMark(sentFor->user))
                co_await LocalStorage::removePref(QString::fromLatin1(kUnpushedKey));
        }
        co_return std::nullopt;
    } catch (const std::exception &e) {
        qCDebug(lcFavourites, "[Favourites] push failed: %s", e.what());
        co_return ApiException::fromFailure(e).code();
    }
}

QCoro::Task<Favourites::SyncOutcome> Favourites::sync()
{
    try {
        const std::optional<PanelCredentials> signedIn = SablewaveBackend::currentCreds();
        const QString path = kReadPath;
        const Json body = Json::object();
        const AppReply reply = co_await SablewaveBackend::app(path, body);
        if (reply.status == 404) {
            m_serverEnabled = false;
            m_pushTimer.stop();
            co_return SyncOutcome{refusalWord(reply), {}};
        }
        if (reply.json[u"status"].text() == u"err") // refused (or nobody is signed in): nothing changes
            co_return SyncOutcome{refusalWord(reply), {}};
        if (reply.status < 200 || reply.status > 299) {
            qCDebug(lcFavourites, "[Favourites] sync failed: status %d", reply.status);
            co_return SyncOutcome{refusalWord(reply), {}};
        }
        if (!FavSets::isServerSets(reply.json)) {
            qCDebug(lcFavourites, "[Favourites] sync failed: not_favourites");
            co_return SyncOutcome{refusalWord(reply), {}};
        }
        const std::optional<PanelCredentials> now = SablewaveBackend::currentCreds();
        if (!signedIn || !now || now->user != signedIn->user) {
            qCDebug(lcFavourites, "[Favourites] sync failed: account changed");
            co_return SyncOutcome{QStringLiteral("reset"), {}};
        }

        const FavSets server = FavSets::fromJson(reply.json);
        const bool unite = !LocalStorage::getFavouritesSynced();
        // Changes the panel has not accepted yet are kept, not mirrored away.
        const bool keepLocal = unpushedForSignedInUser() && mergedForSignedInUser();
        const FavSets merged = keepLocal ? local() : favourites_logic::mergeFavourites(server, local(), unite);
        for (const QString &kind : FavSets::kKinds)
            co_await LocalStorage::setFavourites(kind, toSet(merged.ofKind(kind)));
        co_await LocalStorage::setFavouritesSynced();
        co_await LocalStorage::setPrefValue(QString::fromLatin1(kSyncedUserKey), userMark(signedIn->user));
        const bool differs = !(merged == server);
        if (differs) // the merge holds ids the panel has not accepted yet
            co_await LocalStorage::setPrefValue(QString::fromLatin1(kUnpushedKey), userMark(signedIn->user));
        Q_EMIT changed();
        SyncOutcome outcome;
        if (keepLocal || differs)
            outcome.pushError = co_await pushNow();
        co_return outcome;
    } catch (const std::exception &e) {
        qCDebug(lcFavourites, "[Favourites] sync failed: %s", e.what());
        co_return SyncOutcome{ApiException::fromFailure(e).code(), {}};
    }
}

FavSets Favourites::local()
{
    FavSets sets;
    for (const QString &kind : FavSets::kKinds)
        sets.ofKind(kind) = sortedIds(LocalStorage::getFavourites(kind));
    return sets;
}

bool Favourites::unpushedForSignedInUser()
{
    return markedForSignedInUser(kUnpushedKey);
}

bool Favourites::mergedForSignedInUser()
{
    return markedForSignedInUser(kSyncedUserKey);
}

#ifdef LUNOR_TESTING
void Favourites::resetForTests()
{
    m_pushTimer.stop();
    m_serverEnabled = true;
    m_lastTimedPush = {};
    m_changes = 0;
}
#endif

} // namespace lunor
