// "/api/get-playlist": the panel's live streams as channel maps with finished stream
// addresses and the guide entries of the window around now, sorted by number.

#include "services/local_storage.h"
#include "services/sablewave_backend.h"
#include "services/sablewave_guide.h"
#include "services/sablewave_logic.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/http.h"
#include "utils/log.h"
#include "utils/worker.h"

#include <QRegularExpression>

#include <algorithm>
#include <iterator>
#include <optional>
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

// A channel record with its place in the list.
struct Row {
    qint64 number;
    ListModelPtr channel;
};

// Streams per slice of the channel records built on one worker.
constexpr std::size_t kStreamsPerSlice = 8192;

// The channel records of streams [from, to), in the panel's order.
std::vector<Row> channelRows(Json streams, GuideMap guide, std::size_t from, std::size_t to, QByteArray origin,
                             QString user, QString password, QString liveFormat)
{
    std::vector<Row> rows;
    rows.reserve(to - from);
    for (std::size_t i = from; i < to; ++i) {
        const Json &stream = streams.items()[i];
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
    return rows;
}

// The slices' records, in the panel's order, then sorted by number (stable).
ChannelList sortedList(std::vector<std::vector<Row>> slices)
{
    std::vector<Row> rows;
    std::size_t count = 0;
    for (const std::vector<Row> &slice : slices)
        count += slice.size();
    rows.reserve(count);
    for (std::vector<Row> &slice : slices)
        std::move(slice.begin(), slice.end(), std::back_inserter(rows));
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

sablewave_guide::GuideMap finishCut(std::shared_ptr<sablewave_guide::GuideCutThread> cut)
{
    return cut->finish();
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

namespace {

// The guide document's transfer, each piece handed to `cut` as it arrives (the
// guide client's network thread receives and decodes it, the cut's own thread cuts it
// meanwhile; it is never held whole). Its status, or 0 when it failed.
QCoro::Task<int> transferGuide(std::shared_ptr<sablewave_guide::GuideCutThread> cut, QString user,
                               QString password)
{
    int status = 0;
    try {
        const QUrl address = SablewaveBackend::originUrl(
            "/xmltv.php?username=" + SablewaveBackend::encodeQueryField(user)
            + "&password=" + SablewaveBackend::encodeQueryField(password));
        HttpOptions options;
        options.deadline = SablewaveBackend::kGuideDeadline;
        options.redirects = Redirects::SameOrigin; // the query carries the password
        options.maxBytes = SablewaveBackend::kGuideMaxBytes;
        options.onNetworkThread = true; // hundreds of MB, often gzip: kept off the UI loop
        options.onBody = [cut](QByteArrayView piece) { cut->feed(piece); };
        const HttpResponse response = co_await SablewaveBackend::guideClient().get(address, options);
        status = response.status;
    } catch (const std::exception &error) {
        qCDebug(lcApi) << "guide fetch failed:" << error.what();
    }
    // What the cut still holds is let go of off the UI thread.
    releaseOnWorker(std::move(cut));
    co_return status;
}

// The guide asked for before the channels it is for are known, so that its transfer
// and cut run while the live list is read: the cut holds what it reads until cut()
// tells it the guide ids the list wants and their catch-up days. A guide fetched for
// the same user in the last 20 minutes is reused instead. Dropped without cut(), the
// transfer goes on to its end with nothing kept, and nothing of it is reused.
class PendingGuide
{
public:
    PendingGuide(QString user, QString password)
        : m_user(std::move(user))
        , m_startedAt(Clock::instance().monotonicMs())
    {
        const CachedGuide &cache = cachedGuide();
        if (cache.held && cache.user == m_user && m_startedAt - cache.at < SablewaveBackend::kGuideReuseMs) {
            m_reused = cache.guide;
            return;
        }
        sablewave_guide::GuideCut cut;
        cut.now = Clock::instance().wallNow().toSecsSinceEpoch();
        cut.channelsLater = true;
        m_cut = std::make_shared<sablewave_guide::GuideCutThread>(std::move(cut));
        m_transfer.emplace(transferGuide(m_cut, m_user, std::move(password)));
    }

    ~PendingGuide()
    {
        if (!m_transfer)
            return;
        m_cut->tell({}, QSet<QString>()); // nothing wanted: the cut holds nothing more
        releaseOnWorker(std::move(m_cut));
        detach(std::move(*m_transfer), "guide not wanted");
    }

    PendingGuide(const PendingGuide &) = delete;
    PendingGuide &operator=(const PendingGuide &) = delete;

    // The guide of these channels (all, without `wanted`); once. Kept for reuse,
    // whatever it is: a failed fetch is an empty guide for the next 20 minutes.
    QCoro::Task<GuideMap> cut(QHash<QString, qint64> archive, std::optional<QSet<QString>> wanted)
    {
        if (!m_transfer)
            co_return std::exchange(m_reused, {});
        m_cut->tell(std::move(archive), std::move(wanted));
        QCoro::Task<int> transfer = std::move(*m_transfer);
        m_transfer.reset();
        const int status = co_await std::move(transfer);
        GuideMap guide;
        if (status == 200) {
            // What is still queued is cut on a worker, not on the calling thread. A
            // transfer that failed partway never gets here: nothing of it is published.
            guide = co_await runOnWorker(&finishCut, m_cut);
            qCDebug(lcApi) << "guide cut:" << guide.size() << "channels";
            if (const std::size_t dropped = m_cut->dropped())
                qCWarning(lcApi) << "guide cut: programmes past the bounds dropped:" << dropped;
        } else if (status != 0) {
            qCDebug(lcApi) << "guide document not read: status" << status;
        }
        releaseOnWorker(std::move(m_cut));
        // The guide it replaces may be the last hold on a large tree: let go of it on a worker.
        releaseOnWorker(std::exchange(cachedGuide(), CachedGuide{guide, m_user, m_startedAt, true}));
        co_return guide;
    }

private:
    QString m_user;
    qint64 m_startedAt;
    GuideMap m_reused;
    std::shared_ptr<sablewave_guide::GuideCutThread> m_cut;
    std::optional<QCoro::Task<int>> m_transfer;
};

// Whether a body's first character (after a byte order mark and white space) opens a
// JSON list.
bool startsAsList(QByteArrayView body)
{
    if (body.startsWith("\xEF\xBB\xBF"))
        body = body.sliced(3);
    for (const char c : body) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            return c == '[';
    }
    return false;
}

} // namespace

QCoro::Task<QHash<QString, EpgList>> SablewaveBackend::guide(QString user, QString password,
                                                          QHash<QString, qint64> archive,
                                                          std::optional<QSet<QString>> wanted)
{
    PendingGuide pending(std::move(user), std::move(password));
    co_return co_await pending.cut(std::move(archive), std::move(wanted));
}

QCoro::Task<ChannelList> SablewaveBackend::playlistRecords(QString user, QString password)
{
    // The guide takes longest, and its cut need not wait for the list it is cut for: it
    // is asked for as soon as the stream list is in and looks like a list, and cut
    // while the list is read. Nothing else is asked when the answer is not a list.
    std::optional<PendingGuide> pendingGuide;
    const auto received = [&](const HttpResponse &answer) {
        if (startsAsList(answer.body))
            pendingGuide.emplace(user, password);
    };
    const QUrl address = api(user, password, {{QStringLiteral("action"), QStringLiteral("get_live_streams")}});
    Json streams = co_await get(address, received);
    if (!streams.isArray()) {
        releaseOnWorker(std::move(streams));
        co_return makeChannelList({});
    }

    co_await loadServerInfo(user, password);

    // Tens of thousands of streams: read on a worker (a shared copy of the list).
    GuideAsk ask = co_await runOnWorker(&guideAsk, Json(streams));
    if (!pendingGuide)
        pendingGuide.emplace(user, password);
    GuideMap entries = co_await pendingGuide->cut(std::move(ask.archive), std::move(ask.wanted));

    QString liveFormat = LocalStorage::getLiveFormat().value_or(QString());
    if (liveFormat.isEmpty())
        liveFormat = QStringLiteral("ts");
    // Slices of the records are built on several workers at once (they only read the
    // streams and the guide), then put back in the panel's order and sorted.
    const QByteArray origin = sablewave_logic::encodedOrigin();
    const std::size_t count = streams.size();
    std::vector<std::vector<Row>> slices;
    {
        std::vector<QCoro::Task<std::vector<Row>>> building;
        for (std::size_t from = 0; from < count; from += kStreamsPerSlice)
            building.push_back(runOnWorker(&channelRows, streams, entries, from,
                                           std::min(count, from + kStreamsPerSlice), origin, user, password,
                                           liveFormat));
        for (QCoro::Task<std::vector<Row>> &slice : building) {
            std::vector<Row> rows = co_await slice;
            slices.push_back(std::move(rows));
        }
    }
    // The streams and the guide are let go of on a worker.
    releaseOnWorker(std::move(streams));
    releaseOnWorker(std::move(entries));
    co_return co_await runOnWorker(&sortedList, std::move(slices));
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
