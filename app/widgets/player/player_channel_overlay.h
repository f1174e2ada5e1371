#pragma once
// The in-player channel rail: which channels it lists and how its cards are sized (view:
// player_channel_overlay.qml with PlayerChannelOverlayState). The player owns the rows,
// the cursor and the moves; this side draws.
//
// - All lists every channel in playlist order. History lists the recently watched live
//   channels still in the playlist, newest first, each once; when two channels share an
//   id, the later one stands for it.
// - Card sizes follow the device class and the orientation. The number of cards that fit
//   the screen is published to Controller.visibleOverlayCards, whose clamped value is
//   the step of a held arrow.
// - While shown, the rail repaints its guide lines and progress bars every 30 s of
//   lunor::Clock.

#include "model/channel_row.h"
#include "model/list.h"
#include "screens/live/channel_list_state.h"
#include "services/local_storage_history.h"
#include "theme/responsive.h"
#include "utils/clock.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <vector>

namespace lunor {

// The source of the rail's rows (QML passes the int values).
enum class PlayerChannelOverlayFilter { All = 0, History = 1 };

namespace player_channel_overlay {

// The gap between cards, in logical pixels.
inline constexpr int kCardGap = 10;

// The rows for `channels` under `filter`; History reads the recently watched list.
std::vector<ChannelRowRef> playerOverlayRows(const ChannelList &channels, PlayerChannelOverlayFilter filter);
// The History rows for the recently watched records `recent` (newest first).
std::vector<ChannelRowRef> historyRows(const ChannelList &channels, const QList<TextRecord> &recent);

int cardWidth(DeviceClass c, bool landscape);
int cardHeight(DeviceClass c, bool landscape);
int logoHeight(DeviceClass c, bool landscape);
// floor(screenWidth / (cardWidth + gap)), clamped to 2..100.
int visibleCards(qreal screenWidth, int cardWidth);
// Where the list scrolls to show card `focused` of `rows`: focused x (card + gap) - gap,
// clamped to 0..maxExtent.
qreal scrollTarget(int focused, int rows, int cardWidth, qreal maxExtent);

} // namespace player_channel_overlay

class PlayerChannelOverlayState : public QObject
{
    Q_OBJECT
    // The rows the view shows; the 30 s repaint refreshes their guide lines.
    Q_PROPERTY(lunor::ChannelRowsModel *rows READ rows WRITE setRows NOTIFY rowsChanged)
    Q_PROPERTY(int cardWidth READ cardWidth NOTIFY metricsChanged)
    Q_PROPERTY(int cardHeight READ cardHeight NOTIFY metricsChanged)
    Q_PROPERTY(int logoHeight READ logoHeight NOTIFY metricsChanged)
    // Lines of the guide line: 4 in landscape, 6 in portrait.
    Q_PROPERTY(int guideLines READ guideLines NOTIFY metricsChanged)
    Q_PROPERTY(int cardGap READ cardGap CONSTANT)

public:
    static constexpr std::chrono::milliseconds kRepaintEvery{30000};

    // Sizes follow Responsive; the count of cards that fit is published at once and on
    // every change of the window's metrics.
    explicit PlayerChannelOverlayState(QObject *parent = nullptr);

    ChannelRowsModel *rows() const { return m_rows; }
    void setRows(ChannelRowsModel *rows);
    int cardWidth() const;
    int cardHeight() const;
    int logoHeight() const;
    int guideLines() const;
    int cardGap() const { return player_channel_overlay::kCardGap; }

    Q_INVOKABLE qreal scrollTargetFor(int focused, int rowCount, qreal maxExtent) const;

Q_SIGNALS:
    void rowsChanged();
    void metricsChanged();

private:
    void publishVisibleCards();

    QPointer<ChannelRowsModel> m_rows;
    Timer m_repaint;
};

} // namespace lunor
