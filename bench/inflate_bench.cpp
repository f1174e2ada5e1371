// A gzip guide body decoded as the transfer decodes it while it arrives: 64 KB of
// compressed bytes at a time, the decoded bytes handed on (and dropped) after each.
// The body inflater (ISA-L) beside zlib run the same way, on the same body.
//
//   build-rel/bin/lunor_bench --benchmark_filter='Inflate'
//
// Body: an XMLTV document of 200 MB (half-hour programmes with a title, a description
// and a category), gzip at zlib's default level. MB/s is of decoded bytes, CPU time.

#include "utils/body_inflater.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <QByteArray>
#include <QString>

namespace {

const QByteArray &guideBody()
{
    static const QByteArray body = [] {
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
        const qsizetype size = 200LL << 20;
        xml.reserve(size + 4096);
        for (int i = 0; xml.size() < size; ++i) {
            const int channel = i / 336;
            const int slot = i % 336;
            xml += "  <programme start=\"202612" + QByteArray::number(10 + slot / 48) + QByteArray::number(1000 + slot % 48 * 30).right(4)
                   + "00 +0000\" stop=\"20261218" + QByteArray::number(120000 + slot) + " +0000\" channel=\"ch" + QByteArray::number(channel)
                   + ".tv\">\n    <title lang=\"en\">Programme " + QByteArray::number(i % 5000)
                   + " &amp; friends</title>\n    <desc lang=\"en\">An episode of the series, number " + QByteArray::number(i % 997)
                   + ", in which things happen to people in a place.</desc>\n    <category lang=\"en\">"
                   + (i % 3 ? "Series" : "News") + "</category>\n  </programme>\n";
        }
        xml += "</tv>\n";
        z_stream z{};
        deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
        QByteArray out(qsizetype(deflateBound(&z, uLong(xml.size()))), Qt::Uninitialized);
        z.next_in = reinterpret_cast<Bytef *>(xml.data());
        z.avail_in = uInt(xml.size());
        z.next_out = reinterpret_cast<Bytef *>(out.data());
        z.avail_out = uInt(out.size());
        deflate(&z, Z_FINISH);
        out.resize(qsizetype(z.total_out));
        deflateEnd(&z);
        return out;
    }();
    return body;
}

// zlib as the transfer used it: automatic gzip/zlib detection, at least 64 KB of room.
qint64 inflateWithZlib(const QByteArray &body, qsizetype slice)
{
    z_stream z{};
    inflateInit2(&z, 15 + 32);
    QByteArray out;
    qint64 total = 0;
    for (qsizetype at = 0; at < body.size(); at += slice) {
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(body.constData() + at));
        z.avail_in = uInt(std::min(slice, body.size() - at));
        while (z.avail_in > 0) {
            const qsizetype room = std::max<qsizetype>(64 * 1024, qsizetype(z.avail_in) * 4);
            out.resize(room);
            z.next_out = reinterpret_cast<Bytef *>(out.data());
            z.avail_out = uInt(room);
            const int rc = inflate(&z, Z_NO_FLUSH);
            total += room - qsizetype(z.avail_out);
            if (rc != Z_OK)
                break;
        }
    }
    inflateEnd(&z);
    return total;
}

qint64 inflateWithIsal(const QByteArray &body, qsizetype slice)
{
    lunor::BodyInflater inflater;
    QByteArray out;
    qint64 total = 0;
    for (qsizetype at = 0; at < body.size(); at += slice) {
        out.resize(0);
        if (!inflater.feed(QByteArrayView(body.constData() + at, std::min(slice, body.size() - at)), out, 1LL << 40)
                 .isEmpty())
            break;
        total += out.size();
    }
    return inflater.ended() ? total : -1;
}

void BM_Inflate(benchmark::State &state)
{
    const QByteArray &body = guideBody();
    const bool isal = state.range(0) != 0;
    qint64 decoded = 0;
    for (auto _ : state)
        decoded = isal ? inflateWithIsal(body, 64 * 1024) : inflateWithZlib(body, 64 * 1024);
    state.SetBytesProcessed(int64_t(state.iterations()) * decoded);
    state.counters["body_MB"] = double(body.size()) / 1e6;
    state.counters["decoded_MB"] = double(decoded) / 1e6;
}
BENCHMARK(BM_Inflate)->ArgName("isal")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace
