// The body inflater against zlib reading the same bytes the same way (automatic
// gzip/zlib detection, members one after another, the same cap), over random bodies
// cut into random slices, whole and broken: truncated, with flipped bits, with bytes
// after the end, with wrong checksums and lengths.

#include "utils/body_inflater.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

using namespace lunor;

namespace {

// What a body read to its end comes to.
struct Reading
{
    QString error; // empty: no error
    bool ended = false;
    QByteArray body;

    // Whole and correct, truncated, or failed (with the word). What a failed reading
    // decoded before its failure is not compared: the two find a fault after decoding
    // different amounts.
    QString verdict() const
    {
        if (!error.isEmpty())
            return error;
        return ended ? QStringLiteral("whole") : QStringLiteral("truncated");
    }
};

// zlib, as the transfer read bodies before the inflater.
class ZlibReader
{
public:
    ZlibReader() { m_ok = inflateInit2(&m_z, 15 + 32) == Z_OK; }
    ~ZlibReader() { inflateEnd(&m_z); }
    ZlibReader(const ZlibReader &) = delete;
    ZlibReader &operator=(const ZlibReader &) = delete;

    QString feed(QByteArrayView input, QByteArray &out, qint64 maxBytes)
    {
        if (!m_ok)
            return QStringLiteral("bad_encoding");
        m_z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.data()));
        m_z.avail_in = uInt(input.size());
        while (m_z.avail_in > 0) {
            if (m_ended) {
                if (inflateReset(&m_z) != Z_OK)
                    return QStringLiteral("bad_encoding");
                m_ended = false;
            }
            const qsizetype at = out.size();
            const qsizetype room = std::max<qsizetype>(64 * 1024, qsizetype(m_z.avail_in) * 4);
            out.resize(at + room);
            m_z.next_out = reinterpret_cast<Bytef *>(out.data() + at);
            m_z.avail_out = uInt(room);
            const int rc = inflate(&m_z, Z_NO_FLUSH);
            out.resize(at + room - qsizetype(m_z.avail_out));
            if (out.size() > maxBytes)
                return QStringLiteral("too_large");
            if (rc == Z_STREAM_END)
                m_ended = true;
            else if (rc != Z_OK && rc != Z_BUF_ERROR)
                return QStringLiteral("bad_encoding");
            else if (rc == Z_BUF_ERROR && m_z.avail_out != 0)
                break;
        }
        return {};
    }
    bool ended() const { return m_ended; }

private:
    z_stream m_z{};
    bool m_ok = false;
    bool m_ended = false;
};

// Feeds `body` in the given slices; `handOver` empties the output after each slice,
// as a body handed on while it arrives does.
template <typename Reader>
Reading read(const QByteArray &body, const std::vector<qsizetype> &slices, qint64 maxBytes, bool handOver)
{
    Reader reader;
    Reading r;
    QByteArray out;
    qint64 handed = 0;
    qsizetype at = 0;
    for (qsizetype n : slices) {
        r.error = reader.feed(QByteArrayView(body.constData() + at, n), out, maxBytes - handed);
        at += n;
        if (!r.error.isEmpty())
            return r;
        if (handOver) {
            r.body += out;
            handed += out.size();
            out.resize(0); // keeps its room, as the transfer does
        }
    }
    r.body += out;
    r.ended = reader.ended();
    return r;
}

enum class Wrapper { Gzip, Zlib, GzipWithHeader };

QByteArray compress(const QByteArray &data, Wrapper wrapper, int level, int strategy, int windowBits)
{
    z_stream z{};
    const int bits = wrapper == Wrapper::Zlib ? windowBits : windowBits + 16;
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, bits, 8, strategy), Z_OK);
    gz_header head{};
    QByteArray extra("ex\x01\x02tra"), name("guide.xml"), comment("made for a test");
    if (wrapper == Wrapper::GzipWithHeader) {
        head.extra = reinterpret_cast<Bytef *>(extra.data());
        head.extra_len = uInt(extra.size());
        head.name = reinterpret_cast<Bytef *>(name.data());
        head.comment = reinterpret_cast<Bytef *>(comment.data());
        head.hcrc = 1;
        EXPECT_EQ(deflateSetHeader(&z, &head), Z_OK);
    }
    QByteArray out(qsizetype(deflateBound(&z, uLong(data.size())) + 64), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

// Text-like data with repeats near and far, or plain random bytes.
QByteArray makeData(std::mt19937 &rng, qsizetype size)
{
    QByteArray data;
    data.reserve(size);
    const int kind = int(rng() % 3);
    static const char *words[] = {"<programme ", "start=\"20261218", "\" channel=\"", "news.", "</title>",
                                  "Tom &amp; Jerry", "\n", "<desc lang=\"en\">", "zzzzzzzz", "0"};
    while (data.size() < size) {
        if (kind == 0) {
            data.append(char(rng()));
        } else if (kind == 1 || rng() % 4) {
            data.append(words[rng() % std::size(words)]);
        } else {
            data.append(QByteArray(qsizetype(rng() % 300), char('a' + rng() % 26)));
        }
    }
    data.truncate(size);
    return data;
}

std::vector<qsizetype> randomSlices(std::mt19937 &rng, qsizetype size)
{
    std::vector<qsizetype> slices;
    // Bytes one at a time (small bodies only: each call costs the decoder a copy of its
    // window), small slices, large slices.
    const int style = size < 2000 ? int(rng() % 3) : 1 + int(rng() % 2);
    for (qsizetype at = 0; at < size;) {
        const qsizetype most = style == 0 ? 3 : style == 1 ? 4000 : 200000;
        const qsizetype n = std::min<qsizetype>(size - at, 1 + qsizetype(rng() % most));
        slices.push_back(n);
        at += n;
    }
    return slices;
}

void expectSame(const QByteArray &body, const std::vector<qsizetype> &slices, qint64 maxBytes, bool handOver,
                const std::string &what)
{
    const Reading isal = read<BodyInflater>(body, slices, maxBytes, handOver);
    const Reading zlib = read<ZlibReader>(body, slices, maxBytes, handOver);
    ASSERT_EQ(isal.verdict().toStdString(), zlib.verdict().toStdString()) << what;
    if (isal.verdict() == QLatin1String("whole")) { // a cut body's decoded part may differ in length
        ASSERT_EQ(isal.body, zlib.body) << what;
    }
}

} // namespace

TEST(BodyInflater, ReadsWhatZlibReadsOverRandomBodies)
{
    std::mt19937 rng(20261218);
    static const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    for (int round = 0; round < 200; ++round) {
        // Mostly small bodies, some over the 32 KB window, a few of megabytes.
        const qsizetype size = round % 40 == 0 ? qsizetype(rng() % (1 << 20))
                               : round % 4 == 0 ? qsizetype(rng() % 200000)
                                                : qsizetype(rng() % 3000);
        const QByteArray data = makeData(rng, size);
        const auto wrapper = Wrapper(rng() % 3);
        const int windowBits = wrapper == Wrapper::Zlib ? 9 + int(rng() % 7) : 15;
        QByteArray body = compress(data, wrapper, int(rng() % 10), strategies[rng() % 5], windowBits);
        QByteArray expected = data;
        if (rng() % 4 == 0) { // more members follow, either wrapper
            const QByteArray more = makeData(rng, qsizetype(rng() % 5000));
            body += compress(more, Wrapper(rng() % 3), 6, Z_DEFAULT_STRATEGY, 15);
            expected += more;
            body += compress({}, Wrapper::Gzip, 6, Z_DEFAULT_STRATEGY, 15); // an empty member
        }
        const std::string what = "round " + std::to_string(round);

        // Whole: both read exactly the data, in any slicing, kept or handed on.
        const Reading whole = read<BodyInflater>(body, randomSlices(rng, body.size()), 1LL << 40, rng() % 2);
        ASSERT_EQ(whole.verdict().toStdString(), "whole") << what;
        ASSERT_EQ(whole.body, expected) << what;

        // A cap below, at and above the size.
        const qint64 cap = std::max<qint64>(0, expected.size() + qint64(rng() % 3) - 1);
        expectSame(body, randomSlices(rng, body.size()), cap, rng() % 2, what + " cap");

        // Broken: each fault on its own.
        QByteArray cut = body.left(qsizetype(rng() % std::max<qsizetype>(body.size(), 1)));
        expectSame(cut, randomSlices(rng, cut.size()), 1LL << 40, rng() % 2, what + " cut");

        QByteArray flipped = body;
        for (int i = 1 + int(rng() % 3); i > 0; --i)
            flipped[qsizetype(rng() % body.size())] ^= char(1 << (rng() % 8));
        expectSame(flipped, randomSlices(rng, flipped.size()), 1LL << 40, rng() % 2, what + " flipped");

        QByteArray trailing = body;
        const int garbage = int(rng() % 4);
        if (garbage == 0)
            trailing += QByteArray(1 + qsizetype(rng() % 20), '\0');
        else if (garbage == 1)
            trailing += char(0x1f);
        else if (garbage == 2)
            trailing += QByteArray("\x1f\x8b\x08\x00", 4);
        else
            for (int i = 1 + int(rng() % 40); i > 0; --i)
                trailing += char(rng());
        expectSame(trailing, randomSlices(rng, trailing.size()), 1LL << 40, rng() % 2, what + " trailing");
    }
}

TEST(BodyInflater, RefusesWrongTrailersHeadersAndRawStreams)
{
    const QByteArray data = QByteArray("<tv><programme>Tom &amp; Jerry</programme></tv>\n").repeated(2000);
    const QByteArray gz = compress(data, Wrapper::Gzip, 6, Z_DEFAULT_STRATEGY, 15);
    const QByteArray zl = compress(data, Wrapper::Zlib, 6, Z_DEFAULT_STRATEGY, 15);
    auto withByte = [](QByteArray b, qsizetype at, char xorWith) {
        b[at < 0 ? b.size() + at : at] ^= xorWith;
        return b;
    };
    QByteArray raw = zl.mid(2, zl.size() - 6);

    struct Case
    {
        const char *name;
        QByteArray body;
        const char *verdict;
    };
    const Case cases[] = {
        {"gzip whole", gz, "whole"},
        {"zlib whole", zl, "whole"},
        {"gzip CRC wrong", withByte(gz, -8, 1), "bad_encoding"},
        {"gzip length wrong", withByte(gz, -4, 1), "bad_encoding"},
        {"zlib Adler-32 wrong", withByte(zl, -1, 1), "bad_encoding"},
        {"gzip without its trailer", gz.chopped(8), "truncated"},
        {"gzip with half its trailer", gz.chopped(3), "truncated"},
        {"gzip method not deflate", withByte(gz, 2, 0x01), "bad_encoding"},
        {"gzip reserved flag set", withByte(gz, 3, 0x20), "bad_encoding"},
        {"zlib header check wrong", withByte(zl, 1, 0x01), "bad_encoding"},
        {"zlib window over 32 KB", [&] { QByteArray b = zl; b[0] = char(0x88); b[1] = char(0x1c); return b; }(),
         "bad_encoding"},
        {"zlib asks for a dictionary", [&] { QByteArray b = zl; b[1] = char(0xbb); return b; }(), "bad_encoding"},
        {"raw deflate", raw, "bad_encoding"},
        {"not compressed at all", "this is not gzip data, not even close", "bad_encoding"},
        {"gzip then one byte", gz + '\x1f', "truncated"},
        {"gzip then a text", gz + "hello", "bad_encoding"},
        {"empty", QByteArray(), "truncated"},
    };
    for (const Case &c : cases) {
        for (qsizetype slice : {qsizetype(1), qsizetype(7), qsizetype(1 << 20)}) {
            std::vector<qsizetype> slices;
            for (qsizetype at = 0; at < c.body.size(); at += slice)
                slices.push_back(std::min(slice, c.body.size() - at));
            const Reading isal = read<BodyInflater>(c.body, slices, 1LL << 40, false);
            EXPECT_EQ(isal.verdict().toStdString(), c.verdict) << c.name << " slice " << slice;
            EXPECT_EQ(read<ZlibReader>(c.body, slices, 1LL << 40, false).verdict().toStdString(), isal.verdict().toStdString())
                << c.name << " slice " << slice;
            if (isal.error.isEmpty() && isal.ended) {
                EXPECT_EQ(isal.body, data) << c.name;
            }
        }
    }
}

TEST(BodyInflater, StopsAtTheCapWithoutWritingFarPastIt)
{
    // A bomb: 16 MB of one byte in about 16 KB.
    const QByteArray data(16 << 20, 'g');
    const QByteArray gz = compress(data, Wrapper::Gzip, 9, Z_DEFAULT_STRATEGY, 15);
    BodyInflater inflater;
    QByteArray out;
    EXPECT_EQ(inflater.feed(gz, out, 1 << 20), QStringLiteral("too_large"));
    EXPECT_LE(out.size(), (1 << 20) + 1);
    EXPECT_EQ(inflater.feed("more", out, 1 << 20), QStringLiteral("bad_encoding")); // spent

    BodyInflater exact;
    out.clear();
    EXPECT_EQ(exact.feed(gz, out, data.size()), QString());
    EXPECT_TRUE(exact.ended());
    EXPECT_EQ(out.size(), data.size());
}
