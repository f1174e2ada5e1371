#include "screens/signin/signin_services.h"

#include "services/api_service.h"
#include "services/device_identity.h"
#include "services/local_storage.h"
#include "services/session.h"

namespace lunor::signin_services {

QCoro::Task<Json> post(QString path, Json body)
{
    // The service object lives in this frame until the reply is in.
    ApiService service;
    co_return co_await service.post(std::move(path), std::move(body));
}

QCoro::Task<Json> deviceFields()
{
    return DeviceIdentity::fields();
}

QCoro::Task<> storeToken(QString token)
{
    co_await LocalStorage::setToken(token);
    co_await session::noteSignedIn();
}

QString textOrEmpty(const Json &value)
{
    return value.isString() ? value.string() : QString();
}

} // namespace lunor::signin_services
