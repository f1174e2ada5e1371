#include "services/api_service.h"

#include "providers/connectivity_notifier.h"
#include "services/session_guard.h"
#include "utils/http.h"
#include "utils/log.h"
#include "utils/worker.h"

namespace lunor {

namespace {

// A fixed word for what went wrong below the adapter; never the failure's own text,
// which may hold an address with its credentials.
QString errorKind(const std::exception &error)
{
    if (const auto *http = dynamic_cast<const HttpError *>(&error))
        return http->word;
    if (const auto *reply = dynamic_cast<const PanelReplyError *>(&error))
        return reply->word;
    return QStringLiteral("error");
}

} // namespace

ApiException::ApiException(QString code, QString message)
    : m_code(std::move(code)), m_message(std::move(message)), m_what(toString().toUtf8())
{
}

QString ApiException::toString() const
{
    return m_message.isEmpty() ? m_code : m_message;
}

ApiException ApiException::fromFailure(const std::exception &error)
{
    if (const auto *service = dynamic_cast<const ApiException *>(&error))
        return *service;
    if (dynamic_cast<const SignedOutError *>(&error))
        return ApiException(QStringLiteral("unauthorized"));
    const QString kind = errorKind(error);
    // A failed certificate check keeps its own word, so the screens can say that a
    // wrong clock may be the cause.
    const QString code = kind == QLatin1String("tls") ? QStringLiteral("tls") : QStringLiteral("network");
    return ApiException(code, QStringLiteral("Network unavailable. ") + kind);
}

std::optional<ApiException> ApiException::fromBody(const Json &reply)
{
    if (!reply.isObject() || reply[u"status"].text() != QLatin1String("err"))
        return std::nullopt;
    QString code = reply.textOf(u"msg", reply.textOf(u"message", QStringLiteral("err")));
    return ApiException(std::move(code), reply.text());
}

QCoro::Task<Json> ApiService::post(QString path, Json body, ServiceQuery query)
{
    HandledReply handled = co_await request(std::move(path), std::move(body), std::move(query), ReplyForm::Value);
    co_return std::move(handled.reply);
}

QCoro::Task<QString> ApiService::postRaw(QString path, Json body)
{
    HandledReply handled = co_await request(std::move(path), std::move(body), {}, ReplyForm::Text);
    // Only the text is handed on; the value it was written from may be a large tree.
    releaseOnWorker(std::move(handled.reply));
    co_return std::move(handled.text);
}

QCoro::Task<ChannelList> ApiService::postChannels(QString path, Json body)
{
    HandledReply handled = co_await request(std::move(path), std::move(body), {}, ReplyForm::Records);
    if (handled.channels)
        co_return std::move(handled.channels);
    // An operation that answered a value: its channels, read on a worker.
    if (handled.reply.isArray()) {
        ChannelVector channels = co_await runOnWorker(&ListModel::parseList, std::move(handled.reply));
        co_return makeChannelList(std::move(channels));
    }
    throw ApiException(QStringLiteral("server"), QStringLiteral("Unexpected playlist response shape."));
}

QCoro::Task<VodList> ApiService::postFilms(QString path, Json body)
{
    HandledReply handled = co_await request(std::move(path), std::move(body), {}, ReplyForm::Records);
    if (handled.films)
        co_return std::move(handled.films);
    // An operation that answered a value: its films, read on a worker.
    if (handled.reply.isArray()) {
        VodVector films = co_await runOnWorker(&VodModel::parseList, std::move(handled.reply));
        co_return makeVodList(std::move(films));
    }
    throw ApiException(QStringLiteral("server"), QStringLiteral("Unexpected vod response shape."));
}

QCoro::Task<HandledReply> ApiService::request(QString path, Json body, ServiceQuery query, ReplyForm form)
{
    std::optional<QString> token;
    if (const Json &field = body[u"token"]; field.isString())
        token = field.string();

    HandledReply handled;
    std::optional<ApiException> failure;
    try {
        handled = co_await SablewaveBackend::handle(path, std::move(body), std::move(query), form);
    } catch (const ApiException &) {
        throw;
    } catch (const std::exception &error) {
        qCDebug(lcApi).noquote() << "[API] sablewave" << path << "error:" << errorKind(error);
        failure = ApiException::fromFailure(error);
    } catch (...) {
        qCDebug(lcApi).noquote() << "[API] sablewave" << path << "error: error";
        failure = ApiException(QStringLiteral("network"), QStringLiteral("Network unavailable. error"));
    }
    if (failure) {
        ConnectivityNotifier::instance().reportFailure();
        throw *failure;
    }
    // A reply the adapter made without asking the panel says nothing about it.
    if (handled.fromPanel)
        ConnectivityNotifier::instance().reportSuccess();

    std::optional<ApiException> error = ApiException::fromBody(handled.reply);
    if (error && error->code() == QLatin1String("unauthorized"))
        SessionGuard::reportUnauthorized(token);
    if (error && form != ReplyForm::Text)
        throw *error;
    co_return handled;
}

HttpClient &ApiService::client()
{
    // Lives for the whole run.
    static HttpClient *shared = new HttpClient;
    return *shared;
}

} // namespace lunor
