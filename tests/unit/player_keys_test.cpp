// The player's key map against a fake engine: the whole table in live and film mode for
// key-downs and repeats, the repeat rule, the Back key-up swallow, the error panel, the
// panels that take the keys while open, the film panel's zones and the aspect-ratio
// panel. The virtual clock; a real local store in a throw-away folder.

#include "support/fake_engine.h"

#include "focusNodes/controller.h"
#include "providers/aspect_ratio_provider.h"
#include "providers/list_provider.h"
#include "providers/vod_provider.h"
#include "screens/films/vods_state.h"
#include "screens/player/player_state.h"
#include "services/local_storage.h"
#include "utils/async.h"
#include "widgets/video_screen_android.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace lunor;
using namespace std::chrono_literals;
using ui::KeyKind;
using ui::LogicalKey;

namespace {

// What a key did, read from everything the player and the engine show.
struct Snapshot
{
    QString url;
    qsizetype seeks = 0;
    QList<double> seekList;
    int toggles = 0;
    bool rail = false;
    bool aspect = false;
    QString top;
    double volume = 0;
    bool muted = false;
    bool volumeCard = false;
    bool controls = false;
    QString digits;
    bool subtitles = false;
    bool topBar = false; // the top bar holds the keys
};

class PlayerKeysTest : public test::PlayerTest
{
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        ListProvider::instance().updateListModel(channelsOf(3));
    }

    // Live on the second of three channels, or a film that is in no list; the engine
    // at 100 s.
    void startIn(bool live)
    {
        // Every row starts half loud and not muted (where no system volume answers the
        // player starts from the stored level, which earlier rows changed).
        blockingWait(LocalStorage::setPlayerVolume(0.5));
        blockingWait(LocalStorage::setPlayerMuted(false));
        if (live)
            startPlayer(channelUrl(2), QStringLiteral("2. Channel 2"), true);
        else
            startPlayer(filmUrl(1), QStringLiteral("Film"), false);
        // A film closed by an earlier row asks where to go on; the table is about the
        // film's own keys, so the question is answered first.
        if (video->resumePromptAt())
            video->startOverFromPrompt();
        engine().setPosition(100);
    }

    Snapshot snap()
    {
        Snapshot s;
        s.url = player->currentUrl();
        s.seekList = engine().seeks;
        s.seeks = engine().seeks.size();
        s.toggles = engine().togglePauses;
        s.rail = player->channelsOpen();
        s.aspect = player->aspectRatiosOpen();
        s.top = topRoute();
        s.volume = player->volume();
        s.muted = player->muted();
        s.volumeCard = player->showVolumeOverlay();
        s.controls = player->controlsVisible();
        s.digits = player->zapDigits();
        s.subtitles = LocalStorage::getSubtitlesEnabled();
        s.topBar = player->focusLayer() == PlayerState::FocusLayer::TopBar;
        return s;
    }

    // One word for what changed between two snapshots.
    static QString effect(const Snapshot &a, const Snapshot &b)
    {
        QStringList out;
        if (a.url != b.url) {
            for (int i = 1; i <= 3; ++i) {
                if (b.url == channelUrl(i))
                    out << QStringLiteral("play:c%1").arg(i);
            }
        }
        if (b.seeks > a.seeks)
            out << (b.seekList.last() > 100 ? QStringLiteral("seek+10") : QStringLiteral("seek-10"));
        if (b.toggles > a.toggles)
            out << QStringLiteral("playpause");
        if (b.rail && !a.rail)
            out << QStringLiteral("rail");
        if (b.aspect && !a.aspect)
            out << QStringLiteral("aspect");
        if (b.top != a.top)
            out << (b.top == QStringLiteral("/home") ? QStringLiteral("leave") : QStringLiteral("push:") + b.top);
        if (b.muted != a.muted)
            out << QStringLiteral("mute");
        else if (b.volumeCard && !a.volumeCard) // muting shows the volume card too
            out << (b.volume > a.volume ? QStringLiteral("vol+") : QStringLiteral("vol-"));
        if (b.controls != a.controls)
            out << QStringLiteral("controls");
        if (b.digits != a.digits)
            out << QStringLiteral("digits:") + b.digits;
        if (b.subtitles != a.subtitles)
            out << QStringLiteral("subs");
        if (b.topBar && !a.topBar)
            out << QStringLiteral("bar");
        return out.isEmpty() ? QStringLiteral("none") : out.join(QLatin1Char(' '));
    }
};

struct KeyCase
{
    const char *label;
    LogicalKey key;
    char letter; // for Character keys
    bool keypad;
    KeyKind kind;
    const char *live;     // effect in live mode
    bool liveHandled;
    const char *film;     // effect in film mode
    bool filmHandled;
};

constexpr KeyKind D = KeyKind::Down;
constexpr KeyKind R = KeyKind::Repeat;

const KeyCase kKeyTable[] = {
    {"Left", LogicalKey::Left, 0, false, D, "rail", true, "seek-10", true},
    {"Right", LogicalKey::Right, 0, false, D, "aspect", true, "seek+10", true},
    {"Go Back", LogicalKey::Back, 0, false, D, "leave", true, "leave", true},
    {"Select", LogicalKey::Select, 0, false, D, "playpause", true, "playpause", true},
    {"Enter", LogicalKey::Enter, 0, false, D, "playpause", true, "playpause", true},
    {"Numpad Enter", LogicalKey::KeypadEnter, 0, true, D, "playpause", true, "playpause", true},
    {"Gamepad A", LogicalKey::GamepadA, 0, false, D, "playpause", true, "playpause", true},
    {"Up", LogicalKey::Up, 0, false, D, "play:c3", true, "seek+10", true},
    {"Channel Up", LogicalKey::ChannelUp, 0, false, D, "play:c3", true, "seek+10", true},
    {"Down", LogicalKey::Down, 0, false, D, "play:c1", true, "seek-10", true},
    {"Channel Down", LogicalKey::ChannelDown, 0, false, D, "play:c1", true, "seek-10", true},
    {"Space", LogicalKey::Space, 0, false, D, "playpause", true, "playpause", true},
    {"Media Play Pause", LogicalKey::MediaPlayPause, 0, false, D, "playpause", true, "playpause", true},
    {"Media Play (X11 play/pause)", LogicalKey::MediaPlay, 0, false, D, "playpause", true, "playpause", true},
    {"M", LogicalKey::Character, 'm', false, D, "mute", true, "mute", true},
    {"F", LogicalKey::Character, 'f', false, D, "controls", true, "controls", true},
    {"Escape", LogicalKey::Escape, 0, false, D, "leave", true, "leave", true},
    {"Equal", LogicalKey::Equal, 0, false, D, "vol+", true, "vol+", true},
    {"Add", LogicalKey::Plus, 0, false, D, "vol+", true, "vol+", true},
    {"Numpad Add", LogicalKey::Plus, 0, true, D, "vol+", true, "vol+", true},
    {"Minus", LogicalKey::Minus, 0, false, D, "vol-", true, "vol-", true},
    {"Numpad Subtract", LogicalKey::Minus, 0, true, D, "vol-", true, "vol-", true},
    {"Media Stop", LogicalKey::MediaStop, 0, false, D, "leave", true, "leave", true},
    {"Media Rewind", LogicalKey::Rewind, 0, false, D, "none", true, "seek-10", true},
    {"Media Fast Forward", LogicalKey::FastForward, 0, false, D, "none", true, "seek+10", true},
    {"Media Track Next", LogicalKey::TrackNext, 0, false, D, "play:c3", true, "play:c1", true},
    {"Media Track Previous", LogicalKey::TrackPrevious, 0, false, D, "play:c1", true, "play:c1", true},
    {"Subtitle", LogicalKey::Subtitle, 0, false, D, "subs", true, "subs", true},
    {"C", LogicalKey::Character, 'c', false, D, "subs", true, "subs", true},
    {"Red", LogicalKey::Red, 0, false, D, "leave", true, "leave", true},
    {"Green", LogicalKey::Green, 0, false, D, "push:/epg", true, "push:/epg", true},
    {"Yellow", LogicalKey::Yellow, 0, false, D, "push:/search", true, "push:/search", true},
    {"Blue", LogicalKey::Blue, 0, false, D, "push:/settings", true, "push:/settings", true},
    {"Digit 7", LogicalKey::Digit7, 0, false, D, "digits:7", true, "digits:7", true},
    {"Numpad 7", LogicalKey::Digit7, 0, true, D, "digits:7", true, "digits:7", true},
    // The Menu key has no row of its own: it hands the keys to the top bar.
    {"Menu", LogicalKey::Menu, 0, false, D, "bar", true, "bar", true},
    {"X (no row)", LogicalKey::Character, 'x', false, D, "none", false, "none", false},
    {"Guide (no row)", LogicalKey::Guide, 0, false, D, "none", false, "none", false},
    {"Page Up (no row)", LogicalKey::PageUp, 0, false, D, "none", false, "none", false},
    // Repeats: volume, rewind and fast forward always; arrows in film mode only; every
    // other held key is handled and does nothing.
    {"held Up", LogicalKey::Up, 0, false, R, "none", true, "seek+10", true},
    {"held Channel Down", LogicalKey::ChannelDown, 0, false, R, "none", true, "none", true},
    {"held Left", LogicalKey::Left, 0, false, R, "none", true, "seek-10", true},
    {"held Right", LogicalKey::Right, 0, false, R, "none", true, "seek+10", true},
    {"held Equal", LogicalKey::Equal, 0, false, R, "vol+", true, "vol+", true},
    {"held Minus", LogicalKey::Minus, 0, false, R, "vol-", true, "vol-", true},
    {"held Fast Forward", LogicalKey::FastForward, 0, false, R, "none", true, "seek+10", true},
    {"held Media Rewind", LogicalKey::Rewind, 0, false, R, "none", true, "seek-10", true},
    {"held Select", LogicalKey::Select, 0, false, R, "none", true, "none", true},
    {"held Digit", LogicalKey::Digit3, 0, false, R, "none", true, "none", true},
    {"held Escape", LogicalKey::Escape, 0, false, R, "none", true, "none", true},
    {"held X", LogicalKey::Character, 'x', false, R, "none", true, "none", true},
    {"held Menu", LogicalKey::Menu, 0, false, R, "none", true, "none", true},
};

TEST_F(PlayerKeysTest, EveryKeyOfTheTableInBothModes)
{
    for (const KeyCase &row : kKeyTable) {
        for (const bool live : {true, false}) {
            SCOPED_TRACE(QStringLiteral("%1 in %2 mode").arg(QLatin1String(row.label), live ? "live" : "film").toStdString());
            startIn(live);
            const Snapshot before = snap();
            const bool handled = row.letter ? pressLetter(row.letter, row.kind) : press(row.key, row.kind, row.keypad);
            EXPECT_EQ(handled, live ? row.liveHandled : row.filmHandled);
            EXPECT_EQ(effect(before, snap()).toStdString(), live ? row.live : row.film);
        }
    }
}

TEST_F(PlayerKeysTest, KeyUpsAreNotConsumedWithoutAClosedPanel)
{
    startIn(true);
    for (LogicalKey key : {LogicalKey::Escape, LogicalKey::Back, LogicalKey::Up, LogicalKey::Digit1}) {
        const Snapshot before = snap();
        EXPECT_FALSE(press(key, KeyKind::Up));
        EXPECT_EQ(effect(before, snap()), QStringLiteral("none"));
    }
}

TEST_F(PlayerKeysTest, HeldUpZapsOnceInLiveAndSeeksPerRepeatInAFilm)
{
    startIn(true);
    press(LogicalKey::Up);
    for (int i = 0; i < 5; ++i)
        press(LogicalKey::Up, KeyKind::Repeat);
    EXPECT_EQ(player->currentUrl(), channelUrl(3));
    EXPECT_EQ(engine().opened.size(), 2);

    startIn(false);
    press(LogicalKey::Up);
    for (int i = 0; i < 3; ++i)
        press(LogicalKey::Up, KeyKind::Repeat);
    EXPECT_EQ(engine().seeks.size(), 4);
}

TEST_F(PlayerKeysTest, HeldEqualStepsTheVolumeToFullAndMinusStopsAtZero)
{
    startIn(true);
    press(LogicalKey::Equal);
    for (int i = 0; i < 30; ++i)
        press(LogicalKey::Equal, KeyKind::Repeat);
    EXPECT_DOUBLE_EQ(player->volume(), 1.0);
    EXPECT_DOUBLE_EQ(player->lastAudibleVolume(), 1.0);

    // Down to zero and one more: the volume stays at 0, the queued write says muted,
    // while the muted flag keeps its value.
    for (int i = 0; i < 21; ++i)
        press(LogicalKey::Minus, KeyKind::Repeat);
    EXPECT_DOUBLE_EQ(player->volume(), 0.0);
    EXPECT_FALSE(player->muted());
    ASSERT_TRUE(player->queuedVolumePrefs());
    EXPECT_TRUE(player->queuedVolumePrefs()->first);

    // The write lands 250 ms after the last step.
    clock->advance(PlayerState::kVolumePrefsDelay);
    EXPECT_FALSE(player->queuedVolumePrefs());
    EXPECT_TRUE(LocalStorage::prefValue(QString::fromLatin1(LocalStorage::kPlayerMuted)).toBool());
}

TEST_F(PlayerKeysTest, EscapeThatClosesTheRailHasItsKeyUpSwallowedOnceWithin600ms)
{
    startIn(true);
    EXPECT_TRUE(press(LogicalKey::Left));
    ASSERT_TRUE(player->channelsOpen());
    ASSERT_EQ(player->focusLayer(), PlayerState::FocusLayer::Menu);

    EXPECT_TRUE(press(LogicalKey::Escape));
    EXPECT_FALSE(player->channelsOpen());
    EXPECT_EQ(player->focusLayer(), PlayerState::FocusLayer::Video);
    // The key-up reaches the video layer, which swallows it, once.
    EXPECT_TRUE(press(LogicalKey::Escape, KeyKind::Up));
    EXPECT_FALSE(press(LogicalKey::Escape, KeyKind::Up));
    EXPECT_EQ(topRoute(), QStringLiteral("player"));
    // A second Escape leaves the player.
    EXPECT_TRUE(press(LogicalKey::Escape));
    EXPECT_EQ(topRoute(), QStringLiteral("/home"));
}

TEST_F(PlayerKeysTest, MenuHandsTheTopBarTheKeysUntilBackOrMenu)
{
    startIn(true);
    player->setTopBarButtons(6); // back, audio, mute, subtitles, picture-in-picture, channels
    clock->advance(PlayerState::kOverlayTime); // the controls shown at the start hide
    ASSERT_FALSE(player->topBarShown());
    EXPECT_TRUE(press(LogicalKey::Menu));
    ASSERT_EQ(player->focusLayer(), PlayerState::FocusLayer::TopBar);
    EXPECT_TRUE(player->topBarShown());
    EXPECT_EQ(player->topBarCursor(), 1) << "the first button after Back";

    // The arrows move along the bar and stop at its ends; Up, Down and select stay on
    // it and touch nothing of the picture.
    const Snapshot before = snap();
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(press(LogicalKey::Right));
    EXPECT_EQ(player->topBarCursor(), 5);
    for (LogicalKey k : {LogicalKey::Up, LogicalKey::Down, LogicalKey::Enter})
        EXPECT_TRUE(press(k));
    EXPECT_EQ(effect(before, snap()), QStringLiteral("none"));
    for (int i = 0; i < 8; ++i)
        press(LogicalKey::Left, i == 0 ? KeyKind::Down : KeyKind::Repeat);
    EXPECT_EQ(player->topBarCursor(), 0);
    EXPECT_FALSE(press(LogicalKey::Digit1)) << "keys the bar has no use for go on";

    // The bar stays while it holds the keys, however long.
    clock->advance(PlayerState::kOverlayTime * 3);
    EXPECT_TRUE(player->topBarShown());

    // Back hands the keys back (its key-up swallowed) without leaving the player; the
    // picture's table is as before: Left opens the rail.
    EXPECT_TRUE(press(LogicalKey::Back));
    EXPECT_EQ(player->focusLayer(), PlayerState::FocusLayer::Video);
    EXPECT_TRUE(press(LogicalKey::Back, KeyKind::Up));
    EXPECT_EQ(topRoute(), QStringLiteral("player"));
    EXPECT_EQ(player->topBarShown(), player->controlsVisible()) << "the bar shows and hides as the controls do again";
    EXPECT_TRUE(press(LogicalKey::Left));
    EXPECT_TRUE(player->channelsOpen());
    press(LogicalKey::Back);

    // Menu again also hands them back; the cursor starts afresh each time.
    press(LogicalKey::Menu);
    EXPECT_EQ(player->topBarCursor(), 1);
    EXPECT_TRUE(press(LogicalKey::Menu));
    EXPECT_EQ(player->focusLayer(), PlayerState::FocusLayer::Video);

    // The screen's Back (a pop of its route) closes the bar before it leaves.
    press(LogicalKey::Menu);
    EXPECT_FALSE(player->handleBackRequest());
    EXPECT_EQ(player->focusLayer(), PlayerState::FocusLayer::Video);
    EXPECT_EQ(topRoute(), QStringLiteral("player"));
}

TEST_F(PlayerKeysTest, ABackKeyUpLaterThan600msIsNotSwallowed)
{
    startIn(true);
    press(LogicalKey::Right);
    ASSERT_TRUE(player->aspectRatiosOpen());
    EXPECT_TRUE(press(LogicalKey::Back));
    EXPECT_FALSE(player->aspectRatiosOpen());
    clock->advance(599ms);
    EXPECT_TRUE(player->backConsumed());
    clock->advance(1ms);
    EXPECT_FALSE(player->backConsumed());
    EXPECT_FALSE(press(LogicalKey::Back, KeyKind::Up));
    EXPECT_EQ(topRoute(), QStringLiteral("player"));
}

TEST_F(PlayerKeysTest, TheErrorPanelTakesArrowsAndSelectWhileDigitsAndRedStillWork)
{
    startIn(true);
    video->setError();
    ASSERT_TRUE(video->hasError());

    const Snapshot before = snap();
    EXPECT_TRUE(press(LogicalKey::Left));
    EXPECT_TRUE(press(LogicalKey::Up, KeyKind::Repeat));
    EXPECT_EQ(effect(before, snap()), QStringLiteral("none"));
    EXPECT_TRUE(video->errorKeysUsed());
    EXPECT_FALSE(player->channelsOpen());

    EXPECT_TRUE(press(LogicalKey::Digit4));
    EXPECT_EQ(player->zapDigits(), QStringLiteral("4"));

    // Select runs the selected action: retry opens the same address again.
    const qsizetype opens = engine().opened.size();
    EXPECT_TRUE(press(LogicalKey::Select));
    EXPECT_FALSE(video->hasError());
    EXPECT_EQ(engine().opened.size(), opens + 1);
    EXPECT_EQ(engine().togglePauses, 0);

    video->setError();
    EXPECT_TRUE(press(LogicalKey::Red));
    EXPECT_EQ(topRoute(), QStringLiteral("/home"));
}

TEST_F(PlayerKeysTest, WhileAPanelIsOpenDigitsColourAndVolumeKeysDoNothing)
{
    for (const bool rail : {true, false}) {
        SCOPED_TRACE(rail ? "rail" : "aspect-ratio panel");
        startIn(true);
        press(rail ? LogicalKey::Left : LogicalKey::Right);
        const Snapshot before = snap();
        for (LogicalKey key : {LogicalKey::Digit5, LogicalKey::Green, LogicalKey::Red, LogicalKey::Equal,
                               LogicalKey::Minus, LogicalKey::TrackNext}) {
            EXPECT_FALSE(press(key)) << ui::logicalKeyName(key);
            EXPECT_FALSE(player->handleKeyPress(ui::makeKey(key))) << ui::logicalKeyName(key);
        }
        settle();
        EXPECT_EQ(effect(before, snap()), QStringLiteral("none"));
    }
}

TEST_F(PlayerKeysTest, TheRailTakesArrowRepeatsInLiveOnly)
{
    startIn(true);
    press(LogicalKey::Left);
    // A held arrow jumps along the rail; a held Select does nothing.
    EXPECT_TRUE(press(LogicalKey::Down, KeyKind::Repeat));
    EXPECT_EQ(player->overlayIndex(), 2);
    EXPECT_TRUE(press(LogicalKey::Select, KeyKind::Repeat));
    EXPECT_FALSE(press(LogicalKey::Digit1));
    EXPECT_TRUE(player->channelsOpen());
    EXPECT_EQ(player->currentUrl(), channelUrl(2));
}

// The film panel (film mode): zones 0 list, 1 detail, 2 filter row.
struct ZoneCase
{
    const char *label;
    bool described;  // the selected film has a description
    int zone;
    LogicalKey key;
    int zoneAfter;   // -2: the panel closed
    int indexAfter;
    const char *effect;
};

const ZoneCase kZoneTable[] = {
    {"Right on a described film opens its detail", true, 0, LogicalKey::Right, 1, 1, "none"},
    {"Right on a film without description closes", false, 0, LogicalKey::Right, -2, 1, "none"},
    {"Right in the detail closes", true, 1, LogicalKey::Right, -2, 1, "none"},
    {"Right in the filter row goes to the list", true, 2, LogicalKey::Right, 0, 1, "none"},
    {"Right in an unknown zone goes to the list", true, 7, LogicalKey::Right, 0, 1, "none"},
    {"Down in the list selects the next film", true, 0, LogicalKey::Down, 0, 2, "none"},
    {"Up in the list selects the previous film", true, 0, LogicalKey::Up, 0, 0, "none"},
    {"Left in the list goes to the filter row", true, 0, LogicalKey::Left, 2, 1, "none"},
    {"Left in the detail goes to the list", true, 1, LogicalKey::Left, 0, 1, "none"},
    {"Left in the filter row goes to a described detail", true, 2, LogicalKey::Left, 1, 1, "none"},
    {"Left in the filter row without description goes to the list", false, 2, LogicalKey::Left, 0, 1, "none"},
    {"Left in a negative zone goes to the filter row", true, -1, LogicalKey::Left, 2, 1, "none"},
    {"Select in the list plays the film", true, 0, LogicalKey::Select, 0, 1, "film"},
    {"Select in the filter row leaves the player", true, 2, LogicalKey::Select, 0, 1, "leave"},
    {"Select in the detail does nothing", true, 1, LogicalKey::Select, 1, 1, "none"},
};

TEST_F(PlayerKeysTest, FilmPanelZones)
{
    for (const ZoneCase &row : kZoneTable) {
        SCOPED_TRACE(row.label);
        VodVector films;
        for (int i = 1; i <= 3; ++i) {
            films.push_back(VodModel::fromJson(Json::object({{QStringLiteral("id"), QStringLiteral("f%1").arg(i)},
                                                             {QStringLiteral("name"), QStringLiteral("Film %1").arg(i)},
                                                             {QStringLiteral("url"), filmUrl(i + 10)},
                                                             {QStringLiteral("description"),
                                                              row.described ? QStringLiteral("About it") : QString()}})));
        }
        VodProvider::instance().updateListModel(makeVodList(std::move(films)));
        startIn(false);
        player->openChannels();
        Controller::instance().setCurrentFocusNode(row.zone);
        Controller::instance().setSelectedVodIndex(1);

        EXPECT_TRUE(press(row.key));
        if (row.zoneAfter == -2) {
            EXPECT_FALSE(player->channelsOpen());
            EXPECT_EQ(player->focusLayer(), PlayerState::FocusLayer::Video);
        } else {
            EXPECT_EQ(Controller::instance().currentFocusNode(), row.zoneAfter);
        }
        EXPECT_EQ(Controller::instance().selectedVodIndex(), row.indexAfter);
        const QString effect = QString::fromLatin1(row.effect);
        EXPECT_EQ(topRoute() == QStringLiteral("/home"), effect == QStringLiteral("leave"));
        if (effect == QStringLiteral("film")) {
            EXPECT_EQ(player->currentUrl(), filmUrl(12));
            EXPECT_EQ(player->currentName(), QStringLiteral("Film 2"));
            EXPECT_FALSE(Controller::instance().liveMode());
            EXPECT_TRUE(player->channelsOpen());
        } else {
            EXPECT_EQ(player->currentUrl(), filmUrl(1));
        }
    }
}

TEST_F(PlayerKeysTest, FilmPanelWithoutFilmsTakesEveryKeyAndFixesABadSelection)
{
    startIn(false);
    player->openChannels();
    EXPECT_TRUE(press(LogicalKey::Right));
    EXPECT_TRUE(press(LogicalKey::Digit1));
    EXPECT_TRUE(player->channelsOpen());
    // Repeats are ignored by the film panel.
    EXPECT_TRUE(press(LogicalKey::Down, KeyKind::Repeat));
}

// Up and Down on the film panel's detail zone scroll the panel browser's detail pane,
// only while that browser shows its pane; the zone and the film stay.
TEST_F(PlayerKeysTest, FilmPanelDetailZoneScrollsThePane)
{
    VodVector films;
    for (int i = 1; i <= 2; ++i)
        films.push_back(VodModel::fromJson(Json::object({{QStringLiteral("id"), QStringLiteral("f%1").arg(i)},
                                                         {QStringLiteral("name"), QStringLiteral("Film %1").arg(i)},
                                                         {QStringLiteral("url"), filmUrl(i + 10)},
                                                         {QStringLiteral("description"), QStringLiteral("About")}})));
    VodProvider::instance().updateListModel(makeVodList(std::move(films)));
    startIn(false);
    player->openChannels();
    VodsState browser;
    browser.setScreenHeight(1000);
    player->setFilmBrowser(&browser);
    QList<qreal> scrolls;
    QObject::connect(&browser, &VodsState::detailScrollRequested, [&](qreal delta, int) { scrolls.append(delta); });
    Controller::instance().setCurrentFocusNode(1);
    Controller::instance().setSelectedVodIndex(1);

    browser.setDetailAttached(true);
    EXPECT_TRUE(press(LogicalKey::Down));
    EXPECT_TRUE(press(LogicalKey::Up));
    EXPECT_EQ(scrolls, (QList<qreal>{300, -300}));
    EXPECT_EQ(Controller::instance().currentFocusNode(), 1);
    EXPECT_EQ(Controller::instance().selectedVodIndex(), 1);

    // Portrait (no pane): the keys are taken and scroll nothing.
    browser.setDetailAttached(false);
    EXPECT_TRUE(press(LogicalKey::Down));
    EXPECT_EQ(scrolls.size(), 2);
    player->setFilmBrowser(nullptr);
}

TEST_F(PlayerKeysTest, AspectRatioPanelCursorWrapsAndSelectApplies)
{
    startIn(true);
    press(LogicalKey::Right);
    const int presets = int(AspectRatioProvider::instance().labels().size());
    ASSERT_EQ(presets, 9);

    EXPECT_TRUE(press(LogicalKey::Up));
    EXPECT_EQ(player->aspectRatioCursor(), presets - 1);
    EXPECT_TRUE(press(LogicalKey::Down));
    EXPECT_EQ(player->aspectRatioCursor(), 0);
    EXPECT_TRUE(press(LogicalKey::Down));
    EXPECT_FALSE(press(LogicalKey::Right));
    EXPECT_FALSE(press(LogicalKey::Down, KeyKind::Repeat));
    EXPECT_EQ(player->aspectRatioCursor(), 1);

    // Left closes without applying; the cursor is kept for the next opening.
    EXPECT_TRUE(press(LogicalKey::Left));
    EXPECT_FALSE(player->aspectRatiosOpen());
    EXPECT_EQ(player->focusLayer(), PlayerState::FocusLayer::Video);
    press(LogicalKey::Right);
    EXPECT_EQ(player->aspectRatioCursor(), 1);
    EXPECT_TRUE(press(LogicalKey::Select));
    EXPECT_FALSE(player->aspectRatiosOpen());
    EXPECT_EQ(AspectRatioProvider::instance().currentIndexOrMinusOne(), 1);
}

} // namespace
