#include "services/sablewave_logic.h"

#include "services/sablewave_backend.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <vector>

namespace lunor::sablewave_logic {

std::optional<qint64> readInt(const Json &value)
{
    if (value.isNull())
        return std::nullopt;
    QString text = value.text();
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        text.truncate(dot);
    text = text.trimmed();
    if (text.startsWith(QLatin1Char('+')))
        text.remove(0, 1);
    if (text.isEmpty())
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && !(i == 0 && c == QLatin1Char('-')))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

qint64 toInt(const Json &value)
{
    return readInt(value).value_or(0);
}

std::optional<qint64> readEpochSeconds(const Json &value)
{
    const std::optional<qint64> seconds = readInt(value);
    if (!seconds || *seconds < kMinEpochSeconds || *seconds > kMaxEpochSeconds)
        return std::nullopt;
    return seconds;
}

std::optional<qint64> offsetFromServerClock(const QString &wallClock, std::optional<qint64> epochSeconds)
{
    if (!epochSeconds || *epochSeconds < kMinEpochSeconds || *epochSeconds > kMaxEpochSeconds)
        return std::nullopt;
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})[ T](\\d{2}):(\\d{2}):(\\d{2})"));
    const QRegularExpressionMatch match = pattern.match(wallClock.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const qint64 wall = QDateTime(date, time, QTimeZone::utc()).toSecsSinceEpoch();
    const double quarters = std::round(double(wall - *epochSeconds) / 900.0);
    return qint64(quarters) * 900;
}

namespace {

// A map member as text, trimmed or not; empty when absent or null.
QString textOf(const Json &map, QStringView key, bool trim = false)
{
    const QString text = map.textOf(key);
    return trim ? text.trimmed() : text;
}

bool hasMember(const Json &value, QStringView key)
{
    if (!value.isObject())
        return false;
    const Json *member = value.find(key);
    return member && !member->isNull();
}

const Json &memberMap(const Json &value, QStringView key)
{
    static const Json empty = Json::object();
    if (!value.isObject())
        return empty;
    const Json &member = value[key];
    return member.isObject() ? member : empty;
}

// "h:mm:ss" (hours any number of digits) as seconds, 0 otherwise or when longer than
// any episode can be.
qint64 clockDuration(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d+):(\\d{2}):(\\d{2})$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const qint64 hours = match.captured(1).toLongLong(&ok);
    if (!ok || hours > kMaxDurationSeconds / 3600)
        return 0;
    const qint64 seconds = hours * 3600 + match.captured(2).toLongLong() * 60 + match.captured(3).toLongLong();
    return seconds <= kMaxDurationSeconds ? seconds : 0;
}

// A season or episode number, 0 when unreadable or out of range.
int smallNumber(const Json &value)
{
    const qint64 number = toInt(value);
    return number >= -kMaxSeasonOrEpisode && number <= kMaxSeasonOrEpisode ? int(number) : 0;
}

SwEpisode readEpisode(const Json &item, int filingSeason)
{
    const Json &info = memberMap(item, u"info");
    SwEpisode episode;
    episode.id = item.textOf(u"id");
    const int ownSeason = smallNumber(item[u"season"]);
    episode.season = ownSeason > 0 ? ownSeason : filingSeason;
    episode.episodeNumber = smallNumber(item[u"episode_num"]);
    episode.title = textOf(item, u"title", true);
    if (episode.title.isEmpty())
        episode.title = QStringLiteral("Episode %1").arg(episode.episodeNumber);
    episode.extension = item.textOf(u"container_extension");
    if (episode.extension.isEmpty())
        episode.extension = QStringLiteral("mp4");
    const qint64 seconds = toInt(info[u"duration_secs"]);
    episode.durationSeconds =
        seconds > 0 && seconds <= kMaxDurationSeconds ? seconds : clockDuration(info.textOf(u"duration"));
    episode.plot = info.textOf(u"plot");
    return episode;
}

void fileSeason(std::map<int, QList<SwEpisode>> &seasons, const Json &items, int filingSeason)
{
    if (!items.isArray())
        return;
    for (const Json &item : items.items()) {
        if (!hasMember(item, u"id"))
            continue;
        SwEpisode episode = readEpisode(item, filingSeason);
        seasons[episode.season].append(std::move(episode));
    }
}

} // namespace

QList<SwCategory> parseCategories(const Json &value)
{
    QList<SwCategory> categories;
    if (!value.isArray())
        return categories;
    for (const Json &item : value.items()) {
        if (hasMember(item, u"category_id"))
            categories.append(SwCategory{item.textOf(u"category_id"), textOf(item, u"category_name", true)});
    }
    return categories;
}

QList<SwSeries> parseSeriesList(const Json &value)
{
    QList<SwSeries> list;
    if (!value.isArray())
        return list;
    for (const Json &item : value.items()) {
        if (!hasMember(item, u"series_id"))
            continue;
        SwSeries series;
        series.id = item.textOf(u"series_id");
        series.name = textOf(item, u"name", true);
        series.cover = item.textOf(u"cover");
        series.plot = item.textOf(u"plot");
        series.categoryId = item.textOf(u"category_id");
        const Json *modified = item.find(u"last_modified");
        series.modifiedAt = toInt(modified ? *modified : item[u"added"]);
        list.append(std::move(series));
    }
    return list;
}

SwSeriesInfo parseSeriesInfo(const Json &value)
{
    SwSeriesInfo result;
    const Json &info = memberMap(value, u"info");
    result.cover = info.textOf(u"cover");
    if (result.cover.isEmpty()) {
        const Json &backdrops = info[u"backdrop_path"];
        if (backdrops.isArray() && backdrops.size() > 0)
            result.cover = backdrops.at(0).text();
    }
    result.plot = info.textOf(u"plot");
    result.genre = info.textOf(u"genre");

    const Json &episodes = value.isObject() ? value[u"episodes"] : Json();
    if (episodes.isObject()) {
        for (const Json::Member &season : episodes.members())
            fileSeason(result.seasons, season.second, std::max(1, smallNumber(Json(season.first))));
    } else if (episodes.isArray()) {
        int number = 0;
        for (const Json &season : episodes.items())
            fileSeason(result.seasons, season, ++number);
    }
    for (auto &season : result.seasons) {
        std::stable_sort(season.second.begin(), season.second.end(),
                         [](const SwEpisode &a, const SwEpisode &b) { return a.episodeNumber < b.episodeNumber; });
    }
    return result;
}

QList<SwSeries> newestSeries(const QList<SwSeries> &series)
{
    // Only the first ten of the order are needed: positions are ranked (equal times
    // keep the list's order) and only those ten series are copied.
    std::vector<int> order(size_t(series.size()));
    for (int i = 0; i < int(order.size()); ++i)
        order[size_t(i)] = i;
    const size_t wanted = std::min<size_t>(10, order.size());
    std::partial_sort(order.begin(), order.begin() + std::ptrdiff_t(wanted), order.end(), [&](int a, int b) {
        const qint64 ta = series[a].modifiedAt;
        const qint64 tb = series[b].modifiedAt;
        return ta != tb ? ta > tb : a < b;
    });
    QList<SwSeries> out;
    out.reserve(qsizetype(wanted));
    for (size_t i = 0; i < wanted; ++i)
        out.append(series[order[i]]);
    return out;
}

namespace {

// The rating of a film for the rated-films rail: "rating_5based", else "rating".
double filmRating(const Json &film)
{
    const Json *fiveBased = film.find(u"rating_5based");
    const Json &rating = fiveBased && !fiveBased->isNull() ? *fiveBased : film[u"rating"];
    bool ok = false;
    const double value = rating.text().trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

// A decimal number cut to a whole number; none when unreadable.
std::optional<qint64> wholeNumber(const Json &value)
{
    if (value.isNull())
        return std::nullopt;
    bool ok = false;
    const double number = value.text().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number) || std::fabs(number) > 9e18)
        return std::nullopt;
    return qint64(std::trunc(number));
}

struct RailCandidate {
    const Json *item;
    double key;
};

} // namespace

std::optional<QString> homeSectionAction(qint64 type)
{
    if (type == 4)
        return QStringLiteral("get_live_streams");
    if (type == 1 || type == 2)
        return QStringLiteral("get_vod_streams");
    return std::nullopt;
}

Json homeSectionRows(qint64 type, qint64 limit, const Json &live, const Json &films)
{
    Json rows = Json::array();
    if (type != 1 && type != 2 && type != 4)
        return rows;
    const Json &source = type == 4 ? live : films;
    if (!source.isArray())
        return rows;
    std::vector<RailCandidate> candidates;
    for (const Json &item : source.items()) {
        if (!hasMember(item, u"stream_id"))
            continue;
        if (type == 1) {
            const double rating = filmRating(item);
            if (rating > 0)
                candidates.push_back({&item, -rating});
        } else if (type == 2) {
            candidates.push_back({&item, -double(wholeNumber(item[u"added"]).value_or(0))});
        } else {
            const qint64 number = wholeNumber(item[u"num"]).value_or(0);
            candidates.push_back({&item, double(number == 0 ? kUnnumbered : number)});
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const RailCandidate &a, const RailCandidate &b) { return a.key < b.key; });
    const std::size_t count = std::min<std::size_t>(candidates.size(), std::size_t(std::max<qint64>(0, limit)));
    for (std::size_t i = 0; i < count; ++i) {
        const Json &item = *candidates[i].item;
        const QString logo = item.textOf(u"stream_icon");
        rows.append(Json::object({{QStringLiteral("id"), item.textOf(u"stream_id")},
                                  {QStringLiteral("name"), item.textOf(u"name")},
                                  {QStringLiteral("logo"), logo.isEmpty() ? Json() : Json(logo)},
                                  {QStringLiteral("url"), QString()}}));
    }
    return rows;
}

QString streamAddress(const QByteArray &origin, QByteArrayView kind, const QString &user, const QString &password,
                      const QString &id, const QString &extension)
{
    if (origin.isEmpty())
        return QString();
    const QByteArray address = origin + '/' + kind.toByteArray() + '/' + SablewaveBackend::encodePathComponent(user) + '/'
                               + SablewaveBackend::encodePathComponent(password) + '/'
                               + SablewaveBackend::encodePathComponent(id) + '.'
                               + SablewaveBackend::encodePathComponent(extension);
    return QString::fromLatin1(address);
}

QByteArray encodedOrigin()
{
    const QUrl origin = SablewaveBackend::origin();
    return origin.isEmpty() ? QByteArray() : origin.toEncoded();
}

QString episodeUrl(const QString &user, const QString &password, const SwEpisode &episode)
{
    return streamAddress(encodedOrigin(), "series", user, password, episode.id, episode.extension);
}

} // namespace lunor::sablewave_logic
