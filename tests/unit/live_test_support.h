#pragma once
// Shared by the live-channel unit tests: channels and guide entries placed around the
// virtual clock's now, a navigator without a host whose routes the test closes by
// hand, and a recorder of the pushed routes.

#include "model/list.h"
#include "platform/ui/navigator.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <QCoreApplication>
#include <QString>

#include <ctime>
#include <memory>
#include <vector>

namespace lunor::test::live {

inline constexpr qint64 kMinuteMs = 60'000;
inline constexpr qint64 kHourMs = 60 * kMinuteMs;

// A guide entry from `startOffset` to `stopOffset` milliseconds from the clock's now.
inline EPG entryAround(qint64 startOffset, qint64 stopOffset, const QString &title = QStringLiteral("Show"))
{
    const qint64 now = Clock::instance().wallNowMs();
    return EPG(QString::number(now + startOffset), QString::number(now + stopOffset), title);
}

struct ChannelSpec
{
    QString id;
    QString name;
    QString number;
    QString category;
    int archiveDays = 0;
    QString url = QStringLiteral("http://panel.test/live/u/p/1.ts");
};

inline ListModelPtr makeChannel(const ChannelSpec &spec, std::vector<EPG> entries = {})
{
    auto channel = std::make_shared<ListModel>(ListModel::fromJson(Json::object({
        {"id", Json(spec.id)},
        {"channel_name", Json(spec.name)},
        {"channel_number", Json(spec.number)},
        {"channel_url", Json(spec.url)},
        {"category_id", Json(spec.category)},
        {"tv_archive_days", Json(spec.archiveDays)},
    })));
    channel->setEpg(std::move(entries));
    return channel;
}

// A plain screen route (what a test stacks under the routes it watches).
inline ui::Route *screenRoute(const QString &screen)
{
    ui::Route::Spec spec;
    spec.source = QUrl(QStringLiteral("qrc:/test/") + screen);
    spec.screen = screen;
    spec.name = screen;
    return new ui::Route(std::move(spec));
}

// The local time zone fixed for a test (POSIX TZ text), put back afterwards.
class ScopedZone
{
public:
    explicit ScopedZone(const char *zone)
        : m_previous(qgetenv("TZ"))
        , m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedZone()
    {
        if (m_had)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }
    ScopedZone(const ScopedZone &) = delete;
    ScopedZone &operator=(const ScopedZone &) = delete;

private:
    QByteArray m_previous;
    bool m_had;
};

inline void settleEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace lunor::test::live
