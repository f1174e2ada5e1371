// The guide cut alone: one pass over a generated XMLTV document of real size (7 days,
// half-hour programmes with a description), cut to the window around now with
// catch-up on a third of the channels.
//
//   build/bin/lunor_bench --benchmark_filter='GuideScan'
//
// Reports MB/s (bytes_per_second) and the entries kept. BM_SmokeGuideScan is the tiny
// case the test suite runs.

#include "services/sablewave_guide.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDateTime>
#include <QTimeZone>

namespace {

using namespace lunor;

constexpr qint64 kNow = 1'767'268'800; // 2026-01-01 12:00 UTC

QByteArray stamp(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc()).toString("yyyyMMddHHmmss").toLatin1() + " +0100";
}

// About `megabytes` MB of XMLTV: channels of 7 days each (from yesterday), half-hour
// programmes.
QByteArray guideDocument(int megabytes, int *channelCount)
{
    const qint64 target = qint64(megabytes) * 1024 * 1024;
    QByteArray out;
    out.reserve(target + 4096);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv generator-info-name=\"bench\">\n";
    // Precomputed stamps: the same 7-day grid for every channel.
    QList<QByteArray> stamps;
    const qint64 first = kNow - 36 * 3600;
    for (int slot = 0; slot <= 7 * 48; ++slot)
        stamps << stamp(first + qint64(slot) * 1800);
    int channel = 0;
    while (out.size() < target) {
        const QByteArray id = "ch" + QByteArray::number(channel) + ".uk";
        out += "  <channel id=\"" + id + "\"><display-name>Channel " + QByteArray::number(channel)
               + "</display-name></channel>\n";
        for (int slot = 0; slot < 7 * 48 && out.size() < target; ++slot) {
            out += "  <programme start=\"" + stamps[slot] + "\" stop=\"" + stamps[slot + 1] + "\" channel=\"" + id
                   + "\">\n    <title lang=\"en\">Programme " + QByteArray::number(slot)
                   + " &amp; friends</title>\n    <desc lang=\"en\">A half hour of something worth watching, "
                     "told slowly, with a story that goes on for a while.</desc>\n    <category lang=\"en\">"
                     "Entertainment</category>\n  </programme>\n";
        }
        ++channel;
    }
    out += "</tv>\n";
    *channelCount = channel;
    return out;
}

void scanGuide(benchmark::State &state, int megabytes)
{
    int channels = 0;
    const QByteArray document = guideDocument(megabytes, &channels);
    sablewave_guide::GuideCut cut;
    cut.now = kNow;
    for (int i = 0; i < channels; i += 3)
        cut.archive.insert(QStringLiteral("ch%1.uk").arg(i), 7);
    std::size_t entries = 0;
    for (auto _ : state) {
        const sablewave_guide::GuideMap guide = sablewave_guide::scan(QByteArrayView(document), cut);
        entries = 0;
        for (const Json &list : guide)
            entries += list.size();
        benchmark::DoNotOptimize(entries);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * document.size());
    state.counters["channels"] = channels;
    state.counters["entries"] = double(entries);
}

void BM_GuideScan(benchmark::State &state)
{
    scanGuide(state, int(state.range(0)));
}
BENCHMARK(BM_GuideScan)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_SmokeGuideScan(benchmark::State &state)
{
    scanGuide(state, 1);
}
BENCHMARK(BM_SmokeGuideScan)->Unit(benchmark::kMillisecond);

} // namespace
