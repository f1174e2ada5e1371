#pragma once
// SearchScreenState: search over what the client holds (the view is search_screen.qml,
// "SearchScreen"): channels, the programmes in their guide entries and films.
//
// - The field is debounced (250 ms); the query is the field text, not trimmed; the
//   match is on the lower-cased query against lower-cased keys of the records (never
//   against drawn text).
// - Keys are cached per list object: a new channel list rebuilds the channel keys, a new
//   film list the film keys, and a channel's lower-cased titles are rebuilt only when
//   its guide list has been replaced. Typing never lowers the catalogue again.
// - Keys of a large catalogue are built on a worker from the published lists (which
//   are not changed after publication; the guide lists are taken on the UI thread
//   first) and installed when ready, if the lists are still the ones shown; a small one
//   is indexed in place. Until a new index is in, the results stay as they were.
// - Ranking: programmes on air, then the other programmes by start (none first), then
//   channels and films. Every result is listed; a lower limit (setResultLimit) keeps
//   the first results of that order without building rows for the rest.
// - Opening a result replaces the search screen with the player.
//
// Everything runs on the UI event loop; times come from lunor::Clock.

#include "model/list.h"
#include "model/vod.h"
#include "utils/debouncer.h"
#include "utils/worker.h"

#include <QAbstractListModel>
#include <QHash>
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

struct SearchResult
{
    QString id;
    QString title;
    QString subtitle;
    QString image;
    QString url;
    QString type; // "channel", "program" or "vod"
    bool isLive = false;
    std::optional<qint64> start;
};

// The distinct programme titles of a channel list, each lower-cased once: guides repeat
// their titles, so a query tests each distinct title once.
class TitlePool
{
public:
    int idOf(const QString &title);
    const std::vector<QString> &lowered() const { return m_lowered; }
    void clear();

private:
    QHash<QString, int> m_ids;
    std::vector<QString> m_lowered;
};

// One channel's search keys; the titles follow the channel's guide list.
class ChannelKeys
{
public:
    explicit ChannelKeys(ListModelPtr channel);
    // The same with the titles of `guide` (the channel's guide list, taken on the UI
    // thread) already in `pool`.
    ChannelKeys(ListModelPtr channel, EpgList guide, TitlePool &pool);
    const ListModelPtr &channel() const { return m_channel; }
    const QString &name() const { return m_name; }
    const QString &comment() const { return m_comment; }
    // The pool ids of the titles of the channel's current guide list, one per entry
    // (rebuilt when that list is not the one they were taken from). `rebuilds` counts
    // rebuilds.
    const std::vector<int> &epgTitles(TitlePool &pool, int *rebuilds = nullptr);

private:
    void takeTitles(EpgList guide, TitlePool &pool);

    ListModelPtr m_channel;
    QString m_name;
    QString m_comment;
    EpgList m_titlesFrom;
    std::vector<int> m_titles;
};

struct VodKeys
{
    const VodModel *film = nullptr;
    QString name;
    QString category;
    QString description;
};

// The keys of one channel list and of one film list.
struct ChannelIndex
{
    ChannelList list;
    std::vector<ChannelKeys> keys;
    TitlePool pool;
};
struct FilmIndex
{
    VodList list;
    std::vector<VodKeys> keys;
};

class SearchResultsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles { TitleRole = Qt::UserRole + 1, SubtitleRole, ImageRole, TypeRole, LiveRole, StartTextRole };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void reset(std::vector<SearchResult> results);
    const std::vector<SearchResult> &results() const { return m_results; }

private:
    std::vector<SearchResult> m_results;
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
    const std::vector<SearchResult> &results() const { return m_results.results(); }
    int resultCount() const { return m_results.rowCount(); }
    bool indexing() const { return m_indexing; }

    // Every change of the field text.
    Q_INVOKABLE void textEdited(const QString &text);
    // The clear button: no pending debounce, empty query at once.
    Q_INVOKABLE void clearQuery();
    Q_INVOKABLE void open(int row);
    QCoro::Task<> openResult(SearchResult result);

    void ensureIndex(const ChannelList &channels, const VodList &films);
    std::vector<SearchResult> search(const ChannelList &channels, const VodList &films);
    // The search with the current lists, into the results model.
    void refresh();

    // The keys of a list, from the list and (channels) its channels' guide lists; pure,
    // safe on a worker.
    static ChannelIndex buildChannelIndex(ChannelList channels, const std::vector<EpgList> &guides);
    static FilmIndex buildFilmIndex(VodList films);

    static std::optional<QString> getEpgTitle(const std::vector<EPG> &entries, qint64 nowMs);
    static QString formatStartTime(std::optional<qint64> startMs);

    // For tests and benchmarks.
    void setQuery(const QString &q);
    int channelKeyBuilds() const { return m_channelKeyBuilds; }
    int vodKeyBuilds() const { return m_vodKeyBuilds; }
    int titleRebuilds() const { return m_titleRebuilds; }
    int searchRuns() const { return m_searchRuns; }
    void setResultLimit(int limit) { m_resultLimit = limit; }
    void setInPlaceIndexLimit(int limit) { m_inPlaceIndexLimit = limit; }

Q_SIGNALS:
    void queryChanged();
    void filterChanged();
    void resultsChanged();
    void indexingChanged();

private:
    bool indexCurrent(const ChannelList &channels, const VodList &films) const;
    void installChannels(ChannelIndex index);
    void installFilms(FilmIndex index);
    QCoro::Task<> buildIndexOnWorker(ChannelList channels, VodList films);

    QString m_query;
    QString m_filter = QStringLiteral("All");
    Debouncer m_debouncer{kDebounce};
    bool m_mounted = false;
    ChannelIndex m_channels;
    FilmIndex m_films;
    bool m_indexing = false;
    LatestBuild<std::pair<ChannelList, VodList>> m_indexBuild;
    int m_resultLimit = kResultLimit;
    int m_inPlaceIndexLimit = kInPlaceIndexLimit;
    SearchResultsModel m_results;
    int m_channelKeyBuilds = 0;
    int m_vodKeyBuilds = 0;
    int m_titleRebuilds = 0;
    int m_searchRuns = 0;
};

} // namespace lunor
