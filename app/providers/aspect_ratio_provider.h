#pragma once
// AspectRatioProvider: the aspect ratios the player offers and the one the viewer chose.
//
// Three parallel lists (labels, ratios, descriptions) start with nine presets. Each
// video reports its own ratio through updateAspectRatios(), which puts the ratio's best
// fraction at the head of the lists when it is not there yet ("Default"). The choice
// (currentIndex) always names the entry the viewer picked: it moves with entries added
// in front, and reset() — each time a player opens — restores the presets, keeping a
// chosen preset and dropping a chosen added entry (then nothing is chosen). No choice
// means "the video's own shape".
//
// One instance lives for the whole run (the entry routine makes it); nothing is stored
// across runs. Only changeCurrentAspectRatio() notifies.

#include <QObject>
#include <QPointF>
#include <QStringList>
#include <QVariantList>

#include <optional>

namespace lunor {

class AspectRatioProvider : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList labels READ labels NOTIFY changed)
    Q_PROPERTY(QStringList descriptions READ descriptions NOTIFY changed)
    // -1 when nothing is chosen.
    Q_PROPERTY(int currentIndex READ currentIndexOrMinusOne NOTIFY changed)

public:
    explicit AspectRatioProvider(QObject *parent = nullptr);

    // The run's instance (made on first use).
    static AspectRatioProvider &instance();

    QStringList labels() const { return m_labels; }
    // (width, height) pairs, parallel to labels().
    QList<QPointF> ratios() const { return m_ratios; }
    QStringList descriptions() const { return m_descriptions; }
    std::optional<int> currentIndex() const { return m_current; }
    int currentIndexOrMinusOne() const { return m_current.value_or(-1); }

    // Restores the nine presets, keeping the choice as described above. No notification.
    Q_INVOKABLE void reset();
    // The label of the best fraction for `ratio` (width / height), added at the head
    // when new. No notification.
    Q_INVOKABLE QString updateAspectRatios(double ratio);
    // Width / height of the chosen entry; nothing without a choice.
    std::optional<double> getCurrentAspectRatio() const;
    // QML form: 0 without a choice.
    Q_INVOKABLE double currentAspectRatio() const { return getCurrentAspectRatio().value_or(0.0); }
    // Chooses the entry at `position` and notifies. A position outside the lists is
    // ignored.
    Q_INVOKABLE void changeCurrentAspectRatio(int position);

    // The best fraction n/i (i in 1..1000, n = x·i rounded half away from zero; the
    // first denominator reaching the smallest error wins).
    static std::pair<long long, int> bestFraction(double x);
    static int presetCount();

Q_SIGNALS:
    void changed();

private:
    void fillPresets();
    QStringList m_labels;
    QList<QPointF> m_ratios;
    QStringList m_descriptions;
    std::optional<int> m_current;
};

} // namespace lunor
