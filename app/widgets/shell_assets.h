#pragma once
// Where the shell's image assets are found at run time: beside the program
// ("assets/images/..."), else in the source tree the program was built from.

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
