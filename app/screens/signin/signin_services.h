#pragma once
// What the sign-in roads (form and QR code) call by default: the service interface,
// the device fields and the session store. Tests hand in their own.

#include "utils/json.h"

#include <QCoroTask>
#include <QString>

namespace lunor::signin_services {

// ApiService::post.
QCoro::Task<Json> post(QString path, Json body);
// DeviceIdentity::fields.
QCoro::Task<Json> deviceFields();
// Stores a new session's token (readable at once) and notes the sign-in.
QCoro::Task<> storeToken(QString token);
// The text of a value when it is a string, else empty (a usable "token", say).
QString textOrEmpty(const Json &value);

} // namespace lunor::signin_services
