// Decoding of response bodies at the sizes real panels send: list replies of tens of
// MB and guide documents past 100 MB. Run by hand:
//   build/bin/lunor_bench --benchmark_filter=TextDecoding
// (The program's main comes with the other benchmark files.)

#include "utils/text_decoding.h"

#include <benchmark/benchmark.h>

#include <QByteArray>

#include <map>
#include <tuple>

using namespace lunor;

namespace {

// Being qsizetype, it keeps the size products in that type; 128 gives 134,217,728 bytes.
constexpr qsizetype kMB = 1024 * 1024;

// Guide-like text: mostly ASCII markup with a share of accented titles.
QByteArray guideBody(qsizetype bytes, bool utf8)
{
    // The literals are split before the "e" because a hex escape takes every hex digit that
    // follows: unsplit, \x9F and the letter would be read as one escape. The Latin-1 title has a
    // plain hyphen, as that set has no en dash.
    const QByteArray title = utf8 ? QByteArray("Caf\xC3\xA9 Gr\xC3\xBC\xC3\x9F" "e \xE2\x80\x93 News")
                                  : QByteArray("Caf\xE9 Gr\xFC\xDF" "e - News");
    const QByteArray programme = "<programme start=\"20260101120000 +0100\" stop=\"20260101130000 +0100\" "
                                 "channel=\"news24.uk\"><title lang=\"en\">"
        + title + "</title><category>News</category></programme>\n";
    QByteArray body;
    // The loop stops at the first size that reaches the target, so it overshoots by less than one
    // programme, and the extra room spares a reallocation at the end.
    body.reserve(bytes + programme.size());
    // The byte order mark and the UTF-8 declaration open both kinds of body, the one with Latin-1
    // titles too.
    body += "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
    while (body.size() < bytes)
        body += programme;
    return body;
}

QByteArray asciiBody(qsizetype bytes)
{
    const QByteArray row = "{\"num\":1,\"name\":\"UK: News 24\",\"stream_id\":101,\"category_id\":\"3\"},";
    QByteArray body;
    body.reserve(bytes + row.size());
    while (body.size() < bytes)
        body += row;
    return body;
}

// Bodies are built once per size and kept for the whole run.
const QByteArray &cached(qsizetype megabytes, bool utf8, bool ascii)
{
    // Callers keep references into this map while later sizes are added; std::map never moves its
    // elements on insertion, so these stay valid.
    static std::map<std::tuple<qsizetype, bool, bool>, QByteArray> bodies;
    // The library may call a benchmark function several times to settle its iteration count; an
    // entry that is already filled is returned at once. With ascii set, utf8 no longer affects the
    // content but is still part of the key.
    QByteArray &body = bodies[{megabytes, utf8, ascii}];
    if (body.isEmpty())
        body = ascii ? asciiBody(megabytes * kMB) : guideBody(megabytes * kMB, utf8);
    return body;
}

void run(benchmark::State &state, const QByteArray &body, const QByteArray &type, TextRule rule)
{
    for (auto _ : state) {
        auto text = decodeBody(body, type, rule);
        benchmark::DoNotOptimize(text);
    }
    // The rate counts bytes of the encoded body, not of the decoded text.
    state.SetBytesProcessed(int64_t(state.iterations()) * body.size());
}

} // namespace

static void BM_Smoke_TextDecoding(benchmark::State &state)
{
    // Built directly, since cached() takes its sizes in whole megabytes.
    const QByteArray body = guideBody(16 * 1024, true);
    run(state, body, "application/json", TextRule::PanelReply);
}
BENCHMARK(BM_Smoke_TextDecoding);

static void BM_TextDecoding_PanelReplyUtf8(benchmark::State &state)
{
    const QByteArray &body = cached(state.range(0), true, false);
    run(state, body, "application/json", TextRule::PanelReply);
}
BENCHMARK(BM_TextDecoding_PanelReplyUtf8)->Arg(32)->Arg(128)->Unit(benchmark::kMillisecond);

static void BM_TextDecoding_PanelReplyAscii(benchmark::State &state)
{
    const QByteArray &body = cached(state.range(0), false, true);
    run(state, body, "application/json; charset=us-ascii", TextRule::PanelReply);
}
BENCHMARK(BM_TextDecoding_PanelReplyAscii)->Arg(128)->Unit(benchmark::kMillisecond);

static void BM_TextDecoding_GuideDocument(benchmark::State &state)
{
    // At 128 this is the very body BM_TextDecoding_PanelReplyUtf8 uses, so only the content type
    // and the rule differ between the two.
    const QByteArray &body = cached(state.range(0), true, false);
    run(state, body, "text/xml", TextRule::GuideDocument);
}
BENCHMARK(BM_TextDecoding_GuideDocument)->Arg(128)->Unit(benchmark::kMillisecond);

static void BM_TextDecoding_ExternalGuideLatin1(benchmark::State &state)
{
    const QByteArray &body = cached(state.range(0), false, false);
    run(state, body, "text/xml", TextRule::ExternalGuide);
}
BENCHMARK(BM_TextDecoding_ExternalGuideLatin1)->Arg(128)->Unit(benchmark::kMillisecond);

