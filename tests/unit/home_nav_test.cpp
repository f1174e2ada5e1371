// The navigation tiles' looks and the More sheet's road: every entry closes the sheet
// before the owner's callback runs; closing it otherwise calls nothing.

#include "platform/ui/navigator.h"
#include "widgets/more_menu.h"
#include "widgets/nav_tiles.h"

#include <QCoroTask>
#include <QTest>

#include <gtest/gtest.h>

using namespace lunor;

namespace {

QColor alpha(QRgb rgb, qreal a)
{
    QColor c = QColor::fromRgba(rgb);
    c.setAlphaF(float(a));
    return c;
}

TEST(SideNavTileLook, SelectedHoveredAndFocusedTable)
{
    const QRgb accent = 0xFFFF8A65;
    struct Case
    {
        bool selected, hovered, focus;
        QColor fill, border;
        bool active;
    };
    const Case cases[] = {
        {false, false, false, alpha(0xFF16181F, 0.35), alpha(0xFFFFFFFF, 0.04), false},
        {false, true, false, alpha(0xFF16181F, 0.85), alpha(0xFFFFFFFF, 0.04), true},
        {false, false, true, alpha(0xFF16181F, 0.85), alpha(0xFFFFFFFF, 0.18), true},
        {false, true, true, alpha(0xFF16181F, 0.85), alpha(0xFFFFFFFF, 0.18), true},
        {true, false, false, alpha(accent, 0.16), alpha(accent, 0.55), true},
        {true, true, true, alpha(accent, 0.16), alpha(accent, 0.55), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.selected << c.hovered << c.focus);
        const SideTileLook l = sideTileLook(QColor::fromRgba(accent), c.selected, c.hovered, c.focus);
        EXPECT_EQ(l.fill.rgba(), c.fill.rgba());
        EXPECT_EQ(l.border.rgba(), c.border.rgba());
        EXPECT_EQ(l.active, c.active);
        EXPECT_EQ(l.ink, c.active ? QColor::fromRgba(accent) : QColor::fromRgba(0xFFB5BAC7));
        EXPECT_EQ(l.scale, c.active ? 1.04 : 1.0);
        EXPECT_EQ(l.marker, c.selected);
    }
    EXPECT_EQ(sideTileIconSize(DeviceClass::tablet), 22);
    EXPECT_EQ(sideTileIconSize(DeviceClass::desktop), 24);
    EXPECT_EQ(sideTileIconSize(DeviceClass::tv), 26);
    EXPECT_EQ(bottomTileIconSize(DeviceClass::phoneLarge), 22);
    EXPECT_EQ(bottomTileIconSize(DeviceClass::desktop), 24);
    EXPECT_EQ(bottomTileIconSize(DeviceClass::tv), 28);
}

struct Calls
{
    QStringList calls;
    QStringList stackAtCall;
};

QCoro::Task<> openSheet(ui::Navigator *nav, Calls *out, bool *closed)
{
    auto note = [nav, out](const QString &what) {
        out->calls << what;
        QStringList screens;
        for (ui::Route *r : nav->stack())
            screens << r->screen();
        out->stackAtCall << screens.join(QLatin1Char(','));
    };
    co_await more_menu::showAppMoreSheet(
        nullptr, [note] { note(QStringLiteral("logout")); }, [note] { note(QStringLiteral("profile")); },
        [note](QString route) { note(route); });
    *closed = true;
}

TEST(MoreSheet, EachEntryClosesTheSheetFirstAndOtherClosingsCallNothing)
{
    auto &nav = ui::Navigator::instance();
    ui::Route::Spec base;
    base.screen = QStringLiteral("Owner");
    base.transition = ui::Route::Transition::None;
    nav.pushAndRemoveAll(new ui::Route(base));

    struct Case
    {
        QVariant closeWith; // invalid: Back
        const char *expected;
    };
    const Case cases[] = {
        {QStringLiteral("/settings"), "/settings"},
        {QStringLiteral("/search"), "/search"},
        {QStringLiteral("profile"), "profile"},
        {QStringLiteral("logout"), "logout"},
        {QStringLiteral(""), nullptr},   // the close button
        {QVariant(), nullptr},           // Back or the barrier
    };
    for (const Case &c : cases) {
        Calls calls;
        bool closed = false;
        openSheet(&nav, &calls, &closed);
        ASSERT_EQ(nav.currentRoute()->screen(), QStringLiteral("MoreSheet"));
        EXPECT_TRUE(nav.currentRoute()->isPopup());
        if (c.closeWith.isValid())
            nav.pop(c.closeWith);
        else
            nav.maybePop();
        EXPECT_TRUE(QTest::qWaitFor([&] { return closed; }, 2000));
        if (c.expected) {
            EXPECT_EQ(calls.calls, QStringList{QString::fromLatin1(c.expected)});
            EXPECT_EQ(calls.stackAtCall, QStringList{QStringLiteral("Owner")});
        } else {
            EXPECT_TRUE(calls.calls.isEmpty());
        }
    }
    // Profile and Subscription lead to the same screen.
    EXPECT_EQ(MoreMenuEntries::quickEntries().at(2).toMap().value(QStringLiteral("choice")).toString(),
              QStringLiteral("/subscription"));
}

} // namespace
