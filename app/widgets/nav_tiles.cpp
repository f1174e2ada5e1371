#include "widgets/nav_tiles.h"

namespace lunor {

namespace {
QColor withAlpha(QColor c, qreal a)
{
    c.setAlphaF(float(a));
    return c;
}
const QColor kCard = QColor::fromRgba(0xFF16181F);
const QColor kIdleInk = QColor::fromRgba(0xFFB5BAC7);
} // namespace

QVariantMap NavItem::toVariant() const
{
    return {{QStringLiteral("icon"), icon},
            {QStringLiteral("label"), label},
            {QStringLiteral("color"), color},
            {QStringLiteral("selected"), selected}};
}

SideTileLook sideTileLook(const QColor &accent, bool selected, bool hovered, bool focusShown)
{
    SideTileLook l;
    l.active = selected || hovered || focusShown;
    l.fill = selected ? withAlpha(accent, 0.16) : withAlpha(kCard, hovered || focusShown ? 0.85 : 0.35);
    l.border = selected ? withAlpha(accent, 0.55) : withAlpha(Qt::white, focusShown ? 0.18 : 0.04);
    l.ink = l.active ? accent : kIdleInk;
    l.labelWeight = l.active ? 800 : 600;
    l.scale = l.active ? 1.04 : 1.0;
    l.marker = selected;
    return l;
}

int sideTileIconSize(DeviceClass c)
{
    return c == DeviceClass::tv ? 26 : c == DeviceClass::desktop ? 24 : 22;
}

int bottomTileIconSize(DeviceClass c)
{
    return c == DeviceClass::tv ? 28 : c <= DeviceClass::phoneLarge ? 22 : 24;
}

NavTiles &NavTiles::instance()
{
    static NavTiles *const tiles = new NavTiles;
    return *tiles;
}

QVariantMap NavTiles::sideLook(const QColor &accent, bool selected, bool hovered, bool focusShown) const
{
    const SideTileLook l = sideTileLook(accent, selected, hovered, focusShown);
    return {{QStringLiteral("active"), l.active},           {QStringLiteral("fill"), l.fill},
            {QStringLiteral("border"), l.border},           {QStringLiteral("ink"), l.ink},
            {QStringLiteral("labelWeight"), l.labelWeight}, {QStringLiteral("scale"), l.scale},
            {QStringLiteral("marker"), l.marker}};
}

int NavTiles::sideIconSize(int deviceClass) const
{
    return sideTileIconSize(DeviceClass(deviceClass));
}

int NavTiles::bottomIconSize(int deviceClass) const
{
    return bottomTileIconSize(DeviceClass(deviceClass));
}

} // namespace lunor
