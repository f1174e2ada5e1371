#include "services/epg_service.h"

#include "services/api_service.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/http.h"
#include "utils/log.h"
#include "utils/text_decoding.h"
#include "utils/worker.h"

#include <QDate>
#include <QSet>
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

// What the kept guides may hold in all, besides their count: a few large guides must
// not add up to more memory than the device has. The newest guide is kept even alone
// past it.
constexpr qint64 kCacheBytes = 192LL * 1024 * 1024;

struct CachedGuide
{
    QString address;
    EpgList epg;
    qint64 fetchedAt = 0; // monotonic ms
    qint64 bytes = 0;     // what its entries hold (guideBytes)
};

// The memory a guide's entries hold: the entries, and each distinct title text once.
qint64 guideBytes(const std::vector<EPG> &entries)
{
    qint64 bytes = qint64(entries.size() * sizeof(EPG));
    QSet<const QChar *> counted;
    for (const EPG &entry : entries) {
        if (!counted.contains(entry.title().constData())) {
            counted.insert(entry.title().constData());
            bytes += 32 + qint64(entry.title().size()) * 2;
        }
    }
    return bytes;
}

struct ParsedGuide
{
    std::vector<EPG> entries;
    qint64 bytes = 0;
};

ParsedGuide parseGuide(QString text)
{
    ParsedGuide parsed;
    parsed.entries = EpgService::parseXmlIsolate(text);
    parsed.bytes = guideBytes(parsed.entries);
    return parsed;
}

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

HttpOptions guideOptions()
{
    HttpOptions options;
    options.deadline = EpgService::kRequestTimeout;
    options.maxBytes = EpgService::kMaxGuideBytes;
    options.redirects = Redirects::None; // the one redirect is followed by hand
    return options;
}

// A body whose bytes break its declared charset.
struct UndecodableBody : std::exception
{
    const char *what() const noexcept override { return "bad_text"; }
};

QString decodeGuide(const HttpResponse &response)
{
    std::optional<QString> text = decodeBody(response.body, response.contentType(), TextRule::ExternalGuide);
    if (!text)
        throw UndecodableBody();
    return std::move(*text);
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
    std::optional<QString> document;
    QString firstError;

    try {
        const QUrl url(trimmed, QUrl::StrictMode);
        const HttpOptions options = guideOptions();
        const HttpResponse response = co_await http.get(url, options);
        const QByteArray location = response.header("location");
        if ((response.status == 301 || response.status == 302) && !location.isEmpty()) {
            // Followed once, and only to the web: a "file:" or "data:" target is a failure.
            const QUrl target = url.resolved(QUrl::fromEncoded(location.trimmed()));
            if (!isHttpUrl(target))
                throw HttpError(QStringLiteral("redirect_refused"));
            const HttpResponse moved = co_await http.get(target, options);
            document = decodeGuide(moved); // whatever its status
        } else if (response.status == 200) {
            QString text = decodeGuide(response);
            if (text.isEmpty())
                co_return emptyGuide();
            document = std::move(text);
        } else {
            co_return emptyGuide();
        }
    } catch (const std::exception &e) {
        firstError = QString::fromUtf8(e.what());
    }
    if (document)
        co_return co_await parseAndCache(std::move(*document), address);

    // Some servers answer only over TLS: one more try there.
    if (trimmed.startsWith(u"http://")) {
        try {
            const QUrl secure(QStringLiteral("https://") + trimmed.mid(7), QUrl::StrictMode);
            const HttpOptions options = guideOptions();
            const HttpResponse response = co_await http.get(secure, options);
            if (response.status == 200) {
                QString text = decodeGuide(response);
                if (!text.isEmpty())
                    document = std::move(text);
            }
        } catch (const std::exception &) {
            // The first attempt's error is the one reported.
        }
        if (document)
            co_return co_await parseAndCache(std::move(*document), address);
    }
    qCDebug(lcEpg, "EPG fetch failed for %s: %s", qUtf8Printable(redactUrl(trimmed)), qUtf8Printable(firstError));
    co_return emptyGuide();
}

QCoro::Task<EpgList> EpgService::parseAndCache(QString text, QString address)
{
    ParsedGuide parsed;
    try {
        parsed = co_await runOnWorker(&parseGuide, std::move(text));
    } catch (const std::exception &e) {
        qCDebug(lcEpg, "EPG XML parse error: %s", e.what());
        co_return emptyGuide();
    }
    GuideState &state = guides();
    state.uncache(address);
    qint64 held = parsed.bytes;
    for (const CachedGuide &guide : state.cache)
        held += guide.bytes;
    // The oldest go first, past the count or past the bytes. A guide let go of may be
    // large: it is freed on a worker.
    while (!state.cache.empty() && (state.cache.size() >= std::size_t(kCacheLimit) || held > kCacheBytes)) {
        held -= state.cache.front().bytes;
        releaseOnWorker(std::move(state.cache.front().epg));
        state.cache.erase(state.cache.begin());
    }
    auto guide = std::make_shared<const std::vector<EPG>>(std::move(parsed.entries));
    state.cache.push_back(CachedGuide{address, guide, monotonicNow(), parsed.bytes});
    qCDebug(lcEpg, "EPG parsed %d programs from %s", int(guide->size()),
            qUtf8Printable(redactUrl(address.trimmed())));
    co_return guide;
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
