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

int rank(const SearchResult &r)
{
    if (r.type == QLatin1String("program"))
        return r.isLive ? 0 : 1;
    return 2;
}

} // namespace

// --- Keys --------------------------------------------------------------------------

ChannelKeys::ChannelKeys(ListModelPtr channel)
    : m_channel(std::move(channel))
    , m_name(m_channel->name().toLower())
    , m_comment(m_channel->comment().toLower())
{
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
    const EpgList current = m_channel->epg();
    if (current != m_titlesFrom) {
        m_titles.clear();
        m_titles.reserve(current->size());
        for (const EPG &e : *current)
            m_titles.push_back(pool.idOf(e.title()));
        m_titlesFrom = current;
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
    m_results.reset(search(ListProvider::instance().list(), VodProvider::instance().list()));
    Q_EMIT resultsChanged();
}

void SearchScreenState::ensureIndex(const ChannelList &channels, const VodList &films)
{
    if (channels != m_lastChannels) {
        m_channelKeys.clear();
        if (channels) {
            m_channelKeys.reserve(channels->size());
            for (const ListModelPtr &c : *channels)
                m_channelKeys.emplace_back(c);
        }
        m_titlePool.clear();
        m_lastChannels = channels;
        ++m_channelKeyBuilds;
    }
    if (films != m_lastFilms) {
        m_vodKeys.clear();
        if (films) {
            m_vodKeys.reserve(films->size());
            for (const VodModel &f : *films)
                m_vodKeys.push_back({&f, f.name().toLower(), f.category().toLower(), f.description().toLower()});
        }
        m_lastFilms = films;
        ++m_vodKeyBuilds;
    }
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
    std::vector<SearchResult> out;
    // Each distinct programme title is tested once per query.
    std::vector<char> titleHit;
    if (wantProgrammes) {
        for (ChannelKeys &keys : m_channelKeys)
            keys.epgTitles(m_titlePool, &m_titleRebuilds);
        const std::vector<QString> &lowered = m_titlePool.lowered();
        titleHit.resize(lowered.size());
        for (std::size_t i = 0; i < lowered.size(); ++i)
            titleHit[i] = lowered[i].contains(q) ? 1 : 0;
    }
    if (wantChannels || wantProgrammes) {
        for (ChannelKeys &keys : m_channelKeys) {
            const ListModel &c = *keys.channel();
            const QString title = display_title::displayTitle(c.number(), c.name());
            if (wantChannels
                && (keys.name().contains(q) || c.number().contains(q) || keys.comment().contains(q))) {
                const std::optional<QString> onAir = getEpgTitle(*c.epg(), now);
                out.push_back({c.id(), title, onAir.value_or(c.comment()), c.image(), c.url(),
                               QStringLiteral("channel"), onAir.has_value(), std::nullopt});
            }
            if (!wantProgrammes)
                continue;
            const EpgList entries = c.epg();
            const std::vector<int> &titles = keys.epgTitles(m_titlePool, &m_titleRebuilds);
            for (std::size_t i = 0; i < titles.size(); ++i) {
                if (!titleHit[std::size_t(titles[i])])
                    continue;
                const EPG &e = (*entries)[i];
                const auto start = e.startMs();
                const auto stop = e.stopMs();
                if (start && stop && *stop < now)
                    continue;
                const bool live = start && stop && *start <= now && now <= *stop;
                out.push_back({c.id(), e.title(), title, c.image(), c.url(), QStringLiteral("program"), live, start});
            }
        }
    }
    if (wantFilms) {
        for (const VodKeys &keys : m_vodKeys) {
            if (!(keys.name.contains(q) || keys.category.contains(q) || keys.description.contains(q)))
                continue;
            const VodModel &f = *keys.film;
            out.push_back({f.id(), display_title::displayTitle(f.number(), f.name()),
                           f.category().isEmpty() ? f.description() : f.category(), f.logo(), f.url(),
                           QStringLiteral("vod"), false, std::nullopt});
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const SearchResult &a, const SearchResult &b) {
        const int ra = rank(a);
        const int rb = rank(b);
        if (ra != rb)
            return ra < rb;
        if (ra == 1)
            return a.start.value_or(0) < b.start.value_or(0);
        return false;
    });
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
