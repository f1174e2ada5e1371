#pragma once
// JSON text read straight into records, without a Json value in between: the big lists
// (50,000 channels, 150,000 films) are read this way. Every value is checked the way
// Json::parse checks it, so a straight read and Json::parse agree on what is JSON and
// on "the text of" every value (a repeated key is up to the caller: each occurrence is
// visited in order, so keeping the last one is assigning each time).
//
// For the .cpp files that read records: it brings simdjson's On-Demand API with it.

#include "utils/json.h"

#include <simdjson.h>

#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace lunor::straight {

namespace od = simdjson::ondemand;

// Not JSON (or not as Json::parse reads it): the whole read gives nothing.
struct NotJson
{
};

// Nesting deeper than this is refused, as Json::parse refuses it.
inline constexpr int kMaxDepth = 512;

template <class T>
T take(simdjson::simdjson_result<T> &&result)
{
    T value;
    if (std::move(result).get(value))
        throw NotJson{};
    return value;
}

od::json_type typeOf(od::value &v);
// A number's literal as written (checked as Json::parse checks it).
std::string_view numberLiteral(od::value &v);
bool boolean(od::value &v);
void null(od::value &v);
QString string(od::value &v);
QString key(od::field &field);
// The value as a Json (for the text of a nested list or map).
Json toJson(od::value &v, int depth);
// Checks a value that is not kept.
void skip(od::value &v, int depth);
// "The text of" a value: null reads empty, a string as it stands, a number as its
// literal, a list or map as the Json value's text.
QString textOf(od::value &v, int depth);

// A top-level JSON array's text, copied once with the reader's padding, and where each
// of its elements stands, so that its elements can be read one at a time, on several
// threads at once (each with a parser of its own).
class ArrayText
{
public:
    // Nothing when the text is not shaped as a non-empty array: "[", the elements
    // separated by one comma each, "]", with white space around them. The elements'
    // insides are checked only when they are read.
    static std::optional<ArrayText> scan(QByteArrayView utf8);

    std::size_t size() const { return m_extents.size(); }
    // The text (padded) and where element `index` stands in it: [begin, end).
    const char *data() const { return m_text.data(); }
    QByteArrayView text() const { return QByteArrayView(m_text.data(), qsizetype(m_text.size())); }
    std::pair<std::size_t, std::size_t> extent(std::size_t index) const { return m_extents[index]; }

    // Reads element `index` as a document of its own: onObject(object) for an object,
    // onOther(value) with the Json value of any other kind. Throws NotJson when the
    // element is not JSON.
    template <class OnObject, class OnOther>
    void read(od::parser &parser, std::size_t index, OnObject &&onObject, OnOther &&onOther) const
    {
        const auto [begin, end] = m_extents[index];
        const char *at = m_text.data() + begin;
        if (m_text.data()[begin] != '{') {
            // Rare: read as the element of a list, so that it nests as deep as it does.
            QByteArray list;
            list.reserve(qsizetype(end - begin + 2));
            list.append('[').append(at, qsizetype(end - begin)).append(']');
            const std::optional<Json> value = Json::parse(QByteArrayView(list));
            if (!value || value->size() != 1)
                throw NotJson{};
            onOther(value->at(0));
            return;
        }
        // The rest of the text stands in for the reader's padding after the element.
        od::document doc = take(parser.iterate(at, end - begin, m_text.size() - begin + simdjson::SIMDJSON_PADDING));
        od::object object = take(doc.get_object());
        onObject(object);
        // The element must end where the scan found its end.
        const char *rest = nullptr;
        if (!doc.current_location().get(rest))
            throw NotJson{};
    }

private:
    simdjson::padded_string m_text;
    std::vector<std::pair<std::size_t, std::size_t>> m_extents; // [begin, end) in m_text
};

} // namespace lunor::straight
