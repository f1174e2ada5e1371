#pragma once
// The player's key map: what a pressed key asks of the player in each of its three key
// layers (the picture, the rail or film panel, the aspect-ratio panel). The answer is a
// command; PlayerState carries it out. Key-up events are the player's own (the Back
// key-up swallowed after a panel closed on Back) and never come here.
//
// - On the picture, the error panel and then the resume prompt take the arrows and
//   select while they show; everything else is the player's.
// - Held keys repeat only for volume, rewind and fast forward, and for the arrows of a
//   film (seeking); in the rail, held arrows jump.
// - The arrows and select belong to the picture, so the top bar's buttons are reached
//   through the Menu key, which nothing else on the picture uses: it hands the keys to
//   the bar, whose arrows then move along its buttons until Back or Menu hands them back.

#include "platform/ui/keys.h"

namespace lunor::player_keys {

enum class Command {
    NotHandled, // the key goes on to the next handler
    Swallow,    // handled; nothing happens
    // The error panel and the resume prompt.
    ErrorPrevious, ErrorNext, ErrorActivate,
    ResumePrevious, ResumeNext, ResumeActivate,
    // The picture.
    PlayPause, SeekBack, SeekForward, Leave,
    ZapUp, ZapDown, StepNext, StepPrevious, TypeDigit,
    OpenChannels, OpenAspectRatios, OpenGuide, OpenSearch, OpenSettings,
    ToggleMute, FlipControls, VolumeUp, VolumeDown, ToggleSubtitles,
    FocusTopBar,
    // The panels.
    CloseOnBack, // closes the panel; the Back key-up that follows is swallowed
    ClosePanel,
    Previous, Next, Choose,
};

// What the picture's layer shows when the key comes.
struct VideoLayer
{
    bool live = false;
    bool error = false;
    bool resumePrompt = false;
    // A rail, film or aspect panel is open (the key belongs to it).
    bool panelOpen = false;
};

// Go Back or Escape.
bool isBackKey(const ui::KeyInput &key);
// Whether a held key repeats on the picture.
bool allowsRepeat(const ui::KeyInput &key, bool live);
Command videoKey(const ui::KeyInput &key, const VideoLayer &at);

// The live rail: `ready` when the rail holds rows and its cards have the focus.
// Previous/Next move the cursor, Choose plays the row under it.
Command railKey(const ui::KeyInput &key, bool ready);

// The film panel: zone 0 the list, 1 the details, 2 the back button.
struct FilmPanel
{
    int zone = 0;
    int selected = 0;
    int count = 0;
    bool described = false; // the selected film has a description (its details zone)
};
struct FilmPanelStep
{
    Command command = Command::Swallow; // NotHandled, Swallow, ClosePanel, Choose (play), Leave
    int zone = 0;
    int selected = 0;
    int scrollDetails = 0; // -1 / +1: the details scroll
};
FilmPanelStep filmPanelKey(const ui::KeyInput &key, const FilmPanel &at);

// The rail or film panel's layer: Back closes it; the rest by mode (railKey, or
// NotHandled for the film panel's own map).
Command menuKey(const ui::KeyInput &key, bool live);

// The aspect-ratio panel: Previous/Next move the cursor with wrap-around, Choose
// takes the row under it and closes, Left closes.
Command aspectKey(const ui::KeyInput &key);
// The top bar while it holds the keys: Previous/Next move along its buttons (the
// focused button runs itself on select), Back closes it like a panel, Menu hands the
// keys back to the picture; Up and Down stay on the bar.
Command topBarKey(const ui::KeyInput &key);
// `cursor` moved one step in `direction` over `count` buttons, stopping at both ends.
int clampStep(int cursor, int direction, int count);

// `cursor` moved one step in `direction` over `count` rows, wrapping at both ends.
int wrapStep(int cursor, int direction, int count);

} // namespace lunor::player_keys
