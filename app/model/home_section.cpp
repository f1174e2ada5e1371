#include "model/home_section.h"

#include "model/record_reading.h"

namespace lunor {

VodCategory VodCategory::fromJson(const Json &map)
{
    return VodCategory(records::textOf(map[u"id"]), records::textOf(map[u"name"]));
}

Json VodCategory::toJson() const
{
    return Json::object({{QStringLiteral("id"), m_id}, {QStringLiteral("name"), m_name}});
}

std::optional<HomeSectionType> homeSectionTypeFromCode(int code)
{
    for (const HomeSectionType type : kHomeSectionTypes) {
        if (homeSectionCode(type) == code)
            return type;
    }
    return std::nullopt;
}

HomeSectionItem HomeSectionItem::fromJson(const Json &map)
{
    const Json &logo = map[u"logo"];
    if (!logo.isNull() && !logo.isString())
        throw RecordError("rail entry \"logo\" is neither a text nor null");
    return HomeSectionItem(records::textOf(map[u"id"]));
}

} // namespace lunor
