/*
 * Settles which HLS stream the engine plays, in two independent ways: by setting a bit rate on a
 * player, or by picking a variant before the open. Both start from mpvHlsBitrate(), which maps the
 * stored setting to a value. resolveHlsVariant() uses that value in its cache key, then downloads,
 * decodes and parses the master, chooses a variant and resolves its address. The cache, the HTTP
 * client and the list of applied rates are function-local statics without a lock, so calls belong
 * on the UI thread.
 */
#include "utils/stream_quality.h"

#include "services/local_storage.h"
#include "utils/clock.h"
#include "utils/http.h"
#include "utils/log.h"
#include "utils/text_decoding.h"
#include "widgets/video/media_engine.h"

#include <QHash>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

namespace lunor::stream_quality {

namespace {

struct CachedChoice
{
    qint64 atMs = 0; // monotonic
    QString url;
};

// Keyed by bit rate and master address. An entry past its age stays until the next successful
// resolve of the same key overwrites it.
QHash<QString, CachedChoice> &variantCache()
{
    static QHash<QString, CachedChoice> cache;
    return cache;
}

// Made on first use and kept for the run (it must live on the UI thread, beside the
// event loop that serves it).
HttpClient *&clientSlot()
{
    static HttpClient *client = nullptr;
    return client;
}

HttpClient &client()
{
    HttpClient *&slot = clientSlot();
    if (!slot)
        slot = new HttpClient;
    return *slot;
}

QString storedQuality()
{
    // The store is open before any screen plays; without it the default holds.
    return LocalStorage::isReady() ? LocalStorage::getStreamQuality() : QStringLiteral("Auto");
}

// Looks at the path alone: "/live/1.M3U8?t=5" counts, "/get?file=1.m3u8" does not.
bool isMasterPath(const QUrl &url)
{
    return url.path(QUrl::FullyEncoded).toLower().endsWith(QLatin1String(".m3u8"));
}

} // namespace

QString normalizeQualityLabel(const QString &stored)
{
    for (const char *label : {"HD", "SD", "Low"}) {
        if (stored.startsWith(QLatin1String(label)))
            return QString::fromLatin1(label);
    }
    return QStringLiteral("Auto");
}

QString mpvHlsBitrate(bool preview)
{
    // A preview is answered before the store is read, so the viewer's setting has no effect on it.
    if (preview)
        return QStringLiteral("1000000");
    const QString quality = normalizeQualityLabel(storedQuality());
    if (quality == QLatin1String("SD"))
        return QStringLiteral("3000000");
    if (quality == QLatin1String("Low"))
        return QStringLiteral("1000000");
    return QStringLiteral("max");
}

namespace {

// The "hls-bitrate" value each engine player last took, so that an open on the same
// player (a zap) with the same setting makes no round trip through the engine's thread.
// Keyed by the player's address; the weak reference tells a player that is gone from
// a later one at the same address.
struct AppliedRate
{
    std::weak_ptr<MediaEngine> player;
    QString value;
};

std::vector<AppliedRate> &appliedRates()
{
    static std::vector<AppliedRate> rates;
    return rates;
}

// The result points into the vector, so it holds only until the next insertion or erasure and must
// not be kept across a co_await.
AppliedRate *appliedRateOf(const std::shared_ptr<MediaEngine> &player)
{
    auto &rates = appliedRates();
    std::erase_if(rates, [](const AppliedRate &rate) { return rate.player.expired(); });
    for (AppliedRate &rate : rates) {
        if (rate.player.lock() == player)
            return &rate;
    }
    return nullptr;
}

} // namespace

QCoro::Task<> applyStreamQuality(std::shared_ptr<MediaEngine> player, bool preview)
{
    if (!player)
        co_return;
    const QString value = mpvHlsBitrate(preview);
    if (const AppliedRate *applied = appliedRateOf(player); applied && applied->value == value)
        co_return; // the player holds it already
    try {
        co_await player->setEngineProperty(QStringLiteral("hls-bitrate"), value);
    } catch (const std::exception &e) {
        qCDebug(lcPlayer).noquote() << "[Player] hls-bitrate not applied:" << e.what();
        co_return; // asked for again on the next open
    }
    // Looked up anew, because other calls may have changed the vector while this one was
    // suspended.
    if (AppliedRate *applied = appliedRateOf(player))
        applied->value = value;
    else
        appliedRates().push_back({player, value});
}

// With variants of 800000, 2500000 and 5000000, "3000000" gives 2500000, "max" gives 5000000, and
// "500000" falls through to 800000.
std::optional<Variant> chooseVariant(QList<Variant> variants, const QString &bitrate)
{
    if (variants.isEmpty())
        return std::nullopt;
    // Equal bandwidths keep their playlist order, so the backward search and "max" take the last
    // listed of them, while the final fallback takes the first.
    std::stable_sort(variants.begin(), variants.end(), [](const Variant &a, const Variant &b) { return a.bw < b.bw; });
    bool numeric = false;
    const qint64 limit = bitrate.toLongLong(&numeric);
    if (!numeric)
        return variants.last();
    for (auto it = variants.crbegin(); it != variants.crend(); ++it) {
        if (it->bw <= limit)
            return *it;
    }
    return variants.first();
}

// A master at /live/a/master.m3u8 with "hd/index.m3u8" gives /live/a/hd/index.m3u8; the master's
// own query is not carried over.
std::optional<QString> resolveAgainst(const QString &master, const QString &uri)
{
    const QUrl base(master, QUrl::StrictMode);
    const QUrl relative(uri, QUrl::StrictMode);
    if (!base.isValid() || !relative.isValid())
        return std::nullopt;
    const QUrl resolved = base.resolved(relative);
    // Checked on the result, since an absolute `uri` brings its own scheme.
    if (!isHttpUrl(resolved))
        return std::nullopt;
    return resolved.toString(QUrl::FullyEncoded);
}

QCoro::Task<QString> resolveHlsVariant(QString address, bool preview)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || !isMasterPath(url))
        co_return address;

    // Being part of the key, the value makes a changed setting miss the cache instead of getting
    // the variant chosen for the old one.
    const QString value = mpvHlsBitrate(preview);
    const QString key = value + u'|' + address;
    const qint64 now = Clock::instance().monotonicMs();
    // The comparison is strict: an entry aged 599999 ms is reused, one aged 600000 ms is fetched
    // again.
    if (const auto it = variantCache().constFind(key);
        it != variantCache().cend() && now - it->atMs < kVariantCacheAge.count())
        co_return it->url;

    try {
        HttpOptions options;
        options.deadline = kMasterDeadline;
        options.maxBytes = kMasterMaxBytes;
        // Relative variant addresses are resolved against `address`, which would be the wrong base
        // for a playlist served from elsewhere.
        options.redirects = Redirects::None;
        const HttpResponse response = co_await client().get(url, options);
        if (response.status != 200)
            co_return address;
        // Under this rule a reply without a charset is read as Latin-1 and cannot fail; only a
        // declared UTF-8 or US-ASCII with bad bytes gives nothing.
        const std::optional<QString> text = decodeBody(response.body, response.contentType(), TextRule::ExternalGuide);
        if (!text)
            throw std::runtime_error("undecodable");
        const MasterPlaylist master = parseMaster(*text);
        const std::optional<Variant> chosen = chooseVariant(master.variants, value);
        if (!chosen)
            co_return address;
        // A group that is not in the list has no stream of its own, so such a variant can still be
        // opened directly.
        if (!chosen->audioGroup.isEmpty() && master.audioGroupsWithUri.contains(chosen->audioGroup))
            co_return address; // its sound is a rendition of its own
        const std::optional<QString> resolved = resolveAgainst(address, chosen->uri);
        if (!resolved)
            throw std::runtime_error("bad_variant_address");
        // Stamped after the download rather than with `now`, so the time spent waiting does not
        // shorten the entry's life.
        variantCache().insert(key, CachedChoice{Clock::instance().monotonicMs(), *resolved});
        co_return *resolved;
    } catch (const std::exception &e) {
        qCDebug(lcPlayer).noquote() << "[Player] HLS variant resolve failed, using master:" << e.what();
    }
    co_return address;
}

// The rates recorded for living players are kept; only the choices and the client go.
void resetForTests()
{
    variantCache().clear();
    delete clientSlot();
    clientSlot() = nullptr;
}

} // namespace lunor::stream_quality
