#include "widgets/shell_assets.h"

#include <QFile>

namespace lunor {

ShellAssets &ShellAssets::instance()
{
    static ShellAssets *assets = new ShellAssets;
    return *assets;
}

QString ShellAssets::find(const QString &relativePath)
{
    // The build puts assets into the library's own resources under their source path.
    const QString resource = QStringLiteral(":/") + relativePath;
    return QFile::exists(resource) ? resource : QString();
}

QUrl ShellAssets::logoUrl()
{
    const QString path = find(QStringLiteral("assets/images/lunor-live.png"));
    return path.isEmpty() ? QUrl() : QUrl(QStringLiteral("qrc") + path);
}

} // namespace lunor
