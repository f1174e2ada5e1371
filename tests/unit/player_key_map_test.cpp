// The player's key map without a player: which layer of the picture takes a key (the
// error panel over the resume prompt over the picture, an open panel over all), the
// repeat rule, the film panel's zones and the aspect cursor's wrap-around.

#include "screens/player/player_key_map.h"

#include <gtest/gtest.h>

using namespace lunor;
using namespace lunor::player_keys;
using ui::KeyKind;
using ui::LogicalKey;

namespace {

ui::KeyInput key(LogicalKey k, KeyKind kind = KeyKind::Down)
{
    ui::KeyInput in;
    in.key = k;
    in.kind = kind;
    return in;
}

TEST(PlayerKeyMapTest, TheLayersOfThePictureTakeKeysInOrder)
{
    const VideoLayer live{true, false, false, false};
    const VideoLayer film{false, false, false, false};
    const VideoLayer filmError{false, true, false, false};
    const VideoLayer filmPrompt{false, false, true, false};
    const VideoLayer filmErrorAndPrompt{false, true, true, false};
    const VideoLayer livePanel{true, false, false, true};
    struct Case
    {
        const char *name;
        VideoLayer at;
        LogicalKey k;
        KeyKind kind;
        Command expected;
    };
    const Case cases[] = {
        {"live Left opens the rail", live, LogicalKey::Left, KeyKind::Down, Command::OpenChannels},
        {"film Left seeks", film, LogicalKey::Left, KeyKind::Down, Command::SeekBack},
        {"film held Left keeps seeking", film, LogicalKey::Left, KeyKind::Repeat, Command::SeekBack},
        {"live held Up does not zap again", live, LogicalKey::Up, KeyKind::Repeat, Command::Swallow},
        {"held Channel Up never repeats", live, LogicalKey::ChannelUp, KeyKind::Repeat, Command::Swallow},
        {"held volume repeats", live, LogicalKey::Minus, KeyKind::Repeat, Command::VolumeDown},
        {"live Rewind does nothing", live, LogicalKey::Rewind, KeyKind::Down, Command::Swallow},
        {"the error panel takes Left", filmError, LogicalKey::Left, KeyKind::Down, Command::ErrorPrevious},
        {"a held arrow on the error panel stays put", filmError, LogicalKey::Right, KeyKind::Repeat,
         Command::Swallow},
        {"the error panel takes select", filmError, LogicalKey::Select, KeyKind::Down, Command::ErrorActivate},
        {"the error panel leaves Back to the player", filmError, LogicalKey::Back, KeyKind::Down, Command::Leave},
        {"the prompt takes Right", filmPrompt, LogicalKey::Right, KeyKind::Down, Command::ResumeNext},
        {"the prompt takes select", filmPrompt, LogicalKey::Enter, KeyKind::Down, Command::ResumeActivate},
        {"the prompt leaves play/pause to the player", filmPrompt, LogicalKey::MediaPlayPause, KeyKind::Down,
         Command::PlayPause},
        {"the error panel over the prompt", filmErrorAndPrompt, LogicalKey::Up, KeyKind::Down,
         Command::ErrorPrevious},
        {"an open panel takes every key", livePanel, LogicalKey::Back, KeyKind::Down, Command::NotHandled},
        {"a repeat is swallowed before the panel sees it", livePanel, LogicalKey::Select, KeyKind::Repeat,
         Command::Swallow},
        {"a digit types", live, LogicalKey::Digit7, KeyKind::Down, Command::TypeDigit},
        {"Menu hands the keys to the top bar", film, LogicalKey::Menu, KeyKind::Down, Command::FocusTopBar},
        {"a held Menu does it once", live, LogicalKey::Menu, KeyKind::Repeat, Command::Swallow},
        {"Menu over the error panel too", filmError, LogicalKey::Menu, KeyKind::Down, Command::FocusTopBar},
        {"an unknown key goes on", live, LogicalKey::Info, KeyKind::Down, Command::NotHandled},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(videoKey(key(c.k, c.kind), c.at), c.expected);
    }
}

TEST(PlayerKeyMapTest, FilmPanelZones)
{
    // Zone 0 the list, 1 the details, 2 the back button; five films.
    struct Case
    {
        const char *name;
        FilmPanel at;
        LogicalKey k;
        Command command;
        int zone, selected, scroll;
    };
    const Case cases[] = {
        {"Right to the details of a described film", {0, 2, 5, true}, LogicalKey::Right, Command::Swallow, 1, 2, 0},
        {"Right from a film without details closes", {0, 2, 5, false}, LogicalKey::Right, Command::ClosePanel, 0, 2,
         0},
        {"Right from the details closes", {1, 2, 5, true}, LogicalKey::Right, Command::ClosePanel, 1, 2, 0},
        {"Right from the back button to the list", {2, 2, 5, true}, LogicalKey::Right, Command::Swallow, 0, 2, 0},
        {"Left from the list to the back button", {0, 2, 5, true}, LogicalKey::Left, Command::Swallow, 2, 2, 0},
        {"Left from the back button to the details", {2, 2, 5, true}, LogicalKey::Left, Command::Swallow, 1, 2, 0},
        {"Left from the back button, no details", {2, 2, 5, false}, LogicalKey::Left, Command::Swallow, 0, 2, 0},
        {"Down stops at the last film", {0, 4, 5, true}, LogicalKey::Down, Command::Swallow, 0, 4, 0},
        {"Up stops at the first film", {0, 0, 5, true}, LogicalKey::Up, Command::Swallow, 0, 0, 0},
        {"Down in the details scrolls them", {1, 2, 5, true}, LogicalKey::Down, Command::Swallow, 1, 2, 1},
        {"select on the list plays", {0, 3, 5, true}, LogicalKey::Select, Command::Choose, 0, 3, 0},
        {"select on the details does nothing", {1, 3, 5, true}, LogicalKey::Select, Command::Swallow, 1, 3, 0},
        {"select on the back button leaves", {2, 3, 5, true}, LogicalKey::Select, Command::Leave, 2, 3, 0},
        {"another key goes on", {0, 3, 5, true}, LogicalKey::Digit1, Command::NotHandled, 0, 3, 0},
        {"no films: every key is swallowed", {0, 0, 0, false}, LogicalKey::Digit1, Command::Swallow, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const FilmPanelStep step = filmPanelKey(key(c.k), c.at);
        EXPECT_EQ(step.command, c.command);
        EXPECT_EQ(step.zone, c.zone);
        EXPECT_EQ(step.selected, c.selected);
        EXPECT_EQ(step.scrollDetails, c.scroll);
    }
}

TEST(PlayerKeyMapTest, PanelsCloseOnBackAndTheAspectCursorWraps)
{
    EXPECT_EQ(menuKey(key(LogicalKey::Escape), true), Command::CloseOnBack);
    EXPECT_EQ(menuKey(key(LogicalKey::Down, KeyKind::Repeat), true), Command::NotHandled); // the rail jumps
    EXPECT_EQ(menuKey(key(LogicalKey::Down, KeyKind::Repeat), false), Command::Swallow);
    EXPECT_EQ(railKey(key(LogicalKey::Select), false), Command::Swallow);
    EXPECT_EQ(railKey(key(LogicalKey::Digit1), true), Command::NotHandled);
    EXPECT_EQ(aspectKey(key(LogicalKey::Back)), Command::CloseOnBack);
    EXPECT_EQ(aspectKey(key(LogicalKey::Left)), Command::ClosePanel);
    EXPECT_EQ(aspectKey(key(LogicalKey::Up, KeyKind::Repeat)), Command::NotHandled);

    EXPECT_EQ(wrapStep(0, -1, 5), 4);
    EXPECT_EQ(wrapStep(4, 1, 5), 0);
    EXPECT_EQ(wrapStep(2, 1, 5), 3);
    EXPECT_EQ(wrapStep(0, 1, 0), 0); // no rows: the cursor stays
}

TEST(PlayerKeyMapTest, TopBarMovesAlongItsButtonsAndHandsTheKeysBack)
{
    struct Case
    {
        const char *name;
        LogicalKey k;
        KeyKind kind;
        Command expected;
    };
    const Case cases[] = {
        {"Left", LogicalKey::Left, KeyKind::Down, Command::Previous},
        {"held Right", LogicalKey::Right, KeyKind::Repeat, Command::Next},
        {"Up stays", LogicalKey::Up, KeyKind::Down, Command::Swallow},
        {"Down stays", LogicalKey::Down, KeyKind::Down, Command::Swallow},
        {"Escape closes", LogicalKey::Escape, KeyKind::Down, Command::CloseOnBack},
        {"Go Back closes", LogicalKey::Back, KeyKind::Down, Command::CloseOnBack},
        {"a held Back closes once", LogicalKey::Back, KeyKind::Repeat, Command::Swallow},
        {"Menu hands the keys back", LogicalKey::Menu, KeyKind::Down, Command::ClosePanel},
        {"select left over by the button", LogicalKey::Select, KeyKind::Down, Command::Swallow},
        {"a digit goes on", LogicalKey::Digit3, KeyKind::Down, Command::NotHandled},
        {"a key-up goes on", LogicalKey::Left, KeyKind::Up, Command::NotHandled},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(topBarKey(key(c.k, c.kind)), c.expected);
    }
    EXPECT_EQ(clampStep(0, -1, 6), 0);
    EXPECT_EQ(clampStep(5, 1, 6), 5);
    EXPECT_EQ(clampStep(2, 1, 6), 3);
    EXPECT_EQ(clampStep(3, 1, 0), 0);
}

} // namespace
