#pragma once
// EpgService: the programme guide of one XMLTV address.
//
// Static state only. A guide is fetched with the application's shared HTTP client,
// parsed on a worker into EPG entries, and kept for an hour (at most 12 guides); a
// fetch that leaves no guide blocks the address for an hour; simultaneous callers of
// one address share one download. Every failure ends in an empty list: fetchEpg never
// throws. The maps are keyed by the address exactly as the caller passed it.
//
// Screens call it through mapConcurrent for the channels that arrived without guide
// entries, so that at most five downloads run at a time.

#include "model/list.h"

#include <QCoroTask>

#include <QString>

#include <QByteArray>
#include <QByteArrayView>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

namespace lunor {

// The guide text is not a well-formed XML document.
class EpgParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A guide document read as it arrives: the bytes of its body piece by piece, decoded by
// the charset the answer declares (TextRule::ExternalGuide) and read by the same XML
// reading as EpgService::parseXmlIsolate, entries made as their programmes end. The
// document is never held whole, and neither is its text. What finish() answers is
// exactly what decoding the whole body and parseXmlIsolate would give, entry for entry.
// Not for use from two threads at once.
class EpgReader
{
public:
    // What the body's bytes come to.
    enum class Outcome {
        Entries,     // well-formed text: the entries
        Undecodable, // bytes the declared charset does not allow
        Malformed,   // text that is not a well-formed XML document (no text at all included)
    };
    struct Result
    {
        Outcome outcome = Outcome::Malformed;
        bool hasText = false;     // the bytes decode to some text
        std::vector<EPG> entries;
        qint64 bytes = 0;         // what the entries hold: each entry, each distinct title once
        std::size_t dropped = 0;  // programmes past the bound in bytes
        QString error;            // the XML reader's message, for Malformed
    };

    // `maxKeptBytes`: programmes that would take what is kept past it are dropped, and
    // every later one with them.
    explicit EpgReader(const QByteArray &contentType, qint64 maxKeptBytes);
    ~EpgReader();
    EpgReader(const EpgReader &) = delete;
    EpgReader &operator=(const EpgReader &) = delete;

    void feed(QByteArrayView piece);
    // Everything fed, read to its end; the reader is done with afterwards.
    Result finish();

    class Pass;

private:
    struct Decoder;
    std::unique_ptr<Decoder> m_decoder;
    std::unique_ptr<Pass> m_pass;
    bool m_sawText = false;
};

class EpgService {
public:
    EpgService() = delete;

    // Each GET, the redirect's and the https retry's each on their own.
    static constexpr std::chrono::milliseconds kRequestTimeout{8000};
    // How long a guide is kept, and how long a failure blocks its address.
    static constexpr qint64 kLifetimeMs = 3'600'000;
    static constexpr int kCacheLimit = 12;
    // A guide body above this size is refused (a broken or hostile server).
    static constexpr qint64 kMaxGuideBytes = 512LL * 1024 * 1024;
    // What the kept guides may hold in all (their entries and titles), besides their
    // count; one guide keeps at most as much (its later programmes are dropped), so
    // that no document the size cap admits can exhaust memory.
    static constexpr qint64 kCacheBytes = 192LL * 1024 * 1024;

    // The guide entries of `address`, shared; empty for anything that is not an http
    // or https address, for a recent failure and for any failure of this fetch.
    static QCoro::Task<EpgList> fetchEpg(QString address);

    // Forgets the cached guides and the failures (the logout clean-up). Fetches still
    // running complete and may store their result afterwards.
    static void clearCache();

    // The trimmed text parses as an http or https address with a host.
    static bool isFetchable(const QString &text);

    // Every "programme" element in document order with a non-empty title, times passed
    // through normalizeTimestamp. Throws EpgParseError for a document that is not
    // well-formed. Pure. (Fetched guides go through EpgReader, which reads the same.)
    static std::vector<EPG> parseXmlIsolate(const QString &text);

    // An XMLTV time ("YYYYMMDDhhmmss", optionally followed by an offset such as
    // " +0100", or "Z" for UTC) as epoch seconds in decimal text; a time without an
    // offset is local time. Any other text (epoch numbers, ISO dates, the empty text)
    // comes back unchanged.
    static QString normalizeTimestamp(const QString &text);

#ifdef LUNOR_TESTING
    // Forgets everything, the running fetches included.
    static void resetForTests();
    static bool isCachedForTests(const QString &address);
    static bool isMemoisedForTests(const QString &address);
    static int cacheSizeForTests();
#endif

private:
    static QCoro::Task<EpgList> fetchInternal(QString address);
    static EpgList cacheGuide(EpgReader::Result read, const QString &address);
};

} // namespace lunor
