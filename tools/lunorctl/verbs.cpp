#include "verbs.h"

#include "services/api_service.h"
#include "services/local_storage.h"
#include "services/sablewave_backend.h"
#include "services/session_guard.h"

#include <stdexcept>

namespace lunor::ctl {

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

} // namespace

const QList<Verb> &verbs()
{
    static const QList<Verb> table = {
        {QStringLiteral("login"), QStringLiteral("USER PASS"), 2, 2, login},
        {QStringLiteral("profile"), QString(), 0, 0, profile},
        {QStringLiteral("call"), QStringLiteral("PATH [BODY-JSON [QUERY-JSON]]"), 1, 3, call},
        {QStringLiteral("probe"), QStringLiteral("STREAM-ADDRESS"), 1, 1, probe},
    };
    return table;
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
