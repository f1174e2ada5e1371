#include "model/vod.h"

#include "model/record_reading.h"

namespace lunor {

VodModel::VodModel(VodFields fields)
    : m_id(std::move(fields.id))
    , m_name(std::move(fields.name))
    , m_url(std::move(fields.url))
    , m_number(std::move(fields.number))
    , m_category(std::move(fields.category))
    , m_description(std::move(fields.description))
    , m_logo(std::move(fields.logo))
{
}

VodModel VodModel::fromJson(const Json &map)
{
    VodModel m;
    for (const auto &[key, value] : map.members()) {
        if (key == u"id")
            m.m_id = records::textOf(value);
        else if (key == u"name")
            m.m_name = records::textOf(value);
        else if (key == u"url")
            m.m_url = records::textOf(value);
        else if (key == u"number")
            m.m_number = records::textOf(value);
        else if (key == u"category")
            m.m_category = records::textOf(value);
        else if (key == u"description")
            m.m_description = records::textOf(value);
        else if (key == u"logo")
            m.m_logo = records::textOf(value);
    }
    return m;
}

std::vector<VodModel> VodModel::parseList(const Json &array)
{
    std::vector<VodModel> out;
    out.reserve(array.size());
    for (const Json &item : array.items()) {
        if (item.isObject())
            out.push_back(fromJson(item));
    }
    return out;
}

Json VodModel::toJson() const
{
    return Json::object({{QStringLiteral("id"), m_id},
                         {QStringLiteral("name"), m_name},
                         {QStringLiteral("url"), m_url},
                         {QStringLiteral("number"), m_number},
                         {QStringLiteral("category"), m_category},
                         {QStringLiteral("description"), m_description},
                         {QStringLiteral("logo"), m_logo}});
}

} // namespace lunor
