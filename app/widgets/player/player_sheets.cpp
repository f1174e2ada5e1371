/*
 * Packs the audio tracks, the overflow entries and the subtitles flag into property maps and hands
 * them, with a QML source and a route name, to the dialog and sheet route factories; the caller
 * gets the route back to show it. TrackPickerState backs the switch of the tracks sheet:
 * changeSubtitles writes the setting and then calls setSubtitlesEnabled, the one place that
 * changes the flag and signals the view.
 */
#include "widgets/player/player_sheets.h"

#include "platform/ui/navigator.h"
#include "services/local_storage.h"
#include "utils/async.h"
#include "widgets/dialogs.h"

#include <QPointer>

namespace lunor::player_sheets {

namespace {

QVariantMap entry(const char *label, const char *icon, const QString &choice, bool accent = false,
                  bool divider = false)
{
    return {{QStringLiteral("label"), QString::fromUtf8(label)},
            {QStringLiteral("icon"), QString::fromLatin1(icon)},
            {QStringLiteral("choice"), choice},
            {QStringLiteral("accent"), accent},
            {QStringLiteral("divider"), divider}};
}

} // namespace

ui::Route *makeAudioDialogRoute(const QList<AudioTrackChoice> &tracks)
{
    QVariantList list;
    for (const AudioTrackChoice &t : tracks)
        list.append(QVariantMap{{QStringLiteral("id"), t.id},
                                {QStringLiteral("label"), t.label},
                                {QStringLiteral("selected"), t.selected}});
    return makeDialogRoute(kAudioDialogSource, QVariant(), QStringLiteral("AudioTracksDialog"), true,
                           {{QStringLiteral("tracks"), list}});
}

ui::Route *makeOverflowSheetRoute(bool live)
{
    return makeSheetRoute(kOverflowSheetSource, QStringLiteral("PlayerOverflowSheet"),
                          {{QStringLiteral("entries"), overflowEntries(live)}});
}

ui::Route *makeTrackPickerRoute(bool subtitlesEnabled)
{
    return makeSheetRoute(kTrackPickerSource, QStringLiteral("TrackPickerSheet"),
                          {{QStringLiteral("subtitlesEnabled"), subtitlesEnabled}});
}

QVariantList overflowEntries(bool live)
{
    QVariantList entries;
    // A live player's sheet has five entries and a film's has four; the divider sets this one
    // apart from the common tools.
    if (live)
        entries.append(entry("Browse channels", "grid_view", kChannelsChoice, false, true));
    entries.append(entry("Subtitles & Audio", "subtitles", kTracksChoice));
    entries.append(entry("Picture-in-Picture", "picture_in_picture_alt", kPipChoice));
    entries.append(entry("Aspect Ratio", "aspect_ratio", kAspectChoice));
    entries.append(entry("Sleep Timer", "bedtime", kSleepChoice, true));
    return entries;
}

} // namespace lunor::player_sheets

namespace lunor {

void TrackPickerState::setSubtitlesEnabled(bool on)
{
    if (on == m_enabled)
        return;
    m_enabled = on;
    Q_EMIT changed();
}

QString TrackPickerState::subtitleTrackText() const
{
    return m_enabled ? QStringLiteral("Stream default") : QStringLiteral("Off");
}

void TrackPickerState::changeSubtitles(bool on)
{
    // The write can outlast the sheet, so the coroutine holds a QPointer and tests it after the
    // await, before touching the state.
    QPointer<TrackPickerState> self(this);
    // The pointer and the flag are parameters, not captures: a coroutine copies its parameters
    // into its frame, while captures live in the lambda object, a temporary that is gone after
    // this statement.
    detach([](QPointer<TrackPickerState> self, bool on) -> QCoro::Task<> {
        co_await LocalStorage::setSubtitlesEnabled(on);
        if (self)
            self->setSubtitlesEnabled(on);
    }(self, on), "subtitles switch");
}

} // namespace lunor
