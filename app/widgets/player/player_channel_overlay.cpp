/*
 * Builds the rows of the in-player channel rail and works out its card sizes, visible card count
 * and scroll position. The sizing functions get the device class, orientation and widths as
 * arguments; PlayerChannelOverlayState feeds them the current values from Responsive. A metrics
 * change first publishes the new card count to Controller and then signals the view, while a
 * periodic timer separately refreshes the rows model the state was given.
 */
#include "widgets/player/player_channel_overlay.h"

#include "focusNodes/controller.h"
#include "screens/live/channel_list_state.h"
#include "services/local_storage.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>

namespace lunor {

namespace player_channel_overlay {

std::vector<ChannelRowRef> historyRows(const ChannelList &channels, const QList<TextRecord> &recent)
{
    std::vector<ChannelRowRef> rows;
    if (!channels)
        return rows;
    // Indexed by id up front, so a history entry costs one hash lookup instead of a walk through
    // the playlist.
    QHash<QString, int> positionById;
    for (size_t i = 0; i < channels->size(); ++i)
        positionById.insert(channels->at(i)->id(), int(i)); // the later channel wins
    QSet<QString> used;
    for (const TextRecord &entry : recent) {
        if (entry.value(QStringLiteral("isLive")) != QLatin1String("true"))
            continue;
        const QString id = entry.value(QStringLiteral("id"));
        if (id.isEmpty() || used.contains(id))
            continue;
        const auto it = positionById.constFind(id);
        if (it == positionById.cend())
            continue;
        used.insert(id);
        // The row carries the channel's playlist position, not its place in the history: channels
        // 7 and 2, watched in that order, give rows numbered 7, then 2.
        rows.push_back({*it, channels->at(size_t(*it))});
    }
    return rows;
}

std::vector<ChannelRowRef> playerOverlayRows(const ChannelList &channels, PlayerChannelOverlayFilter filter)
{
    // While the storage is not ready, History comes out empty instead of reading from it.
    if (filter == PlayerChannelOverlayFilter::History)
        return historyRows(channels, LocalStorage::isReady() ? LocalStorage::getRecentlyWatched() : QList<TextRecord>{});
    std::vector<ChannelRowRef> rows;
    if (!channels)
        return rows;
    rows.reserve(channels->size());
    for (size_t i = 0; i < channels->size(); ++i)
        rows.push_back({int(i), channels->at(i)});
    return rows;
}

int cardWidth(DeviceClass c, bool landscape)
{
    // Indexed by the enum's numeric value, here and in the height tables: a new device class needs
    // an entry in all three, in enum order.
    static constexpr std::array<int, 6> widths{96, 100, 104, 108, 112, 116};
    const int w = widths[size_t(c)];
    // Landscape takes 8 off, so 96 becomes 88 and 116 becomes 108; both lie inside the clamp,
    // which matters only if the table changes.
    return landscape ? std::clamp(w - 8, 82, 160) : w;
}

int cardHeight(DeviceClass c, bool landscape)
{
    static constexpr std::array<int, 6> wide{134, 138, 142, 146, 150, 156};
    static constexpr std::array<int, 6> tall{168, 174, 178, 182, 186, 190};
    return landscape ? wide[size_t(c)] : tall[size_t(c)];
}

int logoHeight(DeviceClass c, bool landscape)
{
    PickValues v;
    v.phone = landscape ? 46 : 52;
    v.tablet = landscape ? 50 : 58;
    v.tv = landscape ? 54 : 62;
    return Responsive::pick(c, *v.phone, v).toInt();
}

int visibleCards(qreal screenWidth, int cardWidth)
{
    // A width of 800 with cards of 96 gives 800 / 106 = 7.5, so 7; a width of 150 gives 1, which
    // the clamp raises to 2.
    const int fit = int(std::floor(screenWidth / qreal(cardWidth + kCardGap)));
    return std::clamp(fit, 2, 100);
}

qreal scrollTarget(int focused, int rows, int cardWidth, qreal maxExtent)
{
    if (rows <= 0)
        return 0;
    const int i = std::clamp(focused, 0, rows - 1);
    // Stopping one gap short leaves space before the focused card: card 3 at width 96 gives 3 x
    // 106 - 10 = 308, and card 0 gives -10, lifted to 0 below.
    const qreal x = qreal(i) * (cardWidth + kCardGap) - kCardGap;
    // std::clamp needs an upper bound not below the lower one, hence a negative extent is raised
    // to 0 first.
    return std::clamp(x, qreal(0), std::max(qreal(0), maxExtent));
}

} // namespace player_channel_overlay

PlayerChannelOverlayState::PlayerChannelOverlayState(QObject *parent)
    : QObject(parent)
{
    connect(&Responsive::instance(), &Responsive::metricsChanged, this, [this] {
        publishVisibleCards();
        Q_EMIT metricsChanged();
    });
    publishVisibleCards();
    m_repaint.startPeriodic(kRepaintEvery, [this] {
        // The QPointer turns null when the model is destroyed, so a later tick does nothing.
        if (m_rows)
            m_rows->refreshNowPlaying();
    });
}

void PlayerChannelOverlayState::setRows(ChannelRowsModel *rows)
{
    if (rows == m_rows)
        return;
    m_rows = rows;
    Q_EMIT rowsChanged();
}

int PlayerChannelOverlayState::cardWidth() const
{
    const Responsive &r = Responsive::instance();
    return player_channel_overlay::cardWidth(r.deviceClass(), r.landscape());
}

int PlayerChannelOverlayState::cardHeight() const
{
    const Responsive &r = Responsive::instance();
    return player_channel_overlay::cardHeight(r.deviceClass(), r.landscape());
}

int PlayerChannelOverlayState::logoHeight() const
{
    const Responsive &r = Responsive::instance();
    return player_channel_overlay::logoHeight(r.deviceClass(), r.landscape());
}

int PlayerChannelOverlayState::guideLines() const
{
    return Responsive::instance().landscape() ? 4 : 6;
}

qreal PlayerChannelOverlayState::scrollTargetFor(int focused, int rowCount, qreal maxExtent) const
{
    return player_channel_overlay::scrollTarget(focused, rowCount, cardWidth(), maxExtent);
}

void PlayerChannelOverlayState::publishVisibleCards()
{
    Controller::instance().setVisibleOverlayCards(
        player_channel_overlay::visibleCards(Responsive::instance().width(), cardWidth()));
}

} // namespace lunor

