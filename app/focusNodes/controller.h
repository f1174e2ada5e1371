#pragma once
// The navigation state several screens share: the Home browser's focus zone, the
// selected channel and film, the programme cursor, live-or-film mode and a few
// one-shot hand-over values between screens.
//
// One object for the whole run, touched only on the UI thread. C++ reads and writes
// the fields directly through the accessors; every change is also signalled so that
// QML can bind to the properties. Indexes use -1 for "none" and may point past the
// end of a list that has since become shorter: read them through channelAt()/vodAt(),
// which check them against the list they index.

#include "model/list.h"
#include "model/vod.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

namespace lunor {

class Controller final : public QObject
{
    Q_OBJECT
    // Focus zone of the Home browser: 0 the channel list or film grid, 1 the programme
    // column or film detail, 2 the film filter row, 10 + i entry i of the navigation
    // rail. The player's film panel uses it for its own zones while open.
    Q_PROPERTY(int currentFocusNode READ currentFocusNode WRITE setCurrentFocusNode NOTIFY currentFocusNodeChanged)
    // Index of the selected channel in ListProvider's list.
    Q_PROPERTY(int selectedChannelIndex READ selectedChannelIndex WRITE setSelectedChannelIndex NOTIFY selectedChannelIndexChanged)
    // Index of the selected film in the whole VodProvider list.
    Q_PROPERTY(int selectedVodIndex READ selectedVodIndex WRITE setSelectedVodIndex NOTIFY selectedVodIndexChanged)
    // Guide entry under the cursor of the Home programme column.
    Q_PROPERTY(int scrolledProgramIndex READ scrolledProgramIndex WRITE setScrolledProgramIndex NOTIFY scrolledProgramIndexChanged)
    // Guide entry on air in the selected channel's programme list.
    Q_PROPERTY(int liveProgramIndex READ liveProgramIndex WRITE setLiveProgramIndex NOTIFY liveProgramIndexChanged)
    // Focus position on the hub screen.
    Q_PROPERTY(int currentFocusNodeOnAds READ currentFocusNodeOnAds WRITE setCurrentFocusNodeOnAds NOTIFY currentFocusNodeOnAdsChanged)
    // Home shows live channels (true) or films (false); also what the player plays.
    Q_PROPERTY(bool liveMode READ liveMode WRITE setLiveMode NOTIFY liveModeChanged)
    // The next automatic start of the Home browser is skipped (cleared when taken).
    Q_PROPERTY(bool skipNextAutoStart READ skipNextAutoStart WRITE setSkipNextAutoStart NOTIFY skipNextAutoStartChanged)
    // Live category filter: null (undefined) all channels, "" the favourites, else a
    // category id.
    Q_PROPERTY(QVariant selectedLiveCategoryId READ selectedLiveCategoryIdValue WRITE setSelectedLiveCategoryIdValue NOTIFY selectedLiveCategoryIdChanged)
    // Film category the film browser preselects when it opens; null when none.
    Q_PROPERTY(QVariant pendingVodCategory READ pendingVodCategoryValue WRITE setPendingVodCategoryValue NOTIFY pendingVodCategoryChanged)
    // Channel id of a reminder tune that waits for the playlist; null when none.
    Q_PROPERTY(QVariant pendingTuneChannelId READ pendingTuneChannelIdValue WRITE setPendingTuneChannelIdValue NOTIFY pendingTuneChannelIdChanged)
    // Channel rows visible in the live channel list (read clamped to 2..50).
    Q_PROPERTY(int visibleChannelRows READ visibleChannelRows WRITE setVisibleChannelRows NOTIFY visibleChannelRowsChanged)
    // Channel cards visible in the player's rail (read clamped to 2..50).
    Q_PROPERTY(int visibleOverlayCards READ visibleOverlayCards WRITE setVisibleOverlayCards NOTIFY visibleOverlayCardsChanged)
    // The remembered result of TV detection.
    Q_PROPERTY(bool isTv READ isTv WRITE setIsTv NOTIFY isTvChanged)

public:
    static constexpr int kNone = -1;
    static constexpr int kMinVisible = 2;
    static constexpr int kMaxVisible = 50;

    // The one instance, created on first use and kept for the whole run.
    static Controller &instance();

    int currentFocusNode() const { return m_currentFocusNode; }
    void setCurrentFocusNode(int v);
    int selectedChannelIndex() const { return m_selectedChannelIndex; }
    void setSelectedChannelIndex(int v);
    int selectedVodIndex() const { return m_selectedVodIndex; }
    void setSelectedVodIndex(int v);
    int scrolledProgramIndex() const { return m_scrolledProgramIndex; }
    void setScrolledProgramIndex(int v);
    int liveProgramIndex() const { return m_liveProgramIndex; }
    void setLiveProgramIndex(int v);
    int currentFocusNodeOnAds() const { return m_currentFocusNodeOnAds; }
    void setCurrentFocusNodeOnAds(int v);
    bool liveMode() const { return m_liveMode; }
    void setLiveMode(bool v);
    bool skipNextAutoStart() const { return m_skipNextAutoStart; }
    void setSkipNextAutoStart(bool v);
    const std::optional<QString> &selectedLiveCategoryId() const { return m_selectedLiveCategoryId; }
    void setSelectedLiveCategoryId(std::optional<QString> v);
    const std::optional<QString> &pendingVodCategory() const { return m_pendingVodCategory; }
    void setPendingVodCategory(std::optional<QString> v);
    const std::optional<QString> &pendingTuneChannelId() const { return m_pendingTuneChannelId; }
    void setPendingTuneChannelId(std::optional<QString> v);
    // As written; see the clamped readers below.
    int visibleChannelRows() const { return m_visibleChannelRows; }
    void setVisibleChannelRows(int v);
    int visibleOverlayCards() const { return m_visibleOverlayCards; }
    void setVisibleOverlayCards(int v);
    bool isTv() const { return m_isTv; }
    void setIsTv(bool v);

    // One-shot hand-overs: the value, cleared by the read.
    bool takeSkipNextAutoStart();
    std::optional<QString> takePendingVodCategory();
    std::optional<QString> takePendingTuneChannelId();

    // The step of a held arrow key: the visible counts clamped to 2..50.
    int clampedVisibleChannelRows() const;
    int clampedVisibleOverlayCards() const;

    // The entry of `list` at `index`; null when the list is null or the index lies
    // outside it.
    static ListModelPtr channelAt(const ChannelList &list, int index);
    static const VodModel *vodAt(const VodList &list, int index);
    // The selected channel or film in `list`, checked against it.
    ListModelPtr selectedChannel(const ChannelList &list) const { return channelAt(list, m_selectedChannelIndex); }
    const VodModel *selectedVod(const VodList &list) const { return vodAt(list, m_selectedVodIndex); }

    // Sign-out: the selected channel, the selected film and the focus zone become -1;
    // everything else keeps its value.
    void clearSelection();
    // Every field back to its start value (tests).
    void resetForTests();

Q_SIGNALS:
    void currentFocusNodeChanged();
    void selectedChannelIndexChanged();
    void selectedVodIndexChanged();
    void scrolledProgramIndexChanged();
    void liveProgramIndexChanged();
    void currentFocusNodeOnAdsChanged();
    void liveModeChanged();
    void skipNextAutoStartChanged();
    void selectedLiveCategoryIdChanged();
    void pendingVodCategoryChanged();
    void pendingTuneChannelIdChanged();
    void visibleChannelRowsChanged();
    void visibleOverlayCardsChanged();
    void isTvChanged();

private:
    Controller() = default;

    // The QML side of the optional texts: null/undefined for none, a string otherwise.
    QVariant selectedLiveCategoryIdValue() const { return toVariant(m_selectedLiveCategoryId); }
    void setSelectedLiveCategoryIdValue(const QVariant &v) { setSelectedLiveCategoryId(fromVariant(v)); }
    QVariant pendingVodCategoryValue() const { return toVariant(m_pendingVodCategory); }
    void setPendingVodCategoryValue(const QVariant &v) { setPendingVodCategory(fromVariant(v)); }
    QVariant pendingTuneChannelIdValue() const { return toVariant(m_pendingTuneChannelId); }
    void setPendingTuneChannelIdValue(const QVariant &v) { setPendingTuneChannelId(fromVariant(v)); }
    static QVariant toVariant(const std::optional<QString> &v);
    static std::optional<QString> fromVariant(const QVariant &v);

    // Start values. liveMode, skipNextAutoStart and the visible counts are set by
    // every road before they are read; these are only defaults.
    static constexpr bool kStartLiveMode = true;
    static constexpr int kStartVisibleChannelRows = 8;
    static constexpr int kStartVisibleOverlayCards = 5;

    int m_currentFocusNode = kNone;
    int m_selectedChannelIndex = kNone;
    int m_selectedVodIndex = kNone;
    int m_scrolledProgramIndex = kNone;
    int m_liveProgramIndex = kNone;
    int m_currentFocusNodeOnAds = kNone;
    bool m_liveMode = kStartLiveMode;
    bool m_skipNextAutoStart = false;
    std::optional<QString> m_selectedLiveCategoryId;
    std::optional<QString> m_pendingVodCategory;
    std::optional<QString> m_pendingTuneChannelId;
    int m_visibleChannelRows = kStartVisibleChannelRows;
    int m_visibleOverlayCards = kStartVisibleOverlayCards;
    bool m_isTv = false;
};

} // namespace lunor
