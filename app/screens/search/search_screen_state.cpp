#include "screens/search/search_screen_state.h"

#include "focusNodes/controller.h"
#include "platform/ui/navigator.h"
#include "providers/list_provider.h"
#include "providers/vod_provider.h"
#include "screens/signin/pin_dialog.h"
#include "services/catalog_repository.h"
#include "services/image_cache_provider.h"
#include "services/local_storage.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/display_title.h"
#include "utils/local_days.h"
#include "utils/worker.h"
#include "screens/player/player_route.h"

#include <QLocale>
#include <QPointer>

#include <algorithm>

namespace lunor {

namespace {

QCoro::Task<> loadQuietly()
{
    try {
        co_await CatalogRepository::playlist();
    } catch (...) {
    }
    try {
        co_await CatalogRepository::vods();
    } catch (...) {
    }
}

SearchScreenState::Services defaultServices()
{
    SearchScreenState::Services s;
    s.startLoads = [] { detach(loadQuietly(), "search lists"); };
    s.navigator = [] { return &ui::Navigator::instance(); };
    s.promptParentalPin = [](QObject *context, QString name) {
        return pin_dialog::promptParentalPin(context, std::move(name));
    };
    return s;
}

std::vector<EpgList> guidesOf(const ChannelList &channels)
{
    std::vector<EpgList> guides;
    if (channels) {
        guides.reserve(channels->size());
        for (const ListModelPtr &c : *channels)
            guides.push_back(c->epg());
    }
    return guides;
}

int sizeOf(const ChannelList &channels, const VodList &films)
{
    return (channels ? int(channels->size()) : 0) + (films ? int(films->size()) : 0);
}

} // namespace

// --- Keys --------------------------------------------------------------------------

ChannelKeys::ChannelKeys(ListModelPtr channel)
    : m_channel(std::move(channel))
    , m_name(m_channel->name().toLower())
    , m_comment(m_channel->comment().toLower())
{
}

ChannelKeys::ChannelKeys(ListModelPtr channel, EpgList guide, TitlePool &pool)
    : ChannelKeys(std::move(channel))
{
    takeTitles(std::move(guide), pool);
}

void ChannelKeys::takeTitles(EpgList guide, TitlePool &pool)
{
    m_titles.clear();
    if (guide) {
        m_titles.reserve(guide->size());
        for (const EPG &e : *guide)
            m_titles.push_back(pool.idOf(e.title()));
    }
    m_titlesFrom = std::move(guide);
}

int TitlePool::idOf(const QString &title)
{
    const auto it = m_ids.constFind(title);
    if (it != m_ids.constEnd())
        return *it;
    const int id = int(m_lowered.size());
    m_lowered.push_back(title.toLower());
    m_ids.insert(title, id);
    return id;
}

void TitlePool::clear()
{
    m_ids.clear();
    m_lowered.clear();
}

const std::vector<int> &ChannelKeys::epgTitles(TitlePool &pool, int *rebuilds)
{
    EpgList current = m_channel->epg();
    if (current != m_titlesFrom) {
        takeTitles(std::move(current), pool);
        if (rebuilds)
            ++*rebuilds;
    }
    return m_titles;
}

// --- Results model -----------------------------------------------------------------

int SearchResultsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_results.size());
}

QVariant SearchResultsModel::data(const QModelIndex &index, int role) const
{
    if (index.row() < 0 || index.row() >= int(m_results.size()))
        return {};
    const SearchResult &r = m_results[std::size_t(index.row())];
    switch (role) {
    case TitleRole:
        return r.title;
    case SubtitleRole:
        return r.subtitle;
    case ImageRole:
        return CachedImageProvider::sourceFor(r.image);
    case TypeRole:
        return r.type;
    case LiveRole:
        return r.isLive;
    case StartTextRole:
        return r.type == QLatin1String("program") && !r.isLive ? SearchScreenState::formatStartTime(r.start) : QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> SearchResultsModel::roleNames() const
{
    return {{TitleRole, "title"}, {SubtitleRole, "subtitle"}, {ImageRole, "image"},
            {TypeRole, "type"},   {LiveRole, "isLive"},       {StartTextRole, "startText"}};
}

void SearchResultsModel::reset(std::vector<SearchResult> results)
{
    beginResetModel();
    m_results = std::move(results);
    endResetModel();
}

// --- State -------------------------------------------------------------------------

SearchScreenState::Services &SearchScreenState::services()
{
    static Services s = defaultServices();
    return s;
}

void SearchScreenState::resetServices()
{
    services() = defaultServices();
}

SearchScreenState::SearchScreenState(QObject *parent)
    : QObject(parent)
    , m_results(this)
{
}

SearchScreenState::~SearchScreenState()
{
    dispose();
}

void SearchScreenState::start()
{
    if (m_mounted)
        return;
    m_mounted = true;
    connect(&ListProvider::instance(), &ListNotifier::changed, this, &SearchScreenState::refresh);
    connect(&VodProvider::instance(), &ListNotifier::changed, this, &SearchScreenState::refresh);
    if (services().startLoads)
        services().startLoads();
    refresh(); // a large catalogue already held starts its index now
}

void SearchScreenState::dispose()
{
    m_mounted = false;
    m_debouncer.cancel();
    disconnect(&ListProvider::instance(), nullptr, this, nullptr);
    disconnect(&VodProvider::instance(), nullptr, this, nullptr);
}

void SearchScreenState::setFilter(const QString &filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    Q_EMIT filterChanged();
    refresh();
}

void SearchScreenState::setQuery(const QString &q)
{
    m_query = q;
    Q_EMIT queryChanged();
    refresh();
}

void SearchScreenState::textEdited(const QString &text)
{
    m_debouncer.run([this, text] {
        if (m_mounted)
            setQuery(text);
    });
}

void SearchScreenState::clearQuery()
{
    m_debouncer.cancel();
    setQuery(QString());
}

void SearchScreenState::refresh()
{
    const ChannelList channels = ListProvider::instance().list();
    const VodList films = VodProvider::instance().list();
    if (!indexCurrent(channels, films) && sizeOf(channels, films) > m_inPlaceIndexLimit) {
        // The results follow when the worker is done.
        if (!m_indexBuild.runningFor({channels, films}))
            detach(buildIndexOnWorker(channels, films), "search index");
        return;
    }
    m_results.reset(search(channels, films));
    Q_EMIT resultsChanged();
}

bool SearchScreenState::indexCurrent(const ChannelList &channels, const VodList &films) const
{
    return channels == m_channels.list && films == m_films.list;
}

QCoro::Task<> SearchScreenState::buildIndexOnWorker(ChannelList channels, VodList films)
{
    if (!m_indexing) {
        m_indexing = true;
        Q_EMIT indexingChanged();
    }
    const bool newChannels = channels != m_channels.list;
    const bool newFilms = films != m_films.list;
    // Guide lists are replaced on the UI thread only: take them here.
    std::vector<EpgList> guides = newChannels ? guidesOf(channels) : std::vector<EpgList>{};
    auto build = [channels, films, guides = std::move(guides), newChannels, newFilms] {
        std::pair<std::optional<ChannelIndex>, std::optional<FilmIndex>> built;
        if (newChannels)
            built.first = buildChannelIndex(channels, guides);
        if (newFilms)
            built.second = buildFilmIndex(films);
        return built;
    };
    std::pair<ChannelList, VodList> from{channels, films};
    auto result = co_await m_indexBuild.run(this, std::move(from), std::move(build));
    if (!result)
        co_return; // gone, or a newer build was started
    auto &built = *result;
    if (built.first)
        installChannels(std::move(*built.first));
    if (built.second)
        installFilms(std::move(*built.second));
    m_indexing = false;
    Q_EMIT indexingChanged();
    if (m_mounted)
        refresh();
}

ChannelIndex SearchScreenState::buildChannelIndex(ChannelList channels, const std::vector<EpgList> &guides)
{
    ChannelIndex index;
    if (channels) {
        index.keys.reserve(channels->size());
        for (std::size_t i = 0; i < channels->size(); ++i)
            index.keys.emplace_back((*channels)[i], i < guides.size() ? guides[i] : EpgList{}, index.pool);
    }
    index.list = std::move(channels);
    return index;
}

FilmIndex SearchScreenState::buildFilmIndex(VodList films)
{
    FilmIndex index;
    if (films) {
        index.keys.reserve(films->size());
        for (const VodModel &f : *films)
            index.keys.push_back({&f, f.name().toLower(), f.category().toLower(), f.description().toLower()});
    }
    index.list = std::move(films);
    return index;
}

void SearchScreenState::installChannels(ChannelIndex index)
{
    m_channels = std::move(index);
    ++m_channelKeyBuilds;
    m_titleRebuilds += int(m_channels.keys.size());
}

void SearchScreenState::installFilms(FilmIndex index)
{
    m_films = std::move(index);
    ++m_vodKeyBuilds;
}

void SearchScreenState::ensureIndex(const ChannelList &channels, const VodList &films)
{
    if (channels != m_channels.list)
        installChannels(buildChannelIndex(channels, guidesOf(channels)));
    if (films != m_films.list)
        installFilms(buildFilmIndex(films));
}

std::optional<QString> SearchScreenState::getEpgTitle(const std::vector<EPG> &entries, qint64 nowMs)
{
    for (const EPG &e : entries) {
        const auto start = e.startMs();
        const auto stop = e.stopMs();
        if (start && stop && *start <= nowMs && nowMs <= *stop)
            return e.title();
    }
    return std::nullopt;
}

std::vector<SearchResult> SearchScreenState::search(const ChannelList &channels, const VodList &films)
{
    if (m_query.isEmpty())
        return {};
    ++m_searchRuns;
    ensureIndex(channels, films);
    const QString q = m_query.toLower();
    const qint64 now = Clock::instance().wallNowMs();
    const bool all = m_filter == QLatin1String("All");
    const bool wantChannels = all || m_filter == QLatin1String("Channels");
    const bool wantProgrammes = all || m_filter == QLatin1String("Programs");
    const bool wantFilms = all || m_filter == QLatin1String("VOD");
    const std::size_t limit = std::size_t(std::max(0, m_resultLimit));

    // The walk keeps only what can be among the first `limit` results: the first
    // programmes on air (rank 0, equal among themselves), the earliest other programmes
    // (rank 1, by start, then walk order) and the first channels and films (rank 2).
    struct Entry
    {
        std::size_t channel;
        std::size_t entry;
    };
    struct Upcoming
    {
        qint64 start;
        std::size_t seq;
        Entry at;
        bool operator<(const Upcoming &o) const { return start != o.start ? start < o.start : seq < o.seq; }
    };
    struct Other
    {
        bool film;
        std::size_t index;
    };
    std::vector<Entry> onAir;
    std::vector<Upcoming> upcoming; // a max-heap of at most `limit`
    std::vector<Other> others;
    std::vector<EpgList> guides(m_channels.keys.size());
    std::size_t seq = 0;

    // Each distinct programme title is tested once per query.
    std::vector<char> titleHit;
    if (wantProgrammes) {
        for (ChannelKeys &keys : m_channels.keys)
            keys.epgTitles(m_channels.pool, &m_titleRebuilds);
        const std::vector<QString> &lowered = m_channels.pool.lowered();
        titleHit.resize(lowered.size());
        for (std::size_t i = 0; i < lowered.size(); ++i)
            titleHit[i] = lowered[i].contains(q) ? 1 : 0;
    }
    if (wantChannels || wantProgrammes) {
        for (std::size_t ci = 0; ci < m_channels.keys.size(); ++ci) {
            ChannelKeys &keys = m_channels.keys[ci];
            const ListModel &c = *keys.channel();
            if (wantChannels && others.size() < limit
                && (keys.name().contains(q) || c.number().contains(q) || keys.comment().contains(q)))
                others.push_back({false, ci});
            if (!wantProgrammes)
                continue;
            const EpgList entries = c.epg();
            guides[ci] = entries;
            const std::vector<int> &titles = keys.epgTitles(m_channels.pool, &m_titleRebuilds);
            for (std::size_t i = 0; i < titles.size(); ++i) {
                if (!titleHit[std::size_t(titles[i])])
                    continue;
                const EPG &e = (*entries)[i];
                const auto start = e.startMs();
                const auto stop = e.stopMs();
                if (start && stop && *stop < now)
                    continue;
                if (start && stop && *start <= now && now <= *stop) {
                    if (onAir.size() < limit)
                        onAir.push_back({ci, i});
                    continue;
                }
                const Upcoming u{start.value_or(0), seq++, {ci, i}};
                if (upcoming.size() < limit) {
                    upcoming.push_back(u);
                    std::push_heap(upcoming.begin(), upcoming.end());
                } else if (limit > 0 && u < upcoming.front()) {
                    std::pop_heap(upcoming.begin(), upcoming.end());
                    upcoming.back() = u;
                    std::push_heap(upcoming.begin(), upcoming.end());
                }
            }
        }
    }
    if (wantFilms) {
        for (std::size_t fi = 0; fi < m_films.keys.size() && others.size() < limit; ++fi) {
            const VodKeys &keys = m_films.keys[fi];
            if (keys.name.contains(q) || keys.category.contains(q) || keys.description.contains(q))
                others.push_back({true, fi});
        }
    }
    std::sort_heap(upcoming.begin(), upcoming.end());

    // The results themselves, for the kept hits only.
    std::vector<SearchResult> out;
    out.reserve(std::min(limit, onAir.size() + upcoming.size() + others.size()));
    const auto programme = [&](const Entry &at, bool live) {
        const ListModel &c = *m_channels.keys[at.channel].channel();
        const EPG &e = (*guides[at.channel])[at.entry];
        out.push_back({c.id(), e.title(), display_title::displayTitle(c.number(), c.name()), c.image(), c.url(),
                       QStringLiteral("program"), live, e.startMs()});
    };
    for (const Entry &at : onAir)
        programme(at, true);
    for (const Upcoming &u : upcoming)
        programme(u.at, false);
    for (const Other &o : others) {
        if (o.film) {
            const VodModel &f = *m_films.keys[o.index].film;
            out.push_back({f.id(), display_title::displayTitle(f.number(), f.name()),
                           f.category().isEmpty() ? f.description() : f.category(), f.logo(), f.url(),
                           QStringLiteral("vod"), false, std::nullopt});
        } else {
            const ListModel &c = *m_channels.keys[o.index].channel();
            const std::optional<QString> onAirTitle = getEpgTitle(*c.epg(), now);
            out.push_back({c.id(), display_title::displayTitle(c.number(), c.name()), onAirTitle.value_or(c.comment()),
                           c.image(), c.url(), QStringLiteral("channel"), onAirTitle.has_value(), std::nullopt});
        }
    }
    if (out.size() > limit)
        out.resize(limit);
    return out;
}

QString SearchScreenState::formatStartTime(std::optional<qint64> startMs)
{
    if (!startMs)
        return {};
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(*startMs, Qt::LocalTime);
    const qint64 days = local_days::today().daysTo(local.date());
    const QString time = local_days::hourMinute12(local);
    if (days == 0)
        return QStringLiteral("Today ") + time;
    if (days == 1)
        return QStringLiteral("Tomorrow ") + time;
    if (days >= 7)
        return QLocale().toString(local, QStringLiteral("MMM d")) + QLatin1Char(' ') + time;
    return QLocale().toString(local, QStringLiteral("ddd")) + QLatin1Char(' ') + time;
}

void SearchScreenState::open(int row)
{
    const auto &all = m_results.results();
    if (row >= 0 && row < int(all.size()))
        detach(openResult(all[std::size_t(row)]), "search open");
}

QCoro::Task<> SearchScreenState::openResult(SearchResult result)
{
    if (result.url.isEmpty())
        co_return;
    QPointer<SearchScreenState> self = this;
    const bool live = result.type == QLatin1String("channel") || result.type == QLatin1String("program");
    if (live && LocalStorage::isParentalEnabled() && LocalStorage::isChannelLocked(result.id)) {
        const QString name = result.type == QLatin1String("program") ? result.subtitle : result.title;
        const bool ok = co_await services().promptParentalPin(this, name);
        if (!ok || !self || !m_mounted)
            co_return;
    }
    if (live)
        detach(LocalStorage::incrementChannelOpenCount(result.id), "search open count");
    detach(LocalStorage::addRecentlyWatched({result.id, result.title, result.url, result.image, live}),
           "search history");
    Controller::instance().setLiveMode(live);
    if (ui::Navigator *nav = services().navigator())
        player::openPlayer(*nav, result.url, result.title, std::nullopt, true);
}

} // namespace lunor
