// "/api/get-playlist": the panel's live streams as channel maps with finished stream
// addresses and the guide entries of the window around now, sorted by number.

#include "services/local_storage.h"
#include "services/sablewave_backend.h"
#include "services/sablewave_guide.h"
#include "services/sablewave_logic.h"
#include "utils/clock.h"
#include "utils/http.h"
#include "utils/log.h"
#include "utils/worker.h"

#include <QRegularExpression>

#include <algorithm>
#include <utility>
#include <vector>

namespace lunor {

namespace {

using sablewave_guide::GuideMap;

struct CachedGuide {
    GuideMap guide;
    QString user;
    qint64 at = 0; // monotonic ms of the fetch
    bool held = false;
};

CachedGuide &cachedGuide()
{
    static CachedGuide cache;
    return cache;
}

// The channel records, in the panel's order, then sorted by number (stable).
ChannelList buildChannels(Json streams, GuideMap guide, QByteArray origin, QString user, QString password,
                          QString liveFormat)
{
    struct Row {
        qint64 number;
        ListModelPtr channel;
    };
    std::vector<Row> rows;
    rows.reserve(streams.size());
    for (const Json &stream : streams.items()) {
        const QString id = stream.textOf(u"stream_id");
        QString number = stream.textOf(u"num");
        const QString guideId = stream.textOf(u"epg_channel_id");
        EpgList epg = guide.value(guideId);
        const qint64 order = sablewave_logic::readInt(Json(number)).value_or(sablewave_logic::kUnnumbered);
        ChannelFields fields{
            .id = id,
            .name = SablewaveBackend::shortName(stream.textOf(u"name")),
            .number = std::move(number),
            .url = sablewave_logic::streamAddress(origin, "live", user, password, id, liveFormat),
            .epgFile = guideId,
            .image = stream.textOf(u"stream_icon"),
            .comment = QString(),
            .categoryId = stream.textOf(u"category_id"),
            .archiveDays = int(SablewaveBackend::archiveDays(stream)),
            .epg = std::move(epg),
        };
        rows.push_back({order, std::make_shared<ListModel>(std::move(fields))});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.number < b.number; });
    ChannelVector channels;
    channels.reserve(rows.size());
    for (Row &row : rows)
        channels.push_back(std::move(row.channel));
    return makeChannelList(std::move(channels));
}

// What the guide request needs of the live list: the guide channel ids its streams
// name, and the catch-up days of those that have any.
struct GuideAsk {
    QHash<QString, qint64> archive;
    QSet<QString> wanted;
};

GuideAsk guideAsk(Json streams)
{
    GuideAsk ask;
    for (const Json &stream : streams.items()) {
        const QString guideId = stream.textOf(u"epg_channel_id");
        ask.wanted.insert(guideId);
        const qint64 days = SablewaveBackend::archiveDays(stream);
        if (days >= 1)
            ask.archive.insert(guideId, days);
    }
    return ask;
}

// What was cut of everything fed, and how many programmes past the bounds it dropped.
std::pair<GuideMap, std::size_t> finishCut(std::shared_ptr<sablewave_guide::GuideScanner> scanner)
{
    GuideMap guide = scanner->finish();
    return {std::move(guide), scanner->dropped()};
}

Json channelsJson(ChannelList channels)
{
    return SablewaveBackend::channelsReply(channels);
}

} // namespace

namespace sablewave_guide::detail {
void dropCachedGuide()
{
    releaseOnWorker(std::exchange(cachedGuide(), CachedGuide{}));
}
} // namespace sablewave_guide::detail

qint64 SablewaveBackend::archiveDays(const Json &stream)
{
    if (!stream.isObject() || stream[u"tv_archive"].text() != QLatin1String("1"))
        return 0;
    return std::clamp<qint64>(sablewave_logic::readInt(stream[u"tv_archive_duration"]).value_or(1), 1,
                              sablewave_logic::kMaxArchiveDays);
}

QString SablewaveBackend::shortName(const QString &name)
{
    static const QRegularExpression prefix(QStringLiteral("^[A-Z]{2}\\s*:\\s*"));
    QString result = name;
    return result.remove(prefix);
}

QCoro::Task<> SablewaveBackend::loadServerInfo(QString user, QString password)
{
    if (!serverTimezone.isEmpty())
        co_return;
    try {
        const QUrl address = api(user, password);
        const Json reply = co_await get(address);
        noteServer(reply);
    } catch (const std::exception &error) {
        qCDebug(lcApi) << "server information not read:" << error.what();
    }
}

QCoro::Task<QHash<QString, EpgList>> SablewaveBackend::guide(QString user, QString password,
                                                          QHash<QString, qint64> archive,
                                                          std::optional<QSet<QString>> wanted)
{
    const qint64 startedAt = Clock::instance().monotonicMs();
    {
        const CachedGuide &cache = cachedGuide();
        if (cache.held && cache.user == user && startedAt - cache.at < kGuideReuseMs)
            co_return cache.guide;
    }

    sablewave_guide::GuideCut cut;
    cut.now = Clock::instance().wallNow().toSecsSinceEpoch();
    cut.archive = std::move(archive);
    cut.wanted = std::move(wanted);

    GuideMap guide;
    // The document is cut as it arrives, on the network thread, and never held whole.
    // The scanner and what it holds are let go of on a worker or that thread.
    auto scanner = std::make_shared<sablewave_guide::GuideScanner>(std::move(cut));
    try {
        const QUrl address = originUrl("/xmltv.php?username=" + encodeQueryField(user)
                                       + "&password=" + encodeQueryField(password));
        HttpOptions options;
        options.deadline = kGuideDeadline;
        options.redirects = Redirects::SameOrigin; // the query carries the password
        options.maxBytes = kGuideMaxBytes;
        options.onNetworkThread = true; // hundreds of MB, often gzip: kept off the UI loop
        options.onBody = [scanner](QByteArrayView piece) { scanner->feed(piece); };
        HttpResponse response = co_await client().get(address, options);
        options.onBody = nullptr;
        if (response.status == 200) {
            // Only what is left after the last piece is read, on a worker (the cut's
            // tables are handed over there). A transfer that failed partway never gets
            // here: nothing of it is published.
            std::pair<GuideMap, std::size_t> cutDone = co_await runOnWorker(&finishCut, scanner);
            guide = std::move(cutDone.first);
            qCDebug(lcApi) << "guide cut:" << guide.size() << "channels";
            if (cutDone.second)
                qCWarning(lcApi) << "guide cut: programmes past the bounds dropped:" << cutDone.second;
        } else {
            qCDebug(lcApi) << "guide document not read: status" << response.status;
        }
    } catch (const std::exception &error) {
        qCDebug(lcApi) << "guide fetch failed:" << error.what();
    }
    releaseOnWorker(std::move(scanner));
    // The guide it replaces may be the last hold on a large tree: let go of it on a worker.
    releaseOnWorker(std::exchange(cachedGuide(), CachedGuide{guide, user, startedAt, true}));
    co_return guide;
}

QCoro::Task<ChannelList> SablewaveBackend::playlistRecords(QString user, QString password)
{
    const QUrl address = api(user, password, {{QStringLiteral("action"), QStringLiteral("get_live_streams")}});
    Json streams = co_await get(address);
    if (!streams.isArray()) {
        releaseOnWorker(std::move(streams));
        co_return makeChannelList({});
    }

    co_await loadServerInfo(user, password);

    // Tens of thousands of streams: read on a worker (a shared copy of the list).
    GuideAsk ask = co_await runOnWorker(&guideAsk, Json(streams));
    GuideMap entries = co_await guide(user, password, std::move(ask.archive), std::move(ask.wanted));

    QString liveFormat = LocalStorage::getLiveFormat().value_or(QString());
    if (liveFormat.isEmpty())
        liveFormat = QStringLiteral("ts");
    // The streams and the guide are moved to the worker and let go of there.
    co_return co_await runOnWorker(&buildChannels, std::move(streams), std::move(entries),
                                   sablewave_logic::encodedOrigin(), std::move(user), std::move(password),
                                   std::move(liveFormat));
}

QCoro::Task<Json> SablewaveBackend::playlist(QString user, QString password)
{
    ChannelList channels = co_await playlistRecords(std::move(user), std::move(password));
    co_return co_await runOnWorker(&channelsJson, std::move(channels));
}

Json SablewaveBackend::channelsReply(const ChannelList &channels)
{
    Json::Array maps;
    if (channels) {
        maps.reserve(channels->size());
        for (const ListModelPtr &channel : *channels)
            maps.push_back(channel->toJson());
    }
    return Json(std::move(maps));
}

} // namespace lunor
