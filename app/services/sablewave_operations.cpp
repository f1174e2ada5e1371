// The named operations of the in-application service interface, answered inside the
// process from the panel's query interface and extensions.

#include "services/sablewave_backend.h"
#include "services/sablewave_logic.h"
#include "utils/worker.h"

#include <QDateTime>

#include <functional>

namespace lunor {

namespace {

using Handler = std::function<QCoro::Task<AdapterReply>(Json body, ServiceQuery query,
                                                        std::optional<PanelCredentials> credentials)>;

struct Operation {
    QLatin1StringView path;
    bool needsCredentials;
    Handler run;
    // When set, the road of an operation that can answer with records, asked for them.
    Handler records = {};
};

AdapterReply local(Json reply)
{
    return AdapterReply{std::move(reply), false};
}

AdapterReply fromPanel(Json reply)
{
    return AdapterReply{std::move(reply), true};
}

Json ok()
{
    return Json::object({{QStringLiteral("status"), QStringLiteral("ok")}});
}

// The text of a query field read as a whole number, or `fallback`.
qint64 queryNumber(const ServiceQuery &query, const QString &name, qint64 fallback)
{
    const auto it = query.constFind(name);
    if (it == query.constEnd())
        return fallback;
    return sablewave_logic::readInt(Json(*it)).value_or(fallback);
}

// "YYYY-MM-DD" of an epoch instant in the viewer's zone; 2099-12-31 when there is none.
QString expireDate(const Json &expDate)
{
    const QString never = QStringLiteral("2099-12-31");
    const std::optional<qint64> seconds = sablewave_logic::readInt(expDate);
    if (!seconds)
        return never;
    const QDate date = QDateTime::fromSecsSinceEpoch(*seconds).toLocalTime().date();
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return never;
    return QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
}

// --- Rows without credentials ----------------------------------------------------------

QCoro::Task<AdapterReply> signIn(Json body, ServiceQuery, std::optional<PanelCredentials>)
{
    const QString login = body.textOf(u"login").trimmed();
    const QString password = body.textOf(u"password");
    if (login.isEmpty() || password.isEmpty())
        co_return local(SablewaveBackend::err(QStringLiteral("login_faild")));
    const Json reply = co_await SablewaveBackend::get(SablewaveBackend::api(login, password));
    if (!SablewaveBackend::authOk(reply))
        co_return fromPanel(SablewaveBackend::err(QStringLiteral("login_faild")));
    co_return fromPanel(Json::object({{QStringLiteral("token"), SablewaveBackend::token(login, password)}}));
}

QCoro::Task<AdapterReply> answerOk(Json, ServiceQuery, std::optional<PanelCredentials>)
{
    co_return local(ok());
}

QCoro::Task<AdapterReply> requestTrial(Json, ServiceQuery, std::optional<PanelCredentials>)
{
    co_return local(SablewaveBackend::err(QStringLiteral("send_email_faild")));
}

QCoro::Task<AdapterReply> qrStart(Json body, ServiceQuery, std::optional<PanelCredentials>)
{
    const Json &device = body[u"device"];
    const Json &platform = body[u"platform"];
    const QString name = !device.isNull() ? device.text() : !platform.isNull() ? platform.text() : QStringLiteral("TV");
    Json request = Json::object({{QStringLiteral("device"), name}});
    if (!platform.isNull())
        request.insert(QStringLiteral("platform"), platform);
    const QString panelPath = QStringLiteral("/qr/start");
    co_return fromPanel(co_await SablewaveBackend::post(panelPath, request));
}

QCoro::Task<AdapterReply> qrPoll(Json body, ServiceQuery, std::optional<PanelCredentials>)
{
    const QString panelPath = QStringLiteral("/qr/poll");
    const Json request = Json::object({{QStringLiteral("session_code"), body.textOf(u"session_code")}});
    const Json reply = co_await SablewaveBackend::post(panelPath, request);
    const Json &user = reply[u"username"];
    const Json &password = reply[u"password"];
    if (user.isString() && !user.string().isEmpty() && password.isString() && !password.string().isEmpty())
        co_return fromPanel(Json::object({{QStringLiteral("token"), SablewaveBackend::token(user.string(), password.string())}}));
    co_return fromPanel(reply);
}

Handler qrDecision(QString panelPath)
{
    return [panelPath](Json body, ServiceQuery, std::optional<PanelCredentials> credentials) -> QCoro::Task<AdapterReply> {
        const Json request = Json::object({{QStringLiteral("username"), credentials->user},
                                           {QStringLiteral("password"), credentials->pass},
                                           {QStringLiteral("pair_code"), body.textOf(u"pair_code")}});
        const Json reply = co_await SablewaveBackend::post(panelPath, request);
        if (reply.textOf(u"msg") == QLatin1String("login_failed"))
            co_return fromPanel(SablewaveBackend::err(QStringLiteral("unauthorized")));
        co_return fromPanel(reply);
    };
}

// --- Rows with credentials -----------------------------------------------------------------

QCoro::Task<AdapterReply> profile(Json, ServiceQuery, std::optional<PanelCredentials> credentials)
{
    const Json reply = co_await SablewaveBackend::get(SablewaveBackend::api(credentials->user, credentials->pass));
    SablewaveBackend::noteServer(reply);
    if (!SablewaveBackend::authOk(reply))
        co_return fromPanel(SablewaveBackend::err(QStringLiteral("unauthorized")));
    const Json &user = reply[u"user_info"];
    co_return fromPanel(Json::object({
        {QStringLiteral("id"), user.textOf(u"username")},
        {QStringLiteral("name"), user.textOf(u"username")},
        {QStringLiteral("expire_date"), expireDate(user[u"exp_date"])},
        {QStringLiteral("device_limit"), user.textOf(u"max_connections")},
    }));
}

QCoro::Task<AdapterReply> playlist(Json, ServiceQuery, std::optional<PanelCredentials> credentials)
{
    AdapterReply reply;
    reply.channels = co_await SablewaveBackend::playlistRecords(credentials->user, credentials->pass);
    reply.fromPanel = true;
    co_return reply;
}

QCoro::Task<AdapterReply> filmList(Json, ServiceQuery query, std::optional<PanelCredentials> credentials)
{
    co_return fromPanel(co_await SablewaveBackend::vod(credentials->user, credentials->pass, std::move(query)));
}

QCoro::Task<AdapterReply> filmRecords(Json, ServiceQuery query, std::optional<PanelCredentials> credentials)
{
    AdapterReply reply;
    reply.films = co_await SablewaveBackend::vodRecords(credentials->user, credentials->pass, std::move(query));
    reply.fromPanel = true;
    co_return reply;
}

QCoro::Task<AdapterReply> filmCategories(Json, ServiceQuery, std::optional<PanelCredentials> credentials)
{
    const QUrl address = SablewaveBackend::api(credentials->user, credentials->pass,
                                               {{QStringLiteral("action"), QStringLiteral("get_vod_categories")}});
    const Json reply = co_await SablewaveBackend::get(address);
    Json data = Json::array();
    for (const Json &category : reply.items()) {
        if (!category.isObject())
            continue;
        data.append(Json::object({{QStringLiteral("id"), category.textOf(u"category_id")},
                                  {QStringLiteral("name"), category.textOf(u"category_name")},
                                  {QStringLiteral("is_deleted"), nullptr}}));
    }
    co_return fromPanel(Json::object({{QStringLiteral("status"), QStringLiteral("ok")}, {QStringLiteral("data"), data}}));
}

QCoro::Task<AdapterReply> homeSection(Json, ServiceQuery query, std::optional<PanelCredentials> credentials)
{
    const qint64 type = queryNumber(query, QStringLiteral("type"), 0);
    // A negative limit is an empty rail.
    const qint64 limit = std::max<qint64>(0, queryNumber(query, QStringLiteral("limit"), 20));

    Json live = Json::array();
    Json films = Json::array();
    bool answered = false;
    if (const std::optional<QString> action = sablewave_logic::homeSectionAction(type)) {
        bool asked = false;
        try {
            Json list = co_await SablewaveBackend::cached(credentials->user, credentials->pass, *action, &asked);
            (type == 4 ? live : films) = std::move(list);
            answered = asked;
        } catch (const std::exception &) {
            // The rail is empty; the failure is the rail's own.
        }
    }
    Json reply = Json::object({{QStringLiteral("status"), QStringLiteral("ok")},
                               {QStringLiteral("type"), type == 4 ? QStringLiteral("live") : QStringLiteral("vod")},
                               {QStringLiteral("data"), sablewave_logic::homeSectionRows(type, limit, live, films)}});
    co_return AdapterReply{std::move(reply), answered};
}

const std::vector<Operation> &operations()
{
    static const std::vector<Operation> table = {
        {QLatin1StringView("/api/login"), false, signIn},
        {QLatin1StringView("/api/logout"), false, answerOk},
        {QLatin1StringView("/api/log-activity"), false, answerOk},
        {QLatin1StringView("/api/request-trial"), false, requestTrial},
        {QLatin1StringView("/api/qr-start"), false, qrStart},
        {QLatin1StringView("/api/qr-poll"), false, qrPoll},
        {QLatin1StringView("/api/qr-approve"), true, qrDecision(QStringLiteral("/qr/approve"))},
        {QLatin1StringView("/api/qr-deny"), true, qrDecision(QStringLiteral("/qr/deny"))},
        {QLatin1StringView("/api/get-profile"), true, profile},
        {QLatin1StringView("/api/get-playlist"), true, playlist},
        {QLatin1StringView("/api/get-vod"), true, filmList, filmRecords},
        {QLatin1StringView("/api/get-categories"), true, filmCategories},
        {QLatin1StringView("/api/get-home-section"), true, homeSection},
    };
    return table;
}

QString replyText(Json reply)
{
    return reply.serializeText();
}

} // namespace

QCoro::Task<AdapterReply> SablewaveBackend::answer(QString path, Json body, ServiceQuery query, bool records)
{
    const Operation *operation = nullptr;
    for (const Operation &candidate : operations()) {
        if (candidate.path == path) {
            operation = &candidate;
            break;
        }
    }
    std::optional<PanelCredentials> credentials;
    if (!operation || operation->needsCredentials) {
        credentials = creds(body);
        if (!credentials)
            co_return local(err(QStringLiteral("unauthorized")));
    }
    if (!operation)
        co_return local(err(QStringLiteral("unknown_endpoint")));
    const Handler &run = records && operation->records ? operation->records : operation->run;
    co_return co_await run(std::move(body), std::move(query), std::move(credentials));
}

QCoro::Task<HandledReply> SablewaveBackend::handle(QString path, Json body, ServiceQuery query, ReplyForm form)
{
    AdapterReply answered =
        co_await answer(std::move(path), std::move(body), std::move(query), form == ReplyForm::Records);
    HandledReply handled;
    handled.fromPanel = answered.fromPanel;
    if (answered.films) {
        // Only asked for in the records form.
        handled.films = std::move(answered.films);
        co_return handled;
    }
    if (answered.channels) {
        if (form == ReplyForm::Records) {
            handled.channels = std::move(answered.channels);
            co_return handled;
        }
        // Asked for by path: the reply is written from the records, on a worker, and
        // the records are let go of there.
        answered.reply = co_await runOnWorker(&channelsReply, answered.channels);
        releaseOnWorker(std::move(answered.channels));
    }
    if (form == ReplyForm::Text) {
        // The channel and film lists are large: their text is written on a worker (the
        // reply's values are shared, not copied).
        handled.text = co_await runOnWorker(&replyText, answered.reply);
    }
    handled.reply = std::move(answered.reply);
    co_return handled;
}

} // namespace lunor
