// Key normalisation, the select/activation key rules, directional focus and the
// focus scroll.

#include "platform/ui/directional_focus.h"
#include "platform/ui/focus_scroll.h"
#include "platform/ui/keys.h"
#include "utils/remote_keys.h"
#include "widgets/shell_qml_types.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>
#include <QtQml/qqml.h>

#include <memory>

#include <gtest/gtest.h>

using namespace lunor;
using namespace lunor::ui;

namespace {

QKeyEvent press(int key, Qt::KeyboardModifiers mods = {}, bool autoRepeat = false, const QString &text = {})
{
    return QKeyEvent(QEvent::KeyPress, key, mods, text, autoRepeat);
}

QKeyEvent release(int key, Qt::KeyboardModifiers mods = {}, bool autoRepeat = false)
{
    return QKeyEvent(QEvent::KeyRelease, key, mods, QString(), autoRepeat);
}

} // namespace

TEST(ShellKeys, X11AutoRepeatPairsBecomeRepeatsWithoutReleases)
{
    // A held Down key under X11: press, then (release, press) pairs flagged auto-repeat,
    // then the real release.
    const QKeyEvent seq[] = {press(Qt::Key_Down), release(Qt::Key_Down, {}, true),
                             press(Qt::Key_Down, {}, true), release(Qt::Key_Down, {}, true),
                             press(Qt::Key_Down, {}, true), release(Qt::Key_Down)};
    std::vector<KeyKind> kinds;
    for (const QKeyEvent &e : seq) {
        if (const auto in = normaliseKey(e)) {
            EXPECT_EQ(in->key, LogicalKey::Down);
            kinds.push_back(in->kind);
        }
    }
    EXPECT_EQ(kinds, (std::vector<KeyKind>{KeyKind::Down, KeyKind::Repeat, KeyKind::Repeat, KeyKind::Up}));
}

TEST(ShellKeys, KeypadIsNotAHeldModifier)
{
    struct Case { int key; Qt::KeyboardModifiers mods; LogicalKey logical; bool keypad; bool noMods; };
    const Case cases[] = {
        {Qt::Key_Enter, Qt::KeypadModifier, LogicalKey::KeypadEnter, true, true},
        {Qt::Key_Return, Qt::KeypadModifier, LogicalKey::KeypadEnter, true, true},
        {Qt::Key_Return, {}, LogicalKey::Enter, false, true},
        {Qt::Key_5, Qt::KeypadModifier, LogicalKey::Digit5, true, true},
        {Qt::Key_Return, Qt::ShiftModifier, LogicalKey::Enter, false, false},
        {Qt::Key_Enter, Qt::KeypadModifier | Qt::ControlModifier, LogicalKey::KeypadEnter, true, false},
        {Qt::Key_Up, Qt::KeypadModifier | Qt::GroupSwitchModifier, LogicalKey::Up, true, true},
    };
    for (const Case &c : cases) {
        const auto in = normaliseKey(press(c.key, c.mods));
        ASSERT_TRUE(in);
        EXPECT_EQ(in->key, c.logical) << c.key;
        EXPECT_EQ(in->keypad, c.keypad) << c.key;
        EXPECT_EQ(in->noModifiers(), c.noMods) << c.key;
    }
}

TEST(ShellKeys, RemoteKeysMapToTheirLogicalKeys)
{
    struct Case { int key; quint32 native; LogicalKey logical; };
    const Case cases[] = {
        {Qt::Key_Select, 0, LogicalKey::Select},
        {Qt::Key_Back, 0, LogicalKey::Back},
        {Qt::Key_Red, 0, LogicalKey::Red},
        {Qt::Key_Blue, 0, LogicalKey::Blue},
        {Qt::Key_ChannelUp, 0, LogicalKey::ChannelUp},
        {Qt::Key_Guide, 0, LogicalKey::Guide},
        {Qt::Key_MediaTogglePlayPause, 0, LogicalKey::MediaPlayPause},
        {Qt::Key_MediaPlay, 0, LogicalKey::MediaPlay},
        {Qt::Key_AudioRewind, 0, LogicalKey::Rewind},
        {Qt::Key_MediaNext, 0, LogicalKey::TrackNext},
        {Qt::Key_Subtitle, 0, LogicalKey::Subtitle},
        {kGamepadAKey, 0, LogicalKey::GamepadA},
        {Qt::Key_M, 0, LogicalKey::Character},
        // The keyboard's stand-ins for the colour and guide keys.
        {Qt::Key_F1, 0, LogicalKey::Red},
        {Qt::Key_F2, 0, LogicalKey::Green},
        {Qt::Key_F3, 0, LogicalKey::Yellow},
        {Qt::Key_F4, 0, LogicalKey::Blue},
        {Qt::Key_F5, 0, LogicalKey::Guide},
        {Qt::Key_F6, 0, LogicalKey::Unknown},
        // Keys Qt knows only by their X11 keysym.
        {0, 0x1008FFA4, LogicalKey::Green},
        {Qt::Key_unknown, 0x1008FFA6, LogicalKey::Blue},
        {0, 0x12345678, LogicalKey::Unknown},
    };
    for (const Case &c : cases)
        EXPECT_EQ(logicalKeyFor(c.key, c.native), c.logical) << c.key << " " << c.native;
}

TEST(ShellKeys, SelectAndActivationSets)
{
    struct Case { LogicalKey key; bool select; bool activation; };
    const Case cases[] = {
        {LogicalKey::Select, true, true},     {LogicalKey::Enter, true, true},
        {LogicalKey::KeypadEnter, true, true}, {LogicalKey::GamepadA, true, true},
        {LogicalKey::Space, false, true},     {LogicalKey::Escape, false, false},
        {LogicalKey::Back, false, false},     {LogicalKey::Up, false, false},
        {LogicalKey::Down, false, false},     {LogicalKey::Left, false, false},
        {LogicalKey::Right, false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(remote_keys::isSelectKey(c.key), c.select) << logicalKeyName(c.key);
        EXPECT_EQ(remote_keys::isActivationKey(c.key), c.activation) << logicalKeyName(c.key);
    }
}

TEST(ShellKeys, ActivationNeedsAPressWithoutHeldModifiersAndRepeatsActivateAgain)
{
    int runs = 0;
    auto run = [&](const QKeyEvent &e) {
        const auto in = normaliseKey(e);
        return in && remote_keys::runActivation(*in, [&] { ++runs; });
    };
    EXPECT_FALSE(run(press(Qt::Key_Return, Qt::ShiftModifier)));
    EXPECT_FALSE(run(press(Qt::Key_Space, Qt::ControlModifier)));
    EXPECT_EQ(runs, 0);
    // Held Enter: once down, once per repeat; the releases do nothing.
    EXPECT_TRUE(run(press(Qt::Key_Return)));
    EXPECT_FALSE(run(release(Qt::Key_Return, {}, true)));
    EXPECT_TRUE(run(press(Qt::Key_Return, {}, true)));
    EXPECT_FALSE(run(release(Qt::Key_Return, {}, true)));
    EXPECT_TRUE(run(press(Qt::Key_Return, {}, true)));
    EXPECT_FALSE(run(release(Qt::Key_Return)));
    EXPECT_EQ(runs, 3);
    // Keypad Enter with Num Lock's keypad flag still activates.
    EXPECT_TRUE(run(press(Qt::Key_Enter, Qt::KeypadModifier)));
    EXPECT_EQ(runs, 4);
}

// A 3 × 3 grid of 100 × 50 cells with 20 px gaps, plus a wide bar below it.
class ShellDirectionalFocus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                rects.append(QRectF(col * 120, row * 70, 100, 50));
        rects.append(QRectF(0, 220, 340, 40)); // index 9: the bar
    }
    int cell(int row, int col) const { return row * 3 + col; }
    int from(int index, Direction d) const { return pickInDirection(rects.at(index), d, rects); }
    QList<QRectF> rects;
};

TEST_F(ShellDirectionalFocus, MovesToTheNeighbourInEachDirection)
{
    EXPECT_EQ(from(cell(1, 1), Direction::Right), cell(1, 2));
    EXPECT_EQ(from(cell(1, 1), Direction::Left), cell(1, 0));
    EXPECT_EQ(from(cell(1, 1), Direction::Up), cell(0, 1));
    EXPECT_EQ(from(cell(1, 1), Direction::Down), cell(2, 1));
    EXPECT_EQ(from(cell(2, 2), Direction::Down), 9);
    // From the wide bar up: the cells above it all share its beam; the nearest first,
    // then the one best centred on it.
    EXPECT_EQ(from(9, Direction::Up), cell(2, 1));
}

TEST_F(ShellDirectionalFocus, NothingBeyondTheEdge)
{
    EXPECT_EQ(from(cell(0, 0), Direction::Up), -1);
    EXPECT_EQ(from(cell(0, 0), Direction::Left), -1);
    EXPECT_EQ(from(cell(1, 2), Direction::Right), -1);
    EXPECT_EQ(from(9, Direction::Down), -1);
}

TEST_F(ShellDirectionalFocus, OutsideTheBeamTheClosestWins)
{
    // Remove the middle row's right cell: Right from (1,1) finds no cell in its beam
    // and takes the nearer of (0,2) and (2,2) — equal, so the first.
    rects[cell(1, 2)] = QRectF();
    EXPECT_EQ(from(cell(1, 1), Direction::Right), cell(0, 2));
    // A cell slightly lower than the row is still preferred over a far one in the beam.
    QList<QRectF> r{QRectF(0, 0, 100, 50), QRectF(150, 30, 100, 50), QRectF(600, 0, 100, 50)};
    EXPECT_EQ(pickInDirection(r[0], Direction::Right, r), 1);
}

// A scroll that starts after the previous one of the same view finished (and deleted
// itself) runs to its end; the view reaches each centred position.
TEST(ShellFocusScroll, EachScrollOfAViewRunsAfterThePreviousEnded)
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\n"
                      "Flickable { width: 100; height: 100; contentHeight: 1000\n"
                      "  Item { objectName: \"a\"; y: 400; width: 10; height: 10 }\n"
                      "  Item { objectName: \"b\"; y: 800; width: 10; height: 10 } }",
                      QUrl());
    std::unique_ptr<QObject> flick(component.create());
    ASSERT_TRUE(flick) << qPrintable(component.errorString());
    auto settle = [] {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 150) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QThread::msleep(5);
        }
    };
    const std::pair<const char *, qreal> steps[] = {{"a", 355}, {"b", 755}, {"a", 355}};
    for (const auto &[name, contentY] : steps) {
        auto *item = flick->findChild<QQuickItem *>(QString::fromLatin1(name));
        ASSERT_TRUE(item);
        EXPECT_EQ(FocusScroll::instance().centreInView(item, 20), 1) << name;
        settle();
        EXPECT_NEAR(flick->property("contentY").toReal(), contentY, 0.5) << name;
    }
}

// A pager (a list that keeps its current item in its highlight range) is not scrolled to
// centre a control on its current page: that would turn it back a page. The same list
// without the strict range is scrolled.
TEST(ShellFocusScroll, APagerIsLeftToPlaceItself)
{
    for (const bool strict : {true, false}) {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(QByteArray("import QtQuick\n"
                                     "ListView { width: 200; height: 50; orientation: ListView.Horizontal\n"
                                     "  highlightRangeMode: ") +
                              (strict ? "ListView.StrictlyEnforceRange" : "ListView.NoHighlightRange") +
                              "\n  preferredHighlightBegin: 0; preferredHighlightEnd: 200\n"
                              "  highlightMoveDuration: 0; model: 4; currentIndex: 1\n"
                              "  delegate: Item { width: 200; height: 50\n"
                              "    Item { objectName: \"button\" + index; x: 10; width: 20; height: 20 } } }",
                          QUrl());
        std::unique_ptr<QObject> list(component.create());
        ASSERT_TRUE(list) << qPrintable(component.errorString());
        auto *view = qobject_cast<QQuickItem *>(list.get());
        view->setProperty("currentIndex", 1);
        QMetaObject::invokeMethod(view, "positionViewAtIndex", Q_ARG(int, 1), Q_ARG(int, 1 /* Beginning */));
        QMetaObject::invokeMethod(view, "forceLayout");
        QQuickItem *page = nullptr;
        QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, page), Q_ARG(int, 1));
        ASSERT_TRUE(page) << strict;
        auto *button = page->findChild<QQuickItem *>(QStringLiteral("button1"));
        ASSERT_TRUE(button) << strict;
        EXPECT_EQ(FocusScroll::instance().centreInView(button, 0), strict ? 0 : 1) << strict;
        QCoreApplication::processEvents();
        EXPECT_EQ(view->property("currentIndex").toInt(), 1) << strict;
    }
}

// Neighbours named on an item, in a window: a text field at the top, a row of three
// chips, a list (a focus scope whose current row is the second) and a hidden button.
class ShellNamedNeighbours : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerShellQmlTypes();
        QQmlComponent component(&engine);
        component.setData(R"(
import QtQuick
import Lunor
Item {
    width: 400; height: 400
    Item { id: field; objectName: "field"; width: 200; height: 40; focus: true
           DirectionalFocus.down: chips }
    Row { id: chips; objectName: "chips"; y: 60; spacing: 20
          DirectionalFocus.down: list; DirectionalFocus.up: field
          Repeater { model: 3
              Item { objectName: "chip" + index; width: 80; height: 30; activeFocusOnTab: true } } }
    FocusScope { id: list; objectName: "list"; y: 120; width: 400; height: 120
        Item { objectName: "row0"; width: 400; height: 40; activeFocusOnTab: true }
        Item { objectName: "row1"; y: 40; width: 400; height: 40; activeFocusOnTab: true; focus: true }
        Item { objectName: "row2"; y: 80; width: 400; height: 40; activeFocusOnTab: true
               DirectionalFocus.down: hidden } }
    Item { id: hidden; objectName: "hidden"; y: 300; width: 80; height: 30; activeFocusOnTab: true; visible: false }
    Item { objectName: "bottom"; x: 300; y: 340; width: 80; height: 30; activeFocusOnTab: true }
}
)",
                          QUrl());
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        ASSERT_TRUE(root) << qPrintable(component.errorString());
        root->setParentItem(window.contentItem());
        window.resize(400, 400);
    }
    QQuickItem *item(const char *name) { return find(root.get(), QString::fromLatin1(name)); }
    static QQuickItem *find(QQuickItem *at, const QString &name)
    {
        if (at->objectName() == name)
            return at;
        for (QQuickItem *child : at->childItems()) {
            if (QQuickItem *found = find(child, name))
                return found;
        }
        return nullptr;
    }
    QString focused() const
    {
        QQuickItem *f = window.activeFocusItem();
        return f ? f->objectName() : QString();
    }

    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
};

TEST_F(ShellNamedNeighbours, NamedNeighboursWinAndGroupsHandFocusOn)
{
    struct Step { const char *from; Direction d; const char *to; };
    const Step steps[] = {
        // The field is no control itself; it names the chip row, whose chip best aligned
        // below it takes focus.
        {"field", Direction::Down, "chip1"},
        // Named on the row, for every chip in it; the field holds no controls and
        // takes focus itself.
        {"chip2", Direction::Up, "field"},
        // The list is a focus scope: it takes focus and hands it to its current row,
        // not to the row nearest the chip.
        {"chip0", Direction::Down, "row1"},
        // Not named: the geometric pick.
        {"chip0", Direction::Right, "chip1"},
        {"row1", Direction::Down, "row2"},
        // A hidden neighbour is passed over for the geometric pick.
        {"row2", Direction::Down, "bottom"},
        // Nothing that way: focus stays.
        {"chip0", Direction::Left, "chip0"},
    };
    for (const Step &s : steps) {
        ASSERT_TRUE(item(s.from)) << s.from;
        item(s.from)->forceActiveFocus();
        ASSERT_EQ(focused().toStdString(), s.from);
        moveFocus(root.get(), s.d);
        EXPECT_EQ(focused().toStdString(), s.to) << s.from << " " << int(s.d);
    }
}

TEST_F(ShellNamedNeighbours, AFocusedTextFieldMovesFromItsOwnPlace)
{
    // Without a named neighbour, the field (no control itself) moves geometrically
    // from where it stands (to the chip best aligned below it) instead of jumping to
    // the first control.
    auto *names = qobject_cast<DirectionalFocusAttached *>(
        qmlAttachedPropertiesObject<DirectionalFocus>(item("field"), false));
    ASSERT_TRUE(names);
    names->setDown(nullptr);
    item("bottom")->forceActiveFocus();
    item("field")->forceActiveFocus();
    moveFocus(root.get(), Direction::Down);
    EXPECT_EQ(focused(), QLatin1String("chip1"));
    // The screen's root holding focus hands it to the first control.
    root->forceActiveFocus();
    moveFocus(root.get(), Direction::Up);
    EXPECT_EQ(focused(), QLatin1String("chip0"));
    // So does a hidden item that kept focus (an empty list), whatever the direction.
    item("field")->setVisible(false);
    item("field")->forceActiveFocus();
    ASSERT_EQ(focused(), QLatin1String("field"));
    moveFocus(root.get(), Direction::Left);
    EXPECT_EQ(focused(), QLatin1String("chip0"));
}
