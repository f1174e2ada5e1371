// Channel and film lists read straight from the JSON text, without building a JSON
// value first: the big lists (50,000 channels, 150,000 films) are read this way on
// the worker. The result is exactly that of Json::parse followed by parseList: every
// value is visited and checked the way Json::parse checks it, a repeated key keeps its
// last value, and "the text of" a nested list or map is the JSON value's text.

#include "model/list.h"
#include "model/record_reading.h"
#include "model/vod.h"

#include "utils/json_straight.h"

#include <QSet>

#include <memory>
#include <string_view>

namespace lunor {

namespace {

using namespace straight;

// Calls onObject(object, depth) for every element of the top-level array that is an
// object and checks every other element. Nothing when the text is not a JSON array.
template <class OnObject, class OnCount>
bool readArrayOfObjects(QByteArrayView text, OnCount &&onCount, OnObject &&onObject)
{
    // One parser per thread; one grown by a huge list is dropped afterwards.
    constexpr std::size_t kKeepCapacity = 16 * 1024 * 1024;
    thread_local std::unique_ptr<od::parser> parser;
    if (!parser)
        parser = std::make_unique<od::parser>();
    struct Shrink
    {
        ~Shrink()
        {
            if (parser && parser->capacity() > kKeepCapacity)
                parser.reset();
        }
    } shrink;

    const simdjson::padded_string padded(text.data(), std::size_t(text.size()));
    try {
        od::document doc = take(parser->iterate(padded));
        if (take(doc.type()) != od::json_type::array)
            return false;
        od::array array = take(doc.get_array());
        // Counting first (a quick pass over the structure) saves regrowing the list.
        onCount(take(array.count_elements()));
        for (auto element : array) {
            od::value item = take(std::move(element));
            if (typeOf(item) == od::json_type::object)
                onObject(item, 1);
            else
                skip(item, 1);
        }
        // Nothing but white space may follow the list.
        const char *rest = nullptr;
        if (!doc.current_location().get(rest))
            return false;
    } catch (const NotJson &) {
        return false;
    }
    return true;
}

// A guide time as it stands in the text: a view of its UTF-8 (a string or a number)
// or, for any other kind, its text.
struct TimeText
{
    std::string_view utf8;
    QString text;
    bool isText = false;

    QString asText() const
    {
        return isText ? text : QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    }
};

TimeText timeOf(od::value &v, int depth)
{
    switch (typeOf(v)) {
    case od::json_type::string:
        return TimeText{take(v.get_string()), {}, false};
    case od::json_type::number:
        return TimeText{numberLiteral(v), {}, false};
    default:
        return TimeText{{}, textOf(v, depth), true};
    }
}

std::vector<EPG> readGuide(od::value &list, int depth)
{
    std::vector<EPG> entries;
    for (auto element : take(list.get_array())) {
        od::value item = take(std::move(element));
        if (typeOf(item) != od::json_type::object) {
            skip(item, depth + 1);
            continue;
        }
        TimeText start, stop;
        QString title;
        for (auto member : take(item.get_object())) {
            od::field field = take(std::move(member));
            const std::string_view name = take(field.unescaped_key());
            od::value value = field.value();
            if (name == "start")
                start = timeOf(value, depth + 2);
            else if (name == "stop")
                stop = timeOf(value, depth + 2);
            else if (name == "title")
                title = textOf(value, depth + 2);
            else
                skip(value, depth + 2);
        }
        if (!start.isText && !stop.isText)
            entries.push_back(EPG::fromUtf8(start.utf8, stop.utf8, std::move(title)));
        else
            entries.emplace_back(start.asText(), stop.asText(), std::move(title));
    }
    return entries;
}

} // namespace

std::optional<ChannelVector> ListModel::parseListText(QByteArrayView text)
{
    ChannelVector out;
    bool badGuide = false;
    const auto reserve = [&](std::size_t n) { out.reserve(n); };
    const bool ok = readArrayOfObjects(text, reserve, [&](od::value &object, int depth) {
        auto m = std::make_shared<ListModel>();
        bool guideIsBad = false;
        for (auto member : take(object.get_object())) {
            od::field field = take(std::move(member));
            const std::string_view name = take(field.unescaped_key());
            od::value value = field.value();
            if (name == "id") {
                m->m_id = textOf(value, depth + 1);
            } else if (name == "channel_name") {
                m->m_name = textOf(value, depth + 1);
            } else if (name == "channel_number") {
                m->m_number = textOf(value, depth + 1);
            } else if (name == "channel_url") {
                m->m_url = textOf(value, depth + 1);
            } else if (name == "epg_file") {
                m->m_epgFile = textOf(value, depth + 1);
            } else if (name == "channel_image") {
                m->m_image = textOf(value, depth + 1);
            } else if (name == "comment") {
                m->m_comment = textOf(value, depth + 1);
            } else if (name == "category_id") {
                m->m_categoryId = textOf(value, depth + 1);
            } else if (name == "tv_archive_days") {
                m->m_archiveDays = records::archiveDaysOf(textOf(value, depth + 1));
            } else if (name == "epg") {
                // A repeated key keeps its last value, so only the last "epg" counts.
                const od::json_type type = typeOf(value);
                guideIsBad = false;
                if (type == od::json_type::array) {
                    m->setEpg(readGuide(value, depth + 1));
                } else {
                    skip(value, depth + 1);
                    m->setEpg(EpgList());
                    guideIsBad = type != od::json_type::null;
                }
            } else {
                skip(value, depth + 1);
            }
        }
        // The whole text must be JSON before a channel can fail the read.
        badGuide = badGuide || guideIsBad;
        out.push_back(std::move(m));
    });
    if (!ok)
        return std::nullopt;
    if (badGuide)
        throw RecordError("channel \"epg\" is neither a list nor null");
    return out;
}

std::optional<VodVector> VodModel::parseListText(QByteArrayView text)
{
    VodVector out;
    // Category names repeat across the whole list: one copy of each.
    QSet<QString> categories;
    const auto reserve = [&](std::size_t n) { out.reserve(n); };
    const bool ok = readArrayOfObjects(text, reserve, [&](od::value &object, int depth) {
        VodModel m;
        for (auto member : take(object.get_object())) {
            od::field field = take(std::move(member));
            const std::string_view name = take(field.unescaped_key());
            od::value value = field.value();
            if (name == "id")
                m.m_id = textOf(value, depth + 1);
            else if (name == "name")
                m.m_name = textOf(value, depth + 1);
            else if (name == "url")
                m.m_url = textOf(value, depth + 1);
            else if (name == "number")
                m.m_number = textOf(value, depth + 1);
            else if (name == "category")
                m.m_category = *categories.insert(textOf(value, depth + 1));
            else if (name == "description")
                m.m_description = textOf(value, depth + 1);
            else if (name == "logo")
                m.m_logo = textOf(value, depth + 1);
            else
                skip(value, depth + 1);
        }
        out.push_back(std::move(m));
    });
    if (!ok)
        return std::nullopt;
    return out;
}

} // namespace lunor
