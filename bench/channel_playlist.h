#pragma once
// The large playlist the channel benchmarks share: `count` channels whose guide is what
// the adapter keeps of a 7-day panel guide (half-hour programmes from an hour ago to a
// day ahead; every tenth channel with a 2-day archive keeps those days too), 40
// categories, numbers 1..count, and 500 favourite channels in a store of its own.

#include "bench_loop.h"

#include "model/list.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "platform/secure_store.h"
#include "providers/list_provider.h"
#include "services/local_storage.h"
#include "utils/async.h"
#include "utils/clock.h"

#include <QTemporaryDir>

#include <memory>

namespace lunor::bench {

inline constexpr qint64 kHalfHourMs = 1'800'000;
inline constexpr int kPlaylistCategories = 40;

// A secure store that has nothing (the benchmarks need no token).
class EmptyKeyring final : public platform::SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString, QString) override { co_return std::nullopt; }
    QCoro::Task<> write(QString, QString, QString) override { co_return; }
    QCoro::Task<> remove(QString, QString) override { co_return; }
};

struct Playlist
{
    ChannelList channels;
    std::size_t entries = 0;
};

inline Playlist makePlaylist(int count)
{
    const qint64 now = Clock::instance().wallNowMs();
    const qint64 grid = now - now % kHalfHourMs;
    // One set of texts for every channel (as the parser shares equal titles).
    QList<QString> titles;
    for (int i = 0; i < 48; ++i)
        titles << QStringLiteral("Programme %1 & friends").arg(i);
    Playlist out;
    ChannelVector channels;
    channels.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const bool archive = i % 10 == 0;
        const int category = i % kPlaylistCategories;
        auto channel = std::make_shared<ListModel>(ListModel::fromJson(Json::object({
            {"id", Json(QString::number(100000 + i))},
            {"channel_name", Json(QStringLiteral("Channel %1 %2").arg(i).arg(category % 3 ? "News" : "Sport"))},
            {"channel_number", Json(QString::number(i + 1))},
            {"channel_url", Json(QStringLiteral("http://panel.test/live/u/p/%1.ts").arg(100000 + i))},
            {"category_id", Json(QString::number(category))},
            {"tv_archive_days", Json(archive ? 2 : 0)},
        })));
        const qint64 from = archive ? grid - 2 * 48 * kHalfHourMs : grid - 2 * kHalfHourMs;
        const qint64 to = grid + 48 * kHalfHourMs;
        std::vector<EPG> entries;
        entries.reserve(size_t((to - from) / kHalfHourMs));
        for (qint64 t = from; t < to; t += kHalfHourMs)
            entries.emplace_back(QString::number(t / 1000), QString::number((t + kHalfHourMs) / 1000),
                                 titles[int((t / kHalfHourMs) % 48)]);
        out.entries += entries.size();
        channel->setEpg(std::move(entries));
        channels.push_back(std::move(channel));
    }
    out.channels = makeChannelList(std::move(channels));
    return out;
}

// The store, the platform services and the published playlist, made once per run.
class Environment
{
public:
    static Environment &get()
    {
        static Environment env;
        return env;
    }
    // The playlist of `count` channels, published (made again when the count changes).
    const Playlist &playlist(int count)
    {
        if (m_count != count) {
            ListProvider::instance().reset();
            m_playlist = Playlist();
            m_playlist = makePlaylist(count);
            m_count = count;
            ListProvider::instance().updateListModel(m_playlist.channels);
        }
        return m_playlist;
    }

private:
    Environment()
    {
        ensureApplication();
        auto &registry = platform::Registry::instance();
        registry.provide<platform::Preferences>(platform::createSqlitePreferences());
        registry.provide<platform::SecureStore>(std::make_shared<EmptyKeyring>());
        blockingWait(LocalStorage::init(m_store.path()));
        // 500 favourite channels.
        QStringList ids;
        for (int i = 0; i < 500; ++i)
            ids << QString::number(100000 + i * 97);
        blockingWait(LocalStorage::setFavourites(QStringLiteral("live"), QSet<QString>(ids.begin(), ids.end())));
    }

    QTemporaryDir m_store;
    Playlist m_playlist;
    int m_count = 0;
};

} // namespace lunor::bench
