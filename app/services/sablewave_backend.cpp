#include "services/sablewave_backend.h"

#include "services/local_storage.h"
#include "services/sablewave_guide.h"
#include "services/sablewave_logic.h"
#include "utils/clock.h"
#include "utils/http.h"
#include "utils/log.h"
#include "utils/text_decoding.h"
#include "utils/worker.h"

#include <QHash>
#include <QHostAddress>
#include <QStringDecoder>

namespace lunor {

PanelReplyError::PanelReplyError(QString w) : word(std::move(w)), m_what(word.toUtf8()) {}

namespace {

// Replies of the account, favourites and QR extensions are small; the lists of the
// query interface can be very large.
constexpr qint64 kSmallReplyBytes = 16LL * 1024 * 1024;
// Bodies from this size on are decoded and parsed on the worker.
constexpr qsizetype kWorkerParseBytes = 256 * 1024;

QUrl normalisedOrigin(const QUrl &url)
{
    QUrl origin;
    origin.setScheme(url.scheme().toLower());
    origin.setHost(url.host());
    origin.setPort(url.port());
    return origin;
}

QUrl &testOrigin()
{
    static QUrl origin;
    return origin;
}

struct ListCacheEntry {
    qint64 at = 0; // monotonic ms of the fetch
    Json data;
    QString user;
};

QHash<QString, ListCacheEntry> &listCache()
{
    static QHash<QString, ListCacheEntry> cache;
    return cache;
}

Json decodeJsonNow(const QByteArray &body, const QByteArray &contentType)
{
    std::optional<Json> value;
    // A body that is its own UTF-8 text is read as it stands: no text of a whole
    // catalogue made and turned back into UTF-8 for the reader.
    if (const std::optional<QByteArrayView> utf8 = utf8Text(body, contentType, TextRule::PanelReply)) {
        value = Json::parse(*utf8);
    } else {
        const std::optional<QString> text = decodeBody(body, contentType, TextRule::PanelReply);
        if (!text)
            throw PanelReplyError(QStringLiteral("bad_text"));
        value = Json::parse(QStringView(*text));
    }
    if (!value)
        throw PanelReplyError(QStringLiteral("not_json"));
    return std::move(*value);
}

// The body as JSON, by the response's charset; large bodies on the worker.
QCoro::Task<Json> decodeJson(HttpResponse response)
{
    if (response.body.size() < kWorkerParseBytes)
        co_return decodeJsonNow(response.body, response.contentType());
    // Arguments, not a capturing lambda: g++ 12 destroys lambda temporaries inside a
    // co_await expression twice.
    co_return co_await runOnWorker(&decodeJsonNow, std::move(response.body), response.contentType());
}

// The body as JSON, or nothing when it cannot be read.
std::optional<Json> tryDecodeJson(const HttpResponse &response)
{
    try {
        return decodeJsonNow(response.body, response.contentType());
    } catch (const PanelReplyError &) {
        return std::nullopt;
    }
}

HttpOptions panelOptions(qint64 maxBytes = HttpOptions{}.maxBytes)
{
    HttpOptions options;
    options.deadline = SablewaveBackend::kRequestDeadline;
    options.redirects = Redirects::SameOrigin; // the query and the body carry the password
    options.maxBytes = maxBytes;
    return options;
}

} // namespace

// --- Origin ---------------------------------------------------------------------------

bool SablewaveBackend::isAcceptableOrigin(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery()
        || url.hasFragment() || !(url.path().isEmpty() || url.path() == QLatin1String("/")))
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QUrl SablewaveBackend::origin()
{
#ifdef LUNOR_TESTING
    if (!testOrigin().isEmpty())
        return testOrigin();
#endif
    static const QUrl built = [] {
        const QUrl configured(QString::fromUtf8(LUNOR_PANEL_ORIGIN), QUrl::StrictMode);
        if (!isAcceptableOrigin(configured)) {
            qCWarning(lcApi) << "panel origin refused: it must be https (http only on a loopback host)";
            return QUrl();
        }
        return normalisedOrigin(configured);
    }();
    return built;
}

#ifdef LUNOR_TESTING
bool SablewaveBackend::setOriginForTests(const QUrl &url)
{
    if (url.isEmpty()) {
        testOrigin() = QUrl();
        return true;
    }
    if (!isAcceptableOrigin(url))
        return false;
    testOrigin() = normalisedOrigin(url);
    return true;
}
#endif

QUrl SablewaveBackend::originUrl(const QByteArray &encodedPathAndQuery)
{
    const QUrl base = origin();
    if (base.isEmpty())
        return QUrl(); // refused origin: the request fails "bad_address"
    return QUrl::fromEncoded(base.toEncoded() + encodedPathAndQuery, QUrl::StrictMode);
}

// --- Encodings --------------------------------------------------------------------------

std::optional<PanelCredentials> SablewaveBackend::creds(const Json &body)
{
    const Json &token = body[u"token"];
    if (!token.isString())
        return std::nullopt;
    return credsFromToken(token.string());
}

std::optional<PanelCredentials> SablewaveBackend::currentCreds()
{
    const std::optional<QString> stored = LocalStorage::getToken();
    if (!stored)
        return std::nullopt;
    return credsFromToken(*stored);
}

// --- Panel requests ----------------------------------------------------------------------

bool SablewaveBackend::authOk(const Json &reply)
{
    const Json &userInfo = reply[u"user_info"];
    return userInfo.isObject() && userInfo[u"auth"].text() == QLatin1String("1");
}

QUrl SablewaveBackend::api(const QString &user, const QString &password, const PanelFields &fields)
{
    QByteArray path = "/player_api.php?username=" + encodeQueryField(user)
                      + "&password=" + encodeQueryField(password);
    for (const auto &field : fields)
        path += '&' + encodeQueryField(field.first) + '=' + encodeQueryField(field.second);
    return originUrl(path);
}

QCoro::Task<Json> SablewaveBackend::get(QUrl address, std::function<void(const HttpResponse &)> received)
{
    // Query answers can be whole catalogues (tens of thousands of channels or films):
    // they are received off the UI loop.
    HttpOptions options = panelOptions();
    options.onNetworkThread = true;
    HttpResponse response = co_await client().get(address, options);
    if (response.status == 401 || response.status == 403)
        co_return Json::object({{QStringLiteral("user_info"), Json::object({{QStringLiteral("auth"), 0}})}});
    if (received)
        received(response);
    co_return co_await decodeJson(std::move(response));
}

namespace {

QByteArray utf8Body(QByteArray body, QByteArray contentType)
{
    if (const std::optional<QByteArrayView> utf8 = utf8Text(body, contentType, TextRule::PanelReply)) {
        // Mostly the body itself; without its byte order mark, a copy.
        if (utf8->size() == body.size())
            return body;
        return utf8->toByteArray();
    }
    const std::optional<QString> text = decodeBody(body, contentType, TextRule::PanelReply);
    if (!text)
        throw PanelReplyError(QStringLiteral("bad_text"));
    return text->toUtf8();
}

} // namespace

QCoro::Task<std::optional<QByteArray>> SablewaveBackend::getUtf8(QUrl address)
{
    HttpOptions options = panelOptions();
    options.onNetworkThread = true;
    HttpResponse response = co_await client().get(address, options);
    if (response.status == 401 || response.status == 403)
        co_return std::nullopt;
    QByteArray contentType = response.contentType();
    if (response.body.size() < kWorkerParseBytes)
        co_return utf8Body(std::move(response.body), std::move(contentType));
    co_return co_await runOnWorker(&utf8Body, std::move(response.body), std::move(contentType));
}

QCoro::Task<Json> SablewaveBackend::post(QString path, Json body)
{
    const HttpResponse response =
        co_await client().postJson(originUrl(path.toUtf8()), body.serialize(), panelOptions(kSmallReplyBytes));
    if (response.status == 429)
        co_return err(QStringLiteral("slow_down"));
    std::optional<Json> value = tryDecodeJson(response);
    if (value && value->isObject())
        co_return std::move(*value);
    co_return err(response.status == 404 ? QStringLiteral("access_denied") : QStringLiteral("server"));
}

QCoro::Task<AppReply> SablewaveBackend::app(QString path, Json extra)
{
    const std::optional<PanelCredentials> credentials = currentCreds();
    if (!credentials)
        co_return AppReply{{}, err(QStringLiteral("unauthorized")), 401, AppReply::Body::Object};

    Json body = Json::object({{QStringLiteral("username"), credentials->user},
                              {QStringLiteral("password"), credentials->pass}});
    for (const Json::Member &member : extra.members()) {
        // Callers never pass the credentials themselves; a field of the same name would
        // replace them.
        Q_ASSERT(member.first != QLatin1String("username") && member.first != QLatin1String("password"));
        body.insert(member.first, member.second);
    }
    const HttpResponse response =
        co_await client().postJson(originUrl(path.toUtf8()), body.serialize(), panelOptions(kSmallReplyBytes));

    AppReply reply;
    reply.status = response.status;
    for (const auto &header : response.headers)
        reply.headers.insert(QString::fromLatin1(header.first).toLower(), QString::fromLatin1(header.second));
    std::optional<Json> value = tryDecodeJson(response);
    if (value && value->isObject()) {
        reply.json = std::move(*value);
    } else {
        reply.json = Json::object();
        reply.body = response.body.trimmed().isEmpty() ? AppReply::Body::Empty : AppReply::Body::Other;
    }
    co_return reply;
}

QCoro::Task<ProbeResult> SablewaveBackend::probe(QString streamAddress)
{
    ProbeResult result;
    const QUrl address(streamAddress, QUrl::StrictMode);
    if (!address.isValid() || !isHttpUrl(address))
        co_return result;
    // A client of its own, gone when the probe ends, whichever way it ends.
    HttpClient own;
    HttpOptions options;
    options.deadline = kProbeDeadline;
    options.redirects = Redirects::SameOrigin;
    options.acceptGzip = false;
    options.headers = {{QByteArrayLiteral("Range"), QByteArrayLiteral("bytes=0-0")}};
    try {
        const HttpResponse response = co_await own.getHeadOnly(address, options);
        const QString reason = QString::fromUtf8(response.header("x-sablewave-reason")).toLower();
        if (!reason.isEmpty())
            result.reason = reason;
        result.status = response.status;
    } catch (const std::exception &) {
        result = ProbeResult{};
    }
    co_return result;
}

QCoro::Task<Json> SablewaveBackend::cached(QString user, QString password, QString action, bool *askedPanel)
{
    const QString key = action + QLatin1Char('|');
    {
        const auto it = listCache().constFind(key);
        if (it != listCache().constEnd() && it->user == user
            && Clock::instance().monotonicMs() - it->at < kListCacheMs) {
            if (askedPanel)
                *askedPanel = false;
            co_return it->data;
        }
    }
    if (askedPanel)
        *askedPanel = true;
    // (No QStringLiteral inside a co_await expression: GCC 12 rejects its array.)
    const QUrl address = api(user, password, {{QStringLiteral("action"), action}});
    Json value = co_await get(address);
    if (!value.isArray())
        value = Json::array();
    listCache().insert(key, ListCacheEntry{Clock::instance().monotonicMs(), value, user});
    co_return value;
}

void SablewaveBackend::clearCache()
{
    listCache().clear();
    sablewave_guide::detail::dropCachedGuide();
}

Json SablewaveBackend::err(const QString &word)
{
    return Json::object({{QStringLiteral("status"), QStringLiteral("err")}, {QStringLiteral("msg"), word}});
}

namespace {

HttpClient *&sharedClient()
{
    static HttpClient *client = nullptr;
    return client;
}

HttpClient *&sharedGuideClient()
{
    static HttpClient *client = nullptr;
    return client;
}

} // namespace

HttpClient &SablewaveBackend::client()
{
    // Created on first use; lives for the whole run.
    HttpClient *&client = sharedClient();
    if (!client)
        client = new HttpClient;
    return *client;
}

HttpClient &SablewaveBackend::guideClient()
{
    // Created on first use; lives for the whole run.
    HttpClient *&client = sharedGuideClient();
    if (!client)
        client = new HttpClient;
    return *client;
}

// --- Direct operations ------------------------------------------------------------------

namespace {

QCoro::Task<QList<SwCategory>> cachedCategories(QString action)
{
    const std::optional<PanelCredentials> credentials = SablewaveBackend::currentCreds();
    if (!credentials)
        co_return QList<SwCategory>{};
    const Json list = co_await SablewaveBackend::cached(credentials->user, credentials->pass, action);
    co_return sablewave_logic::parseCategories(list);
}

} // namespace

QCoro::Task<QList<SwCategory>> SablewaveBackend::liveCategories()
{
    return cachedCategories(QStringLiteral("get_live_categories"));
}

QCoro::Task<QList<SwCategory>> SablewaveBackend::seriesCategories()
{
    return cachedCategories(QStringLiteral("get_series_categories"));
}

QCoro::Task<QList<SwSeries>> SablewaveBackend::seriesList()
{
    const std::optional<PanelCredentials> credentials = currentCreds();
    if (!credentials)
        co_return QList<SwSeries>{};
    const Json list = co_await cached(credentials->user, credentials->pass, QStringLiteral("get_series"));
    co_return sablewave_logic::parseSeriesList(list);
}

QCoro::Task<SwSeriesInfo> SablewaveBackend::seriesInfo(QString seriesId)
{
    const std::optional<PanelCredentials> credentials = currentCreds();
    if (!credentials)
        throw SignedOutError();
    const QUrl address = api(credentials->user, credentials->pass,
                             {{QStringLiteral("action"), QStringLiteral("get_series_info")},
                              {QStringLiteral("series_id"), seriesId}});
    const Json info = co_await get(address);
    co_return sablewave_logic::parseSeriesInfo(info);
}

QString SablewaveBackend::episodeStreamUrl(const SwEpisode &episode)
{
    const std::optional<PanelCredentials> credentials = currentCreds();
    if (!credentials)
        return QString();
    return sablewave_logic::episodeUrl(credentials->user, credentials->pass, episode);
}

// --- Server notes -------------------------------------------------------------------------

void SablewaveBackend::noteServer(const Json &reply)
{
    if (!reply.isObject())
        return;
    const Json &server = reply[u"server_info"];
    if (server.isObject()) {
        const QString timezone = server.textOf(u"timezone");
        if (!timezone.isEmpty())
            serverTimezone = timezone;
        if (const auto offset = sablewave_logic::offsetFromServerClock(
                server.textOf(u"time_now"), sablewave_logic::readEpochSeconds(server[u"timestamp_now"])))
            serverOffset = offset;
    }
    const Json &user = reply[u"user_info"];
    if (user.isObject()) {
        expiresAt = sablewave_logic::readEpochSeconds(user[u"exp_date"]);
        if (const auto limit = sablewave_logic::readInt(user[u"max_connections"]))
            maxConnections = limit;
    }
}

#ifdef LUNOR_TESTING
void SablewaveBackend::resetForTests()
{
    // A new client picks up the test CA in force now.
    delete sharedClient();
    sharedClient() = nullptr;
    delete sharedGuideClient();
    sharedGuideClient() = nullptr;
    listCache().clear();
    sablewave_guide::detail::dropCachedGuide();
    serverTimezone.clear();
    serverOffset.reset();
    expiresAt.reset();
    maxConnections.reset();
}
#endif

} // namespace lunor
