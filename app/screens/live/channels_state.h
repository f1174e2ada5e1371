#pragma once
// ChannelsState: the behaviour of the live channels screen (the view is channels.qml,
// "Channels"), the Home browser's body in live mode.
//
// - Rows: the playlist narrowed by a source (the whole playlist or the recently watched
//   live channels), the shared live category (Controller.selectedLiveCategoryId: none
//   all, "" the favourites, else a category id) and a typed text. They are memoised per
//   playlist (the shared pointer is held, so a freed list can never match a new one) and
//   key (source, text, category, number of live favourites); the history source is
//   computed afresh every time. Rows point into the playlist and never copy channels.
// - The channel list pane is recreated whenever the source, the text or the category
//   changes (`paneKey`), so its first rows animate in again.
// - Play road: the PIN for a locked channel while parental control is on, on every tap;
//   a first tap selects (and in portrait opens the channel preview); a tap on the
//   selected channel counts an open, records it as recently watched, releases the live
//   preview and puts the player in the Home browser's place.
// - Every road re-checks after its waits (PIN, categories, lock toggle) that the screen
//   is still there.
//
// Everything runs on the UI event loop; now-playing ticks run on lunor::Clock.

#include "model/channel_row.h"
#include "model/list.h"
#include "screens/live/channel_list_state.h"
#include "screens/live/program_list_state.h"
#include "services/sablewave_records.h"
#include "utils/clock.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSet>
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>

namespace lunor::ui {
class Navigator;
}

namespace lunor {

class ChannelsState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(int source READ sourceValue WRITE setSourceValue NOTIFY filtersChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY filtersChanged)
    // The category pills: [{"label", "selected"}], "ALL" and "Favourites" first.
    Q_PROPERTY(QVariantList categoryPills READ categoryPills NOTIFY categoryPillsChanged)
    // Changes with the source, the text and the category: the pane is made afresh.
    Q_PROPERTY(int paneKey READ paneKey NOTIFY filtersChanged)
    Q_PROPERTY(lunor::ChannelRowsModel *rows READ rowsModel CONSTANT)
    Q_PROPERTY(lunor::ProgramListState *programs READ programs CONSTANT)
    // Which view the channel list pane shows (ChannelListState.View).
    Q_PROPERTY(int listView READ listViewValue NOTIFY rowsChanged)
    // The landscape pane: a valid selection, its header and the preview tile.
    Q_PROPERTY(bool selectionValid READ selectionValid NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedTitle READ selectedTitle NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedImage READ selectedImage NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedUrl READ selectedUrl NOTIFY selectionChanged)
    Q_PROPERTY(bool showPreview READ showPreview NOTIFY selectionChanged)
    Q_PROPERTY(QString nowTitle READ nowTitle NOTIFY nowChanged)
    Q_PROPERTY(double nowProgress READ nowProgress NOTIFY nowChanged)
    // The view's size (landscape when wider than high).
    Q_PROPERTY(double viewWidth MEMBER m_viewWidth NOTIFY viewSizeChanged)
    Q_PROPERTY(double viewHeight MEMBER m_viewHeight NOTIFY viewSizeChanged)

public:
    enum class ChannelFilter { all = 0, history = 1 };

    struct Services
    {
        std::function<QCoro::Task<bool>(QObject *context, QString channelName)> promptParentalPin;
        std::function<QCoro::Task<QList<SwCategory>>()> liveCategories;
        std::function<ui::Navigator *()> navigator;
        // LivePreview.releaseActive: started, not awaited.
        std::function<void()> releaseLivePreview;
        // The context menu's sheet: answers "fav", "lock" or nothing.
        std::function<QCoro::Task<QVariant>(ui::Navigator &navigator, QVariantMap properties)> showChannelMenu;
    };
    static Services &services();
    static void resetServices();

    static inline const QUrl kChannelPreviewSource{QStringLiteral("qrc:/Lunor/screens/player/channel_preview.qml")};
    static inline const QUrl kChannelMenuSource{QStringLiteral("qrc:/Lunor/screens/live/channel_menu_sheet.qml")};

    explicit ChannelsState(QObject *parent = nullptr);
    ~ChannelsState() override;

    void classBegin() override {}
    void componentComplete() override { start(); }
    // Starts the screen: clears the pending film category, loads the live categories,
    // listens to favourites, the playlist and the shared navigation state.
    void start();
    bool isStarted() const { return m_started; }

    ChannelFilter source() const { return m_source; }
    void setSource(ChannelFilter source);
    const QString &searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    const QList<SwCategory> &liveCategories() const { return m_liveCategories; }
    void setLiveCategories(QList<SwCategory> categories);
    QVariantList categoryPills() const;
    // A tap on category pill `position` (0 "ALL", 1 "Favourites", then the categories).
    Q_INVOKABLE void tapCategoryPill(int position);
    int paneKey() const { return m_paneKey; }

    // The rows for `channels` by the current filters, through the memo.
    ChannelRows visibleRows(const ChannelList &channels);
    // The same without the memo.
    std::vector<ChannelRowRef> computeVisibleRows(const ChannelList &channels) const;
    // Drops the memo's key (the favourites changed).
    void onFavChanged();

    // The play road of a row.
    Q_INVOKABLE void play(int index);
    QCoro::Task<> playChannel(int index, ListModelPtr channel, bool bypassPin = false);
    // The landscape preview tile's tap: plays the selected channel.
    Q_INVOKABLE void playSelected();
    // The context menu of a row.
    Q_INVOKABLE void showContextMenu(int index);
    QCoro::Task<> showChannelContextMenu(ListModelPtr channel);
    // Retry and Refresh of the pane.
    Q_INVOKABLE void refresh() { Q_EMIT refreshRequested(); }

    // The pane's entry animation interval of a row position ([begin, end] fractions of
    // the 600 ms, [] for rows drawn at once) and its visible row count.
    Q_INVOKABLE QVariantList entryInterval(int position) const;
    Q_INVOKABLE void publishVisibleRows(double listHeight, double rowHeight);

    // Row view of the pane, rebuilt from the playlist, the filters and the favourites.
    void rebuild();

    // The programme on air of the selected channel is looked at again (the 30 s tick).
    void tick();

    ChannelRowsModel *rowsModel() { return &m_rowsModel; }
    ProgramListState *programs() { return &m_programs; }
    ChannelListState::View listView() const { return m_listView; }
    bool selectionValid() const;
    ListModelPtr selectedChannel() const;
    QString selectedTitle() const;
    QString selectedImage() const;
    QString selectedUrl() const;
    bool showPreview() const;
    QString nowTitle() const;
    double nowProgress() const;
    bool isPortrait() const { return m_viewWidth <= m_viewHeight; }

Q_SIGNALS:
    void filtersChanged();
    void categoryPillsChanged();
    void rowsChanged();
    void selectionChanged();
    void nowChanged();
    void viewSizeChanged();
    // Channels.onRefresh: the playlist is to be loaded again.
    void refreshRequested();

private:
    struct MemoKey
    {
        ChannelFilter source = ChannelFilter::all;
        QString search;
        std::optional<QString> category;
        qsizetype favourites = 0;
        friend bool operator==(const MemoKey &, const MemoKey &) = default;
    };

    int sourceValue() const { return int(m_source); }
    void setSourceValue(int v) { setSource(v == 1 ? ChannelFilter::history : ChannelFilter::all); }
    int listViewValue() const { return int(m_listView); }
    void filtersMoved();
    void selectionMoved();
    QCoro::Task<> loadCategories();

    bool m_started = false;
    ChannelFilter m_source = ChannelFilter::all;
    QString m_searchText;
    QList<SwCategory> m_liveCategories;
    int m_paneKey = 0;

    // The row memo: the playlist (held), the key and the rows.
    ChannelList m_memoList;
    std::optional<MemoKey> m_memoKey;
    ChannelRows m_memoRows;

    ChannelRowsModel m_rowsModel;
    ProgramListState m_programs;
    ChannelListState::View m_listView = ChannelListState::View::Loading;
    Timer m_tick;
    double m_viewWidth = 0;
    double m_viewHeight = 0;
};

} // namespace lunor
