#pragma once
// SablewaveBackend: the one place that talks to the streaming panel.
//
// Static members only. The low-level side (this file's first half): the panel's
// origin, the session token that carries the panel credentials through the
// application, the panel's query interface, the JSON POSTs of QR pairing, the
// account and favourites extensions, the stream refusal probe, the 120 s list cache
// and the direct operations screens call. The named operations of the in-application
// service interface (handle / answer) sit on top.
//
// Credentials travel only where the panel protocol puts them: the query of
// "/player_api.php" and "/xmltv.php", the path of stream addresses and the body of
// the POSTs. No address, query, body or reply of the panel is ever logged.

#include "model/list.h"
#include "model/vod.h"
#include "services/sablewave_records.h"
#include "utils/json.h"

#include <QCoroTask>

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

namespace lunor {

class HttpClient;
struct HttpResponse;

// Panel user name and password.
struct PanelCredentials {
    QString user;
    QString pass;
    friend bool operator==(const PanelCredentials &, const PanelCredentials &) = default;
};

// What an account or favourites extension answered.
struct AppReply {
    // What the body was: a JSON object, nothing (no bytes or only white space), or
    // anything else (an error page, a truncated or unreadable body, another JSON value).
    enum class Body { Object, Empty, Other };

    QMap<QString, QString> headers; // response headers, names in lower case
    Json json;                      // the body when it is a JSON object, else {}
    int status = 0;
    Body body = Body::Object;
};

// What the refusal probe of a stream address found.
struct ProbeResult {
    std::optional<QString> reason; // "x-sablewave-reason" in lower case, when given
    int status = 0;                // 0 when the probe failed
    friend bool operator==(const ProbeResult &, const ProbeResult &) = default;
};

// The panel answered, but its body could not be read: "bad_text" (bytes its charset
// does not allow) or "not_json".
struct PanelReplyError : std::exception {
    explicit PanelReplyError(QString word);
    const char *what() const noexcept override { return m_what.constData(); }
    QString word;

private:
    QByteArray m_what;
};

// A direct operation that needs a signed-in session was called without one.
struct SignedOutError : std::exception {
    const char *what() const noexcept override { return "signed out"; }
};

// Name/value fields of the panel's query interface, in order.
using PanelFields = QList<QPair<QString, QString>>;
// The optional query texts of a named operation.
using ServiceQuery = QMap<QString, QString>;

// What a named operation answered.
struct AdapterReply {
    // Null when the operation answered with `channels` instead.
    Json reply;
    // Whether the reply came from the panel. Replies the adapter makes without any
    // panel request (sign-out notice, activity report, trial request, a missing or
    // undecodable token, an unknown path) say nothing about the panel and leave the
    // offline state alone.
    bool fromPanel = false;
    // The channel list operation answers with its records (shared, never changed
    // afterwards); its reply as JSON is written from them only when asked for.
    ChannelList channels;
    // The film list operation answers with its records when asked for records.
    VodList films;
};

// What handle() is asked to give.
enum class ReplyForm {
    Value,   // the reply as a JSON value
    Text,    // the reply as a JSON value and as JSON text
    Records, // the records of an operation that answers with records; else the value
};

// handle(): the reply in the form asked for.
struct HandledReply {
    Json reply;           // null in the records form when `channels` is given
    QString text;         // text form only
    ChannelList channels; // records form only, for an operation that answers with records
    VodList films;        // the same
    bool fromPanel = false;
};

class SablewaveBackend {
public:
    SablewaveBackend() = delete;

    static constexpr std::chrono::milliseconds kRequestDeadline{20000};
    static constexpr std::chrono::milliseconds kProbeDeadline{6000};
    static constexpr qint64 kListCacheMs = 120'000;

    // --- Origin --------------------------------------------------------------------
    // The panel origin (scheme, host, port): the build setting LUNOR_PANEL_ORIGIN.
    // Only https is accepted, or http for a loopback host; anything else leaves the
    // origin empty and every panel request fails "bad_address".
    static QUrl origin();
    static bool isAcceptableOrigin(const QUrl &origin);
#ifdef LUNOR_TESTING
    // Test builds only: use another origin (same rules); an empty URL goes back to the
    // build setting. Returns whether it was accepted.
    static bool setOriginForTests(const QUrl &origin);
#endif
    // Origin + an already encoded path (and query).
    static QUrl originUrl(const QByteArray &encodedPathAndQuery);

    // --- Encodings of credentials (and ids) in addresses --------------------------
    // Path component: letters, digits and - _ . ! ~ * ' ( ) stay; every other
    // character becomes %XX (capital hex) per UTF-8 byte.
    static QByteArray encodePathComponent(const QString &text);
    // Query field: letters, digits and - . _ ~ stay; a space becomes "+"; every other
    // character becomes %XX per UTF-8 byte.
    static QByteArray encodeQueryField(const QString &text);

    // --- Session token ---------------------------------------------------------------
    // base64url (with padding) of the UTF-8 JSON text {"u":user,"p":password}.
    static QString token(const QString &user, const QString &password);
    // The credentials in the body's "token", or none when it is missing, not text,
    // empty, not base64url, not UTF-8 or not a JSON object.
    static std::optional<PanelCredentials> creds(const Json &body);
    static std::optional<PanelCredentials> credsFromToken(const QString &token);
    // The credentials of the stored token.
    static std::optional<PanelCredentials> currentCreds();

    // --- Panel requests ---------------------------------------------------------------
    // True only when reply.user_info.auth, written as text, is "1".
    static bool authOk(const Json &reply);
    // origin + "/player_api.php?username=..&password=..[&field=value...]".
    static QUrl api(const QString &user, const QString &password, const PanelFields &fields = {});
    // GET of the query interface, 20 s for the whole answer. 401/403 give
    // {"user_info":{"auth":0}}; any other status gives the decoded JSON, whatever its
    // type. Throws HttpError (transport) or PanelReplyError (unreadable body).
    // `received`, when given, sees an answer that is going to be read, before it is.
    static QCoro::Task<Json> get(QUrl address, std::function<void(const HttpResponse &)> received = {});
    // The same GET for a reader of the JSON text: the body as UTF-8 text (decoded by its
    // charset when it is not UTF-8 already; PanelReplyError "bad_text" when its bytes do
    // not fit it), not parsed; none for 401/403.
    static QCoro::Task<std::optional<QByteArray>> getUtf8(QUrl address);
    // JSON POST for QR pairing (origin + path), 20 s. 429 → err("slow_down"); a JSON
    // object is the result whatever the status; otherwise err("access_denied") for
    // 404 and err("server") for any other status. Throws HttpError.
    static QCoro::Task<Json> post(QString path, Json body);
    // The account and favourites extensions: a JSON POST of {"username","password",
    // ...extra} with the stored credentials. Without credentials no request is made
    // (status 401 and the "unauthorized" reply). Throws HttpError.
    static QCoro::Task<AppReply> app(QString path, Json extra);
    // Probe of a stream address: GET with "Range: bytes=0-0", on a client of its own;
    // the head must arrive within 6 s, the body is never read. Never fails.
    static QCoro::Task<ProbeResult> probe(QString streamAddress);
    // The 120 s list cache of the panel's lists, one entry per action, for the user
    // who fetched it last. A non-list answer counts as []. Failures propagate and
    // leave the cache as it was. `askedPanel`, when given, tells whether a request was
    // made (false for a cache hit).
    static QCoro::Task<Json> cached(QString user, QString password, QString action,
                                    bool *askedPanel = nullptr);
    // Empties the list cache and the guide cache (after a password change).
    static void clearCache();
    // {"status":"err","msg":word}
    static Json err(const QString &word);

    // --- Direct operations (screens call them; no connectivity or session effects) --
    // [] without a session.
    static QCoro::Task<QList<SwCategory>> liveCategories();
    static QCoro::Task<QList<SwCategory>> seriesCategories();
    static QCoro::Task<QList<SwSeries>> seriesList();
    // Throws SignedOutError without a session.
    static QCoro::Task<SwSeriesInfo> seriesInfo(QString seriesId);
    // "" without a session.
    static QString episodeStreamUrl(const SwEpisode &episode);

    // --- Catch-up (direct operations; the channel's own live address, not the token) -
    // The time-shift address of the programme from `start` to `end` on `channel`, or
    // none when the channel's address is not a panel live address.
    static std::optional<QString> catchupUrl(const ListModel &channel, QDateTime start, QDateTime end);
    // False only when the panel says the programme starting at `start` was not
    // recorded; every other answer and every failure count as recorded. Never fails.
    static QCoro::Task<bool> catchupRecorded(std::shared_ptr<ListModel> channel, QDateTime start);

    // --- Named operations -----------------------------------------------------------
    // The reply of answer() in the form asked for: records stay records only in the
    // records form; otherwise their reply is written out (on a worker). Failures of
    // the panel requests are not caught.
    static QCoro::Task<HandledReply> handle(QString path, Json body, ServiceQuery query, ReplyForm form);
    // The operation's reply; `records` asks an operation that can answer with records
    // to do so.
    static QCoro::Task<AdapterReply> answer(QString path, Json body, ServiceQuery query, bool records = false);

    // --- Channel list, guide and film list -----------------------------------------
    static constexpr std::chrono::milliseconds kGuideDeadline{30000};
    static constexpr qint64 kGuideReuseMs = 1'200'000; // 20 minutes
    static constexpr qint64 kGuideMaxBytes = 1024LL * 1024 * 1024;
    // Every live stream as a channel record with its finished address and the guide
    // entries of its guide channel, sorted by channel number. Throws when the
    // live-stream request fails.
    static QCoro::Task<ChannelList> playlistRecords(QString user, QString password);
    // The same as channel maps (the reply of "/api/get-playlist" by path).
    static QCoro::Task<Json> playlist(QString user, QString password);
    // Channel records as the list of channel maps the operation answers.
    static Json channelsReply(const ChannelList &channels);
    // Guide channel id → guide entries, cut to the window around now; reused for 20
    // minutes for the same user. Never fails: a failed fetch is an empty guide.
    // `wanted`, when given, limits the guide to those ids (the result for them is the
    // same).
    static QCoro::Task<QHash<QString, EpgList>> guide(QString user, QString password, QHash<QString, qint64> archive,
                                                   std::optional<QSet<QString>> wanted = std::nullopt);
    // Fetches and notes the server information while no time zone is noted; failures
    // are ignored.
    static QCoro::Task<> loadServerInfo(QString user, QString password);
    // The films, with addresses and category names, as the adapter's film maps. Query:
    // "category_id", "search".
    static QCoro::Task<Json> vod(QString user, QString password, ServiceQuery query);
    // The same films as records, read straight from the panel's answer (in slices on
    // several workers; no value tree, no text in between): exactly the records of the
    // film maps. Throws as vod() does.
    static QCoro::Task<VodList> vodRecords(QString user, QString password, ServiceQuery query);
    // Catch-up days of a live stream: 0 unless "tv_archive" is 1, then
    // "tv_archive_duration", at least 1.
    static qint64 archiveDays(const Json &stream);
    // The name without a leading "XX:" country prefix (two capitals, optional spaces).
    static QString shortName(const QString &name);

    // --- Server notes ---------------------------------------------------------------
    // Taken from replies of the query interface without an action; kept for the run.
    static inline QString serverTimezone;              // never cleared once set
    static inline std::optional<qint64> serverOffset;  // seconds the panel clock runs ahead of UTC
    static inline std::optional<qint64> expiresAt;     // epoch seconds of the subscription's end
    static inline std::optional<qint64> maxConnections; // the account's device limit
    static void noteServer(const Json &reply);

    // The adapter's own HTTP client, created on first use.
    static HttpClient &client();
    // The guide's client, created on first use: a guide transfer waits while its cut
    // holds as much as it may for channels not yet known, and it must not hold back
    // other answers (the live list it waits for among them).
    static HttpClient &guideClient();

#ifdef LUNOR_TESTING
    // Forgets caches and server notes, and starts a new client on next use.
    static void resetForTests();
#endif
};

} // namespace lunor
