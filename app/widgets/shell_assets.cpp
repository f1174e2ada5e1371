#include "widgets/shell_assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace lunor {

ShellAssets &ShellAssets::instance()
{
    static ShellAssets *assets = new ShellAssets;
    return *assets;
}

QString ShellAssets::find(const QString &relativePath)
{
    QStringList roots;
    if (QCoreApplication::instance())
        roots << QCoreApplication::applicationDirPath();
    // app/widgets/ → the source tree's root.
    roots << QFileInfo(QString::fromUtf8(__FILE__)).absoluteDir().filePath(QStringLiteral("../.."));
    for (const QString &root : std::as_const(roots)) {
        const QFileInfo file(QDir(root).filePath(relativePath));
        if (file.isFile())
            return file.canonicalFilePath();
    }
    return {};
}

QUrl ShellAssets::logoUrl()
{
    const QString path = find(QStringLiteral("assets/images/lunor-live.png"));
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

} // namespace lunor
