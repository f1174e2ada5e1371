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
// - Ranking: programmes on air, then the other programmes by start (none first), then
//   channels and films. No result limit.
// - Opening a result replaces the search screen with the player.
//
// Everything runs on the UI event loop; times come from lunor::Clock.

#include "model/list.h"
#include "model/vod.h"
#include "utils/debouncer.h"

#include <QAbstractListModel>
#include <QHash>
#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>

#include <functional>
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
    const ListModelPtr &channel() const { return m_channel; }
    const QString &name() const { return m_name; }
    const QString &comment() const { return m_comment; }
    // The pool ids of the titles of the channel's current guide list, one per entry
    // (rebuilt when that list is not the one they were taken from). `rebuilds` counts
    // rebuilds.
    const std::vector<int> &epgTitles(TitlePool &pool, int *rebuilds = nullptr);

private:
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

public:
    static constexpr std::chrono::milliseconds kDebounce{250};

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

    static std::optional<QString> getEpgTitle(const std::vector<EPG> &entries, qint64 nowMs);
    static QString formatStartTime(std::optional<qint64> startMs);

    // For tests and benchmarks.
    void setQuery(const QString &q);
    int channelKeyBuilds() const { return m_channelKeyBuilds; }
    int vodKeyBuilds() const { return m_vodKeyBuilds; }
    int titleRebuilds() const { return m_titleRebuilds; }
    int searchRuns() const { return m_searchRuns; }

Q_SIGNALS:
    void queryChanged();
    void filterChanged();
    void resultsChanged();

private:
    QString m_query;
    QString m_filter = QStringLiteral("All");
    Debouncer m_debouncer{kDebounce};
    bool m_mounted = false;
    ChannelList m_lastChannels;
    VodList m_lastFilms;
    std::vector<ChannelKeys> m_channelKeys;
    TitlePool m_titlePool;
    std::vector<VodKeys> m_vodKeys;
    SearchResultsModel m_results;
    int m_channelKeyBuilds = 0;
    int m_vodKeyBuilds = 0;
    int m_titleRebuilds = 0;
    int m_searchRuns = 0;
};

} // namespace lunor
