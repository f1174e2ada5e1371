#include "services/epg_service.h"

#include "services/api_service.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/http.h"
#include "utils/log.h"
#include "utils/worker.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>
#include <QUrl>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace lunor {

namespace {

struct CachedGuide
{
    QString address;
    EpgList epg;
    qint64 fetchedAt = 0; // monotonic ms
    qint64 bytes = 0;     // what its entries hold (EpgReader::Result::bytes)
};

struct GuideState
{
    std::vector<CachedGuide> cache;           // oldest insertion first
    std::map<QString, qint64> failed;         // address → monotonic ms of the failure
    std::map<QString, SharedTask<EpgList>> inflight;

    CachedGuide *cached(const QString &address)
    {
        const auto it = std::find_if(cache.begin(), cache.end(),
                                     [&](const CachedGuide &g) { return g.address == address; });
        return it == cache.end() ? nullptr : &*it;
    }
    void uncache(const QString &address)
    {
        std::erase_if(cache, [&](const CachedGuide &g) { return g.address == address; });
    }
};

GuideState &guides()
{
    static GuideState state;
    return state;
}

const EpgList &emptyGuide()
{
    static const EpgList empty = std::make_shared<const std::vector<EPG>>();
    return empty;
}

qint64 monotonicNow()
{
    return Clock::instance().monotonicMs();
}

// One answer's body, read as it arrives on the client's network thread: the document
// is never held whole, in bytes or in text.
struct ArrivingGuide
{
    std::unique_ptr<EpgReader> reader; // made with the answer's head; touched by one thread at a time

    // A reader left over (a transfer that failed, a document that was not well-formed)
    // may hold many entries: it is freed on a worker.
    ~ArrivingGuide() { dropReader(); }
    void dropReader()
    {
        if (reader)
            releaseOnWorker(std::shared_ptr<const void>(std::move(reader)));
    }

    // What the body came to, once the answer is in (nothing more arrives then).
    EpgReader::Result take(const HttpResponse &response)
    {
        if (!reader) // no body at all
            reader = std::make_unique<EpgReader>(response.contentType(), EpgService::kCacheBytes);
        EpgReader::Result read = reader->finish();
        dropReader();
        return read;
    }
};

// `anyStatus`: the body is read whatever the answer's status; otherwise only a 200's.
// Any other body is dropped as it arrives.
HttpOptions guideOptions(const std::shared_ptr<ArrivingGuide> &arriving, bool anyStatus)
{
    HttpOptions options;
    options.deadline = EpgService::kRequestTimeout;
    options.maxBytes = EpgService::kMaxGuideBytes;
    options.redirects = Redirects::None; // the one redirect is followed by hand
    options.onNetworkThread = true;
    options.onBodyStart = [arriving, anyStatus](const HttpResponse &head) {
        if (anyStatus || head.status == 200)
            arriving->reader = std::make_unique<EpgReader>(head.contentType(), EpgService::kCacheBytes);
        return true;
    };
    options.onBody = [arriving](QByteArrayView piece) {
        if (arriving->reader)
            arriving->reader->feed(piece);
    };
    return options;
}

// A body whose bytes break its declared charset.
struct UndecodableBody : std::exception
{
    const char *what() const noexcept override { return "bad_text"; }
};

// What a body came to, as text: a body that breaks its charset is an error.
EpgReader::Result readGuide(const std::shared_ptr<ArrivingGuide> &arriving, const HttpResponse &response)
{
    EpgReader::Result read = arriving->take(response);
    if (read.outcome == EpgReader::Outcome::Undecodable)
        throw UndecodableBody();
    return read;
}

} // namespace

bool EpgService::isFetchable(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") && !url.host().isEmpty();
}

QCoro::Task<EpgList> EpgService::fetchEpg(QString address)
{
    if (!isFetchable(address))
        co_return emptyGuide();
    GuideState &state = guides();
    const qint64 now = monotonicNow();

    if (const auto failure = state.failed.find(address); failure != state.failed.end()) {
        if (now - failure->second < kLifetimeMs)
            co_return emptyGuide();
        state.failed.erase(failure);
    }
    if (const CachedGuide *guide = state.cached(address)) {
        if (now - guide->fetchedAt < kLifetimeMs)
            co_return guide->epg;
        state.uncache(address);
    }
    if (const auto running = state.inflight.find(address); running != state.inflight.end()) {
        const SharedTask<EpgList> pending = running->second;
        co_return co_await pending.wait();
    }

    const SharedTask<EpgList> task = SharedTask<EpgList>::start(fetchInternal(address));
    state.inflight[address] = task;
    EpgList result;
    try {
        result = co_await task.wait();
    } catch (...) {
        eraseIfSame(state.inflight, address, task);
        throw;
    }
    if (!state.cached(address))
        state.failed[address] = monotonicNow();
    eraseIfSame(state.inflight, address, task);
    co_return result;
}

QCoro::Task<EpgList> EpgService::fetchInternal(QString address)
{
    const QString trimmed = address.trimmed();
    HttpClient &http = ApiService::client();
    std::optional<EpgReader::Result> document;
    QString firstError;

    try {
        const QUrl url(trimmed, QUrl::StrictMode);
        const auto first = std::make_shared<ArrivingGuide>();
        const HttpOptions options = guideOptions(first, false);
        const HttpResponse response = co_await http.get(url, options);
        const QByteArray location = response.header("location");
        if ((response.status == 301 || response.status == 302) && !location.isEmpty()) {
            // Followed once, and only to the web: a "file:" or "data:" target is a failure.
            const QUrl target = url.resolved(QUrl::fromEncoded(location.trimmed()));
            if (!isHttpUrl(target))
                throw HttpError(QStringLiteral("redirect_refused"));
            const auto moved = std::make_shared<ArrivingGuide>();
            const HttpOptions movedOptions = guideOptions(moved, true); // whatever its status
            const HttpResponse movedResponse = co_await http.get(target, movedOptions);
            document = readGuide(moved, movedResponse);
        } else if (response.status == 200) {
            EpgReader::Result read = readGuide(first, response);
            if (!read.hasText)
                co_return emptyGuide();
            document = std::move(read);
        } else {
            co_return emptyGuide();
        }
    } catch (const std::exception &e) {
        firstError = QString::fromUtf8(e.what());
    }
    if (document)
        co_return cacheGuide(std::move(*document), address);

    // Some servers answer only over TLS: one more try there.
    if (trimmed.startsWith(u"http://")) {
        try {
            const QUrl secure(QStringLiteral("https://") + trimmed.mid(7), QUrl::StrictMode);
            const auto retry = std::make_shared<ArrivingGuide>();
            const HttpOptions options = guideOptions(retry, false);
            const HttpResponse response = co_await http.get(secure, options);
            if (response.status == 200) {
                EpgReader::Result read = readGuide(retry, response);
                if (read.hasText)
                    document = std::move(read);
            }
        } catch (const std::exception &) {
            // The first attempt's error is the one reported.
        }
        if (document)
            co_return cacheGuide(std::move(*document), address);
    }
    qCDebug(lcEpg, "EPG fetch failed for %s: %s", qUtf8Printable(redactUrl(trimmed)), qUtf8Printable(firstError));
    co_return emptyGuide();
}

EpgList EpgService::cacheGuide(EpgReader::Result read, const QString &address)
{
    if (read.outcome != EpgReader::Outcome::Entries) {
        qCDebug(lcEpg, "EPG XML parse error: %s", qUtf8Printable(read.error));
        return emptyGuide();
    }
    if (read.dropped > 0)
        qCWarning(lcEpg, "EPG of %s: %zu programmes past the bound of %lld bytes dropped",
                  qUtf8Printable(redactUrl(address.trimmed())), read.dropped, static_cast<long long>(kCacheBytes));
    GuideState &state = guides();
    state.uncache(address);
    qint64 held = read.bytes;
    for (const CachedGuide &guide : state.cache)
        held += guide.bytes;
    // The oldest go first, past the count or past the bytes. A guide let go of may be
    // large: it is freed on a worker.
    while (!state.cache.empty() && (state.cache.size() >= std::size_t(kCacheLimit) || held > kCacheBytes)) {
        held -= state.cache.front().bytes;
        releaseOnWorker(std::move(state.cache.front().epg));
        state.cache.erase(state.cache.begin());
    }
    auto guide = std::make_shared<const std::vector<EPG>>(std::move(read.entries));
    state.cache.push_back(CachedGuide{address, guide, monotonicNow(), read.bytes});
    qCDebug(lcEpg, "EPG parsed %d programs from %s", int(guide->size()),
            qUtf8Printable(redactUrl(address.trimmed())));
    return guide;
}

void EpgService::clearCache()
{
    guides().cache.clear();
    guides().failed.clear();
}

#ifdef LUNOR_TESTING
void EpgService::resetForTests()
{
    guides() = GuideState{};
}

bool EpgService::isCachedForTests(const QString &address)
{
    return guides().cached(address) != nullptr;
}

bool EpgService::isMemoisedForTests(const QString &address)
{
    return guides().failed.contains(address);
}

int EpgService::cacheSizeForTests()
{
    return int(guides().cache.size());
}
#endif

} // namespace lunor
