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
