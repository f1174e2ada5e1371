#include "model/profile.h"

#include "model/record_reading.h"

namespace lunor {

ProfileModel ProfileModel::fromJson(const Json &map)
{
    return ProfileModel(records::textOf(map[u"expire_date"]));
}

Json ProfileModel::toJson() const
{
    return Json::object({{QStringLiteral("expire_date"), m_expireDate}});
}

} // namespace lunor
