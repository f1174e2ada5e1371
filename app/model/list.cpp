#include "model/list.h"

#include "model/record_reading.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <atomic>

namespace lunor {

namespace {

const EpgList &emptyEpg()
{
    static const EpgList empty = std::make_shared<const std::vector<EPG>>();
    return empty;
}

// Rule 4: "Y-M-D H:M[:S...]" in local time, the seconds ignored.
std::optional<qint64> parseLooseLocal(QStringView text)
{
    const auto halves = text.split(u' ');
    if (halves.size() != 2)
        return std::nullopt;
    const auto dateParts = halves[0].split(u'-');
    const auto timeParts = halves[1].split(u':');
    if (dateParts.size() != 3 || timeParts.size() < 2)
        return std::nullopt;
    qint64 f[5] = {};
    for (int i = 0; i < 3; ++i) {
        const auto v = records::parseDecimalInteger(dateParts[i]);
        if (!v)
            return std::nullopt;
        f[i] = *v;
    }
    for (qsizetype i = 0; i < timeParts.size(); ++i) {
        const auto v = records::parseDecimalInteger(timeParts[i]);
        if (!v)
            return std::nullopt;
        if (i < 2)
            f[3 + i] = *v;
    }
    for (const qint64 v : f) {
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            return std::nullopt;
    }
    const QDate date{int(f[0]), int(f[1]), int(f[2])};
    const QTime time{int(f[3]), int(f[4])};
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime dt(date, time, Qt::LocalTime);
    if (!dt.isValid())
        return std::nullopt;
    return dt.toMSecsSinceEpoch();
}

} // namespace

namespace {

int codeOf(char c)
{
    return static_cast<unsigned char>(c);
}

int codeOf(QChar c)
{
    return c.unicode();
}

} // namespace

namespace {

// Plain epoch seconds ("1700000000": digits, no sign, no leading zero, up to 10^12):
// their instant in milliseconds; nothing otherwise.
template <class Text>
std::optional<qint64> plainSeconds(const Text &text)
{
    // At most 13 digits (10^12 itself), no leading zero except "0" alone.
    const auto n = text.size();
    if (n == 0 || n > 13 || (n > 1 && codeOf(text[0]) == '0'))
        return std::nullopt;
    qint64 seconds = 0;
    for (decltype(text.size()) i = 0; i < n; ++i) {
        const int c = codeOf(text[i]);
        if (c < '0' || c > '9')
            return std::nullopt;
        seconds = seconds * 10 + (c - '0');
    }
    if (seconds > 1'000'000'000'000LL)
        return std::nullopt;
    return seconds * 1000;
}

QString textOf(QStringView text)
{
    return text.toString();
}

QString textOf(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

} // namespace

template <class Text>
qint64 EPG::readTime(const Text &text, bool *plain)
{
    *plain = true;
    if (text.size() == 0)
        return kNone;
    if (const auto ms = plainSeconds(text))
        return *ms;
    *plain = false;
    return parseTimestampMs(textOf(text)).value_or(kNone);
}

void EPG::keepTexts(bool startPlain, bool stopPlain, QString start, QString stop)
{
    if (!startPlain || !stopPlain)
        m_texts = std::make_shared<const Texts>(Texts{std::move(start), std::move(stop)});
}

EPG::EPG(QString start, QString stop, QString title)
    : m_title(std::move(title))
{
    bool startPlain = true, stopPlain = true;
    m_startMs = readTime(QStringView(start), &startPlain);
    m_stopMs = readTime(QStringView(stop), &stopPlain);
    keepTexts(startPlain, stopPlain, std::move(start), std::move(stop));
}

EPG EPG::fromUtf8(std::string_view start, std::string_view stop, QString title)
{
    EPG e;
    e.m_title = std::move(title);
    bool startPlain = true, stopPlain = true;
    e.m_startMs = readTime(start, &startPlain);
    e.m_stopMs = readTime(stop, &stopPlain);
    if (!startPlain || !stopPlain)
        e.keepTexts(false, false, textOf(start), textOf(stop));
    return e;
}

EPG EPG::fromSeconds(qint64 start, qint64 stop, QString title)
{
    // Beyond 10^12 a decimal text counts milliseconds: such instants go through the text.
    constexpr qint64 kBound = 1'000'000'000'000LL;
    if (start > kBound || stop > kBound || start < -kBound || stop < -kBound)
        return EPG(QString::number(start), QString::number(stop), std::move(title));
    EPG e;
    e.m_title = std::move(title);
    e.m_startMs = start * 1000;
    e.m_stopMs = stop * 1000;
    return e;
}

QString EPG::start() const
{
    if (m_texts)
        return m_texts->start;
    return m_startMs == kNone ? QString() : QString::number(m_startMs / 1000);
}

QString EPG::stop() const
{
    if (m_texts)
        return m_texts->stop;
    return m_stopMs == kNone ? QString() : QString::number(m_stopMs / 1000);
}

EPG EPG::fromJson(const Json &map)
{
    QString start, stop, title;
    for (const auto &[key, value] : map.members()) {
        if (key == u"start")
            start = records::textOf(value);
        else if (key == u"stop")
            stop = records::textOf(value);
        else if (key == u"title")
            title = records::textOf(value);
    }
    return EPG(std::move(start), std::move(stop), std::move(title));
}

std::optional<qint64> EPG::parseTimestampMs(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    if (const auto whole = records::parseDecimalInteger(text)) {
        constexpr qint64 kSecondsUpTo = 1'000'000'000'000LL;
        if (*whole > kSecondsUpTo)
            return *whole;
        // Far enough below zero, seconds do not fit as milliseconds.
        if (*whole < std::numeric_limits<qint64>::min() / 1000)
            return std::nullopt;
        return *whole * 1000;
    }
    if (const auto iso = records::parseIsoDateTime(text))
        return iso->toMSecsSinceEpoch();
    return parseLooseLocal(text);
}

template <class F>
void EPG::forEachMember(F &&f) const
{
    f(QStringLiteral("start"), start());
    f(QStringLiteral("stop"), stop());
    f(QStringLiteral("title"), m_title);
    f(QStringLiteral("categories"), QString());
}

Json EPG::toJson() const
{
    Json::Object members;
    members.reserve(4);
    forEachMember([&](const QString &key, const QString &value) { members.emplace_back(key, Json(value)); });
    return Json(std::move(members));
}

void EPG::appendJson(QByteArray &out, QString (*text)(const QString &)) const
{
    char separator = '{';
    forEachMember([&](const QString &key, const QString &value) {
        out += separator;
        separator = ',';
        Json::appendString(out, key);
        out += ':';
        Json::appendString(out, text ? text(value) : value);
    });
    out += '}';
}

ListModel::ListModel()
    : m_epg(emptyEpg())
{
}

ListModel::ListModel(ChannelFields fields)
    : m_id(std::move(fields.id))
    , m_name(std::move(fields.name))
    , m_number(std::move(fields.number))
    , m_url(std::move(fields.url))
    , m_epgFile(std::move(fields.epgFile))
    , m_image(std::move(fields.image))
    , m_comment(std::move(fields.comment))
    , m_epg(fields.epg && !fields.epg->empty() ? std::move(fields.epg) : emptyEpg())
    , m_categoryId(std::move(fields.categoryId))
    , m_archiveDays(fields.archiveDays)
{
}

ListModel ListModel::fromJson(const Json &map)
{
    ListModel m;
    for (const auto &[key, value] : map.members()) {
        if (key == u"id") {
            m.m_id = records::textOf(value);
        } else if (key == u"channel_name") {
            m.m_name = records::textOf(value);
        } else if (key == u"channel_number") {
            m.m_number = records::textOf(value);
        } else if (key == u"channel_url") {
            m.m_url = records::textOf(value);
        } else if (key == u"epg_file") {
            m.m_epgFile = records::textOf(value);
        } else if (key == u"channel_image") {
            m.m_image = records::textOf(value);
        } else if (key == u"comment") {
            m.m_comment = records::textOf(value);
        } else if (key == u"category_id") {
            m.m_categoryId = records::textOf(value);
        } else if (key == u"tv_archive_days") {
            m.m_archiveDays = records::archiveDaysOf(records::textOf(value));
        } else if (key == u"epg") {
            if (value.isNull()) {
                m.m_epg = emptyEpg();
            } else if (value.isArray()) {
                std::vector<EPG> entries;
                entries.reserve(value.size());
                for (const Json &item : value.items()) {
                    if (item.isObject())
                        entries.push_back(EPG::fromJson(item));
                }
                m.m_epg = entries.empty() ? emptyEpg()
                                          : std::make_shared<const std::vector<EPG>>(std::move(entries));
            } else {
                throw RecordError("channel \"epg\" is neither a list nor null");
            }
        }
    }
    return m;
}

ChannelVector ListModel::parseList(const Json &array)
{
    ChannelVector out;
    out.reserve(array.size());
    for (const Json &item : array.items()) {
        if (item.isObject())
            out.push_back(std::make_shared<ListModel>(fromJson(item)));
    }
    return out;
}

namespace {
// Channels being read on a worker take their guides there too.
std::atomic<quint64> guideReplacementCount{0};
} // namespace

quint64 ListModel::guideReplacements()
{
    return guideReplacementCount.load(std::memory_order_relaxed);
}

void ListModel::setEpg(EpgList entries)
{
    m_epg = entries ? std::move(entries) : emptyEpg();
    guideReplacementCount.fetch_add(1, std::memory_order_relaxed);
}

void ListModel::setEpg(std::vector<EPG> entries)
{
    setEpg(entries.empty() ? emptyEpg() : std::make_shared<const std::vector<EPG>>(std::move(entries)));
}

Json ListModel::toJson() const
{
    Json::Array entries;
    entries.reserve(m_epg->size());
    for (const EPG &e : *m_epg)
        entries.push_back(e.toJson());
    Json map = toJsonWithoutEpg();
    map.insert(QStringLiteral("epg"), Json(std::move(entries)));
    return map;
}

Json ListModel::toJsonWithoutEpg() const
{
    return Json::object({{QStringLiteral("id"), m_id},
                         {QStringLiteral("channel_name"), m_name},
                         {QStringLiteral("channel_number"), m_number},
                         {QStringLiteral("channel_url"), m_url},
                         {QStringLiteral("epg_file"), m_epgFile},
                         {QStringLiteral("channel_image"), m_image},
                         {QStringLiteral("comment"), m_comment},
                         {QStringLiteral("category_id"), m_categoryId},
                         {QStringLiteral("tv_archive_days"), Json(m_archiveDays)},
                         {QStringLiteral("epg"), Json::array()}});
}

} // namespace lunor
