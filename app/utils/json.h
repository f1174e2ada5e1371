#pragma once
// One small JSON value that keeps what the panel sent: the order of an object's keys
// and the literal text of every number. Replies of the adapter, request bodies and
// the session token are all made of it.
//
// Objects are ordered vectors of (key, value); a repeated key keeps its first place
// and its last value. Numbers keep the text they were written with ("101", "4.50",
// "1e3"), so that "the text of" a number is exactly what the panel wrote.
//
// Copies share their arrays and objects until one of them changes, so values are
// cheap to copy and hand around. A moved-from value is null. Copies may be read on
// different threads at once; a value must not change while another thread copies it.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace lunor {

class Json {
public:
    enum class Type : unsigned char { Null, Bool, Number, String, Array, Object };
    using Array = std::vector<Json>;
    using Member = std::pair<QString, Json>;
    using Object = std::vector<Member>;

    Json() noexcept = default; // null
    Json(const Json &other);
    Json(Json &&other) noexcept;
    Json &operator=(const Json &other);
    Json &operator=(Json &&other) noexcept;
    ~Json();
    Json(std::nullptr_t) noexcept {}
    Json(bool value) noexcept : m_value(value) {}
    Json(int value);
    Json(qint64 value);
    Json(double value); // not finite → null
    Json(QString value) : m_value(std::move(value)) {}
    Json(const char *utf8) : m_value(QString::fromUtf8(utf8)) {}
    Json(QLatin1StringView value) : m_value(QString(value)) {}
    Json(Array value);
    Json(Object value);

    template <class T>
    Json(const T *) = delete; // no pointer silently turned into a bool

    static Json array(std::initializer_list<Json> items = {}) { return Json(Array(items)); }
    static Json object(std::initializer_list<Member> members = {});
    // A number from its literal text. The text must be a JSON number (see isNumberLiteral).
    static std::optional<Json> number(std::string_view literal);
    static bool isNumberLiteral(std::string_view text);

    Type type() const { return static_cast<Type>(m_value.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isNumber() const { return type() == Type::Number; }
    bool isString() const { return type() == Type::String; }
    bool isArray() const { return type() == Type::Array; }
    bool isObject() const { return type() == Type::Object; }

    bool toBool(bool fallback = false) const;
    // The string's value; empty for anything that is not a string.
    const QString &string() const;
    // The number's literal text; empty for anything that is not a number.
    std::string_view numberLiteral() const;
    std::optional<double> toDouble() const; // numbers only

    // Elements of an array, members of an object; empty for anything else.
    const Array &items() const;
    const Object &members() const;
    // Number of elements or members; 0 for scalars.
    std::size_t size() const;

    // Member lookup; a null value when absent or when this is not an object.
    const Json &operator[](QStringView key) const;
    const Json &operator[](const char *key) const { return (*this)[QString::fromUtf8(key)]; }
    const Json *find(QStringView key) const;
    bool contains(QStringView key) const { return find(key) != nullptr; }
    // Element lookup; a null value when out of range or when this is not an array.
    const Json &at(std::size_t index) const;

    // Sets a member: an existing key keeps its place and takes the new value, a new
    // key goes last. A value that is not an object becomes an empty object first.
    Json &insert(QString key, Json value);
    // Removes a member; returns whether there was one.
    bool remove(QStringView key);
    // Appends an element. A value that is not an array becomes an empty array first.
    Json &append(Json value);

    // "The text of" a value: a string as it stands, a number's literal, true/false,
    // null, a list as [a, b] and a map as {key: value, key2: value2}, in order.
    QString text() const;
    // The text of a member; `fallback` when it is absent or null.
    QString textOf(QStringView key, const QString &fallback = {}) const;

    // Compact JSON text (UTF-8): no white space; inside strings only the quotation
    // mark, the backslash and control characters are escaped; everything else,
    // non-ASCII included, is written as it stands.
    QByteArray serialize() const;
    QString serializeText() const { return QString::fromUtf8(serialize()); }
    // Appends `text` as serialize() writes a string.
    static void appendString(QByteArray &out, const QString &text);

    // Parses one JSON document (the whole text, white space around it allowed).
    // Returns nothing when the text is not JSON.
    static std::optional<Json> parse(QByteArrayView utf8);
    static std::optional<Json> parse(QStringView text);
    // The same for a top-level array read in `slices` slices of its elements, each on
    // a thread of its own (parse() does so for large lists). Nothing when the text is
    // not such an array or the road fails anywhere; parse() then reads it whole.
    static std::optional<Json> parseInSlices(QByteArrayView utf8, std::size_t slices);

    friend bool operator==(const Json &a, const Json &b);
    friend bool operator!=(const Json &a, const Json &b) { return !(a == b); }

private:
    struct Number {
        std::string literal;
        friend bool operator==(const Number &, const Number &) = default;
    };
    // An array or object of this (still incomplete) type, shared between copies and
    // copied on the first change (so copying a reply of 150,000 films is cheap).
    template <class T>
    class Shared {
    public:
        Shared() : m_ptr(std::make_shared<T>()) {}
        explicit Shared(T value) : m_ptr(std::make_shared<T>(std::move(value))) {}
        const T &get() const { return *m_ptr; }
        T &mutate()
        {
            if (m_ptr.use_count() != 1)
                m_ptr = std::make_shared<T>(*m_ptr);
            return *m_ptr;
        }
        friend bool operator==(const Shared &a, const Shared &b)
        {
            return a.m_ptr == b.m_ptr || *a.m_ptr == *b.m_ptr;
        }

    private:
        std::shared_ptr<T> m_ptr;
    };
    friend class JsonReader;
    friend class JsonWriter;

    std::variant<std::monostate, bool, Number, QString, Shared<Array>, Shared<Object>> m_value;
};

} // namespace lunor
