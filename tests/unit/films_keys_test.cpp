// The film browser's key tables: the chip row (entering it, every move, the search box
// while it types) and the detail pane (zones, exits, the 8-pixel rule, select only on a
// key-down), each run as one table of cases.

#include "films_support.h"

using namespace lunor;
using namespace lunor::test;
using namespace std::chrono_literals;
using ui::KeyKind;
using ui::LogicalKey;

namespace {

class FilmKeysTest : public FilmsTest
{
protected:
    // Films with the category words "action" and "drama".
    void twoKeys() { publish({film("1", "One", "action"), film("2", "Two", "drama")}); }
};

TEST_F(FilmKeysTest, EnteringTheChipRowFocusesTheCurrentChoice)
{
    struct Case {
        const char *name;
        bool keys;
        bool history;
        VodFilter filter;
        std::optional<QString> category;
        int position;
    };
    const QList<Case> cases{
        {"keys, no history, drama", true, false, VodFilter::all, QStringLiteral("drama"), 3},
        {"keys, history, drama", true, true, VodFilter::all, QStringLiteral("drama"), 4},
        {"keys, no category", true, false, VodFilter::all, std::nullopt, 1},
        {"keys, unknown category", true, true, VodFilter::all, QStringLiteral("western"), 2},
        {"no keys, history source", false, true, VodFilter::history, std::nullopt, 1},
        {"no keys, all source", false, true, VodFilter::all, std::nullopt, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        blockingWait(LocalStorage::clearRecentlyWatched());
        if (c.history)
            watched(QStringLiteral("1"), false);
        if (c.keys)
            twoKeys();
        else
            publish({film("1", "One"), film("2", "Two")});
        VodsState &b = open();
        b.setFilter(c.filter);
        b.setCategory(c.category);
        int scrolls = 0;
        QObject::connect(&b, &VodsState::chipIntoViewRequested, [&]() { ++scrolls; });
        b.enterFilterRow();
        EXPECT_TRUE(b.filterRowActive());
        EXPECT_EQ(b.focusedChip(), c.position);
        EXPECT_EQ(scrolls, 1);
        b.exitFilterRow();
        EXPECT_FALSE(b.filterRowActive());
        EXPECT_EQ(b.focusedChip(), c.position);
    }
}

TEST_F(FilmKeysTest, ChipRowKeyTable)
{
    struct Case {
        const char *name;
        bool history;
        int from;
        VodFilter filter;
        std::optional<QString> category;
        bool typing; // the search box has keyboard focus
        LogicalKey key;
        KeyKind kind;
        FilterRowKeyResult result;
        int to;
        VodFilter filterAfter;
        std::optional<QString> categoryAfter;
        int focusAsk; // -1 none, 0 give up, 1 take
    };
    const auto all = VodFilter::all;
    const auto hist = VodFilter::history;
    const auto H = FilterRowKeyResult::handled;
    const auto X = FilterRowKeyResult::exitDown;
    const auto I = FilterRowKeyResult::ignored;
    const auto D = KeyKind::Down;
    const auto R = KeyKind::Repeat;
    const std::optional<QString> none;
    const QString drama = QStringLiteral("drama");
    const QString action = QStringLiteral("action");
    // Without history: 0 All VOD, 1 ALL, 2 action, 3 drama. With history: 0, 1 Recently
    // Watched, 2 ALL, 3 action, 4 drama.
    const QList<Case> cases{
        {"search: Down while typing", false, -1, all, none, true, LogicalKey::Down, D, H, 0, all, none, 0},
        {"search: Up", false, -1, all, none, true, LogicalKey::Up, D, H, -1, all, none, -1},
        {"search: Left while typing", false, -1, all, none, true, LogicalKey::Left, D, I, -1, all, none, -1},
        {"search: Right while typing", false, -1, all, none, true, LogicalKey::Right, D, I, -1, all, none, -1},
        {"search: letter while typing", false, -1, all, none, true, LogicalKey::Character, D, I, -1, all, none, -1},
        {"search: Left not typing", false, -1, all, none, false, LogicalKey::Left, D, H, -1, all, none, -1},
        {"search: Select takes focus", false, -1, all, none, false, LogicalKey::Enter, D, H, -1, all, none, 1},
        {"search: Select repeat", false, -1, all, none, false, LogicalKey::Enter, R, H, -1, all, none, -1},
        {"search: letter not typing", false, -1, all, none, false, LogicalKey::Character, D, I, -1, all, none, -1},
        {"Left on 0", false, 0, all, none, false, LogicalKey::Left, D, H, 0, all, none, -1},
        {"Right on the last chip", false, 3, all, none, false, LogicalKey::Right, R, H, 3, all, none, -1},
        {"Right from All VOD", false, 0, all, none, false, LogicalKey::Right, D, H, 1, all, none, -1},
        {"Up from a source chip", false, 0, all, none, false, LogicalKey::Up, D, H, -1, all, none, -1},
        {"Up from a key chip, history source", true, 4, hist, none, false, LogicalKey::Up, D, H, 1, hist, none, -1},
        {"Up from a key chip, all source", true, 4, all, none, false, LogicalKey::Up, D, H, 0, all, none, -1},
        {"Down from Recently Watched", true, 1, hist, drama, false, LogicalKey::Down, D, H, 4, hist, drama, -1},
        {"Down from a source chip, none selected", false, 0, all, none, false, LogicalKey::Down, D, H, 1, all, none, -1},
        {"Down from a key chip", false, 2, all, none, false, LogicalKey::Down, D, X, 2, all, none, -1},
        {"Down from ALL", false, 1, all, drama, false, LogicalKey::Down, D, X, 1, all, drama, -1},
        {"Select a key", false, 2, all, none, false, LogicalKey::Select, D, H, 2, all, action, -1},
        {"Select the selected key clears", false, 2, all, action, false, LogicalKey::Select, D, H, 2, all, none, -1},
        {"Select ALL clears", false, 1, all, drama, false, LogicalKey::KeypadEnter, D, H, 1, all, none, -1},
        {"Select on a repeat does nothing", false, 2, all, none, false, LogicalKey::Select, R, H, 2, all, none, -1},
        {"Select Recently Watched", true, 1, all, none, false, LogicalKey::Enter, D, H, 1, hist, none, -1},
        {"Select Recently Watched again", true, 1, hist, none, false, LogicalKey::Enter, D, H, 1, hist, none, -1},
        {"Select All VOD", true, 0, hist, none, false, LogicalKey::Enter, D, H, 0, all, none, -1},
        {"Other key on a chip", false, 1, all, none, false, LogicalKey::Red, D, I, 1, all, none, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        blockingWait(LocalStorage::clearRecentlyWatched());
        if (c.history)
            watched(QStringLiteral("1"), false);
        twoKeys();
        VodsState &b = open();
        b.setFilter(c.filter);
        b.setCategory(c.category);
        b.enterFilterRow();
        // Walk to the starting position through the state's own moves.
        for (int i = 0; c.from >= 0 && i < 8 && b.focusedChip() > c.from; ++i)
            b.handleFilterRowKey(ui::makeKey(LogicalKey::Left));
        for (int i = 0; c.from >= 0 && i < 8 && b.focusedChip() < c.from; ++i)
            b.handleFilterRowKey(ui::makeKey(LogicalKey::Right));
        for (int i = 0; c.from == -1 && i < 3 && b.focusedChip() != -1; ++i)
            b.handleFilterRowKey(ui::makeKey(LogicalKey::Up));
        ASSERT_EQ(b.focusedChip(), c.from);
        b.setSearchHasFocus(c.typing);
        int ask = -1;
        QObject::connect(&b, &VodsState::searchFocusRequested, [&](bool take) { ask = take ? 1 : 0; });
        ui::KeyInput key = ui::makeKey(c.key, c.kind);
        if (c.key == LogicalKey::Character)
            key.text = QStringLiteral("a");
        EXPECT_EQ(b.handleFilterRowKey(key), c.result);
        EXPECT_EQ(b.focusedChip(), c.to);
        EXPECT_EQ(b.filter(), c.filterAfter);
        EXPECT_EQ(b.category(), c.categoryAfter);
        EXPECT_EQ(ask, c.focusAsk);
    }
}

TEST_F(FilmKeysTest, PositionsShiftWhenHistoryAppears)
{
    twoKeys();
    VodsState &b = open();
    b.setCategory(QStringLiteral("drama"));
    b.enterFilterRow();
    EXPECT_EQ(b.focusedChip(), 3);
    EXPECT_EQ(b.lastChipPosition(), 3);
    watched(QStringLiteral("2"), false);
    EXPECT_EQ(b.lastChipPosition(), 4);
    b.enterFilterRow();
    EXPECT_EQ(b.focusedChip(), 4);
    // Select on the same chip now clears the category.
    b.handleFilterRowKey(ui::makeKey(LogicalKey::Select));
    EXPECT_FALSE(b.category());
}

class DetailKeysTest : public FilmsTest
{
};

TEST_F(DetailKeysTest, DetailKeyTable)
{
    struct Case {
        const char *name;
        bool resume;
        bool related;
        int zone, action, rel;
        qreal offset;
        LogicalKey key;
        KeyKind kind;
        VodDetailKeyResult result;
        int zoneAfter, actionAfter, relAfter;
        int scroll; // -1 up, 0 none, 1 down
    };
    const auto H = VodDetailKeyResult::handled;
    const auto L = VodDetailKeyResult::exitLeft;
    const auto Rt = VodDetailKeyResult::exitRight;
    const auto I = VodDetailKeyResult::ignored;
    const auto D = KeyKind::Down;
    const auto Rp = KeyKind::Repeat;
    const QList<Case> cases{
        {"Right on Start over", true, true, 0, 1, 0, 0, LogicalKey::Right, D, Rt, 0, 1, 0, 0},
        {"Right on Resume", true, true, 0, 0, 0, 0, LogicalKey::Right, Rp, H, 0, 1, 0, 0},
        {"Left on Resume", true, true, 0, 0, 0, 0, LogicalKey::Left, D, L, 0, 0, 0, 0},
        {"Left on Start over", true, false, 0, 1, 0, 0, LogicalKey::Left, D, H, 0, 0, 0, 0},
        {"Right on Play", false, true, 0, 0, 0, 0, LogicalKey::Right, D, Rt, 0, 0, 0, 0},
        {"Down without related", false, false, 0, 0, 0, 0, LogicalKey::Down, D, H, 2, 0, 0, 0},
        {"Down with related", false, true, 0, 0, 0, 0, LogicalKey::Down, D, H, 1, 0, 0, 0},
        {"Down in the rail", false, true, 1, 0, 1, 0, LogicalKey::Down, D, H, 2, 0, 1, 0},
        {"Down in the description scrolls", false, true, 2, 0, 0, 0, LogicalKey::Down, D, H, 2, 0, 0, 1},
        {"Right in the rail", false, true, 1, 0, 0, 0, LogicalKey::Right, D, H, 1, 0, 1, 0},
        {"Right on the last related", false, true, 1, 0, 1, 0, LogicalKey::Right, D, Rt, 1, 0, 1, 0},
        {"Left in the rail", false, true, 1, 0, 1, 0, LogicalKey::Left, D, H, 1, 0, 0, 0},
        {"Left on the first related", false, true, 1, 0, 0, 0, LogicalKey::Left, D, L, 1, 0, 0, 0},
        {"Right in the description", false, true, 2, 0, 0, 0, LogicalKey::Right, D, Rt, 2, 0, 0, 0},
        {"Up at 8 px goes back (no rail)", false, false, 2, 0, 0, 8, LogicalKey::Up, D, H, 0, 0, 0, 0},
        {"Up at 8 px goes to the rail", false, true, 2, 0, 0, 8, LogicalKey::Up, D, H, 1, 0, 0, 0},
        {"Up at 9 px scrolls", false, false, 2, 0, 0, 9, LogicalKey::Up, D, H, 2, 0, 0, -1},
        {"Up in the rail", false, true, 1, 0, 1, 0, LogicalKey::Up, D, H, 0, 0, 1, 0},
        {"Up on the actions scrolls", true, true, 0, 1, 0, 0, LogicalKey::Up, D, H, 0, 1, 0, -1},
        {"Select on a repeat", false, false, 0, 0, 0, 0, LogicalKey::Enter, Rp, H, 0, 0, 0, 0},
        {"Select key-up", false, false, 0, 0, 0, 0, LogicalKey::Enter, KeyKind::Up, H, 0, 0, 0, 0},
        {"Select in the description", false, false, 2, 0, 0, 0, LogicalKey::Select, D, H, 2, 0, 0, 0},
        {"Other key", false, false, 0, 0, 0, 0, LogicalKey::Green, D, I, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VodVector films{film("1", "One", c.related ? "noir" : "", "1")};
        if (c.related) {
            films.push_back(film("2", "Two", "noir"));
            films.push_back(film("3", "Three", "noir"));
        }
        publish(std::move(films));
        blockingWait(LocalStorage::clearVodPosition((*list)[0].url()));
        if (c.resume)
            blockingWait(LocalStorage::setVodPosition((*list)[0].url(), 125, 6000));
        VodsState &b = open();
        Controller::instance().setSelectedVodIndex(0);
        b.setDetailAttached(true);
        b.setScreenHeight(1000);
        b.setDetailOffset(c.offset);
        b.enterDetail();
        // Walk to the start through the state's own moves.
        if (c.zone == 1 || (c.zone == 2 && c.related))
            b.handleDetailKey(ui::makeKey(LogicalKey::Down));
        if (c.zone == 2)
            b.handleDetailKey(ui::makeKey(LogicalKey::Down));
        for (int i = 0; i < c.action; ++i)
            b.handleDetailKey(ui::makeKey(LogicalKey::Right));
        for (int i = 0; i < c.rel; ++i)
            b.handleDetailKey(ui::makeKey(LogicalKey::Right));
        ASSERT_EQ(b.detailZone(), c.zone);
        int scroll = 0;
        QObject::connect(&b, &VodsState::detailScrollRequested, [&](qreal delta, int ms) {
            scroll = delta < 0 ? -1 : 1;
            EXPECT_EQ(ms, 400);
            EXPECT_DOUBLE_EQ(std::abs(delta), 300.0);
        });
        EXPECT_EQ(b.handleDetailKey(ui::makeKey(c.key, c.kind)), c.result);
        EXPECT_EQ(b.detailZone(), c.zoneAfter);
        EXPECT_EQ(b.detailAction(), c.actionAfter);
        EXPECT_EQ(b.detailRelated(), c.relAfter);
        EXPECT_EQ(scroll, c.scroll);
        EXPECT_EQ(pushed(), 0); // none of these plays
    }
}

TEST_F(DetailKeysTest, SelectPlaysResumesStartsOverOrSelectsARelatedFilm)
{
    publish({film("1", "One", "noir"), film("2", "Two", "noir"), film("3", "Three", "noir")});
    blockingWait(LocalStorage::setVodPosition((*list)[1].url(), 125, 6000));
    VodsState &b = open();
    Controller::instance().setSelectedVodIndex(0);
    b.setDetailAttached(true);

    // No resume point: Play.
    b.enterDetail();
    EXPECT_EQ(b.handleDetailKey(ui::makeKey(LogicalKey::Select)), VodDetailKeyResult::handled);
    EXPECT_EQ(top()->properties().value("resumeAt").toInt(), -1);
    EXPECT_EQ(top()->properties().value("url").toString(), (*list)[0].url());

    // A related film: selected, focus back on its first action, the pane to the top.
    int jumps = 0;
    QObject::connect(&b, &VodsState::detailJumpTopRequested, [&]() { ++jumps; });
    b.handleDetailKey(ui::makeKey(LogicalKey::Down));
    b.handleDetailKey(ui::makeKey(LogicalKey::Select)); // the first related: "Two"
    EXPECT_EQ(Controller::instance().selectedVodIndex(), 1);
    EXPECT_EQ(b.detailZone(), 0);
    EXPECT_EQ(jumps, 1);

    // With a resume point: Resume passes it, Start over removes it first.
    clock->advance(1s);
    b.handleDetailKey(ui::makeKey(LogicalKey::Select));
    EXPECT_EQ(top()->properties().value("resumeAt").toInt(), 125);
    clock->advance(1s);
    b.handleDetailKey(ui::makeKey(LogicalKey::Right));
    b.handleDetailKey(ui::makeKey(LogicalKey::Select));
    settle();
    EXPECT_FALSE(LocalStorage::getVodPosition((*list)[1].url()));
    EXPECT_EQ(top()->properties().value("resumeAt").toInt(), -1);
    EXPECT_EQ(top()->properties().value("url").toString(), (*list)[1].url());
    EXPECT_EQ(pushed(), 1); // one player at a time
}

TEST_F(DetailKeysTest, ASelectionOutsideTheListExitsLeftAndScrollsNeedTheAttachedPane)
{
    publish({film("1", "One")});
    VodsState &b = open();
    for (int index : {-1, 1}) {
        Controller::instance().setSelectedVodIndex(index);
        for (LogicalKey key : {LogicalKey::Right, LogicalKey::Down, LogicalKey::Select})
            EXPECT_EQ(b.handleDetailKey(ui::makeKey(key)), VodDetailKeyResult::exitLeft);
    }
    int scrolls = 0;
    QObject::connect(&b, &VodsState::detailScrollRequested, [&]() { ++scrolls; });
    b.scrollUp();
    b.scrollDown();
    EXPECT_EQ(scrolls, 0);
    EXPECT_TRUE(b.detailAt(1).isEmpty());
}

} // namespace
