/*
 * Looks up colours by property name on one theme object, created on first use.
 */
#include "theme/app_theme.h"

#include <QVariant>

namespace lunor {

AppTheme::AppTheme(QObject *parent)
    : QObject(parent)
{
}

AppTheme &AppTheme::instance()
{
    static AppTheme *theme = new AppTheme;
    return *theme;
}

QColor AppTheme::color(const QString &role)
{
    // Property names count, not palette names: "divider" yields outlineVariant.
    const QVariant v = instance().property(role.toLatin1().constData());
    return v.canConvert<QColor>() ? v.value<QColor>() : QColor();
}

} // namespace lunor
