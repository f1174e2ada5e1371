#pragma once
// EpgGuideState: the programme guide on "/epg" (the view is epg_guide.qml, "EpgGuide"),
// with its programme column.
//
// - The channel list is never copied: every read takes ListProvider's list, and a new
//   list object rebuilds the guide. The guide's own selection starts at
//   Controller.selectedChannelIndex (0 when negative) and is never written back.
// - A 60 s tick repaints what follows the clock (now and next, progress, the programme
//   on air, the day labels) without moving the programme column.
// - Channels that arrived without guide entries but with a guide source are filled in
//   once per screen start, at most five fetches at a time, with at most one repaint per
//   400 ms; the list is republished once at the end when something was filled, and only
//   when ListProvider still holds the same list object (a replaced list or a reset
//   catalogue is not brought back).
// - Days are local calendar days (start of the date to the start of the next), so on
//   the days the clocks change no programme is lost or listed twice.
// - Reminders are the store's records; a programme's reminder is the record with its
//   channel id, title and start text ("YYYY-MM-DDTHH:MM:SS.mmm", local) exactly.
// - Work that completes after the screen is gone (a fetch, a PIN, the store, a timer)
//   changes nothing on it.
//
// Everything runs on the UI event loop; times come from lunor::Clock.

#include "model/list.h"
#include "platform/ui/keys.h"
#include "services/local_storage_history.h"
#include "utils/clock.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantList>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace lunor {

namespace ui {
class Navigator;
}

class EpgGuideState;

// The channel column: one row per channel of the current list.
class GuideChannelRows : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles { TitleRole = Qt::UserRole + 1, ImageRole, HasNowRole, NowTitleRole, ProgressRole, NoEpgRole, NextRole };
    explicit GuideChannelRows(EpgGuideState *state);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void reset(ChannelList list);
    void refresh();

private:
    EpgGuideState *m_state;
    ChannelList m_list;
};

// The programme column: the selected channel's entries of one day.
class GuideProgrammeRows : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles { TitleRole = Qt::UserRole + 1, StartRole, StopRole, PhaseRole, ProgressRole, CatchupRole, BellRole, BellOnRole };
    explicit GuideProgrammeRows(EpgGuideState *state);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void reset(ListModelPtr channel, EpgList entries, std::vector<int> slice);
    void refresh();
    const EPG *entryAt(int row) const;

private:
    EpgGuideState *m_state;
    ListModelPtr m_channel;
    EpgList m_entries;
    std::vector<int> m_slice;
};

class EpgGuideState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectionChanged)
    Q_PROPERTY(bool hasSelectedChannel READ hasSelectedChannel NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedName READ selectedName NOTIFY selectionChanged)
    Q_PROPERTY(bool selectedHasEpg READ selectedHasEpg NOTIFY programmesChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool portraitDrill READ portraitDrill NOTIFY selectionChanged)
    Q_PROPERTY(bool userFocused READ userFocused NOTIFY userFocusedChanged)
    Q_PROPERTY(int tick READ tick NOTIFY tickChanged)
    Q_PROPERTY(int channelCount READ channelCount NOTIFY listChanged)
    Q_PROPERTY(QAbstractItemModel *channels READ channelRows CONSTANT)
    Q_PROPERTY(QAbstractItemModel *programmes READ programmeRows CONSTANT)
    Q_PROPERTY(QVariantList days READ dayChips NOTIFY programmesChanged)
    Q_PROPERTY(int liveProgrammeIndex READ liveProgrammeIndex NOTIFY programmesChanged)
    // Where the programme column opens: the row before the one on air (0 when none).
    Q_PROPERTY(int programmeScrollTarget READ programmeScrollTarget NOTIFY programmesChanged)
    // Bumped whenever the programme column starts over (another channel, day or list).
    Q_PROPERTY(int programmeGeneration READ programmeGeneration NOTIFY programmeRestarted)
    // The channel row that opens third from the top.
    Q_PROPERTY(int initialChannelTopRow READ initialChannelTopRow NOTIFY listChanged)

public:
    static constexpr std::chrono::milliseconds kTickEvery{60000};
    static constexpr std::chrono::milliseconds kFocusDelay{250};
    static constexpr std::chrono::milliseconds kRepaintDelay{400};
    static constexpr std::chrono::milliseconds kReminderRemovedFor{4000};

    // What the guide uses of the outside world; tests replace parts of it.
    struct Services
    {
        std::function<QCoro::Task<ChannelList>()> loadPlaylist;
        std::function<QCoro::Task<EpgList>(QString address)> fetchEpg;
        std::function<ui::Navigator *()> navigator;
        std::function<QCoro::Task<bool>(QObject *context, QString channelName)> promptParentalPin;
        std::function<QCoro::Task<bool>(QObject *context, ListModelPtr channel, EPG entry,
                                        std::function<QCoro::Task<>()> watchLive)>
            catchupTap;
        std::function<QCoro::Task<bool>(QString channelId, QString channelName, QString reminderId,
                                        QString title, QDateTime start)>
            scheduleReminder;
        std::function<QCoro::Task<>(QString reminderId)> cancelReminder;
        std::function<QCoro::Task<>()> logoutCleanup;
        // The shared More sheet: on logout, on profile, on navigate (a route name).
        std::function<void(std::function<void()>, std::function<void()>, std::function<void(QString)>)> showMoreSheet;
        std::function<void(QString text, std::chrono::milliseconds duration)> snack;
    };
    static Services &services();
    static void resetServices();

    explicit EpgGuideState(QObject *parent = nullptr);
    ~EpgGuideState() override;

    void classBegin() override {}
    void componentComplete() override { start(); }

    // --- Lifecycle ----------------------------------------------------------------
    void start();
    void dispose();
    bool isMounted() const { return m_mounted; }
    // After the first frame: the playlist when none is held, then the missing guides.
    Q_INVOKABLE void ensureDataLoaded();
    QCoro::Task<> loadData();
    QCoro::Task<> fetchMissingEpg();

    // --- Channel column -------------------------------------------------------------
    int selectedIndex() const { return m_selectedIndex; }
    bool hasSelectedChannel() const;
    QString selectedName() const;
    bool selectedHasEpg() const;
    bool loading() const { return m_loading; }
    bool portraitDrill() const { return m_portraitDrill; }
    bool userFocused() const { return m_userFocused; }
    int tick() const { return m_tick; }
    int channelCount() const;
    int initialChannelTopRow() const;
    QAbstractItemModel *channelRows() { return &m_channelRows; }

    Q_INVOKABLE void selectChannel(int index, bool drill = false);
    Q_INVOKABLE void onChannelFocus(int index);
    // The header's back button: leaves the drill when drilled, else closes the guide.
    Q_INVOKABLE void headerBack(bool portrait);

    // (current, next) of a channel's entries at `nowMs`.
    static std::pair<const EPG *, const EPG *> findNowNext(const std::vector<EPG> &entries, qint64 nowMs);
    // "HH:mm" in local time; empty for none.
    static QString formatTimeMs(std::optional<qint64> ms);
    // 0..1 of the programme on air; 0 without both times or with stop not after start.
    static double liveProgress(const EPG &entry, qint64 nowMs);

    // --- Programme column -----------------------------------------------------------
    QAbstractItemModel *programmeRows() { return &m_programmeRows; }
    QVariantList dayChips() const;
    int liveProgrammeIndex() const { return m_liveProgrammeIndex; }
    int programmeScrollTarget() const { return std::max(m_liveProgrammeIndex - 1, 0); }
    int programmeGeneration() const { return m_programmeGeneration; }

    std::vector<QDate> programDays(const EpgList &entries);
    QDate effectiveDay(const EpgList &entries);
    const std::vector<int> &programsForDay(const EpgList &entries, QDate day);
    static std::vector<int> sliceDay(const std::vector<EPG> &entries, QDate day);
    static int findLiveProgramIndex(const std::vector<EPG> &entries, const std::vector<int> &slice, qint64 nowMs);
    static QString dayLabel(QDate day);
    std::optional<QDate> selectedDay() const { return m_selectedDay; }
    void selectDay(QDate day);
    Q_INVOKABLE void selectDayAt(int chip);

    static bool isLiveNow(const EPG &entry, qint64 nowMs);
    static QString reminderStartText(const EPG &entry);
    static std::optional<TextRecord> existingReminder(const ListModel &channel, const EPG &entry);
    QCoro::Task<> toggleReminder(ListModelPtr channel, EPG entry);
    QCoro::Task<> tuneChannel(ListModelPtr channel);
    QCoro::Task<> activateProgramme(ListModelPtr channel, EPG entry);
    // Select on a programme row / a tap on its bell.
    Q_INVOKABLE void selectProgramme(int row);
    Q_INVOKABLE void tapBell(int row);

    // --- Navigation and keys ---------------------------------------------------------
    // "home", "live", "vod", "series", "guide", "more", "profile", "logout".
    Q_INVOKABLE void navigate(const QString &action);
    void openBrowseMode(bool live);
    QCoro::Task<> logout();
    bool onSectionKey(const ui::KeyInput &key);
    Q_INVOKABLE bool handleQuickKey(QObject *event);

    // The current channel list (never null).
    ChannelList currentList() const;
    ListModelPtr selectedChannel() const;

Q_SIGNALS:
    void selectionChanged();
    void loadingChanged();
    void userFocusedChanged();
    void tickChanged();
    void listChanged();
    void programmesChanged();
    void programmeRestarted();
    void repainted();

private:
    void onListChanged();
    void repaint();
    void rebuildProgrammes(bool restart);
    void scheduleEpgRepaint();
    ui::Navigator *navigator() const;

    bool m_mounted = false;
    int m_selectedIndex = 0;
    bool m_loading = false;
    bool m_portraitDrill = false;
    bool m_userFocused = false;
    int m_tick = 0;
    int m_liveProgrammeIndex = -1;
    int m_programmeGeneration = 0;
    int m_notifiedGeneration = 0;
    std::optional<QDate> m_selectedDay;
    Timer m_tickTimer;
    Timer m_focusTimer;
    Timer m_repaintTimer;
    bool m_fetchStarted = false;
    ChannelList m_shownList;

    // Day memo (by list object) and slice memo (by list object and day).
    EpgList m_dayMemoList;
    std::vector<QDate> m_dayMemo;
    EpgList m_sliceMemoList;
    QDate m_sliceMemoDay;
    std::vector<int> m_sliceMemo;
    // What the programme column shows now.
    ListModelPtr m_shownChannel;
    EpgList m_shownEntries;
    QDate m_shownDay;

    GuideChannelRows m_channelRows;
    GuideProgrammeRows m_programmeRows;
};

} // namespace lunor
