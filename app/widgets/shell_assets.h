#pragma once
// Where the shell's image assets are found at run time: the library's own
// resources, under their source path ("assets/images/...").

#include <QObject>
#include <QUrl>

namespace lunor {

class ShellAssets : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUrl logoUrl READ logoUrl CONSTANT)
public:
    static ShellAssets &instance();
    // "assets/images/lunor-live.png"; empty when it cannot be found.
    static QUrl logoUrl();
    static QString find(const QString &relativePath);
};

} // namespace lunor
