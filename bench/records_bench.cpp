// Reading the adapter's answers into catalogue records: the film list (up to 150,000
// films) and the playlist (up to 50,000 channels with their guide entries).
//
//   build/bin/lunor_bench --benchmark_filter='Records'

#include "model/list.h"
#include "model/vod.h"
#include "utils/json.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

namespace {

using namespace lunor;

// The film maps "/api/get-vod" answers, in the adapter's key order.
QByteArray filmListText(int films)
{
    QByteArray out;
    out.reserve(qsizetype(films) * 330);
    out += '[';
    for (int i = 0; i < films; ++i) {
        if (i)
            out += ',';
        // Ids start at 200000 and stay six digits long up to the largest case (349999 for the last
        // of 150,000 films), so only "number" varies in length.
        const QByteArray id = QByteArray::number(200000 + i);
        out += R"({"id":")" + id + R"(","name":"Film number )" + id
            + R"( 2019","url":"https://panel.example.tv/movie/demo/lunor-demo/)" + id
            + R"(.mkv","number":")" + QByteArray::number(i + 1) + R"(","category":"Drama \/ Thriller","description":"A quiet town, a missing letter and a detective who will not let go. \u00c9t\u00e9.","logo":"https://img.example.tv/posters/)"
            + id + R"(.jpg"})";
    }
    out += ']';
    return out;
}

// The channel maps "/api/get-playlist" answers, each with `entries` guide entries.
QByteArray playlistText(int channels, int entries)
{
    QByteArray out;
    out += '[';
    for (int i = 0; i < channels; ++i) {
        if (i)
            out += ',';
        const QByteArray id = QByteArray::number(1000 + i);
        // The archive days cycle through 0, 1 and 2 and are a bare number, while the other scalar
        // fields are text, the channel number included.
        out += R"({"id":")" + id + R"(","channel_name":"News )" + id + R"(","channel_number":")"
            + QByteArray::number(i + 1) + R"(","channel_url":"https://panel.example.tv/live/demo/lunor-demo/)" + id
            + R"(.ts","epg_file":"ch)" + id + R"(.uk","channel_image":"https://img.example.tv/logos/)" + id
            + R"(.png","comment":"","category_id":"3","tv_archive_days":)" + QByteArray::number(i % 3)
            + R"(,"epg":[)";
        // With 0 entries the loop adds nothing and the channel keeps an empty "epg":[], which is
        // the 50,000 by 0 case below.
        for (int e = 0; e < entries; ++e) {
            if (e)
                out += ',';
            // Entries run back to back, each stop being the next start: entry 1 goes from
            // 1767227400 to 1767229200. Every channel gets the same times.
            const qint64 start = 1'767'225'600 + qint64(e) * 1800;
            out += R"({"start":")" + QByteArray::number(start) + R"(","stop":")" + QByteArray::number(start + 1800)
                + R"(","title":"Programme )" + QByteArray::number(e) + R"(","categories":""})";
        }
        out += "]}";
    }
    out += ']';
    return out;
}

// The text must be built from range(0) films, since the counter reports that argument and not the
// number of records read.
void readFilms(benchmark::State &state, const QByteArray &text)
{
    for (auto _ : state) {
        // The document is dereferenced unchecked, so the text has to be valid JSON. It lives until
        // the end of the pass, so freeing both it and the records is timed too.
        const auto doc = Json::parse(QByteArrayView(text));
        auto films = VodModel::parseList(*doc);
        benchmark::DoNotOptimize(films.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
    state.counters["films"] = double(state.range(0));
}

// Through a JSON value first.
void BM_RecordsFilmListViaJson(benchmark::State &state)
{
    const QByteArray text = filmListText(int(state.range(0)));
    readFilms(state, text);
}
// The same 100,000 films appear among the sizes of BM_RecordsFilmList, so the two results can be
// set side by side to see what the intermediate value costs.
BENCHMARK(BM_RecordsFilmListViaJson)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Straight from the text, as the catalogue reads it.
void BM_RecordsFilmList(benchmark::State &state)
{
    const QByteArray text = filmListText(int(state.range(0)));
    for (auto _ : state) {
        // No Json value is built here; the result is dereferenced without a check, so a text the
        // reader rejects must not be passed in.
        auto films = VodModel::parseListText(QByteArrayView(text));
        benchmark::DoNotOptimize(films->data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
    state.counters["films"] = double(state.range(0));
}
BENCHMARK(BM_RecordsFilmList)->Arg(20'000)->Arg(100'000)->Arg(150'000)->Unit(benchmark::kMillisecond);

void BM_RecordsPlaylist(benchmark::State &state)
{
    // The first argument is the number of channels, the second the guide entries of each; the text
    // is built before the timing starts.
    const QByteArray text = playlistText(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        auto channels = ListModel::parseListText(QByteArrayView(text));
        benchmark::DoNotOptimize(channels->data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
    state.counters["channels"] = double(state.range(0));
    state.counters["entries"] = double(state.range(0) * state.range(1));
}
// The last two cases hold the same 2,400,000 entries (50,000 x 48 and 10,000 x 240), so they
// differ in how the entries are spread over channels. The case with 0 entries shows the cost of
// the channels alone.
BENCHMARK(BM_RecordsPlaylist)->Args({50'000, 0})->Args({50'000, 48})->Args({10'000, 240})->Unit(benchmark::kMillisecond);

// Takes all three reading paths on tiny input: films and channels straight from the text, then the
// films again through a Json value.
void BM_SmokeRecords(benchmark::State &state)
{
    const QByteArray films = filmListText(20);
    const QByteArray channels = playlistText(5, 3);
    for (auto _ : state) {
        benchmark::DoNotOptimize(VodModel::parseListText(QByteArrayView(films))->size());
        benchmark::DoNotOptimize(ListModel::parseListText(QByteArrayView(channels))->size());
        benchmark::DoNotOptimize(VodModel::parseList(*Json::parse(QByteArrayView(films))).size());
    }
}
BENCHMARK(BM_SmokeRecords);

} // namespace

// All benchmark files build into one program. This main is weak so that it steps
// aside for one defined elsewhere (or benchmark_main) and two files never clash.
__attribute__((weak)) int main(int argc, char **argv)
{
    // Must come first: it removes the flags the library knows from argc and argv, so that the next
    // check sees only what is left over.
    benchmark::Initialize(&argc, argv);
    // A mistyped flag ends the program with code 1 before any case runs, instead of being ignored
    // and starting the whole set.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
