#include "screens/player/player_key_map.h"

#include "utils/remote_keys.h"

#include <algorithm>

namespace lunor::player_keys {

using ui::KeyInput;
using ui::LogicalKey;

namespace {

bool isLetter(const KeyInput &key, int qtKey, QChar letter)
{
    if (key.key != LogicalKey::Character)
        return false;
    return key.qtKey == qtKey || (key.text.size() == 1 && key.text.at(0).toLower() == letter);
}

bool isVolumeUpKey(const KeyInput &key)
{
    return key.key == LogicalKey::Equal || key.key == LogicalKey::Plus;
}

bool isVolumeDownKey(const KeyInput &key)
{
    return key.key == LogicalKey::Minus;
}

bool isPlayPauseKey(const KeyInput &key)
{
    return key.key == LogicalKey::Space || key.key == LogicalKey::MediaPlayPause || key.key == LogicalKey::MediaPlay
        || key.key == LogicalKey::MediaPause;
}

bool isSubtitlesKey(const KeyInput &key)
{
    return key.key == LogicalKey::Subtitle || isLetter(key, Qt::Key_C, QLatin1Char('c'));
}

// The arrows and select of a two-choice panel over the picture (error, resume prompt);
// NotHandled for other keys. Arrows move on key-down only; `selectOnDownOnly` also
// holds select to key-down.
Command choiceKey(const KeyInput &key, Command previous, Command next, Command activate, bool selectOnDownOnly)
{
    const bool down = key.isDown();
    switch (key.key) {
    case LogicalKey::Left:
    case LogicalKey::Up:
        return down ? previous : Command::Swallow;
    case LogicalKey::Right:
    case LogicalKey::Down:
        return down ? next : Command::Swallow;
    default:
        break;
    }
    if (remote_keys::isSelectKey(key.key))
        return down || !selectOnDownOnly ? activate : Command::Swallow;
    return Command::NotHandled;
}

} // namespace

bool isBackKey(const KeyInput &key)
{
    return key.key == LogicalKey::Back || key.key == LogicalKey::Escape;
}

bool allowsRepeat(const KeyInput &key, bool live)
{
    if (isVolumeUpKey(key) || isVolumeDownKey(key) || key.key == LogicalKey::Rewind
        || key.key == LogicalKey::FastForward)
        return true;
    return key.isArrow() && !live;
}

Command videoKey(const KeyInput &key, const VideoLayer &at)
{
    if (key.isRepeat() && !allowsRepeat(key, at.live))
        return Command::Swallow;
    if (at.panelOpen)
        return Command::NotHandled;
    if (at.error) {
        const Command c = choiceKey(key, Command::ErrorPrevious, Command::ErrorNext, Command::ErrorActivate, false);
        if (c != Command::NotHandled)
            return c;
    }
    if (at.resumePrompt) {
        const Command c = choiceKey(key, Command::ResumePrevious, Command::ResumeNext, Command::ResumeActivate, true);
        if (c != Command::NotHandled)
            return c;
    }

    const bool live = at.live;
    const bool down = key.isDown();
    if (remote_keys::isSelectKey(key.key))
        return Command::PlayPause;
    switch (key.key) {
    case LogicalKey::Left:
        return live ? Command::OpenChannels : Command::SeekBack;
    case LogicalKey::Right:
        return live ? Command::OpenAspectRatios : Command::SeekForward;
    case LogicalKey::Back:
    case LogicalKey::Escape:
    case LogicalKey::MediaStop:
    case LogicalKey::Red:
        return Command::Leave;
    case LogicalKey::Up:
    case LogicalKey::ChannelUp:
        return !live ? Command::SeekForward : down ? Command::ZapUp : Command::Swallow;
    case LogicalKey::Down:
    case LogicalKey::ChannelDown:
        return !live ? Command::SeekBack : down ? Command::ZapDown : Command::Swallow;
    case LogicalKey::Rewind:
        return live ? Command::Swallow : Command::SeekBack;
    case LogicalKey::FastForward:
        return live ? Command::Swallow : Command::SeekForward;
    case LogicalKey::TrackNext:
        return Command::StepNext;
    case LogicalKey::TrackPrevious:
        return Command::StepPrevious;
    case LogicalKey::Green:
        return Command::OpenGuide;
    case LogicalKey::Yellow:
        return Command::OpenSearch;
    case LogicalKey::Blue:
        return Command::OpenSettings;
    default:
        break;
    }
    if (isPlayPauseKey(key))
        return Command::PlayPause;
    if (isLetter(key, Qt::Key_M, QLatin1Char('m')))
        return Command::ToggleMute;
    if (isLetter(key, Qt::Key_F, QLatin1Char('f')))
        return Command::FlipControls;
    if (isVolumeUpKey(key))
        return Command::VolumeUp;
    if (isVolumeDownKey(key))
        return Command::VolumeDown;
    if (isSubtitlesKey(key))
        return Command::ToggleSubtitles;
    if (key.digit() >= 0)
        return Command::TypeDigit;
    if (key.key == LogicalKey::Menu)
        return Command::FocusTopBar;
    return Command::NotHandled;
}

Command menuKey(const KeyInput &key, bool live)
{
    if (key.isRepeat() && !(key.isArrow() && live))
        return Command::Swallow;
    if (isBackKey(key))
        return Command::CloseOnBack;
    return Command::NotHandled;
}

Command railKey(const KeyInput &key, bool ready)
{
    const bool railKey = key.isArrow() || remote_keys::isSelectKey(key.key);
    if (!railKey)
        return Command::NotHandled;
    if (!ready)
        return Command::Swallow;
    switch (key.key) {
    case LogicalKey::Right:
    case LogicalKey::Down:
        return Command::Next;
    case LogicalKey::Left:
    case LogicalKey::Up:
        return Command::Previous;
    default:
        return Command::Choose;
    }
}

FilmPanelStep filmPanelKey(const KeyInput &key, const FilmPanel &at)
{
    FilmPanelStep step;
    step.zone = at.zone;
    step.selected = at.selected;
    if (at.count == 0)
        return step;
    const int zone = at.zone;
    switch (key.key) {
    case LogicalKey::Right:
        if (zone == 0 && at.described)
            step.zone = 1;
        else if (zone == 0 || zone == 1)
            step.command = Command::ClosePanel;
        else
            step.zone = 0;
        break;
    case LogicalKey::Down:
        if (zone == 0)
            step.selected = std::min(at.selected + 1, at.count - 1);
        else if (zone == 1)
            step.scrollDetails = 1;
        break;
    case LogicalKey::Left:
        if (zone == 0)
            step.zone = 2;
        else if (zone == 1)
            step.zone = 0;
        else if (zone == 2)
            step.zone = at.described ? 1 : 0;
        else
            step.zone = 2;
        break;
    case LogicalKey::Up:
        if (zone == 0)
            step.selected = std::max(at.selected - 1, 0);
        else if (zone == 1)
            step.scrollDetails = -1;
        break;
    default:
        if (!remote_keys::isSelectKey(key.key))
            step.command = Command::NotHandled;
        else if (zone == 0)
            step.command = Command::Choose;
        else if (zone == 2)
            step.command = Command::Leave;
        break;
    }
    return step;
}

Command aspectKey(const KeyInput &key)
{
    if (!key.isDown())
        return Command::NotHandled;
    if (isBackKey(key))
        return Command::CloseOnBack;
    switch (key.key) {
    case LogicalKey::Up:
        return Command::Previous;
    case LogicalKey::Down:
        return Command::Next;
    case LogicalKey::Left:
        return Command::ClosePanel;
    default:
        break;
    }
    return remote_keys::isSelectKey(key.key) ? Command::Choose : Command::NotHandled;
}

Command topBarKey(const KeyInput &key)
{
    if (key.isUp())
        return Command::NotHandled;
    switch (key.key) {
    case LogicalKey::Left:
        return Command::Previous;
    case LogicalKey::Right:
        return Command::Next;
    case LogicalKey::Up:
    case LogicalKey::Down:
        return Command::Swallow;
    case LogicalKey::Menu:
        return key.isDown() ? Command::ClosePanel : Command::Swallow;
    default:
        break;
    }
    if (isBackKey(key))
        return key.isDown() ? Command::CloseOnBack : Command::Swallow;
    // The focused button takes select itself; one that let it through has nothing to do.
    return remote_keys::isSelectKey(key.key) ? Command::Swallow : Command::NotHandled;
}

int clampStep(int cursor, int direction, int count)
{
    if (count <= 0)
        return 0;
    return std::clamp(cursor + (direction < 0 ? -1 : 1), 0, count - 1);
}

int wrapStep(int cursor, int direction, int count)
{
    if (count <= 0)
        return cursor;
    if (direction < 0)
        return cursor <= 0 ? count - 1 : cursor - 1;
    return cursor >= count - 1 ? 0 : cursor + 1;
}

} // namespace lunor::player_keys
