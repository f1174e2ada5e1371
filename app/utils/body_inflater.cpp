#include "utils/body_inflater.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstring>

namespace lunor {

namespace {

const QString kBadEncoding = QStringLiteral("bad_encoding");
const QString kTooLarge = QStringLiteral("too_large");

// Output room per call: large enough that the decoder writes mostly straight into the
// body (each call passes its first 32 KB and the last 32 KB of history through an
// internal buffer), small enough not to outgrow a small cap by much.
constexpr qsizetype kMinRoom = 256 * 1024;

// gzip header flags.
constexpr std::uint8_t kHeaderCrc = 0x02, kExtra = 0x04, kName = 0x08, kComment = 0x10, kReserved = 0xe0;

} // namespace

BodyInflater::BodyInflater()
    : m_state(std::make_unique<inflate_state>())
{
    isal_inflate_init(m_state.get());
}

BodyInflater::~BodyInflater() = default;

QString BodyInflater::fail(const QString &word)
{
    m_failed = true;
    return word;
}

QString BodyInflater::feed(QByteArrayView input, QByteArray &out, qint64 maxBytes)
{
    if (m_failed)
        return kBadEncoding;
    return feedBytes(reinterpret_cast<const std::uint8_t *>(input.data()), std::size_t(input.size()), out, maxBytes);
}

QString BodyInflater::feedBytes(const std::uint8_t *data, std::size_t size, QByteArray &out, qint64 maxBytes)
{
    while (size > 0) {
        if (m_stage != Stage::Data) {
            if (!readHeader(data, size))
                return fail(kBadEncoding);
            if (m_stage != Stage::Data)
                return {}; // the header goes on in the next piece
            if (size == 0)
                return {};
        }
        std::size_t left = 0;
        if (QString error = run(data, size, left, out, maxBytes); !error.isEmpty())
            return error;
        data += size - left;
        size = left;
        if (m_stage == Stage::Data)
            return {}; // all used, the member goes on
        // The member ended. The decoder may have read bytes past its end ahead of
        // time: they belong to what follows, before the rest of this piece.
        const int ahead = m_state->read_in_length / 8;
        if (ahead > 0) {
            std::uint8_t carried[8];
            for (int i = 0; i < ahead; ++i)
                carried[i] = std::uint8_t(m_state->read_in >> (8 * i));
            m_state->read_in_length = 0;
            if (QString error = feedBytes(carried, std::size_t(ahead), out, maxBytes); !error.isEmpty())
                return error;
        }
    }
    return {};
}

bool BodyInflater::readHeader(const std::uint8_t *&data, std::size_t &size)
{
    auto take = [&](std::size_t n) {
        if (m_stage != Stage::GzipHeaderCrc && m_stage != Stage::Wrapper)
            m_headerCrc = crc32_gzip_refl(m_headerCrc, data, n);
        data += n;
        size -= n;
    };
    // The rest of a two-byte little-endian field; true once it is whole.
    auto takeField16 = [&] {
        while (size > 0 && m_fieldLeft > 0) {
            m_fieldValue |= std::uint16_t(*data << (8 * (2 - m_fieldLeft)));
            --m_fieldLeft;
            take(1);
        }
        return m_fieldLeft == 0;
    };
    while (size > 0 && m_stage != Stage::Data) {
        switch (m_stage) {
        case Stage::Wrapper: {
            // The first two bytes tell the wrapper; they may arrive one at a time.
            m_head[m_headLength++] = *data;
            take(1);
            if (m_headLength < 2)
                break;
            if (m_head[0] == 0x1f && m_head[1] == 0x8b) {
                m_headerCrc = crc32_gzip_refl(0, m_head, 2);
                m_stage = Stage::GzipFixed;
                break;
            }
            // zlib: deflate, a window of at most 32 KB, the header check, no dictionary.
            const unsigned cmf = m_head[0], flg = m_head[1];
            if ((cmf & 0x0f) != 8 || (cmf >> 4) > 7 || ((cmf << 8) | flg) % 31 != 0 || (flg & 0x20))
                return false;
            m_headLength = 0;
            startData(ISAL_ZLIB_NO_HDR_VER);
            break;
        }
        case Stage::GzipFixed: {
            const std::size_t n = std::min<std::size_t>(size, std::size_t(10 - m_headLength));
            std::memcpy(m_head + m_headLength, data, n);
            m_headLength += int(n);
            take(n);
            if (m_headLength < 10)
                break;
            if (m_head[2] != 8 || (m_head[3] & kReserved))
                return false;
            m_fieldLeft = 2;
            m_fieldValue = 0;
            m_stage = Stage::GzipExtraLength;
            [[fallthrough]];
        }
        case Stage::GzipExtraLength:
            if (m_head[3] & kExtra) {
                if (!takeField16())
                    break;
                m_fieldLeft = m_fieldValue;
            } else {
                m_fieldLeft = 0;
            }
            m_stage = Stage::GzipExtra;
            [[fallthrough]];
        case Stage::GzipExtra: {
            const std::size_t n = std::min<std::size_t>(size, m_fieldLeft);
            take(n);
            m_fieldLeft -= std::uint32_t(n);
            if (m_fieldLeft > 0)
                break;
            m_stage = Stage::GzipName;
            [[fallthrough]];
        }
        case Stage::GzipName:
        case Stage::GzipComment: {
            // A text ended by a zero byte, when its flag is set.
            const bool present = (m_head[3] & (m_stage == Stage::GzipName ? kName : kComment)) != 0;
            if (present) {
                const auto *end = static_cast<const std::uint8_t *>(std::memchr(data, 0, size));
                take(end ? std::size_t(end - data) + 1 : size);
                if (!end)
                    break;
            }
            if (m_stage == Stage::GzipName) {
                m_stage = Stage::GzipComment;
                break;
            }
            m_fieldLeft = 2;
            m_fieldValue = 0;
            m_stage = Stage::GzipHeaderCrc;
            [[fallthrough]];
        }
        case Stage::GzipHeaderCrc:
            if (m_head[3] & kHeaderCrc) {
                if (!takeField16())
                    break;
                if (m_fieldValue != (m_headerCrc & 0xffff))
                    return false;
            }
            m_headLength = 0;
            startData(ISAL_GZIP_NO_HDR_VER);
            break;
        case Stage::Data:
            break;
        }
    }
    return true;
}

void BodyInflater::startData(std::uint32_t wrapper)
{
    isal_inflate_reset(m_state.get());
    m_state->crc_flag = wrapper;
    m_state->hist_bits = 0;
    m_stage = Stage::Data;
    m_memberDone = false;
}

// Decodes from `data` until it is used up or the member ends (`left`: the bytes
// after its end).
QString BodyInflater::run(const std::uint8_t *data, std::size_t size, std::size_t &left, QByteArray &out,
                          qint64 maxBytes)
{
    inflate_state &s = *m_state;
    s.next_in = const_cast<std::uint8_t *>(data);
    s.avail_in = std::uint32_t(size);
    for (;;) {
        const qsizetype at = out.size();
        // Room up to one byte past the cap, so that passing it is seen.
        const qint64 toCap = std::max<qint64>(maxBytes - at + 1, 1);
        const qsizetype room =
            qsizetype(std::min<qint64>(std::max<qint64>(kMinRoom, qint64(s.avail_in) * 8), toCap));
        out.resize(at + room);
        s.next_out = reinterpret_cast<std::uint8_t *>(out.data() + at);
        s.avail_out = std::uint32_t(room);
        const std::uint32_t inBefore = s.avail_in;
        const int rc = isal_inflate(&s);
        const qsizetype wrote = room - qsizetype(s.avail_out);
        out.resize(at + wrote);
        if (out.size() > maxBytes)
            return fail(kTooLarge);
        if (rc != ISAL_DECOMP_OK) // a broken stream or a wrong checksum
            return fail(kBadEncoding);
        if (s.block_state == ISAL_BLOCK_FINISH) {
            m_stage = Stage::Wrapper;
            m_memberDone = true;
            left = s.avail_in;
            return {};
        }
        // The decoder keeps what did not fit in its own buffer: call again while the
        // room was filled, even with the input used up.
        if (s.avail_out == 0)
            continue;
        if (s.avail_in == 0) {
            left = 0;
            return {};
        }
        if (s.avail_in == inBefore && wrote == 0) // stuck: never drop input unread
            return fail(kBadEncoding);
    }
}

} // namespace lunor
