/*
 * Runs a text search over the lists held by the channel and film providers and opens the chosen
 * hit in the player. Edits pass through the debouncer to setQuery, and from there, like filter
 * changes and provider signals, to refresh. refresh searches with the installed keys, builds
 * missing ones in place for a small catalogue, or starts a worker build that calls refresh again
 * when it ends. Hits move into the results model, which builds a row when the view asks for it.
 * start must run before debounced text or finished builds have an effect, since both check
 * m_mounted.
 */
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
#include "utils/local_days.h"
#include "utils/worker.h"
#include "screens/player/player_route.h"

#include <QCoroTimer>
#include <QLocale>
#include <QPointer>

#include <algorithm>
#include <limits>
#include <utility>

using namespace std::chrono_literals;

namespace lunor {

namespace {

// The two loads have separate try blocks so that a failed playlist still lets the films load.
// Return values are dropped because refresh reads the lists from the providers.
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

// Keys handed back by a build on a worker (a build dropped for a newer one is let go
// on a worker by LatestBuild).
struct BuiltKeys
{
    // A null pointer means that half was not rebuilt, and the installed keys for it stay in place.
    std::shared_ptr<const ChannelIndex> channels;
    std::shared_ptr<const FilmIndex> films;
};

int sizeOf(const ChannelList &channels, const VodList &films)
{
    // A null list counts as zero entries, so this can be called before either list has been
    // loaded.
    return (channels ? int(channels->size()) : 0) + (films ? int(films->size()) : 0);
}

} // namespace

// --- Results model -----------------------------------------------------------------

int SearchResultsModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent has no children. Qt counts rows in int, hence the clamp
    // of the larger hit count.
    return parent.isValid() ? 0 : int(std::min<std::size_t>(m_hits.size(), std::numeric_limits<int>::max()));
}

QVariant SearchResultsModel::data(const QModelIndex &index, int role) const
{
    if (index.row() < 0 || index.row() >= rowCount())
        return {};
    // A view asks for one role at a time, so the row built last is kept and serves the other roles
    // of that row. The cache is keyed by row number alone and has to be cleared whenever m_hits
    // changes.
    if (!m_row || m_row->first != index.row())
        m_row.emplace(index.row(), m_hits.at(std::size_t(index.row())));
    const SearchResult &r = m_row->second;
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
        // A programme on air and results of other types give an empty string here, so only
        // upcoming or past programmes carry a start text.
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

void SearchResultsModel::reset(SearchHits hits)
{
    beginResetModel();
    // The buffers are taken out of the old hits before the rest goes to a worker, so the next
    // search can reuse them. A spare can still be present because search() returns on an empty
    // query before it asks for the buffers.
    SearchHits old = std::exchange(m_hits, std::move(hits));
    releaseOnWorker(std::exchange(m_spare, old.takeBuffers())); // a spare that was not used
    releaseOnWorker(std::move(old));
    m_row.reset();
    endResetModel();
}

void SearchResultsModel::release()
{
    // No model reset is signalled here, unlike in reset(). The destructor calls this once the
    // state is being torn down.
    releaseOnWorker(std::exchange(m_hits, SearchHits{}));
    releaseOnWorker(std::exchange(m_spare, {}));
    m_row.reset();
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
    // Disconnecting and cancelling come first, so no provider signal or delayed edit can start a
    // refresh while the keys are being let go.
    dispose();
    // A large catalogue's keys take a while to free.
    m_results.release();
    releaseOnWorker(std::exchange(m_channels, nullptr));
    releaseOnWorker(std::exchange(m_films, nullptr));
    releaseOnWorker(std::exchange(m_replaced, {}));
}

void SearchScreenState::start()
{
    // A second call would connect the signals twice and run refresh twice for one change.
    if (m_mounted)
        return;
    m_mounted = true;
    // The connections are made before the loads start, so a list published during startLoads is
    // not missed.
    connect(&ListProvider::instance(), &ListNotifier::changed, this, &SearchScreenState::refresh);
    connect(&VodProvider::instance(), &ListNotifier::changed, this, &SearchScreenState::refresh);
    if (services().startLoads)
        services().startLoads();
    refresh(); // a large catalogue already held starts its index now
}

void SearchScreenState::dispose()
{
    // Coroutines still in flight read this flag: a finished index build then skips its refresh,
    // and a confirmed PIN opens nothing.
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
    // The text is captured by value because the edit is applied later, when the field may already
    // hold something else.
    m_debouncer.run([this, text] {
        if (m_mounted)
            setQuery(text);
    });
}

void SearchScreenState::clearQuery()
{
    // Without the cancel, an edit still waiting in the debouncer would put the old text back after
    // the clear.
    m_debouncer.cancel();
    setQuery(QString());
}

void SearchScreenState::refresh()
{
    const ChannelList channels = ListProvider::instance().list();
    const VodList films = VodProvider::instance().list();
    // The limit itself still counts as small: at 2000, 1500 channels with 500 films are indexed in
    // place, and one more film moves the work to a worker.
    const bool large = sizeOf(channels, films) > m_inPlaceIndexLimit;
    // This runs for an empty query too, so the index can be ready before typing starts. A build
    // has two stages to check, m_preparing while guide lists are taken and m_indexBuild
    // afterwards; without both checks each keystroke would start the same build again.
    if (!indexCurrent(channels, films) && large) {
        // The results follow when the worker is done.
        if (!m_indexBuild.runningFor({channels, films}) && m_preparing != std::pair{channels, films})
            detach(buildIndexOnWorker(channels, films, false), "search index");
        return;
    }
    SearchHits hits = search(channels, films);
    if (hits.replacedEntries() > m_replacedEntryLimit) {
        // Many guide lists replaced since the channel keys were built: they are built
        // again. These results stand meanwhile (the replaced lists were searched).
        if (large) {
            if (!m_indexBuild.running() && !m_preparing.first && !m_preparing.second)
                detach(buildIndexOnWorker(channels, films, true), "search index");
        } else {
            // The first hits came from the old keys, so the search is repeated against the new
            // ones before anything is shown.
            installChannels(std::make_shared<const ChannelIndex>(ChannelIndex::build(channels, takeGuides(channels))));
            hits = search(channels, films);
        }
    }
    m_results.reset(std::move(hits));
    Q_EMIT resultsChanged();
}

SearchResult SearchScreenState::result(int row) const
{
    return row >= 0 && row < resultCount() ? m_results.hits().at(std::size_t(row)) : SearchResult{};
}

bool SearchScreenState::indexCurrent(const ChannelList &channels, const VodList &films) const
{
    // Both halves must match; buildIndexOnWorker works out for itself which one differs and
    // rebuilds that one.
    return channels == m_channels->list && films == m_films->list;
}

QCoro::Task<> SearchScreenState::buildIndexOnWorker(ChannelList channels, VodList films, bool rebuildChannels)
{
    // A superseded build returns early without clearing this flag, which then stays set for the
    // newer build. The build that completes clears it.
    if (!m_indexing) {
        m_indexing = true;
        Q_EMIT indexingChanged();
    }
    const bool newChannels = rebuildChannels || channels != m_channels->list;
    const bool newFilms = films != m_films->list;
    // Guide lists are replaced on the UI thread only: take them here, a slice of the
    // channels per turn of the event loop (a list replaced between slices is found by
    // the queries: the count of replacements is taken before the first). The build keeps
    // them with the keys, so nothing of them is let go on this thread afterwards.
    TakenGuides guides;
    if (newChannels) {
        // Each preparation takes a number. A later one raises the counter, and the earlier one
        // sees the mismatch after its next pause and stops.
        const quint64 mine = ++m_prepareRuns;
        m_preparing = {channels, films};
        QPointer<SearchScreenState> self = this;
        guides.replacements = ListModel::guideReplacements();
        const std::size_t count = channels ? channels->size() : 0;
        guides.lists.reserve(count);
        while (true) {
            // The target size grows by one slice per round. With 600 channels and a slice of 256
            // the list reaches 256, 512 and 600, with two pauses between; with no channels the
            // loop ends in its first round.
            takeGuides(channels, guides, std::min(count, guides.lists.size() + m_guideSlice));
            if (guides.lists.size() >= count)
                break;
            // The zero sleep hands control back to the event loop, where this object can be
            // destroyed or another build started. That is why self is tested before the member is
            // read.
            co_await QCoro::sleepFor(0ms);
            if (!self || m_prepareRuns != mine) {
                releaseOnWorker(std::move(guides.lists));
                co_return; // gone, or a newer build was started
            }
        }
        // There is no suspension between here and m_indexBuild.run, so refresh cannot slip in
        // while neither stage reports these lists.
        m_preparing = {};
    }
    auto build = [channels, films, guides = std::move(guides), newChannels, newFilms]() mutable {
        BuiltKeys built;
        if (newChannels)
            built.channels = std::make_shared<const ChannelIndex>(ChannelIndex::build(std::move(channels), std::move(guides)));
        if (newFilms)
            built.films = std::make_shared<const FilmIndex>(FilmIndex::build(std::move(films)));
        return built;
    };
    std::pair<ChannelList, VodList> from{channels, films};
    auto result = co_await m_indexBuild.run(this, std::move(from), std::move(build));
    if (!result)
        co_return; // gone, or a newer build was started (its keys are let go on a worker)
    BuiltKeys &built = *result;
    if (built.channels)
        installChannels(std::move(built.channels));
    if (built.films)
        installFilms(std::move(built.films));
    // The flag is cleared before refresh, because refresh may find newer lists and start another
    // build that sets it again.
    m_indexing = false;
    Q_EMIT indexingChanged();
    if (m_mounted)
        refresh();
}

void SearchScreenState::installChannels(std::shared_ptr<const ChannelIndex> index)
{
    // The old keys go on a worker; the results shown may still hold them, and are freed
    // there too when replaced.
    releaseOnWorker(std::exchange(m_channels, std::move(index)));
    // The replaced guide lists are tracked relative to the old keys, so the record starts empty
    // with the new ones.
    releaseOnWorker(std::exchange(m_replaced, {}));
    ++m_channelKeyBuilds;
    m_titleRebuilds += int(m_channels->keys.size());
}

void SearchScreenState::installFilms(std::shared_ptr<const FilmIndex> index)
{
    releaseOnWorker(std::exchange(m_films, std::move(index)));
    ++m_vodKeyBuilds;
}

void SearchScreenState::ensureIndex(const ChannelList &channels, const VodList &films)
{
    // refresh sends large catalogues to the worker before it gets here. A direct caller of
    // search() gets the build on its own thread, whatever the size.
    if (channels != m_channels->list)
        installChannels(std::make_shared<const ChannelIndex>(ChannelIndex::build(channels, takeGuides(channels))));
    if (films != m_films->list)
        installFilms(std::make_shared<const FilmIndex>(FilmIndex::build(films)));
}

std::optional<QString> SearchScreenState::getEpgTitle(const std::vector<EPG> &entries, qint64 nowMs)
{
    return onAirTitle(entries, nowMs);
}

SearchHits SearchScreenState::search(const ChannelList &channels, const VodList &films)
{
    // Returning before ensureIndex means a small catalogue is not indexed until there is something
    // to look for.
    if (m_query.isEmpty())
        return {};
    ++m_searchRuns;
    ensureIndex(channels, films);
    SearchQuery query;
    query.lowered = m_query.toLower();
    query.nowMs = Clock::instance().wallNowMs();
    // A filter other than these four names leaves all three groups switched off.
    const bool all = m_filter == QLatin1String("All");
    query.channels = all || m_filter == QLatin1String("Channels");
    query.programmes = all || m_filter == QLatin1String("Programs");
    query.films = all || m_filter == QLatin1String("VOD");
    SearchHits hits = findHits(m_channels, m_films, query, m_replaced, &m_titleRebuilds, m_results.takeBuffers());
    // A negative limit is raised to 0 first, as the conversion to size_t would turn it into a huge
    // one.
    hits.setLimit(std::size_t(std::max(0, m_resultLimit)));
    return hits;
}

QString SearchScreenState::formatStartTime(std::optional<qint64> startMs)
{
    if (!startMs)
        return {};
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(*startMs, Qt::LocalTime);
    // Calendar days are counted, not spans of 24 hours: at 23:50, a start at 00:10 is one day away
    // and reads "Tomorrow".
    const qint64 days = local_days::today().daysTo(local.date());
    const QString time = local_days::hourMinute12(local);
    if (days == 0)
        return QStringLiteral("Today ") + time;
    if (days == 1)
        return QStringLiteral("Tomorrow ") + time;
    // From seven days on a weekday name would be ambiguous, so the date is shown. Two to six days
    // ahead, and days already past, fall through to the weekday.
    if (days >= 7)
        return QLocale().toString(local, QStringLiteral("MMM d")) + QLatin1Char(' ') + time;
    return QLocale().toString(local, QStringLiteral("ddd")) + QLatin1Char(' ') + time;
}

void SearchScreenState::open(int row)
{
    // openResult receives its own copy of the row, so results replaced during the PIN prompt do
    // not change what opens.
    if (row >= 0 && row < resultCount())
        detach(openResult(result(row)), "search open");
}

QCoro::Task<> SearchScreenState::openResult(SearchResult result)
{
    if (result.url.isEmpty())
        co_return;
    QPointer<SearchScreenState> self = this;
    const bool live = result.type == QLatin1String("channel") || result.type == QLatin1String("program");
    if (live && LocalStorage::isParentalEnabled() && LocalStorage::isChannelLocked(result.id)) {
        // The prompt wants the channel's name, which a programme result carries in its subtitle.
        const QString name = result.type == QLatin1String("program") ? result.subtitle : result.title;
        const bool ok = co_await services().promptParentalPin(this, name);
        // The screen may be destroyed or disposed of while the prompt is open; self has to be
        // tested before m_mounted is read.
        if (!ok || !self || !m_mounted)
            co_return;
    }
    if (live)
        detach(LocalStorage::incrementChannelOpenCount(result.id), "search open count");
    // Both storage writes are detached, so the player does not wait for them to finish.
    detach(LocalStorage::addRecentlyWatched({result.id, result.title, result.url, result.image, live}),
           "search history");
    Controller::instance().setLiveMode(live);
    if (ui::Navigator *nav = services().navigator())
        player::openPlayer(*nav, result.url, result.title, std::nullopt, true);
}

} // namespace lunor
