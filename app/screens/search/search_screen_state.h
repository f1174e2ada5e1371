#pragma once
// SearchScreenState: search over what the client holds (the view is search_screen.qml,
// "SearchScreen"): channels, the programmes in their guide entries and films.
//
// - The field is debounced (250 ms); the query is the field text, not trimmed; the
//   match is on the lower-cased query against lower-cased keys of the records (never
//   against drawn text).
// - Keys are cached per list object (search_index.h): a new channel list rebuilds the
//   channel keys, a new film list the film keys, and a channel's lower-cased titles are
//   taken again only when its guide list has been replaced. Typing never lowers the
//   catalogue again. The programmes are found through their distinct titles.
// - Keys of a large catalogue are built on a worker from the published lists (which
//   are not changed after publication; the guide lists are taken on the UI thread
//   first, a slice of channels per turn of the event loop) and installed when ready,
//   if the lists are still the ones shown; a small one is indexed in place. Until a
//   new index is in, the results stay as they were. When a search meets many guide
//   lists replaced since the keys were built, the channel keys are built again the
//   same way. Keys and results that are let go are freed on a worker.
// - Ranking: programmes on air, then the other programmes by start (none first), then
//   channels and films. Every result is listed (rows are built as the list shows
//   them); a lower limit (setResultLimit) keeps the first results of that order.
// - Opening a result replaces the search screen with the player.
//
// Everything runs on the UI event loop; times come from lunor::Clock.

#include "screens/search/search_index.h"
#include "utils/debouncer.h"
#include "utils/worker.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>

#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace lunor {

namespace ui {
class Navigator;
}

class SearchResultsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles { TitleRole = Qt::UserRole + 1, SubtitleRole, ImageRole, TypeRole, LiveRole, StartTextRole };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // The old hits (and the keys only they still hold) are freed on a worker; their
    // lists are kept for the next search (takeBuffers).
    void reset(SearchHits hits);
    void release();
    const SearchHits &hits() const { return m_hits; }
    HitBuffers takeBuffers() { return std::exchange(m_spare, {}); }

private:
    SearchHits m_hits;
    HitBuffers m_spare;
    mutable std::optional<std::pair<int, SearchResult>> m_row; // the row built last
};

class SearchScreenState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString query READ query NOTIFY queryChanged)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
    Q_PROPERTY(QAbstractItemModel *results READ resultsModel CONSTANT)
    Q_PROPERTY(int resultCount READ resultCount NOTIFY resultsChanged)
    // A new index is being built on a worker.
    Q_PROPERTY(bool indexing READ indexing NOTIFY indexingChanged)

public:
    static constexpr std::chrono::milliseconds kDebounce{250};
    // No limit on the number of results.
    static constexpr int kResultLimit = std::numeric_limits<int>::max();
    // Catalogues with more channels and films than this are indexed on a worker.
    static constexpr int kInPlaceIndexLimit = 2000;
    // Channels whose guide lists are taken for a build on a worker per turn of the event loop.
    static constexpr std::size_t kGuideSlice = 256;
    // Guide entries of lists replaced after the channel keys were built that are searched
    // beside the keys; beyond this the channel keys are built again.
    static constexpr std::size_t kReplacedEntryLimit = 65'536;

    struct Services
    {
        std::function<void()> startLoads;
        std::function<ui::Navigator *()> navigator;
        std::function<QCoro::Task<bool>(QObject *context, QString channelName)> promptParentalPin;
    };
    static Services &services();
    static void resetServices();

    explicit SearchScreenState(QObject *parent = nullptr);
    ~SearchScreenState() override;

    void classBegin() override {}
    void componentComplete() override { start(); }
    void start();
    void dispose();

    QString query() const { return m_query; }
    QString filter() const { return m_filter; }
    void setFilter(const QString &filter);
    QAbstractItemModel *resultsModel() { return &m_results; }
    // Every result row, built (for tests); result(row) builds one.
    std::vector<SearchResult> results() const { return m_results.hits().all(); }
    SearchResult result(int row) const;
    int resultCount() const { return m_results.rowCount(); }
    bool indexing() const { return m_indexing; }

    // Every change of the field text.
    Q_INVOKABLE void textEdited(const QString &text);
    // The clear button: no pending debounce, empty query at once.
    Q_INVOKABLE void clearQuery();
    Q_INVOKABLE void open(int row);
    QCoro::Task<> openResult(SearchResult result);

    void ensureIndex(const ChannelList &channels, const VodList &films);
    SearchHits search(const ChannelList &channels, const VodList &films);
    // The search with the current lists, into the results model.
    void refresh();

    static std::optional<QString> getEpgTitle(const std::vector<EPG> &entries, qint64 nowMs);
    static QString formatStartTime(std::optional<qint64> startMs);

    // For tests and benchmarks.
    void setQuery(const QString &q);
    int channelKeyBuilds() const { return m_channelKeyBuilds; }
    int vodKeyBuilds() const { return m_vodKeyBuilds; }
    int titleRebuilds() const { return m_titleRebuilds; }
    int searchRuns() const { return m_searchRuns; }
    // Walks of the channels for guide lists replaced since the installed keys were built.
    int guideWalks() const { return m_replaced.walks; }
    void setResultLimit(int limit) { m_resultLimit = limit; }
    void setInPlaceIndexLimit(int limit) { m_inPlaceIndexLimit = limit; }
    void setReplacedEntryLimit(std::size_t limit) { m_replacedEntryLimit = limit; }
    void setGuideSlice(std::size_t channels) { m_guideSlice = std::max<std::size_t>(1, channels); }
    // What the installed keys hold, in bytes.
    std::size_t channelIndexBytes() const { return m_channels->memoryBytes(); }
    std::size_t filmIndexBytes() const { return m_films->memoryBytes(); }

Q_SIGNALS:
    void queryChanged();
    void filterChanged();
    void resultsChanged();
    void indexingChanged();

private:
    bool indexCurrent(const ChannelList &channels, const VodList &films) const;
    void installChannels(std::shared_ptr<const ChannelIndex> index);
    void installFilms(std::shared_ptr<const FilmIndex> index);
    QCoro::Task<> buildIndexOnWorker(ChannelList channels, VodList films, bool rebuildChannels);

    QString m_query;
    QString m_filter = QStringLiteral("All");
    Debouncer m_debouncer{kDebounce};
    bool m_mounted = false;
    std::shared_ptr<const ChannelIndex> m_channels = std::make_shared<const ChannelIndex>();
    std::shared_ptr<const FilmIndex> m_films = std::make_shared<const FilmIndex>();
    ReplacedGuides m_replaced;
    bool m_indexing = false;
    LatestBuild<std::pair<ChannelList, VodList>> m_indexBuild;
    std::pair<ChannelList, VodList> m_preparing; // the lists whose guide lists are being taken
    quint64 m_prepareRuns = 0;
    std::size_t m_guideSlice = kGuideSlice;
    int m_resultLimit = kResultLimit;
    int m_inPlaceIndexLimit = kInPlaceIndexLimit;
    std::size_t m_replacedEntryLimit = kReplacedEntryLimit;
    SearchResultsModel m_results;
    int m_channelKeyBuilds = 0;
    int m_vodKeyBuilds = 0;
    int m_titleRebuilds = 0;
    int m_searchRuns = 0;
};

} // namespace lunor
