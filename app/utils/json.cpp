#include "utils/json.h"

#include "utils/json_straight.h"

#include <simdjson.h>

#include <QHash>

#include <algorithm>
#include <iterator>
#include <thread>
#include <unordered_map>
#include <vector>

#include <charconv>
#include <cmath>

namespace lunor {

namespace {

const Json &nullJson()
{
    static const Json value;
    return value;
}

const QString &emptyString()
{
    static const QString value;
    return value;
}

const Json::Array &emptyArray()
{
    static const Json::Array value;
    return value;
}

const Json::Object &emptyObject()
{
    static const Json::Object value;
    return value;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

// Out of line on purpose: inlined into optional<Json> and friends, GCC warns about a
// "maybe uninitialized" variant that is not. A moved-from value is null.
Json::Json(const Json &other) = default;
Json::Json(Json &&other) noexcept : m_value(std::move(other.m_value))
{
    other.m_value = std::monostate{};
}
Json &Json::operator=(const Json &other) = default;
Json &Json::operator=(Json &&other) noexcept
{
    if (this != &other) {
        m_value = std::move(other.m_value);
        other.m_value = std::monostate{};
    }
    return *this;
}
Json::~Json() = default;

Json::Json(Array value) : m_value(Shared<Array>(std::move(value))) {}

Json::Json(Object value) : m_value(Shared<Object>(std::move(value))) {}

Json::Json(int value) : m_value(Number{std::to_string(value)}) {}

Json::Json(qint64 value) : m_value(Number{std::to_string(value)}) {}

Json::Json(double value)
{
    if (!std::isfinite(value))
        return;
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    m_value = Number{std::string(buffer, result.ptr)};
}

Json Json::object(std::initializer_list<Member> members)
{
    Json result{Object{}};
    for (const Member &member : members)
        result.insert(member.first, member.second);
    return result;
}

bool Json::isNumberLiteral(std::string_view t)
{
    // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
    std::size_t i = 0;
    const std::size_t n = t.size();
    if (i < n && t[i] == '-')
        ++i;
    if (i >= n)
        return false;
    if (t[i] == '0') {
        ++i;
    } else if (t[i] >= '1' && t[i] <= '9') {
        while (i < n && isDigit(t[i]))
            ++i;
    } else {
        return false;
    }
    if (i < n && t[i] == '.') {
        ++i;
        if (i >= n || !isDigit(t[i]))
            return false;
        while (i < n && isDigit(t[i]))
            ++i;
    }
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-'))
            ++i;
        if (i >= n || !isDigit(t[i]))
            return false;
        while (i < n && isDigit(t[i]))
            ++i;
    }
    return i == n;
}

std::optional<Json> Json::number(std::string_view literal)
{
    if (!isNumberLiteral(literal))
        return std::nullopt;
    Json result;
    result.m_value = Number{std::string(literal)};
    return result;
}

bool Json::toBool(bool fallback) const
{
    if (auto *b = std::get_if<bool>(&m_value))
        return *b;
    return fallback;
}

const QString &Json::string() const
{
    if (auto *s = std::get_if<QString>(&m_value))
        return *s;
    return emptyString();
}

std::string_view Json::numberLiteral() const
{
    if (auto *n = std::get_if<Number>(&m_value))
        return n->literal;
    return {};
}

std::optional<double> Json::toDouble() const
{
    auto *n = std::get_if<Number>(&m_value);
    if (!n)
        return std::nullopt;
    double value = 0;
    auto result = std::from_chars(n->literal.data(), n->literal.data() + n->literal.size(), value);
    if (result.ec != std::errc())
        return std::nullopt;
    return value;
}

const Json::Array &Json::items() const
{
    if (auto *a = std::get_if<Shared<Array>>(&m_value))
        return a->get();
    return emptyArray();
}

const Json::Object &Json::members() const
{
    if (auto *o = std::get_if<Shared<Object>>(&m_value))
        return o->get();
    return emptyObject();
}

std::size_t Json::size() const
{
    if (auto *a = std::get_if<Shared<Array>>(&m_value))
        return a->get().size();
    if (auto *o = std::get_if<Shared<Object>>(&m_value))
        return o->get().size();
    return 0;
}

const Json *Json::find(QStringView key) const
{
    auto *o = std::get_if<Shared<Object>>(&m_value);
    if (!o)
        return nullptr;
    for (const Member &member : o->get()) {
        if (member.first == key)
            return &member.second;
    }
    return nullptr;
}

const Json &Json::operator[](QStringView key) const
{
    const Json *found = find(key);
    return found ? *found : nullJson();
}

const Json &Json::at(std::size_t index) const
{
    const Array &a = items();
    return index < a.size() ? a[index] : nullJson();
}

Json &Json::insert(QString key, Json value)
{
    if (!isObject())
        m_value = Shared<Object>();
    Object &o = std::get<Shared<Object>>(m_value).mutate();
    for (Member &member : o) {
        if (member.first == key) {
            member.second = std::move(value);
            return *this;
        }
    }
    o.emplace_back(std::move(key), std::move(value));
    return *this;
}

bool Json::remove(QStringView key)
{
    auto *box = std::get_if<Shared<Object>>(&m_value);
    if (!box)
        return false;
    Object &o = box->mutate();
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (it->first == key) {
            o.erase(it);
            return true;
        }
    }
    return false;
}

Json &Json::append(Json value)
{
    if (!isArray())
        m_value = Shared<Array>();
    std::get<Shared<Array>>(m_value).mutate().push_back(std::move(value));
    return *this;
}

namespace {

void appendText(QString &out, const Json &value)
{
    switch (value.type()) {
    case Json::Type::Null:
        out += QLatin1String("null");
        break;
    case Json::Type::Bool:
        out += value.toBool() ? QLatin1String("true") : QLatin1String("false");
        break;
    case Json::Type::Number: {
        const std::string_view literal = value.numberLiteral();
        out += QLatin1StringView(literal.data(), qsizetype(literal.size()));
        break;
    }
    case Json::Type::String:
        out += value.string();
        break;
    case Json::Type::Array: {
        out += QLatin1Char('[');
        bool first = true;
        for (const Json &item : value.items()) {
            if (!first)
                out += QLatin1String(", ");
            first = false;
            appendText(out, item);
        }
        out += QLatin1Char(']');
        break;
    }
    case Json::Type::Object: {
        out += QLatin1Char('{');
        bool first = true;
        for (const Json::Member &member : value.members()) {
            if (!first)
                out += QLatin1String(", ");
            first = false;
            out += member.first;
            out += QLatin1String(": ");
            appendText(out, member.second);
        }
        out += QLatin1Char('}');
        break;
    }
    }
}

} // namespace

QString Json::text() const
{
    if (auto *s = std::get_if<QString>(&m_value))
        return *s;
    QString out;
    appendText(out, *this);
    return out;
}

QString Json::textOf(QStringView key, const QString &fallback) const
{
    const Json *value = find(key);
    if (!value || value->isNull())
        return fallback;
    return value->text();
}

bool operator==(const Json &a, const Json &b)
{
    return a.m_value == b.m_value;
}

// ---------------------------------------------------------------------------------
// Writing

class JsonWriter {
public:
    QByteArray out;

    void write(const Json &value)
    {
        switch (value.type()) {
        case Json::Type::Null:
            out += "null";
            break;
        case Json::Type::Bool:
            out += value.toBool() ? "true" : "false";
            break;
        case Json::Type::Number: {
            const std::string_view literal = value.numberLiteral();
            out.append(literal.data(), qsizetype(literal.size()));
            break;
        }
        case Json::Type::String:
            writeString(value.string());
            break;
        case Json::Type::Array: {
            out += '[';
            bool first = true;
            for (const Json &item : value.items()) {
                if (!first)
                    out += ',';
                first = false;
                write(item);
            }
            out += ']';
            break;
        }
        case Json::Type::Object: {
            out += '{';
            bool first = true;
            for (const Json::Member &member : value.members()) {
                if (!first)
                    out += ',';
                first = false;
                writeString(member.first);
                out += ':';
                write(member.second);
            }
            out += '}';
            break;
        }
        }
    }

    void writeString(const QString &s)
    {
        static const char hex[] = "0123456789abcdef";
        const QByteArray utf8 = s.toUtf8();
        out += '"';
        const char *p = utf8.constData();
        const char *end = p + utf8.size();
        const char *run = p;
        for (; p != end; ++p) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c >= 0x20 && c != '"' && c != '\\')
                continue;
            out.append(run, p - run);
            run = p + 1;
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: {
                const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xf]};
                out.append(escape, sizeof escape);
            }
            }
        }
        out.append(run, end - run);
        out += '"';
    }
};

QByteArray Json::serialize() const
{
    JsonWriter writer;
    writer.write(*this);
    return std::move(writer.out);
}

// ---------------------------------------------------------------------------------
// Reading (simdjson On-Demand: every value is visited once and copied into a Json)

class JsonReader {
public:
    // Objects with more members than this check repeated keys through a hash, so a
    // hostile object with a huge number of keys stays linear.
    static constexpr std::size_t kLinearKeyCheck = 32;
    // Deeper documents are refused (panel replies nest a handful of levels).
    static constexpr int kMaxDepth = 512;
    // Distinct keys remembered per document; lists repeat the same few keys.
    static constexpr std::size_t kMaxInternedKeys = 4096;

    static bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    static std::string_view trimmed(std::string_view token)
    {
        while (!token.empty() && blank(token.back()))
            token.remove_suffix(1);
        return token;
    }

    static bool isAtom(std::string_view token, std::string_view atom) { return trimmed(token) == atom; }

    static std::string_view rawToken(simdjson::ondemand::value &v) { return v.raw_json_token(); }
    static std::string_view rawToken(simdjson::ondemand::document &d)
    {
        std::string_view token;
        if (d.raw_json_token().get(token))
            return {};
        return token;
    }

    // One QString per distinct key, shared by every object that uses it.
    QString key(std::string_view text)
    {
        auto it = m_keys.find(text);
        if (it != m_keys.end())
            return it->second;
        QString made = QString::fromUtf8(text.data(), qsizetype(text.size()));
        if (m_keys.size() < kMaxInternedKeys)
            m_keys.emplace(std::string(text), made);
        return made;
    }

    template <class V>
    bool read(V &v, Json &out, int depth = 0)
    {
        if (depth > kMaxDepth)
            return false;
        simdjson::ondemand::json_type type;
        if (v.type().get(type))
            return false;
        switch (type) {
        case simdjson::ondemand::json_type::array: {
            simdjson::ondemand::array array;
            if (v.get_array().get(array))
                return false;
            Json::Array items;
            for (auto element : array) {
                simdjson::ondemand::value item;
                if (element.get(item))
                    return false;
                items.emplace_back();
                if (!read(item, items.back(), depth + 1))
                    return false;
            }
            out.m_value = Json::Shared<Json::Array>(std::move(items));
            return true;
        }
        case simdjson::ondemand::json_type::object: {
            simdjson::ondemand::object object;
            if (v.get_object().get(object))
                return false;
            Json::Object members;
            // Objects of one list tend to have the same size.
            members.reserve(m_lastObjectSize);
            QHash<QString, std::size_t> index;
            for (auto field : object) {
                std::string_view name;
                if (field.unescaped_key().get(name))
                    return false;
                simdjson::ondemand::value item;
                if (field.value().get(item))
                    return false;
                Json converted;
                if (!read(item, converted, depth + 1))
                    return false;
                addMember(members, index, key(name), std::move(converted));
            }
            m_lastObjectSize = std::min<std::size_t>(members.size(), kLinearKeyCheck);
            out.m_value = Json::Shared<Json::Object>(std::move(members));
            return true;
        }
        case simdjson::ondemand::json_type::number: {
            const std::string_view token = trimmed(rawToken(v));
            if (!Json::isNumberLiteral(token))
                return false;
            out.m_value = Json::Number{std::string(token)};
            return true;
        }
        case simdjson::ondemand::json_type::string: {
            std::string_view text;
            if (v.get_string().get(text))
                return false;
            out.m_value = QString::fromUtf8(text.data(), qsizetype(text.size()));
            return true;
        }
        case simdjson::ondemand::json_type::boolean: {
            bool b = false;
            if (v.get_bool().get(b) || !isAtom(rawToken(v), b ? "true" : "false"))
                return false;
            out.m_value = b;
            return true;
        }
        case simdjson::ondemand::json_type::null: {
            bool isNull = false;
            if (v.is_null().get(isNull) || !isNull || !isAtom(rawToken(v), "null"))
                return false;
            out.m_value = std::monostate{};
            return true;
        }
        }
        return false;
    }

    static void addMember(Json::Object &members, QHash<QString, std::size_t> &index, QString key,
                          Json value)
    {
        if (members.size() < kLinearKeyCheck) {
            for (Json::Member &member : members) {
                if (member.first == key) {
                    member.second = std::move(value);
                    return;
                }
            }
            members.emplace_back(std::move(key), std::move(value));
            if (members.size() == kLinearKeyCheck) {
                for (std::size_t i = 0; i < members.size(); ++i)
                    index.insert(members[i].first, i);
            }
            return;
        }
        auto it = index.constFind(key);
        if (it != index.constEnd()) {
            members[*it].second = std::move(value);
            return;
        }
        index.insert(key, members.size());
        members.emplace_back(std::move(key), std::move(value));
    }

    static std::optional<Json> parse(QByteArrayView utf8)
    {
        // A whole catalogue (tens of thousands of channels or films) is read in slices
        // on several threads: building its values is most of the time it takes.
        constexpr qsizetype kSliceBytes = 2 * 1024 * 1024;
        // Half the cores at most: the list mostly arrives while other work runs (the
        // guide's transfer and cut, the UI), which must not wait for a core.
        const std::size_t threads = std::min<std::size_t>(8, std::max(1u, std::thread::hardware_concurrency() / 2));
        const std::size_t slices = std::min<std::size_t>(threads, std::size_t(utf8.size() / kSliceBytes));
        if (slices >= 2) {
            if (std::optional<Json> read = parseInSlices(utf8, slices))
                return read;
            // Not an array, or not JSON: read whole, which says so the usual way.
        }
        return parseWhole(utf8);
    }

    static std::optional<Json> parseInSlices(QByteArrayView utf8, std::size_t slices)
    {
        if (slices < 1)
            return std::nullopt;
        // Where each element of the top-level array stands, with the text between them
        // checked. Then it is a list exactly when every slice is one, and its elements
        // are the slices' in order.
        const std::optional<straight::ArrayText> scanned = straight::ArrayText::scan(utf8);
        if (!scanned)
            return std::nullopt;
        const straight::ArrayText &array = *scanned;
        slices = std::min(slices, array.size());

        // Each slice is an array text of its own, read the usual way.
        std::vector<std::optional<Json>> parts(slices);
        const auto readSlice = [&](std::size_t i) {
            const std::size_t from = array.size() * i / slices;
            const std::size_t to = array.size() * (i + 1) / slices;
            const std::size_t begin = array.extent(from).first;
            const std::size_t end = array.extent(to - 1).second;
            try {
                QByteArray text;
                text.reserve(qsizetype(end - begin + 2));
                text += '[';
                text.append(array.data() + begin, qsizetype(end - begin));
                text += ']';
                parts[i] = parseWhole(text);
            } catch (...) {
                parts[i].reset(); // out of memory: the caller reads the text whole
            }
        };
        std::vector<std::thread> others;
        for (std::size_t i = 1; i < slices; ++i)
            others.emplace_back(readSlice, i);
        readSlice(0);
        for (std::thread &thread : others)
            thread.join();

        Json::Array items;
        items.reserve(array.size());
        for (std::optional<Json> &part : parts) {
            if (!part || !std::holds_alternative<Json::Shared<Json::Array>>(part->m_value))
                return std::nullopt;
            Json::Array &slice = std::get<Json::Shared<Json::Array>>(part->m_value).mutate();
            std::move(slice.begin(), slice.end(), std::back_inserter(items));
        }
        if (items.size() != array.size())
            return std::nullopt;
        Json out;
        out.m_value = Json::Shared<Json::Array>(std::move(items));
        return out;
    }

    static std::optional<Json> parseWhole(QByteArrayView utf8)
    {
        // One parser per thread (parsing also runs on the worker); a parser grown by a
        // huge document is dropped afterwards instead of keeping its buffers.
        constexpr std::size_t kKeepCapacity = 16 * 1024 * 1024;
        thread_local std::unique_ptr<simdjson::ondemand::parser> parser;
        if (!parser)
            parser = std::make_unique<simdjson::ondemand::parser>();

        JsonReader reader;
        std::optional<Json> result = reader.parseWith(*parser, utf8);
        if (parser->capacity() > kKeepCapacity)
            parser.reset();
        return result;
    }

    std::optional<Json> parseWith(simdjson::ondemand::parser &parser, QByteArrayView utf8)
    {
        simdjson::padded_string padded(utf8.data(), std::size_t(utf8.size()));
        simdjson::ondemand::document doc;
        if (parser.iterate(padded).get(doc))
            return std::nullopt;
        bool scalar = false;
        if (doc.is_scalar().get(scalar))
            return std::nullopt;
        if (scalar) {
            // A lone number, string or word: its token (which takes the white space
            // after it) must reach the end of the text.
            const std::string_view token = rawToken(doc);
            if (token.empty() || token.data() + token.size() != padded.data() + padded.size())
                return std::nullopt;
        }
        Json out;
        if (!read(doc, out))
            return std::nullopt;
        if (!scalar) {
            // Nothing but white space may follow the value.
            const char *rest = nullptr;
            if (!doc.current_location().get(rest))
                return std::nullopt;
        }
        return out;
    }

private:
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, QString, KeyHash, std::equal_to<>> m_keys;
    std::size_t m_lastObjectSize = 0;
};

std::optional<Json> Json::parse(QByteArrayView utf8)
{
    return JsonReader::parse(utf8);
}

std::optional<Json> Json::parse(QStringView text)
{
    return JsonReader::parse(text.toUtf8());
}

void Json::appendString(QByteArray &out, const QString &text)
{
    JsonWriter writer;
    writer.out = std::move(out);
    writer.writeString(text);
    out = std::move(writer.out);
}

std::optional<Json> Json::parseInSlices(QByteArrayView utf8, std::size_t slices)
{
    return JsonReader::parseInSlices(utf8, slices);
}

} // namespace lunor
