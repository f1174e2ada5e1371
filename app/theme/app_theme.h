#pragma once
// AppTheme: the application's one dark look — palette and the looks of the shared
// component kinds (cards, text fields, primary buttons, dialogs, snack bars, progress).
// Everything is constant; QML reads it through the AppTheme singleton.

#include <QColor>
#include <QObject>

namespace lunor {

namespace palette {
inline const QColor primary = QColor::fromRgba(0xFF76B74F);        // brand green
inline const QColor onPrimary = QColor::fromRgba(0xFF08090C);
inline const QColor secondary = QColor::fromRgba(0xFF9FE36E);      // light green
inline const QColor onSecondary = QColor::fromRgba(0xFF08090C);
inline const QColor tertiary = QColor::fromRgba(0xFF2FA8E0);       // blue
inline const QColor error = QColor::fromRgba(0xFFFF3B5C);          // red
inline const QColor onError = QColor::fromRgba(0xFF000000);
inline const QColor surface = QColor::fromRgba(0xFF0E1014);
inline const QColor onSurface = QColor::fromRgba(0xFFF5F6F8);      // default text
inline const QColor surfaceContainerHighest = QColor::fromRgba(0xFF1F222B);
inline const QColor outline = QColor::fromRgba(0xFF3A3F4D);
inline const QColor outlineVariant = QColor::fromRgba(0xFF2A2E3A); // dividers
inline const QColor background = QColor::fromRgba(0xFF121212);
inline const QColor onBackground = QColor::fromRgba(0xFFFFFFFF);
inline const QColor scaffold = QColor::fromRgba(0xFF08090C);
inline const QColor card = QColor::fromRgba(0xFF16181F);           // cards, fields, dialogs
inline const QColor muted = QColor::fromRgba(0xFFB5BAC7);
inline const QColor faint = QColor::fromRgba(0xFF7A8091);
inline const QColor focusGlow = QColor::fromRgba(0x5576B74F);
inline const QColor barrier = QColor::fromRgba(0xCC000000);
// subtitles, captions, secondary labels
inline const QColor caption = QColor::fromRgba(0xFF9AA0AE);
// tip and hint body text
inline const QColor softText = QColor::fromRgba(0xFFC9CDD6);
// empty-field placeholder text
inline const QColor placeholder = QColor::fromRgba(0xFF4A4F5C);
// placeholder icons, chevrons, drag handles
inline const QColor dimIcon = QColor::fromRgba(0xFF4E5462);
// dark end of the brand badge gradient
inline const QColor primaryDeep = QColor::fromRgba(0xFF4A8A2C);
// bottom sheet gradient
inline const QColor sheetTop = QColor::fromRgba(0xFF15181F);
inline const QColor sheetBottom = QColor::fromRgba(0xFF0B0D12);
// faint green fill of a focused link
inline const QColor primaryWash = QColor::fromRgba(0x1A76B74F);
// green fill of focused buttons and step badges
inline const QColor primaryTint = QColor::fromRgba(0x2276B74F);
// green glow behind the sign-in code
inline const QColor primaryHalo = QColor::fromRgba(0x4476B74F);
// backdrop light spots
inline const QColor backdropGlow = QColor::fromRgba(0x2E76B74F);
inline const QColor backdropGlowCool = QColor::fromRgba(0x1F2FA8E0);
// backdrop hairlines
inline const QColor backdropLine = QColor::fromRgbF(1, 1, 1, 0.025);
// glass surface sheen, top to bottom
inline const QColor glassSheen = QColor::fromRgba(0x22FFFFFF);
inline const QColor glassSheenFade = QColor::fromRgba(0x05FFFFFF);
// translucent card fill
inline const QColor glassFill = QColor::fromRgbF(0x16 / 255.0, 0x18 / 255.0, 0x1F / 255.0, 0.85);
// thin light borders and separators on dark glass
inline const QColor hairline = QColor::fromRgbF(1, 1, 1, 0.06);
// light tint of glass buttons and card borders
inline const QColor glassTint = QColor::fromRgbF(1, 1, 1, 0.08);
// glass button border
inline const QColor glassEdge = QColor::fromRgbF(1, 1, 1, 0.12);
// exit button border
inline const QColor glassStroke = QColor::fromRgbF(1, 1, 1, 0.18);
// bottom navigation tile border
inline const QColor navTileBorder = QColor::fromRgbF(1, 1, 1, 0.3);
// unselected pill fill, plain and highlighted, and its border
inline const QColor pillFill = QColor::fromRgbF(1, 1, 1, 0.07);
inline const QColor pillFillHighlighted = QColor::fromRgbF(1, 1, 1, 0.16);
inline const QColor pillBorder = QColor::fromRgbF(1, 1, 1, 0.10);
// shade under poster titles
inline const QColor posterShade = QColor::fromRgba(0xEE08090C);
// fully transparent scaffold, for fades into it
inline const QColor scaffoldClear = QColor::fromRgba(0x0008090C);
// dark pad behind overlay text
inline const QColor scrim = QColor::fromRgbF(0, 0, 0, 0.75);
// dark border of overlay badges
inline const QColor darkEdge = QColor::fromRgbF(0, 0, 0, 0.6);
// orange accent of the films (VOD) entry
inline const QColor filmAccent = QColor::fromRgba(0xFFFFA94D);
// dim text inside empty fields and PIN boxes
inline const QColor hintText = QColor::fromRgba(0xFF5A6070);
// fill of a selected or highlighted list row, and the border of a plain one
inline const QColor rowHighlight = QColor::fromRgbF(1, 1, 1, 0.06);
inline const QColor rowEdge = QColor::fromRgbF(1, 1, 1, 0.05);
// faint fill of a guide programme that has not ended
inline const QColor programmeRowFill = QColor::fromRgbF(1, 1, 1, 0.03);
// unselected day chip of the guide, unselected filter chip of search
inline const QColor dayChipFill = QColor::fromRgbF(1, 1, 1, 0.05);
inline const QColor filterChipFill = QColor::fromRgbF(1, 1, 1, 0.04);
// progress tracks and the time marker of a past programme; of any other programme
inline const QColor progressTrack = QColor::fromRgbF(1, 1, 1, 0.08);
inline const QColor timeMarker = QColor::fromRgbF(1, 1, 1, 0.18);
// focused round icon button
inline const QColor iconButtonFocus = QColor::fromRgbF(1, 1, 1, 0.12);
// large icon of an empty or no-result state
inline const QColor emptyStateIcon = QColor::fromRgbF(1, 1, 1, 0.15);
// secondary button on the Discover hero, plain and highlighted
inline const QColor heroButtonFill = QColor::fromRgbF(1, 1, 1, 0.14);
inline const QColor heroButtonFillHighlighted = QColor::fromRgbF(1, 1, 1, 0.28);
// light grey secondary text over the picture
inline const QColor onVideoSoft = QColor::fromRgba(0xFFE6E8EC);
// clear end of the dark shades over the picture
inline const QColor shadeClear = QColor::fromRgba(0x00000000);
// dark end of the player's information bar shade
inline const QColor scrimStrong = QColor::fromRgba(0xE6000000);
// light dim behind the seek indicator
inline const QColor scrimLight = QColor::fromRgba(0x66000000);
// fill of a chip floating over the picture ("More channels")
inline const QColor floatingChip = QColor::fromRgba(0xD9101216);
// brightness and volume card over the picture, and its level track
inline const QColor feedbackCard = QColor::fromRgba(0xE6101216);
inline const QColor feedbackTrack = QColor::fromRgbF(1, 1, 1, 0.18);
// programme progress track of the player's information bar
inline const QColor infoBarTrack = QColor::fromRgbF(1, 1, 1, 0.2);
// progress track under a film, an episode or a rail card
inline const QColor progressTrackStrong = QColor::fromRgbF(1, 1, 1, 0.12);
// black text and icons on a green or white fill
inline const QColor inkOnLight = QColor::fromRgba(0xFF000000);
// the player's own brightness: a black layer at varying opacity
inline const QColor brightnessDim = QColor::fromRgba(0xFF000000);
// dark end of the green transport button gradient
inline const QColor secondaryDeep = QColor::fromRgba(0xFF5E9C3A);
// light tint of a highlighted glass button
inline const QColor glassTintLit = QColor::fromRgbF(1, 1, 1, 0.22);
// faint fill of a plain text panel (film description)
inline const QColor panelFill = QColor::fromRgbF(1, 1, 1, 0.04);
// icon tile of a past reminder
inline const QColor pastTileFill = QColor::fromRgbF(1, 1, 1, 0.05);
// count chip of a section heading
inline const QColor countChipFill = QColor::fromRgbF(1, 1, 1, 0.06);
// selected filter chip, and a selected category chip (near white)
inline const QColor chipSelectedFill = QColor::fromRgbF(1, 1, 1, 0.14);
inline const QColor categoryChipSelectedFill = QColor::fromRgbF(1, 1, 1, 0.92);
// border of an unselected category chip of the player's rail
inline const QColor railChipBorder = QColor::fromRgbF(1, 1, 1, 0.35);
// drag handle of a bottom sheet
inline const QColor sheetHandle = QColor::fromRgbF(1, 1, 1, 0.3);
} // namespace palette

class AppTheme : public QObject
{
    Q_OBJECT
    // Palette
    Q_PROPERTY(QColor primary MEMBER m_primary CONSTANT)
    Q_PROPERTY(QColor onPrimary MEMBER m_onPrimary CONSTANT)
    Q_PROPERTY(QColor secondary MEMBER m_secondary CONSTANT)
    Q_PROPERTY(QColor onSecondary MEMBER m_onSecondary CONSTANT)
    Q_PROPERTY(QColor tertiary MEMBER m_tertiary CONSTANT)
    Q_PROPERTY(QColor error MEMBER m_error CONSTANT)
    Q_PROPERTY(QColor onError MEMBER m_onError CONSTANT)
    Q_PROPERTY(QColor surface MEMBER m_surface CONSTANT)
    Q_PROPERTY(QColor onSurface MEMBER m_onSurface CONSTANT)
    Q_PROPERTY(QColor surfaceContainerHighest MEMBER m_surfaceContainerHighest CONSTANT)
    Q_PROPERTY(QColor outline MEMBER m_outline CONSTANT)
    Q_PROPERTY(QColor outlineVariant MEMBER m_outlineVariant CONSTANT)
    Q_PROPERTY(QColor divider MEMBER m_outlineVariant CONSTANT)
    Q_PROPERTY(QColor background MEMBER m_background CONSTANT)
    Q_PROPERTY(QColor onBackground MEMBER m_onBackground CONSTANT)
    Q_PROPERTY(QColor scaffold MEMBER m_scaffold CONSTANT)
    Q_PROPERTY(QColor card MEMBER m_card CONSTANT)
    Q_PROPERTY(QColor muted MEMBER m_muted CONSTANT)
    Q_PROPERTY(QColor faint MEMBER m_faint CONSTANT)
    Q_PROPERTY(QColor focusGlow MEMBER m_focusGlow CONSTANT)
    Q_PROPERTY(QColor barrier MEMBER m_barrier CONSTANT)
    Q_PROPERTY(QColor icon MEMBER m_onSurface CONSTANT)
    Q_PROPERTY(QColor caption MEMBER m_caption CONSTANT)
    Q_PROPERTY(QColor softText MEMBER m_softText CONSTANT)
    Q_PROPERTY(QColor placeholder MEMBER m_placeholder CONSTANT)
    Q_PROPERTY(QColor dimIcon MEMBER m_dimIcon CONSTANT)
    Q_PROPERTY(QColor primaryDeep MEMBER m_primaryDeep CONSTANT)
    Q_PROPERTY(QColor sheetTop MEMBER m_sheetTop CONSTANT)
    Q_PROPERTY(QColor sheetBottom MEMBER m_sheetBottom CONSTANT)
    Q_PROPERTY(QColor primaryWash MEMBER m_primaryWash CONSTANT)
    Q_PROPERTY(QColor primaryTint MEMBER m_primaryTint CONSTANT)
    Q_PROPERTY(QColor primaryHalo MEMBER m_primaryHalo CONSTANT)
    Q_PROPERTY(QColor backdropGlow MEMBER m_backdropGlow CONSTANT)
    Q_PROPERTY(QColor backdropGlowCool MEMBER m_backdropGlowCool CONSTANT)
    Q_PROPERTY(QColor backdropLine MEMBER m_backdropLine CONSTANT)
    Q_PROPERTY(QColor glassSheen MEMBER m_glassSheen CONSTANT)
    Q_PROPERTY(QColor glassSheenFade MEMBER m_glassSheenFade CONSTANT)
    Q_PROPERTY(QColor glassFill MEMBER m_glassFill CONSTANT)
    Q_PROPERTY(QColor hairline MEMBER m_hairline CONSTANT)
    Q_PROPERTY(QColor glassTint MEMBER m_glassTint CONSTANT)
    Q_PROPERTY(QColor glassEdge MEMBER m_glassEdge CONSTANT)
    Q_PROPERTY(QColor glassStroke MEMBER m_glassStroke CONSTANT)
    Q_PROPERTY(QColor navTileBorder MEMBER m_navTileBorder CONSTANT)
    Q_PROPERTY(QColor pillFill MEMBER m_pillFill CONSTANT)
    Q_PROPERTY(QColor pillFillHighlighted MEMBER m_pillFillHighlighted CONSTANT)
    Q_PROPERTY(QColor pillBorder MEMBER m_pillBorder CONSTANT)
    Q_PROPERTY(QColor posterShade MEMBER m_posterShade CONSTANT)
    Q_PROPERTY(QColor scaffoldClear MEMBER m_scaffoldClear CONSTANT)
    Q_PROPERTY(QColor scrim MEMBER m_scrim CONSTANT)
    Q_PROPERTY(QColor darkEdge MEMBER m_darkEdge CONSTANT)
    Q_PROPERTY(QColor filmAccent MEMBER m_filmAccent CONSTANT)
    Q_PROPERTY(QColor hintText MEMBER m_hintText CONSTANT)
    Q_PROPERTY(QColor rowHighlight MEMBER m_rowHighlight CONSTANT)
    Q_PROPERTY(QColor rowEdge MEMBER m_rowEdge CONSTANT)
    Q_PROPERTY(QColor programmeRowFill MEMBER m_programmeRowFill CONSTANT)
    Q_PROPERTY(QColor dayChipFill MEMBER m_dayChipFill CONSTANT)
    Q_PROPERTY(QColor filterChipFill MEMBER m_filterChipFill CONSTANT)
    Q_PROPERTY(QColor progressTrack MEMBER m_progressTrack CONSTANT)
    Q_PROPERTY(QColor timeMarker MEMBER m_timeMarker CONSTANT)
    Q_PROPERTY(QColor iconButtonFocus MEMBER m_iconButtonFocus CONSTANT)
    Q_PROPERTY(QColor emptyStateIcon MEMBER m_emptyStateIcon CONSTANT)
    Q_PROPERTY(QColor heroButtonFill MEMBER m_heroButtonFill CONSTANT)
    Q_PROPERTY(QColor heroButtonFillHighlighted MEMBER m_heroButtonFillHighlighted CONSTANT)
    Q_PROPERTY(QColor onVideoSoft MEMBER m_onVideoSoft CONSTANT)
    Q_PROPERTY(QColor shadeClear MEMBER m_shadeClear CONSTANT)
    Q_PROPERTY(QColor scrimStrong MEMBER m_scrimStrong CONSTANT)
    Q_PROPERTY(QColor scrimLight MEMBER m_scrimLight CONSTANT)
    Q_PROPERTY(QColor floatingChip MEMBER m_floatingChip CONSTANT)
    Q_PROPERTY(QColor feedbackCard MEMBER m_feedbackCard CONSTANT)
    Q_PROPERTY(QColor feedbackTrack MEMBER m_feedbackTrack CONSTANT)
    Q_PROPERTY(QColor infoBarTrack MEMBER m_infoBarTrack CONSTANT)
    Q_PROPERTY(QColor progressTrackStrong MEMBER m_progressTrackStrong CONSTANT)
    Q_PROPERTY(QColor inkOnLight MEMBER m_inkOnLight CONSTANT)
    Q_PROPERTY(QColor brightnessDim MEMBER m_brightnessDim CONSTANT)
    Q_PROPERTY(QColor secondaryDeep MEMBER m_secondaryDeep CONSTANT)
    Q_PROPERTY(QColor glassTintLit MEMBER m_glassTintLit CONSTANT)
    Q_PROPERTY(QColor panelFill MEMBER m_panelFill CONSTANT)
    Q_PROPERTY(QColor pastTileFill MEMBER m_pastTileFill CONSTANT)
    Q_PROPERTY(QColor countChipFill MEMBER m_countChipFill CONSTANT)
    Q_PROPERTY(QColor chipSelectedFill MEMBER m_chipSelectedFill CONSTANT)
    Q_PROPERTY(QColor categoryChipSelectedFill MEMBER m_categoryChipSelectedFill CONSTANT)
    Q_PROPERTY(QColor railChipBorder MEMBER m_railChipBorder CONSTANT)
    Q_PROPERTY(QColor sheetHandle MEMBER m_sheetHandle CONSTANT)
    // Component looks
    Q_PROPERTY(qreal cardRadius MEMBER m_cardRadius CONSTANT)
    Q_PROPERTY(qreal fieldRadius MEMBER m_fieldRadius CONSTANT)
    Q_PROPERTY(qreal fieldPadding MEMBER m_fieldPadding CONSTANT)
    Q_PROPERTY(qreal fieldBorder MEMBER m_fieldBorder CONSTANT)
    Q_PROPERTY(qreal fieldFocusedBorder MEMBER m_fieldFocusedBorder CONSTANT)
    Q_PROPERTY(qreal fieldErrorBorder MEMBER m_fieldErrorBorder CONSTANT)
    Q_PROPERTY(qreal buttonRadius MEMBER m_buttonRadius CONSTANT)
    Q_PROPERTY(qreal buttonMinWidth MEMBER m_buttonMinWidth CONSTANT)
    Q_PROPERTY(qreal buttonMinHeight MEMBER m_buttonMinHeight CONSTANT)
    Q_PROPERTY(qreal dialogRadius MEMBER m_dialogRadius CONSTANT)
    Q_PROPERTY(qreal snackRadius MEMBER m_snackRadius CONSTANT)
    Q_PROPERTY(int themeAnimationMs MEMBER m_themeAnimationMs CONSTANT)

public:
    explicit AppTheme(QObject *parent = nullptr);
    static AppTheme &instance();

    // Palette entries by role name ("primary", "card", ...); invalid for unknown names.
    static QColor color(const QString &role);

private:
    QColor m_primary = palette::primary;
    QColor m_onPrimary = palette::onPrimary;
    QColor m_secondary = palette::secondary;
    QColor m_onSecondary = palette::onSecondary;
    QColor m_tertiary = palette::tertiary;
    QColor m_error = palette::error;
    QColor m_onError = palette::onError;
    QColor m_surface = palette::surface;
    QColor m_onSurface = palette::onSurface;
    QColor m_surfaceContainerHighest = palette::surfaceContainerHighest;
    QColor m_outline = palette::outline;
    QColor m_outlineVariant = palette::outlineVariant;
    QColor m_background = palette::background;
    QColor m_onBackground = palette::onBackground;
    QColor m_scaffold = palette::scaffold;
    QColor m_card = palette::card;
    QColor m_muted = palette::muted;
    QColor m_faint = palette::faint;
    QColor m_focusGlow = palette::focusGlow;
    QColor m_barrier = palette::barrier;
    QColor m_caption = palette::caption;
    QColor m_softText = palette::softText;
    QColor m_placeholder = palette::placeholder;
    QColor m_dimIcon = palette::dimIcon;
    QColor m_primaryDeep = palette::primaryDeep;
    QColor m_sheetTop = palette::sheetTop;
    QColor m_sheetBottom = palette::sheetBottom;
    QColor m_primaryWash = palette::primaryWash;
    QColor m_primaryTint = palette::primaryTint;
    QColor m_primaryHalo = palette::primaryHalo;
    QColor m_backdropGlow = palette::backdropGlow;
    QColor m_backdropGlowCool = palette::backdropGlowCool;
    QColor m_backdropLine = palette::backdropLine;
    QColor m_glassSheen = palette::glassSheen;
    QColor m_glassSheenFade = palette::glassSheenFade;
    QColor m_glassFill = palette::glassFill;
    QColor m_hairline = palette::hairline;
    QColor m_glassTint = palette::glassTint;
    QColor m_glassEdge = palette::glassEdge;
    QColor m_glassStroke = palette::glassStroke;
    QColor m_navTileBorder = palette::navTileBorder;
    QColor m_pillFill = palette::pillFill;
    QColor m_pillFillHighlighted = palette::pillFillHighlighted;
    QColor m_pillBorder = palette::pillBorder;
    QColor m_posterShade = palette::posterShade;
    QColor m_scaffoldClear = palette::scaffoldClear;
    QColor m_scrim = palette::scrim;
    QColor m_darkEdge = palette::darkEdge;
    QColor m_filmAccent = palette::filmAccent;
    QColor m_hintText = palette::hintText;
    QColor m_rowHighlight = palette::rowHighlight;
    QColor m_rowEdge = palette::rowEdge;
    QColor m_programmeRowFill = palette::programmeRowFill;
    QColor m_dayChipFill = palette::dayChipFill;
    QColor m_filterChipFill = palette::filterChipFill;
    QColor m_progressTrack = palette::progressTrack;
    QColor m_timeMarker = palette::timeMarker;
    QColor m_iconButtonFocus = palette::iconButtonFocus;
    QColor m_emptyStateIcon = palette::emptyStateIcon;
    QColor m_heroButtonFill = palette::heroButtonFill;
    QColor m_heroButtonFillHighlighted = palette::heroButtonFillHighlighted;
    QColor m_onVideoSoft = palette::onVideoSoft;
    QColor m_shadeClear = palette::shadeClear;
    QColor m_scrimStrong = palette::scrimStrong;
    QColor m_scrimLight = palette::scrimLight;
    QColor m_floatingChip = palette::floatingChip;
    QColor m_feedbackCard = palette::feedbackCard;
    QColor m_feedbackTrack = palette::feedbackTrack;
    QColor m_infoBarTrack = palette::infoBarTrack;
    QColor m_progressTrackStrong = palette::progressTrackStrong;
    QColor m_inkOnLight = palette::inkOnLight;
    QColor m_brightnessDim = palette::brightnessDim;
    QColor m_secondaryDeep = palette::secondaryDeep;
    QColor m_glassTintLit = palette::glassTintLit;
    QColor m_panelFill = palette::panelFill;
    QColor m_pastTileFill = palette::pastTileFill;
    QColor m_countChipFill = palette::countChipFill;
    QColor m_chipSelectedFill = palette::chipSelectedFill;
    QColor m_categoryChipSelectedFill = palette::categoryChipSelectedFill;
    QColor m_railChipBorder = palette::railChipBorder;
    QColor m_sheetHandle = palette::sheetHandle;
    qreal m_cardRadius = 18;
    qreal m_fieldRadius = 14;
    qreal m_fieldPadding = 18;
    qreal m_fieldBorder = 1;
    qreal m_fieldFocusedBorder = 1.5;
    qreal m_fieldErrorBorder = 1.2;
    qreal m_buttonRadius = 14;
    qreal m_buttonMinWidth = 64;
    qreal m_buttonMinHeight = 52;
    qreal m_dialogRadius = 22;
    qreal m_snackRadius = 12;
    int m_themeAnimationMs = 200;
};

} // namespace lunor
