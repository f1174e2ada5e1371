// Responsive sizing, the theme's text styles and the small device helpers.

#include "focusNodes/controller.h"
#include "providers/aspect_ratio_provider.h"
#include "theme/app_theme.h"
#include "theme/app_type.h"
#include "theme/responsive.h"
#include "utils/clock.h"
#include "utils/debouncer.h"
#include "utils/display_title.h"
#include "utils/orientation.h"
#include "utils/tv_detection.h"

#include "platform/ui/fonts.h"

#include <QCoroTask>
#include <QFontMetricsF>
#include <QFontInfo>

#include <gtest/gtest.h>

using namespace lunor;
using namespace std::chrono_literals;

TEST(ShellResponsive, ClassBoundsBelongToTheLargerClass)
{
    struct Case { qreal width; DeviceClass c; };
    const Case cases[] = {
        {0, DeviceClass::phone},          {399.9, DeviceClass::phone},
        {400, DeviceClass::phoneLarge},   {599.9, DeviceClass::phoneLarge},
        {600, DeviceClass::tablet},       {899, DeviceClass::tablet},
        {900, DeviceClass::tabletLarge},  {1199, DeviceClass::tabletLarge},
        {1200, DeviceClass::desktop},     {1599, DeviceClass::desktop},
        {1600, DeviceClass::tv},          {3840, DeviceClass::tv},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Responsive::classFor(c.width), c.c) << c.width;
    EXPECT_EQ(deviceClassText(DeviceClass::phoneLarge), QStringLiteral("DeviceClass.phoneLarge"));
    EXPECT_EQ(deviceClassText(DeviceClass::tv), QStringLiteral("DeviceClass.tv"));
}

TEST(ShellResponsive, PickFollowsTheFallbackChains)
{
    const PickValues dialogWidths{320, std::nullopt, 400, std::nullopt, std::nullopt, 480};
    const PickValues onlyTablet{std::nullopt, std::nullopt, 50, std::nullopt, std::nullopt, std::nullopt};
    struct Case { DeviceClass c; int width; int height; };
    const Case cases[] = {
        {DeviceClass::phone, 320, 48},       {DeviceClass::phoneLarge, 320, 48},
        {DeviceClass::tablet, 400, 50},      {DeviceClass::tabletLarge, 400, 50},
        {DeviceClass::desktop, 400, 50},     {DeviceClass::tv, 480, 48},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Responsive::pick(c.c, 360, dialogWidths).toInt(), c.width) << deviceClassText(c.c).toStdString();
        EXPECT_EQ(Responsive::pick(c.c, 48, onlyTablet).toInt(), c.height) << deviceClassText(c.c).toStdString();
    }
    // The QML form reads the same chains from a map.
    Responsive r;
    EXPECT_EQ(r.pick(int(DeviceClass::tv), 48, {{QStringLiteral("tablet"), 50}}).toInt(), 48);
    EXPECT_EQ(r.pick(int(DeviceClass::desktop), 48, {{QStringLiteral("tablet"), 50}}).toInt(), 50);
}

TEST(ShellResponsive, SpacingsFontsAndListWidths)
{
    EXPECT_DOUBLE_EQ(Responsive::spFor(DeviceClass::desktop, 2.5), 14.0);
    EXPECT_DOUBLE_EQ(Responsive::fsFor(DeviceClass::phone, 10), 9.2);
    EXPECT_DOUBLE_EQ(Responsive::spFor(DeviceClass::phoneLarge, 1), 4.2);
    EXPECT_DOUBLE_EQ(Responsive::fsFor(DeviceClass::tv, 10), 12.0);
    EXPECT_EQ(Responsive::masterListWidthFor(DeviceClass::tabletLarge), 360);

    Responsive r;
    r.setSize({599.9, 900});
    EXPECT_EQ(r.deviceClass(), DeviceClass::phoneLarge);
    EXPECT_FALSE(r.landscape());
    EXPECT_FALSE(r.wide());
    r.setSize({1200, 700});
    EXPECT_EQ(r.deviceClass(), DeviceClass::desktop);
    EXPECT_TRUE(r.wide());
    EXPECT_FALSE(r.tv()); // never, whatever the size
    EXPECT_DOUBLE_EQ(r.spUnit(), 5.6);
}

TEST(ShellHelpers, DisplayTitle)
{
    EXPECT_EQ(display_title::displayTitle(QStringLiteral(" 7 "), QStringLiteral("News 24")), QStringLiteral("7. News 24"));
    EXPECT_EQ(display_title::displayTitle(QString(), QStringLiteral(" News")), QStringLiteral(" News"));
    EXPECT_EQ(display_title::displayTitle(QStringLiteral("   "), QStringLiteral("News")), QStringLiteral("News"));
}

TEST(ShellHelpers, DebouncerRunsOnlyTheLastActionAfterTheDelay)
{
    auto clock = std::make_shared<VirtualClock>();
    Clock::setInstance(clock);
    {
        Debouncer d(250ms);
        QStringList ran;
        d.run([&] { ran << QStringLiteral("first"); });
        clock->advance(100ms);
        d.run([&] { ran << QStringLiteral("second"); });
        clock->advance(249ms);
        EXPECT_TRUE(ran.isEmpty());
        clock->advance(1ms);
        EXPECT_EQ(ran, QStringList{QStringLiteral("second")});
        d.run([&] { ran << QStringLiteral("third"); });
        d.cancel();
        clock->advance(1s);
        EXPECT_EQ(ran.size(), 1);
    }
    Clock::setInstance(nullptr);
}

TEST(ShellHelpers, TvDetectionLooksOnce)
{
    tv_detection::resetForTests();
    Controller::instance().setIsTv(true); // whatever was there before
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(QCoro::waitFor(tv_detection::detectTV()));
    EXPECT_EQ(tv_detection::examinations(), 1);
    EXPECT_FALSE(Controller::instance().isTv());
}

TEST(ShellHelpers, OrientationRequestsCompleteAtOnce)
{
    QCoro::waitFor(orientation_helper::lockLandscape());
    EXPECT_EQ(orientation_helper::preferredOrientations(),
              (QStringList{QStringLiteral("landscapeLeft"), QStringLiteral("landscapeRight")}));
    QCoro::waitFor(orientation_helper::unlockAllOrientations());
    EXPECT_EQ(orientation_helper::preferredOrientations().size(), 4);
}

TEST(ShellTheme, TextStylesAndLabelDigits)
{
    ui::loadApplicationFonts();
    const TextStyle label = AppType::label();
    EXPECT_EQ(label.color, palette::muted);
    EXPECT_NEAR(label.font.letterSpacing(), 1.8, 1.0 / 64);
    EXPECT_EQ(label.font.weight(), QFont::Bold);
    // Equal-width digits: counters in labels do not shift as they change.
    const QFontMetricsF m(label.font);
    const qreal ones = m.horizontalAdvance(QStringLiteral("1111"));
    for (const char *digits : {"0000", "4444", "8888", "7777"})
        EXPECT_NEAR(m.horizontalAdvance(QString::fromLatin1(digits)), ones, 0.01) << digits;
    EXPECT_EQ(QFontInfo(AppType::body().font).family(), QStringLiteral("Manrope"));
    EXPECT_EQ(QFontInfo(AppType::mono(Qt::white, 12).font).family(), QStringLiteral("JetBrains Mono"));

    const TextStyle heading = AppType::heading(18);
    EXPECT_EQ(heading.color, palette::onSurface);
    EXPECT_DOUBLE_EQ(heading.lineHeight, 1.15);
    EXPECT_EQ(heading.font.family(), QStringLiteral("Unbounded"));
    EXPECT_EQ(AppType::slot(QStringLiteral("labelSmall")).color, palette::faint);
    EXPECT_EQ(AppType::slotNames().size(), 15);
    EXPECT_EQ(AppTheme::color(QStringLiteral("primary")), QColor::fromRgba(0xFF76B74F));
}

TEST(ShellAspectRatio, FractionsOfVideoShapes)
{
    struct Case { double w, h; const char *label; bool added; };
    const Case cases[] = {
        {1920, 1080, "16:9", false}, {1920, 800, "12:5", true},  {1920, 1200, "8:5", true},
        {2560, 1080, "64:27", true}, {1.85, 1, "37:20", true},   {2.35, 1, "47:20", true},
        {1024, 768, "4:3", false},
    };
    for (const Case &c : cases) {
        AspectRatioProvider p;
        EXPECT_EQ(p.updateAspectRatios(c.w / c.h), QString::fromLatin1(c.label));
        EXPECT_EQ(p.labels().size(), AspectRatioProvider::presetCount() + (c.added ? 1 : 0)) << c.label;
        if (c.added) {
            EXPECT_EQ(p.labels().first(), QString::fromLatin1(c.label));
            EXPECT_EQ(p.descriptions().first(), QStringLiteral("Default"));
        }
        EXPECT_FALSE(p.getCurrentAspectRatio());
    }
}

TEST(ShellAspectRatio, TheChoiceFollowsItsEntry)
{
    AspectRatioProvider p;
    int notified = 0;
    QObject::connect(&p, &AspectRatioProvider::changed, [&] { ++notified; });
    p.changeCurrentAspectRatio(1); // "4:3"
    EXPECT_EQ(notified, 1);
    p.updateAspectRatios(1920.0 / 800);
    EXPECT_EQ(p.currentIndex(), 2);
    EXPECT_EQ(p.labels().at(*p.currentIndex()), QStringLiteral("4:3"));
    EXPECT_DOUBLE_EQ(*p.getCurrentAspectRatio(), 4.0 / 3.0);
    EXPECT_EQ(notified, 1); // adding entries does not notify

    // "21:9" behind one added entry, then a new player: still "21:9", at 8.
    p.changeCurrentAspectRatio(9);
    EXPECT_EQ(p.labels().at(9), QStringLiteral("21:9"));
    p.reset();
    EXPECT_EQ(p.currentIndex(), 8);
    EXPECT_EQ(p.labels().size(), AspectRatioProvider::presetCount());

    // A chosen added entry disappears with the restore, and so does the choice.
    p.updateAspectRatios(2.0);
    p.changeCurrentAspectRatio(0);
    p.reset();
    EXPECT_FALSE(p.currentIndex());
    // Out-of-range positions are ignored.
    p.changeCurrentAspectRatio(42);
    EXPECT_FALSE(p.currentIndex());
}
