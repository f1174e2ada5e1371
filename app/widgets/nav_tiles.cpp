/*
 * Turns a navigation entry into its icon, label and colour, and a tile's selected, hovered and
 * focus flags into colours, font weight and scale. The free functions hold the rules and return
 * plain structs; the NavTiles methods pack the same looks into a map and take the device class as
 * an int, so that QML can call them. No flags are kept between calls, so a view has to ask again
 * when one of its flags changes.
 */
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

NavItem navItem(NavEntry entry, bool selected)
{
    auto item = [selected](const char *icon, const char *label, QRgb color) {
        return NavItem{QString::fromLatin1(icon), QString::fromLatin1(label), QColor::fromRgba(color), selected};
    };
    switch (entry) {
    case NavEntry::Home: return item("home", "Home", 0xFF9FE36E);
    case NavEntry::TvLive: return item("live_tv", "TV LIVE", 0xFF76B74F);
    case NavEntry::Vod: return item("movie", "VOD", 0xFFFF8A65);
    case NavEntry::Series: return item("tv", "Series", 0xFF2FA8E0);
    case NavEntry::Guide: return item("calendar_view_day", "Guide", 0xFF2FA8E0);
    case NavEntry::More: return item("apps", "More", 0xFFF5F6F8);
    case NavEntry::Categories: return item("category", "Categories", 0xFF2FA8E0);
    case NavEntry::Profile: return item("person", "Profile", 0xFFF5F6F8);
    case NavEntry::Logout: return item("logout", "Logout", 0xFFFF3B5C);
    }
    // Reached only by a value outside the enumerators, such as a cast int; the item then has empty
    // texts and an invalid colour.
    return {};
}

SideTileLook sideTileLook(const QColor &accent, bool selected, bool hovered, bool focusShown)
{
    SideTileLook l;
    l.active = selected || hovered || focusShown;
    // Selection outranks hover and focus: a selected tile keeps the 0.16 accent fill even while
    // hovered.
    l.fill = selected ? withAlpha(accent, 0.16) : withAlpha(kCard, hovered || focusShown ? 0.85 : 0.35);
    // Hover alone leaves an unselected border at 0.04; it takes shown focus to raise it to 0.18.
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
    // The <= relies on the enum's order: a class placed before phoneLarge gets 22 as well.
    return c == DeviceClass::tv ? 28 : c <= DeviceClass::phoneLarge ? 22 : 24;
}

NavTiles &NavTiles::instance()
{
    // Allocated once and not deleted, so it stays valid for callers that run during static
    // destruction.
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
