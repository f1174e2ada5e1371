#pragma once
// The programme list pane of the live channels screen: the selected channel's guide
// entries in list order, the entry on air (published as Controller.liveProgramIndex),
// the Home browser's cursor (Controller.scrolledProgramIndex, shown while its focus
// zone is the programme column), the entries that started before now, each entry's
// catch-up kind, and the tap into catch-up with the watch-live road.
//
// - The entries are the channel's shared list; a new list (a guide fill) is a new
//   configuration: the entry on air is looked up again and the scroll decided again.
// - Row states read lunor::Clock's wall time when asked; the view asks again on every
//   new configuration and when the shared navigation state moves.
//
// Everything runs on the UI thread.

#include "model/list.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>

namespace lunor::ui {
class Navigator;
}

namespace lunor {

class ProgramListState final : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ countValue NOTIFY configurationChanged)
    Q_PROPERTY(bool hasChannel READ hasChannel NOTIFY configurationChanged)
    // Bumped on every new configuration; the view runs its scroll decision on it.
    Q_PROPERTY(int generation READ generation NOTIFY configurationChanged)

public:
    enum Roles {
        TimeRole = Qt::UserRole + 1, // "HH:mm", "" when unknown
        TitleRole,
        LiveRole,
        CursorRole,
        PastRole,
        CatchupKindRole, // 0 none, 1 past, 2 start over
    };

    // What the watch-live road uses of the outside world; tests replace parts of it.
    struct Services
    {
        std::function<QCoro::Task<bool>(QObject *context, QString channelName)> promptParentalPin;
        std::function<ui::Navigator *()> navigator;
        // The catch-up tap (sw_catchup::catchupTap unless replaced).
        std::function<QCoro::Task<bool>(QObject *context, ListModelPtr channel, EPG entry,
                                        std::function<void()> watchLive)>
            catchupTap;
    };
    static Services &services();
    static void resetServices();

    explicit ProgramListState(QObject *parent = nullptr);

    // A new configuration: the entries and the channel they belong to (none: no channel
    // selected). Writes Controller.liveProgramIndex.
    void setConfiguration(EpgList entries, ListModelPtr channel);
    const EpgList &entries() const { return m_entries; }
    const ListModelPtr &channel() const { return m_channel; }
    bool hasChannel() const { return m_channel != nullptr; }
    int generation() const { return m_generation; }

    // The first entry with both times and start <= now <= stop; -1 when none.
    int findCurrentProgramIndex() const;
    static bool isPast(const EPG &entry);
    static QString formatTime(const EPG &entry);

    // Where the view jumps after a new configuration (the entry to put at the top, or -1
    // for nowhere): the entry on air while there is no cursor, else the cursor when it is
    // not on screen.
    static int scrollTarget(int liveIndex, int cursor, bool cursorVisible);
    Q_INVOKABLE int scrollTarget(bool cursorVisible) const;

    // The entry animation interval of a row position (as the channel list's).
    Q_INVOKABLE QVariantList entryInterval(int position) const;

    // A tap on entry `position`: catch-up when the pane has a channel and the entry
    // offers it; otherwise nothing.
    Q_INVOKABLE void tap(int position);
    QCoro::Task<bool> tapEntry(int position);
    // The watch-live road of a tap: the PIN for a locked channel while parental control is
    // on, then the next automatic start skipped and the player in the Home browser's
    // place. No open count, no history.
    QCoro::Task<> watchLive(ListModelPtr channel);

    // Looks up the entry on air again (Controller.liveProgramIndex) and asks the view to
    // decide its scroll: on every new configuration and whenever the Home browser's cursor
    // or focus zone moves (each a rebuild of the screen).
    Q_INVOKABLE void initScroll();

    // Row states changed (the navigation state moved).
    void refreshRows();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void configurationChanged();
    // The view decides its scroll now (scrollTarget).
    void scrollRequested();

private:
    int countValue() const { return rowCount(); }

    EpgList m_entries;
    ListModelPtr m_channel;
    int m_generation = 0;
};

} // namespace lunor
