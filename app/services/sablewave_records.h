#pragma once
// Panel records: what the panel's category, series and episode answers are read into.
// Plain values; the series screens, the live category picker and the live channels
// screen use them as they are.

#include <QList>
#include <QString>

#include <map>

namespace lunor {

// A category of the panel's live or series lists.
struct SwCategory {
    QString id;
    QString name;
    friend bool operator==(const SwCategory &, const SwCategory &) = default;
};

// One entry of the panel's series list.
struct SwSeries {
    QString id;
    QString name;
    QString cover;
    QString plot;
    QString categoryId;
    qint64 modifiedAt = 0; // epoch seconds
    friend bool operator==(const SwSeries &, const SwSeries &) = default;
};

// One episode.
struct SwEpisode {
    QString id; // the episode's stream id
    int season = 0;
    int episodeNumber = 0;
    QString title;
    QString extension;
    qint64 durationSeconds = 0;
    QString plot;
    friend bool operator==(const SwEpisode &, const SwEpisode &) = default;
};

// The details of one series.
struct SwSeriesInfo {
    QString cover;
    QString plot;
    QString genre;
    std::map<int, QList<SwEpisode>> seasons; // by season number, ascending

    QList<int> seasonNumbers() const
    {
        QList<int> numbers;
        for (const auto &season : seasons)
            numbers.append(season.first);
        return numbers;
    }
};

} // namespace lunor
