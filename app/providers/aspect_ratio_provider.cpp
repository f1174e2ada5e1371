#include "providers/aspect_ratio_provider.h"

#include "utils/log.h"

#include <cmath>
#include <limits>

namespace lunor {

namespace {

struct Preset
{
    const char *label;
    double w;
    double h;
    const char *description;
};

constexpr Preset kPresets[] = {
    {"16:9", 16, 9, "Standard widescreen"},
    {"4:3", 4, 3, "Standard television"},
    {"1.85:1", 1.85, 1, "Widescreen cinema"},
    {"2.35:1", 2.35, 1, "Cinemascope"},
    {"5:4", 5, 4, "Computer monitor"},
    {"3:2", 3, 2, "35mm film"},
    {"16:10", 16, 10, "Widescreen computer monitor"},
    {"1:1", 1, 1, "Square aspect ratio"},
    {"21:9", 21, 9, "Ultra widescreen"},
};

} // namespace

AspectRatioProvider::AspectRatioProvider(QObject *parent)
    : QObject(parent)
{
    fillPresets();
}

AspectRatioProvider &AspectRatioProvider::instance()
{
    static AspectRatioProvider *provider = new AspectRatioProvider;
    return *provider;
}

int AspectRatioProvider::presetCount()
{
    return int(std::size(kPresets));
}

void AspectRatioProvider::fillPresets()
{
    m_labels.clear();
    m_ratios.clear();
    m_descriptions.clear();
    for (const Preset &p : kPresets) {
        m_labels.append(QString::fromLatin1(p.label));
        m_ratios.append(QPointF(p.w, p.h));
        m_descriptions.append(QString::fromLatin1(p.description));
    }
}

void AspectRatioProvider::reset()
{
    const int added = int(m_labels.size()) - presetCount();
    fillPresets();
    if (m_current) {
        const int moved = *m_current - std::max(0, added);
        if (moved < 0)
            m_current.reset();
        else
            m_current = moved;
    }
}

std::pair<long long, int> AspectRatioProvider::bestFraction(double x)
{
    long long bestN = 0;
    int bestD = 1;
    double bestError = std::numeric_limits<double>::infinity();
    for (int i = 1; i <= 1000; ++i) {
        const long long n = std::llround(x * i); // halves away from zero
        const double error = std::abs(double(n) / i - x);
        if (error < bestError) {
            bestN = n;
            bestD = i;
            bestError = error;
        }
    }
    return {bestN, bestD};
}

QString AspectRatioProvider::updateAspectRatios(double ratio)
{
    if (!std::isfinite(ratio))
        return {};
    const auto [n, d] = bestFraction(ratio);
    const QString label = QString::number(n) + QLatin1Char(':') + QString::number(d);
    const int position = int(m_labels.indexOf(label));
    // The marker of these progress lines is "?" "?>>".
    qCDebug(lcPlayer).noquote() << "?" "?>>" << position << label;
    if (position < 0) {
        qCDebug(lcPlayer).noquote() << "?" "?>>";
        m_labels.prepend(label);
        m_ratios.prepend(QPointF(double(n), double(d)));
        m_descriptions.prepend(QStringLiteral("Default"));
        if (m_current)
            *m_current += 1;
    }
    return label;
}

std::optional<double> AspectRatioProvider::getCurrentAspectRatio() const
{
    if (!m_current || *m_current < 0 || *m_current >= m_ratios.size())
        return std::nullopt;
    const QPointF r = m_ratios.at(*m_current);
    return r.x() / r.y();
}

void AspectRatioProvider::changeCurrentAspectRatio(int position)
{
    if (position < 0 || position >= m_labels.size())
        return;
    m_current = position;
    Q_EMIT changed();
}

} // namespace lunor
