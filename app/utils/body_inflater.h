#pragma once
// A gzip or zlib body decoded as it arrives, with ISA-L's inflate (several times
// zlib's speed on large bodies, its CRC included).
//
// - The wrapper is told by the first two bytes of each member, as zlib's automatic
//   mode tells it: 1f 8b is gzip, anything else must be a zlib header. A raw deflate
//   stream is not accepted. The headers are read here with zlib's checks (method,
//   reserved flags, window size, header check and header CRC, no preset dictionary);
//   ISA-L decodes the deflate data and checks the trailer.
// - Several members may follow each other as one body; the body is whole (ended())
//   only when the last member reached its end, trailer and checksum checked.
// - Anything after a member that is not a whole member (trailing garbage) fails.
// - The decoded body is capped: passing the cap fails "too_large" before more than
//   a slice beyond it is written.
// - Safe on any one thread; holds about 100 KB of decoder state.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <memory>

struct inflate_state;

namespace lunor {

class BodyInflater
{
public:
    BodyInflater();
    ~BodyInflater();
    BodyInflater(const BodyInflater &) = delete;
    BodyInflater &operator=(const BodyInflater &) = delete;

    // Appends what `input` decodes to onto `out`. Returns an error word, empty when
    // all went well: "bad_encoding" when the data does not decode, "too_large" when
    // `out` would grow past `maxBytes`. After an error the inflater is spent.
    QString feed(QByteArrayView input, QByteArray &out, qint64 maxBytes);

    // Whether the data fed so far ends where a member ends.
    bool ended() const { return m_memberDone && m_stage == Stage::Wrapper && m_headLength == 0; }

private:
    enum class Stage { Wrapper, GzipFixed, GzipExtraLength, GzipExtra, GzipName, GzipComment, GzipHeaderCrc, Data };

    QString feedBytes(const std::uint8_t *data, std::size_t size, QByteArray &out, qint64 maxBytes);
    // Reads header bytes; false when the header is refused.
    bool readHeader(const std::uint8_t *&data, std::size_t &size);
    void startData(std::uint32_t wrapper);
    QString run(const std::uint8_t *data, std::size_t size, std::size_t &left, QByteArray &out, qint64 maxBytes);
    QString fail(const QString &word);

    std::unique_ptr<inflate_state> m_state;
    Stage m_stage = Stage::Wrapper;
    std::uint8_t m_head[10] = {}; // the wrapper's first bytes (gzip: its fixed ten)
    int m_headLength = 0;
    std::uint32_t m_headerCrc = 0;
    std::uint32_t m_fieldLeft = 0; // bytes of the extra field (or of its length, or of the CRC) still to come
    std::uint16_t m_fieldValue = 0;
    bool m_memberDone = false; // the last member reached its end
    bool m_failed = false;
};

} // namespace lunor
