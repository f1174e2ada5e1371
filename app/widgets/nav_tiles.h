#pragma once
// The navigation entries of the top-level screens and the looks of their tiles
// (views: side_nav_tile.qml for the rail, bottom_nav_tile.qml for the bottom bar,
// rail_fit_scroll.qml for a rail column that fills the height and scrolls when it does
// not fit).
//
// The owner decides the entries, their order and which one is selected; a tile only
// draws and reports taps and activations (its `tap` signal), which the owner maps to
// the entry's action.

#include "theme/responsive.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace lunor {

// One navigation entry as a view reads it: icon, label, color, selected (and, for the
// owner's use, any further keys it adds).
struct NavItem
{
    QString icon;
    QString label;
    QColor color;
    bool selected = false;

    QVariantMap toVariant() const;
};

// The entries the top-level screens offer; each has one icon, label and colour
// wherever it is shown.
enum class NavEntry { Home, TvLive, Vod, Series, Guide, More, Categories, Profile, Logout };
NavItem navItem(NavEntry entry, bool selected = false);

// The rail tile's look for its three flags.
struct SideTileLook
{
    bool active = false; // selected, hovered or focus shown
    QColor fill;
    QColor border;
    QColor ink;          // icon and label
    int labelWeight = 600;
    qreal scale = 1.0;
    bool marker = false; // the selected entry's bar
};
SideTileLook sideTileLook(const QColor &accent, bool selected, bool hovered, bool focusShown);

// Icon sizes by device class.
int sideTileIconSize(DeviceClass c);
int bottomTileIconSize(DeviceClass c);

class NavTiles : public QObject
{
    Q_OBJECT
public:
    static NavTiles &instance();
    // The look as a map: active, fill, border, ink, labelWeight, scale, marker.
    Q_INVOKABLE QVariantMap sideLook(const QColor &accent, bool selected, bool hovered, bool focusShown) const;
    Q_INVOKABLE int sideIconSize(int deviceClass) const;
    Q_INVOKABLE int bottomIconSize(int deviceClass) const;
};

} // namespace lunor
