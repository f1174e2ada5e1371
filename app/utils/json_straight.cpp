#include "utils/json_straight.h"

namespace lunor::straight {

namespace {

std::string_view withoutTrailingSpace(std::string_view token)
{
    while (!token.empty()) {
        const char c = token.back();
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            break;
        token.remove_suffix(1);
    }
    return token;
}

bool blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

od::json_type typeOf(od::value &v)
{
    return take(v.type());
}

std::string_view numberLiteral(od::value &v)
{
    const std::string_view token = withoutTrailingSpace(v.raw_json_token());
    if (!Json::isNumberLiteral(token))
        throw NotJson{};
    return token;
}

bool boolean(od::value &v)
{
    const bool b = take(v.get_bool());
    if (withoutTrailingSpace(v.raw_json_token()) != (b ? "true" : "false"))
        throw NotJson{};
    return b;
}

void null(od::value &v)
{
    if (!take(v.is_null()) || withoutTrailingSpace(v.raw_json_token()) != "null")
        throw NotJson{};
}

QString string(od::value &v)
{
    const std::string_view s = take(v.get_string());
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

QString key(od::field &field)
{
    const std::string_view k = take(field.unescaped_key());
    return QString::fromUtf8(k.data(), qsizetype(k.size()));
}

Json toJson(od::value &v, int depth)
{
    if (depth > kMaxDepth)
        throw NotJson{};
    switch (typeOf(v)) {
    case od::json_type::array: {
        Json out = Json::array();
        for (auto element : take(v.get_array())) {
            od::value item = take(std::move(element));
            out.append(toJson(item, depth + 1));
        }
        return out;
    }
    case od::json_type::object: {
        Json out = Json::object();
        for (auto member : take(v.get_object())) {
            od::field field = take(std::move(member));
            QString name = key(field);
            od::value item = field.value();
            out.insert(std::move(name), toJson(item, depth + 1));
        }
        return out;
    }
    case od::json_type::number:
        return *Json::number(numberLiteral(v));
    case od::json_type::string:
        return Json(string(v));
    case od::json_type::boolean:
        return Json(boolean(v));
    case od::json_type::null:
        null(v);
        return Json();
    }
    throw NotJson{};
}

void skip(od::value &v, int depth)
{
    if (depth > kMaxDepth)
        throw NotJson{};
    switch (typeOf(v)) {
    case od::json_type::array:
        for (auto element : take(v.get_array())) {
            od::value item = take(std::move(element));
            skip(item, depth + 1);
        }
        return;
    case od::json_type::object:
        for (auto member : take(v.get_object())) {
            od::field field = take(std::move(member));
            take(field.unescaped_key());
            od::value item = field.value();
            skip(item, depth + 1);
        }
        return;
    case od::json_type::number:
        numberLiteral(v);
        return;
    case od::json_type::string:
        take(v.get_string());
        return;
    case od::json_type::boolean:
        boolean(v);
        return;
    case od::json_type::null:
        null(v);
        return;
    }
    throw NotJson{};
}

QString textOf(od::value &v, int depth)
{
    switch (typeOf(v)) {
    case od::json_type::string:
        return string(v);
    case od::json_type::number: {
        const std::string_view literal = numberLiteral(v);
        return QString::fromLatin1(literal.data(), qsizetype(literal.size()));
    }
    case od::json_type::boolean:
        return boolean(v) ? QStringLiteral("true") : QStringLiteral("false");
    case od::json_type::null:
        null(v);
        return {};
    case od::json_type::array:
    case od::json_type::object:
        return toJson(v, depth).text();
    }
    throw NotJson{};
}

std::optional<ArrayText> ArrayText::scan(QByteArrayView utf8)
{
    ArrayText out;
    out.m_text = simdjson::padded_string(utf8.data(), std::size_t(utf8.size()));
    // One quick pass over the structure: where each element begins and ends.
    {
        od::parser parser;
        od::document doc;
        od::array array;
        if (parser.iterate(out.m_text).get(doc) || doc.get_array().get(array))
            return std::nullopt;
        for (auto element : array) {
            od::value item;
            od::json_type type;
            if (element.get(item) || item.type().get(type))
                return std::nullopt;
            std::string_view raw;
            if (type == od::json_type::object) {
                od::object object;
                if (item.get_object().get(object) || object.raw_json().get(raw))
                    return std::nullopt;
            } else if (type == od::json_type::array) {
                od::array inner;
                if (item.get_array().get(inner) || inner.raw_json().get(raw))
                    return std::nullopt;
            } else {
                raw = withoutTrailingSpace(item.raw_json_token());
            }
            const std::size_t begin = std::size_t(raw.data() - out.m_text.data());
            out.m_extents.emplace_back(begin, begin + raw.size());
        }
        // Nothing but white space may follow the array.
        const char *rest = nullptr;
        if (!doc.current_location().get(rest))
            return std::nullopt;
    }
    if (out.m_extents.empty())
        return std::nullopt;
    // The scan does not check what stands between the elements: "[", one comma between
    // each two, "]", and white space only.
    const char *const text = out.m_text.data();
    const auto onlyAround = [text](std::size_t from, std::size_t to, char mark) {
        const char *at = text + from;
        const char *const end = text + to;
        while (at < end && blank(*at))
            ++at;
        if (at == end || *at != mark)
            return false;
        for (++at; at < end; ++at) {
            if (!blank(*at))
                return false;
        }
        return true;
    };
    const auto &extents = out.m_extents;
    if (!onlyAround(0, extents.front().first, '[') || !onlyAround(extents.back().second, out.m_text.size(), ']'))
        return std::nullopt;
    for (std::size_t i = 1; i < extents.size(); ++i) {
        if (extents[i - 1].second > extents[i].first || !onlyAround(extents[i - 1].second, extents[i].first, ','))
            return std::nullopt;
    }
    return out;
}

} // namespace lunor::straight
