// The guide cut alone: one pass over a generated XMLTV document of real size (7 days,
// half-hour programmes with a description), cut to the window around now with
// catch-up on a third of the channels.
//
//   build/bin/lunor_bench --benchmark_filter='GuideScan'
//
// Reports MB/s (bytes_per_second; freeing the result is not timed), the entries kept
// and the peak resident memory of the first scan (the document included) against the
// document's size.
// BM_SmokeGuideScan is the tiny case the test suite runs.

#include "bench_memory.h"
#include "services/sablewave_guide.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QTemporaryFile>
#include <QTimeZone>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#if defined(__SANITIZE_ADDRESS__)
#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#else
// GCC ships the run-time but not this header: the run-time's own declaration.
#include <cstddef>
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif
#endif

namespace {

using namespace lunor;

constexpr qint64 kNow = 1'767'268'800; // 2026-01-01 12:00 UTC

QByteArray stamp(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc()).toString("yyyyMMddHHmmss").toLatin1() + " +0100";
}

// The two shapes of programme: with a description and a category (about 330 bytes),
// or a title alone as the test panel writes them (about 145 bytes).
enum class Shape { Described, Short };

// Writes about `megabytes` MB of XMLTV to `file`, a piece at a time (the generator never
// holds the document): channels of 7 days each (from yesterday), half-hour programmes.
int writeGuideDocument(QIODevice &file, int megabytes, Shape shape = Shape::Described)
{
    const qint64 target = qint64(megabytes) * 1024 * 1024;
    qint64 written = 0;
    QByteArray piece;
    const auto flush = [&] {
        file.write(piece);
        written += piece.size();
        piece.clear();
    };
    piece += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv generator-info-name=\"bench\">\n";
    // Precomputed stamps: the same 7-day grid for every channel.
    QList<QByteArray> stamps;
    const qint64 first = kNow - 36 * 3600;
    for (int slot = 0; slot <= 7 * 48; ++slot)
        stamps << stamp(first + qint64(slot) * 1800);
    int channel = 0;
    while (written + piece.size() < target) {
        const QByteArray id = "ch" + QByteArray::number(channel) + ".uk";
        piece += "  <channel id=\"" + id + "\"><display-name>Channel " + QByteArray::number(channel)
                 + "</display-name></channel>\n";
        for (int slot = 0; slot < 7 * 48 && written + piece.size() < target; ++slot) {
            if (shape == Shape::Short) {
                piece += "  <programme start=\"" + stamps[slot] + "\" stop=\"" + stamps[slot + 1] + "\" channel=\""
                         + id + "\"><title lang=\"en\">Programme " + QByteArray::number(slot % 60)
                         + " &amp; co</title></programme>\n";
                continue;
            }
            piece += "  <programme start=\"" + stamps[slot] + "\" stop=\"" + stamps[slot + 1] + "\" channel=\"" + id
                     + "\">\n    <title lang=\"en\">Programme " + QByteArray::number(slot)
                     + " &amp; friends</title>\n    <desc lang=\"en\">A half hour of something worth watching, "
                       "told slowly, with a story that goes on for a while.</desc>\n    <category lang=\"en\">"
                       "Entertainment</category>\n  </programme>\n";
        }
        if (piece.size() > (1 << 20))
            flush();
        ++channel;
    }
    piece += "</tv>\n";
    flush();
    return channel;
}

// Catch-up of 7 days on every third channel.
sablewave_guide::GuideCut guideCut(int channels)
{
    sablewave_guide::GuideCut cut;
    cut.now = kNow;
    for (int i = 0; i < channels; i += 3)
        cut.archive.insert(QStringLiteral("ch%1.uk").arg(i), 7);
    return cut;
}

struct Document {
    int megabytes = 0;
    Shape shape = Shape::Described;
    int channels = 0;
    QByteArray bytes;
    sablewave_guide::GuideCut cut;
    // Resident memory of the process before the document was read, and its peak
    // during the first scan of it.
    int64_t residentBefore = 0;
    int64_t firstScanPeak = 0;
};

// The document of that size, read back from a temporary file as a download body
// would arrive: exactly its size, one copy. The last one is kept for the next run of
// the same case.
const Document &guideDocument(int megabytes, Shape shape = Shape::Described)
{
    static Document held;
    if (held.megabytes == megabytes && held.shape == shape)
        return held;
    held = Document{};
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/lunor-bench-guide-XXXXXX.xml"));
    if (!file.open())
        return held;
    held.channels = writeGuideDocument(file, megabytes, shape);
    file.flush();
    file.seek(0);
#ifdef __GLIBC__
    malloc_trim(0); // what earlier cases freed goes back, so it cannot hide this one's growth
#endif
    held.residentBefore = bench::residentBytes();
    held.bytes = QByteArray(file.size(), Qt::Uninitialized);
    if (file.read(held.bytes.data(), held.bytes.size()) != held.bytes.size())
        held.bytes.clear();
    held.megabytes = megabytes;
    held.shape = shape;
    held.cut = guideCut(held.channels);
    bench::resetPeakResident();
    benchmark::DoNotOptimize(sablewave_guide::scan(QByteArrayView(held.bytes), held.cut).size());
    held.firstScanPeak = bench::peakResidentBytes();
    return held;
}

// Bytes the heap has handed out and not yet taken back (0 where unknown).
double heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return double(__sanitizer_get_current_allocated_bytes());
#elif defined(__GLIBC__)
    return double(mallinfo2().uordblks);
#else
    return 0.0;
#endif
}

// What one kept entry costs, its share of the guide's texts and lists included: the
// heap in use with the result held less the heap in use without it, per entry.
double bytesPerKeptEntry(const Document &document, const sablewave_guide::GuideCut &cut)
{
    const double before = heapInUse();
    sablewave_guide::GuideMap guide = sablewave_guide::scan(QByteArrayView(document.bytes), cut);
    const double after = heapInUse();
    std::size_t entries = 0;
    for (const EpgList &list : guide)
        entries += list->size();
    return entries ? (after - before) / double(entries) : 0.0;
}

// `wantedShare`: when above 0, only every wantedShare-th channel is asked for (the
// playlist asks only for the guide ids its streams name).
void scanGuide(benchmark::State &state, int megabytes, int wantedShare = 0, Shape shape = Shape::Described)
{
    const Document &document = guideDocument(megabytes, shape);
    if (document.bytes.isEmpty()) {
        state.SkipWithError("the document could not be written to the temporary folder");
        return;
    }
    sablewave_guide::GuideCut cut = document.cut;
    if (wantedShare > 0) {
        cut.wanted.emplace();
        for (int i = 0; i < document.channels; i += wantedShare)
            cut.wanted->insert(QStringLiteral("ch%1.uk").arg(i));
    }
    std::size_t entries = 0;
    for (auto _ : state) {
        sablewave_guide::GuideMap guide = sablewave_guide::scan(QByteArrayView(document.bytes), cut);
        // Counting and freeing the result are not the scan's work.
        state.PauseTiming();
        entries = 0;
        for (const EpgList &list : guide)
            entries += list->size();
        benchmark::DoNotOptimize(entries);
        guide = {};
        state.ResumeTiming();
    }
    const int64_t peak = document.firstScanPeak;
    state.SetBytesProcessed(int64_t(state.iterations()) * document.bytes.size());
    state.counters["channels"] = document.channels;
    state.counters["entries"] = double(entries);
    state.counters["doc_MB"] = bench::megabytes(document.bytes.size());
    state.counters["bytes_per_kept"] = bytesPerKeptEntry(document, cut);
    if (wantedShare > 0)
        return; // the memory figures are those of the whole cut (BM_GuideScan)
    state.counters["peak_MB"] = bench::megabytes(peak);
    state.counters["base_MB"] = bench::megabytes(document.residentBefore);
    // The peak of the first scan (the document included) against the document: the
    // whole process, and without what it held before the document was read (code,
    // libraries; 1.0 would be the document alone).
    state.counters["peak_per_doc"] = double(peak) / double(document.bytes.size());
    state.counters["growth_per_doc"] = double(peak - document.residentBefore) / double(document.bytes.size());
}

// 50 MB, 250 MB and 1 GB; the 1 GB case (about 2 GB of memory and a 1 GB temporary
// file) runs only when the filter names it: --benchmark_filter=GuideScan/1024.
void BM_GuideScan(benchmark::State &state)
{
    const int megabytes = int(state.range(0));
    if (megabytes >= 1024 && benchmark::GetBenchmarkFilter().find("1024") == std::string::npos) {
        state.SkipWithError("1 GB only when named: --benchmark_filter=GuideScan/1024");
        return;
    }
    scanGuide(state, megabytes);
}
BENCHMARK(BM_GuideScan)->Arg(50)->Arg(250)->Arg(1024)->Unit(benchmark::kMillisecond);

// The same documents with half of the channels asked for.
void BM_GuideScanHalfWanted(benchmark::State &state)
{
    scanGuide(state, int(state.range(0)), 2);
}
BENCHMARK(BM_GuideScanHalfWanted)->Arg(50)->Arg(250)->Unit(benchmark::kMillisecond);

// Documents shaped like the test panel's (short programmes, a title each).
void BM_GuideScanShort(benchmark::State &state)
{
    scanGuide(state, int(state.range(0)), 0, Shape::Short);
}
BENCHMARK(BM_GuideScanShort)->Arg(50)->Arg(250)->Unit(benchmark::kMillisecond);

// What the last of a benchmark's cuts as the document arrives came to.
struct ArrivingFigures {
    std::size_t entries = 0;
    std::size_t dropped = 0;
    int64_t peak = 0;   // the process's peak resident memory during the cut
    int64_t before = 0; // its resident memory before
};

// Cuts the document of `file` as it arrives, read in 64 KB pieces and fed to the
// scanner, never held whole, once per iteration. With `channelsLater`, the channels
// are told after the last piece (everything some window may keep was held).
ArrivingFigures cutArriving(benchmark::State &state, QFile &file, const sablewave_guide::GuideCut &cut)
{
    ArrivingFigures figures;
    QByteArray piece(64 * 1024, Qt::Uninitialized);
    for (auto _ : state) {
        file.seek(0);
#ifdef __GLIBC__
        malloc_trim(0);
#endif
        figures.before = bench::residentBytes();
        bench::resetPeakResident();
        sablewave_guide::GuideScanner scanner(cut);
        for (qint64 read; (read = file.read(piece.data(), piece.size())) > 0;)
            scanner.feed(QByteArrayView(piece.constData(), read));
        if (cut.channelsLater)
            scanner.tell({}, std::nullopt);
        sablewave_guide::GuideMap guide = scanner.finish();
        figures.peak = bench::peakResidentBytes();
        figures.dropped = scanner.dropped();
        state.PauseTiming();
        figures.entries = 0;
        for (const EpgList &list : guide)
            figures.entries += list->size();
        guide = {};
        state.ResumeTiming();
    }
    return figures;
}

// The cut as the document arrives: read from its file in 64 KB pieces and fed to the
// scanner, never held whole. Peak memory of the process during the cut against the
// document's size (`growth_per_doc`: what the cut added to what the process held).
void BM_GuideScanArriving(benchmark::State &state)
{
    const int megabytes = int(state.range(0));
    if (megabytes >= 1024 && benchmark::GetBenchmarkFilter().find("1024") == std::string::npos) {
        state.SkipWithError("1 GB only when named: --benchmark_filter=GuideScanArriving/1024");
        return;
    }
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/lunor-bench-guide-XXXXXX.xml"));
    if (!file.open()) {
        state.SkipWithError("the document could not be written to the temporary folder");
        return;
    }
    const int channels = writeGuideDocument(file, megabytes, Shape::Short);
    file.flush();
    const int64_t size = file.size();
    const ArrivingFigures figures = cutArriving(state, file, guideCut(channels));
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
    state.counters["channels"] = channels;
    state.counters["entries"] = double(figures.entries);
    state.counters["doc_MB"] = bench::megabytes(size);
    state.counters["peak_MB"] = bench::megabytes(figures.peak);
    state.counters["growth_per_doc"] = double(figures.peak - figures.before) / double(size);
}
BENCHMARK(BM_GuideScanArriving)->Arg(250)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(1);

// A hostile guide: every programme of every channel its own title of 1.5 KB (the
// decoded document near 1 GB at 1,000 channels × 600 programmes), all inside the
// window, read before the channel list is in (everything is held until told, as when
// the guide arrives first). Titles are cut to their most and the held text to its
// budget: `peak_MB` stays near the budget however large the document. The 1,000
// channel row only when named: --benchmark_filter=GuideScanLongTitles/1000
void BM_GuideScanLongTitles(benchmark::State &state)
{
    const int channels = int(state.range(0));
    const int perChannel = 600;
    if (channels >= 1000 && benchmark::GetBenchmarkFilter().find("1000") == std::string::npos) {
        state.SkipWithError("1,000 channels only when named: --benchmark_filter=GuideScanLongTitles/1000");
        return;
    }
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/lunor-bench-guide-XXXXXX.xml"));
    if (!file.open()) {
        state.SkipWithError("the document could not be written to the temporary folder");
        return;
    }
    QByteArray piece = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
    const QByteArray filler(1536, 'x');
    for (int channel = 0; channel < channels; ++channel) {
        const QByteArray id = "ch" + QByteArray::number(channel) + ".uk";
        for (int slot = 0; slot < perChannel; ++slot) {
            const qint64 start = kNow - 3000 + qint64(slot) * 120;
            const QByteArray title = id + " programme " + QByteArray::number(slot) + " ";
            piece += "<programme start=\"" + stamp(start) + "\" stop=\"" + stamp(start + 120) + "\" channel=\"" + id
                     + "\"><title lang=\"en\">" + title + filler.left(1536 - title.size()) + "</title></programme>\n";
        }
        file.write(piece);
        piece.clear();
    }
    file.write("</tv>\n");
    file.flush();
    const int64_t size = file.size();
    sablewave_guide::GuideCut cut;
    cut.now = kNow;
    cut.channelsLater = true;
    const ArrivingFigures figures = cutArriving(state, file, cut);
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
    state.counters["entries"] = double(figures.entries);
    state.counters["dropped"] = double(figures.dropped);
    state.counters["doc_MB"] = bench::megabytes(size);
    state.counters["peak_MB"] = bench::megabytes(figures.peak);
    state.counters["growth_MB"] = bench::megabytes(figures.peak - figures.before);
}
BENCHMARK(BM_GuideScanLongTitles)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SmokeGuideScan(benchmark::State &state)
{
    scanGuide(state, 1);
}
BENCHMARK(BM_SmokeGuideScan)->Unit(benchmark::kMillisecond);

} // namespace
