/*
 * Holds the state of one series page: the series record, the details fetched for it and the chosen
 * season. load fetches the details by the record's id and picks a season, and the episode rows are
 * then derived from these two on each read. One changed signal covers the properties, so a change
 * to the state ends by emitting it. Playing looks the row up in the same episode list, resolves
 * its stream address and hands it to the player through the navigator.
 */
#include "screens/series/series_page_state.h"

#include "focusNodes/controller.h"
#include "platform/ui/navigator.h"
#include "screens/player/player_route.h"
#include "screens/series/series_screen_state.h"
#include "services/favourites.h"
#include "services/local_storage.h"
#include "services/sablewave_backend.h"
#include "utils/async.h"
#include "utils/log.h"

#include <algorithm>

namespace lunor {

namespace {

// The lookup and the toggle must use the same kind, or the switch would not show what was stored.
const QString kSeriesKind = QStringLiteral("series");

SeriesPageState::Services defaultServices()
{
    SeriesPageState::Services s;
    s.seriesInfo = [](QString id) { return SablewaveBackend::seriesInfo(std::move(id)); };
    s.episodeStreamUrl = [](const SwEpisode &e) { return SablewaveBackend::episodeStreamUrl(e); };
    s.navigator = []() { return &ui::Navigator::instance(); };
    return s;
}

QString padded(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

SeriesPageState::Services &SeriesPageState::services()
{
    static Services s = defaultServices();
    return s;
}

void SeriesPageState::resetServices()
{
    services() = defaultServices();
}

SeriesPageState::SeriesPageState(QObject *parent) : QObject(parent) {}

SeriesPageState::~SeriesPageState() = default;

void SeriesPageState::setSeries(SwSeries series)
{
    // Only the record is replaced here; load() has to be called to fetch the details for its id.
    m_series = std::move(series);
    Q_EMIT changed();
}

QVariantMap SeriesPageState::seriesValue() const
{
    return series_screen::seriesToMap(m_series);
}

void SeriesPageState::setSeriesValue(const QVariantMap &map)
{
    setSeries(series_screen::seriesFromMap(map));
}

void SeriesPageState::load()
{
    detach(loadTask(), "series details");
}

QCoro::Task<> SeriesPageState::loadTask()
{
    QPointer<SeriesPageState> self(this);
    // An earlier error is cleared and announced before the request, so a retry does not keep
    // showing it.
    m_error = false;
    Q_EMIT changed();
    std::optional<SwSeriesInfo> info;
    try {
        // Both handlers leave info empty, and that emptiness is the one sign of failure checked
        // below.
        info = co_await services().seriesInfo(m_series.id);
    } catch (const std::exception &e) {
        qCDebug(lcApp).noquote() << "Series details error:" << e.what();
    } catch (...) {
        qCDebug(lcApp).noquote() << "Series details error";
    }
    // The page can be destroyed during the request, so this test has to come before members are
    // touched.
    if (!self)
        co_return;
    if (!info) {
        // m_info and the chosen season stay as they were, so details from an earlier successful
        // load remain readable beside the error.
        m_error = true;
        Q_EMIT changed();
        co_return;
    }
    m_info = std::move(info);
    // Each successful load sets the choice afresh, so a reload returns to the first season, or to
    // none when there are no seasons.
    m_selectedSeason = m_info->seasons.empty() ? std::nullopt : std::optional<int>(m_info->seasons.begin()->first);
    Q_EMIT changed();
}

void SeriesPageState::selectSeason(int season)
{
    // The number is not checked against the loaded seasons; an unknown one simply gives an empty
    // episode list.
    if (!m_info || m_selectedSeason == season)
        return;
    m_selectedSeason = season;
    Q_EMIT changed();
}

QString SeriesPageState::cover() const
{
    // The details win only when they have a cover; until then, or when theirs is empty, the
    // record's own is used. plot() follows the same rule.
    return m_info && !m_info->cover.isEmpty() ? m_info->cover : m_series.cover;
}

QString SeriesPageState::plot() const
{
    return m_info && !m_info->plot.isEmpty() ? m_info->plot : m_series.plot;
}

QList<SwEpisode> SeriesPageState::episodes() const
{
    if (!m_info || !m_selectedSeason)
        return {};
    const auto it = m_info->seasons.find(*m_selectedSeason);
    return it == m_info->seasons.end() ? QList<SwEpisode>() : it->second;
}

bool SeriesPageState::favourite() const
{
    return Favourites::instance().isFav(kSeriesKind, m_series.id);
}

QVariantList SeriesPageState::seasonNumbersValue() const
{
    QVariantList out;
    if (m_info) {
        for (int n : m_info->seasonNumbers())
            out.append(n);
    }
    return out;
}

QVariantList SeriesPageState::episodesValue() const
{
    QVariantList out;
    // Rows keep the order of episodes(), because playAt uses the view's row number as an index
    // into that list.
    for (const SwEpisode &e : episodes()) {
        const auto minutes = minutesOf(e.durationSeconds);
        const auto progress = progressOf(e);
        out.append(QVariantMap{{QStringLiteral("number"), e.episodeNumber},
                               {QStringLiteral("title"), e.title},
                               {QStringLiteral("plot"), e.plot},
                               {QStringLiteral("progress"), progress.value_or(-1.0)},
                               {QStringLiteral("minutes"),
                                minutes ? QStringLiteral("%1 min").arg(*minutes) : QString()}});
    }
    return out;
}

QString SeriesPageState::episodeTitle(const QString &seriesName, const SwEpisode &episode)
{
    // Season 1, episode 5, titled "Pilot", of a series named "Example" gives "Example - S01E05
    // Pilot"; a number of three digits is kept whole.
    return seriesName + QStringLiteral(" - S") + padded(episode.season) + QLatin1Char('E')
        + padded(episode.episodeNumber) + QLatin1Char(' ') + episode.title;
}

std::optional<qint64> SeriesPageState::minutesOf(qint64 durationSeconds)
{
    // The division drops the remainder: 3599 seconds give 59 minutes, and 59 seconds give 0 and
    // therefore no value.
    const qint64 minutes = durationSeconds / 60;
    return minutes > 0 ? std::optional<qint64>(minutes) : std::nullopt;
}

std::optional<double> SeriesPageState::progressOf(const SwEpisode &episode)
{
    // Saved positions are looked up by stream address, so the lookup depends on the same function
    // that play() uses.
    const auto point = LocalStorage::getVodPosition(services().episodeStreamUrl(episode));
    if (!point || point->dur <= 0)
        return std::nullopt;
    // A position of 30 in a duration of 120 gives 0.25; one beyond the end is held at 1.0.
    return std::clamp(double(point->pos) / double(point->dur), 0.0, 1.0);
}

void SeriesPageState::playAt(int row)
{
    const QList<SwEpisode> list = episodes();
    // The season may have changed since the view drew the row, so the index is checked against the
    // current list.
    if (row >= 0 && row < list.size())
        play(list.at(row));
}

void SeriesPageState::play(const SwEpisode &episode)
{
    const QString url = services().episodeStreamUrl(episode);
    // Without an address (no credentials) the episode opens nothing.
    if (url.isEmpty())
        return;
    Controller::instance().setLiveMode(false);
    Controller::instance().setSelectedVodIndex(Controller::kNone);
    // An unset function and a null navigator are both accepted; the controller is updated, but no
    // player opens.
    auto navigatorOf = services().navigator;
    if (ui::Navigator *navigator = navigatorOf ? navigatorOf() : nullptr)
        player::openPlayer(*navigator, url, episodeTitle(m_series.name, episode));
}

void SeriesPageState::toggleFavourite()
{
    detach(toggleFavouriteTask(), "series favourite");
}

QCoro::Task<> SeriesPageState::toggleFavouriteTask()
{
    QPointer<SeriesPageState> self(this);
    co_await Favourites::instance().toggle(kSeriesKind, m_series.id);
    // favourite() reads the stored state, so the signal waits until the toggle has finished, and
    // is skipped if the page has gone by then.
    if (self)
        Q_EMIT self->changed();
}

} // namespace lunor
