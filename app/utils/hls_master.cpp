// Reading an HLS master playlist: pure, so that it can be exercised on its own.

#include "utils/stream_quality.h"

#include <QRegularExpression>

namespace lunor::stream_quality {

namespace {

// The value of a quoted attribute, or of a plain one, in a tag line.
QString attribute(const QString &line, QLatin1String name)
{
    static const QRegularExpression pattern(QStringLiteral("[:,]([A-Z0-9-]+)=(\"[^\"]*\"|[^,]*)"));
    for (auto it = pattern.globalMatch(line); it.hasNext();) {
        const auto match = it.next();
        if (match.capturedView(1) != name)
            continue;
        QString value = match.captured(2);
        if (value.startsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

} // namespace

MasterPlaylist parseMaster(const QString &text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r?\n"));
    static const QRegularExpression bandwidth(QStringLiteral("[:,]BANDWIDTH=(\\d+)"));
    MasterPlaylist master;
    const QStringList lines = text.split(lineBreak);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.startsWith(QLatin1String("#EXT-X-MEDIA:"))) {
            if (attribute(line, QLatin1String("TYPE")) == QLatin1String("AUDIO")
                && !attribute(line, QLatin1String("URI")).isEmpty())
                master.audioGroupsWithUri.append(attribute(line, QLatin1String("GROUP-ID")));
            continue;
        }
        // A stream-information line needs a URI line after it.
        if (!line.startsWith(QLatin1String("#EXT-X-STREAM-INF")) || i + 1 == lines.size())
            continue;
        Variant variant;
        const auto match = bandwidth.match(line);
        if (match.hasMatch()) {
            bool ok = false;
            const qint64 bw = match.capturedView(1).toLongLong(&ok);
            variant.bw = ok ? bw : 0;
        }
        variant.audioGroup = attribute(line, QLatin1String("AUDIO"));
        const QString next = lines.at(i + 1).trimmed();
        if (next.isEmpty() || next.startsWith(u'#'))
            continue; // no URI: the next line is read in its own turn
        variant.uri = next;
        master.variants.append(variant);
    }
    return master;
}

} // namespace lunor::stream_quality
