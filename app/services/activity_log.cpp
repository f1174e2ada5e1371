#include "services/activity_log.h"

#include "services/api_service.h"
#include "services/local_storage.h"
#include "utils/async.h"

#include <optional>
#include <utility>

namespace lunor {

namespace {

#ifdef LUNOR_TESTING
ActivityLog::Poster &poster()
{
    static ActivityLog::Poster replaced;
    return replaced;
}
#endif

QCoro::Task<> dispatch(Json body)
{
#ifdef LUNOR_TESTING
    if (poster())
        return poster()(std::move(body));
#endif
    return ActivityLog::post(std::move(body));
}

} // namespace

void ActivityLog::channelOpen(const QString &channelId)
{
    send(channelId, QStringLiteral("1"));
}

void ActivityLog::vodOpen(const QString &filmId)
{
    send(filmId, QStringLiteral("2"));
}

void ActivityLog::send(const QString &value, const QString &valueType)
{
    const std::optional<QString> token = LocalStorage::getToken();
    if (!token || token->isEmpty() || value.isEmpty())
        return;
    Json body = Json::object({
        {QStringLiteral("token"), *token},
        {QStringLiteral("type"), QStringLiteral("channel_open")},
        {QStringLiteral("value"), value},
        {QStringLiteral("value_type"), valueType},
    });
    detach(dispatch(std::move(body)), "[Activity] report");
}

QCoro::Task<> ActivityLog::post(Json body)
{
    ApiService api; // lives in this frame until the reply is in
    co_await api.post(QString::fromLatin1(kPath), std::move(body));
}

#ifdef LUNOR_TESTING
void ActivityLog::setPosterForTests(Poster replacement)
{
    poster() = std::move(replacement);
}
#endif

} // namespace lunor
