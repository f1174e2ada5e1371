// The application's QML files as text, for the tests that hold every view to a house
// rule (colours from the theme, keys through the normaliser).
#pragma once

#include <QDirIterator>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

namespace lunor::test {

struct QmlFile
{
    QString path; // relative to `root`
    QStringList lines;
};

// Every *.qml file in `relativeDir` of the tree at `root` (a path ending in '/').
inline QList<QmlFile> qmlFilesUnder(const QString &root, const QString &relativeDir, bool recursive)
{
    QList<QmlFile> files;
    QDirIterator it(root + relativeDir, {QStringLiteral("*.qml")}, QDir::Files,
                    recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        files.append({path.mid(root.size()), QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))});
    }
    return files;
}

} // namespace lunor::test
