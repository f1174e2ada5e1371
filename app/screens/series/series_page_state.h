#pragma once
// SeriesPageState: one series: its cover, plot and genre, the favourite switch, the
// seasons and the episodes of the chosen season with their saved progress. Loads the
// series' details when the page opens; the smallest season is chosen first. Playing an
// episode pushes the player over the page, titled "<series> - SxxEyy <title>", with no
// resume position and no history entry; an episode without an address (signed out)
// opens nothing.

#include "services/sablewave_records.h"

#include <QCoroTask>
#include <QObject>
#include <QVariant>

#include <functional>
#include <optional>

namespace lunor {

namespace ui {
class Navigator;
}

class SeriesPageState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap series READ seriesValue WRITE setSeriesValue NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString genre READ genre NOTIFY changed)
    Q_PROPERTY(QString cover READ cover NOTIFY changed)
    Q_PROPERTY(QString plot READ plot NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool error READ error NOTIFY changed)
    Q_PROPERTY(QVariantList seasonNumbers READ seasonNumbersValue NOTIFY changed)
    Q_PROPERTY(int selectedSeason READ selectedSeasonValue NOTIFY changed) // -1: none
    Q_PROPERTY(bool hasSeason READ hasSeason NOTIFY changed)
    // [{number, title, plot, progress (-1 none), minutes ("" or "<m> min")}]
    Q_PROPERTY(QVariantList episodes READ episodesValue NOTIFY changed)
    Q_PROPERTY(bool favourite READ favourite NOTIFY changed)

public:
    struct Services
    {
        std::function<QCoro::Task<SwSeriesInfo>(QString seriesId)> seriesInfo;
        std::function<QString(const SwEpisode &)> episodeStreamUrl;
        std::function<ui::Navigator *()> navigator;
    };
    static Services &services();
    static void resetServices();

    explicit SeriesPageState(QObject *parent = nullptr);
    ~SeriesPageState() override;

    void setSeries(SwSeries series);
    const SwSeries &series() const { return m_series; }

    Q_INVOKABLE void load();
    QCoro::Task<> loadTask();
    Q_INVOKABLE void selectSeason(int season);
    Q_INVOKABLE void playAt(int row);
    void play(const SwEpisode &episode);
    Q_INVOKABLE void toggleFavourite();
    QCoro::Task<> toggleFavouriteTask();

    QString title() const { return m_series.name; }
    QString genre() const { return m_info ? m_info->genre : QString(); }
    QString cover() const;
    QString plot() const;
    bool loaded() const { return m_info.has_value(); }
    bool error() const { return m_error; }
    const std::optional<SwSeriesInfo> &info() const { return m_info; }
    std::optional<int> selectedSeason() const { return m_selectedSeason; }
    bool hasSeason() const { return m_selectedSeason.has_value(); }
    // The episodes of the selected season, in episode order.
    QList<SwEpisode> episodes() const;
    bool favourite() const;

    // "<series> - S<season>E<episode> <title>", numbers padded to two digits at least.
    static QString episodeTitle(const QString &seriesName, const SwEpisode &episode);
    // The whole minutes of a duration; none when 0.
    static std::optional<qint64> minutesOf(qint64 durationSeconds);
    // The row's progress: position / duration within 0..1; none without a point or with
    // a duration of 0.
    static std::optional<double> progressOf(const SwEpisode &episode);

Q_SIGNALS:
    void changed();

private:
    QVariantMap seriesValue() const;
    void setSeriesValue(const QVariantMap &map);
    QVariantList seasonNumbersValue() const;
    int selectedSeasonValue() const { return m_selectedSeason.value_or(-1); }
    QVariantList episodesValue() const;

    SwSeries m_series;
    std::optional<SwSeriesInfo> m_info;
    bool m_error = false;
    std::optional<int> m_selectedSeason;
};

} // namespace lunor
