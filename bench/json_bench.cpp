// The order-preserving JSON value on panel-sized lists: reading a live-stream list of
// 50,000 objects (as the panel sends it: numbers as numbers and as text, nulls), copying
// a read list (the list cache hands out copies) and writing it back as text.
//
//   build/bin/lunor_bench --benchmark_filter='Json'

#include "utils/json.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

namespace {

using lunor::Json;

// "get_live_streams" as a panel answers it.
QByteArray liveStreams(int count)
{
    QByteArray out;
    // A size hint, not a limit: an object longer than 320 bytes makes the buffer grow as it is
    // appended to.
    out.reserve(qsizetype(count) * 320);
    out += '[';
    for (int i = 0; i < count; ++i) {
        // The comma goes before every object but the first, so none trails, and a count of 0 gives
        // the valid text [].
        if (i)
            out += ',';
        const QByteArray id = QByteArray::number(100 + i);
        out += R"({"num":)" + QByteArray::number(i + 1) + R"(,"name":"UK: Channel )" + id
            + R"( HD","stream_type":"live","stream_id":)" + id
            + R"(,"stream_icon":"https:\/\/img.example.tv\/logos\/)" + id
            + R"(.png","epg_channel_id":"ch)" + id + R"(.uk","added":"1714550000","category_id":")"
            + QByteArray::number(i % 40) + R"(","custom_sid":null,"tv_archive":)" + QByteArray::number(i % 3 == 0)
            + R"(,"direct_source":"","tv_archive_duration":"3","rating":4.5,"name_local":"Kan\u00e4l \u00fcber"})";
    }
    out += ']';
    return out;
}

void readList(benchmark::State &state)
{
    const QByteArray text = liveStreams(int(state.range(0)));
    // The value dies at the end of each pass, so the time covers freeing the tree as well as
    // building it.
    for (auto _ : state) {
        std::optional<Json> value = Json::parse(QByteArrayView(text));
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void copyList(benchmark::State &state)
{
    // The text is a temporary that ends with this statement, so the loop relies on the value
    // keeping no view into it.
    const Json value = *Json::parse(QByteArrayView(liveStreams(int(state.range(0)))));
    for (auto _ : state) {
        Json copy = value;
        benchmark::DoNotOptimize(copy);
    }
}

void writeList(benchmark::State &state)
{
    const Json value = *Json::parse(QByteArrayView(liveStreams(int(state.range(0)))));
    for (auto _ : state) {
        QByteArray text = value.serialize();
        benchmark::DoNotOptimize(text);
        // The written length is known only inside the loop, and the setter replaces the total, so
        // each pass adds its size to what is already there.
        state.SetBytesProcessed(state.bytes_processed() + text.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_SmokeJson(benchmark::State &state)
{
    const QByteArray text = liveStreams(10);
    for (auto _ : state) {
        const Json value = *Json::parse(QByteArrayView(text));
        QByteArray again = value.serialize();
        benchmark::DoNotOptimize(again);
    }
}

} // namespace

// The given names replace the function names in the report and are what --benchmark_filter
// matches; "Json" would not find readList.
BENCHMARK(readList)->Name("JsonReadLiveStreams")->Arg(1000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(copyList)->Name("JsonCopyLiveStreams")->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(writeList)->Name("JsonWriteLiveStreams")->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmokeJson);
