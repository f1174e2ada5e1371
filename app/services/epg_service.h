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

#include <chrono>
#include <stdexcept>
#include <vector>

namespace lunor {

// The guide text is not a well-formed XML document.
class EpgParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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
    // well-formed. Pure: runs on the worker.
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
    static QCoro::Task<EpgList> parseAndCache(QString text, QString address);
};

} // namespace lunor
