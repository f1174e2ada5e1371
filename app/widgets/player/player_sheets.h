#pragma once
// The player's small tools as popup routes of the navigator: the "Audio" dialog, the
// phone overflow sheet and the "Tracks & Subtitles" sheet (views beside this file).
//
// - The audio dialog lists the engine's tracks; activating a row closes it with the
//   track's id, Back or a tap outside with nothing.
// - The overflow sheet closes with its entry's choice; the player runs it after the
//   sheet has left.
// - The tracks sheet only stores and shows the subtitles switch.

#include "widgets/video_screen_android.h"

#include <QObject>
#include <QUrl>
#include <QVariantList>

namespace lunor::ui {
class Route;
}

namespace lunor::player_sheets {

inline const QUrl kAudioDialogSource{QStringLiteral("qrc:/Lunor/widgets/player/audio_tracks_dialog.qml")};
inline const QUrl kOverflowSheetSource{QStringLiteral("qrc:/Lunor/widgets/player/player_overflow_sheet.qml")};
inline const QUrl kTrackPickerSource{QStringLiteral("qrc:/Lunor/widgets/player/track_picker_sheet.qml")};

inline const QString kOneTrackText = QStringLiteral("This stream has only one audio track");
inline const QString kPipText =
    QStringLiteral("Picture-in-Picture requires a supported device \u2014 minimize the app to continue audio.");

// The overflow entries' choices.
inline const QString kChannelsChoice = QStringLiteral("channels");
inline const QString kTracksChoice = QStringLiteral("tracks");
inline const QString kPipChoice = QStringLiteral("pip");
inline const QString kAspectChoice = QStringLiteral("aspect");
inline const QString kSleepChoice = QStringLiteral("sleep");

// The dialog route; its "tracks" property lists maps of id, label and selected.
ui::Route *makeAudioDialogRoute(const QList<AudioTrackChoice> &tracks);
// The overflow sheet of a live (with "Browse channels") or film player.
ui::Route *makeOverflowSheetRoute(bool live);
ui::Route *makeTrackPickerRoute(bool subtitlesEnabled);

// The overflow sheet's entries in order, each a map of label, icon, choice, accent (the
// green-tinted entry) and divider (a divider follows it).
QVariantList overflowEntries(bool live);

} // namespace lunor::player_sheets

namespace lunor {

// The "Tracks & Subtitles" sheet's switch: starts from the value the sheet was opened
// with; a change is stored first and shown once stored.
class TrackPickerState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool subtitlesEnabled READ subtitlesEnabled WRITE setSubtitlesEnabled NOTIFY changed)
    // "Stream default" with the switch on, "Off" with it off.
    Q_PROPERTY(QString subtitleTrackText READ subtitleTrackText NOTIFY changed)

public:
    using QObject::QObject;
    bool subtitlesEnabled() const { return m_enabled; }
    void setSubtitlesEnabled(bool on);
    QString subtitleTrackText() const;
    Q_INVOKABLE void changeSubtitles(bool on);

Q_SIGNALS:
    void changed();

private:
    bool m_enabled = false;
};

} // namespace lunor
