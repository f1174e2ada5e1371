// The wake lock over the session bus: one Inhibit on the freedesktop ScreenSaver
// interface while any owner holds the lock, one UnInhibit when the last owner lets go.
// Without a session bus or a screen saver service the holds are still counted, and
// nothing is sent.

#include "platform/linux_services.h"
#include "platform/services.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QSet>

#include <algorithm>
#include <optional>

namespace lunor::platform {

namespace {

constexpr const char *kService = "org.freedesktop.ScreenSaver";
constexpr const char *kPath = "/org/freedesktop/ScreenSaver";
constexpr const char *kInterface = "org.freedesktop.ScreenSaver";

class DbusWakeLock final : public WakeLock {
public:
    void enable(const QString &owner) override
    {
        const bool first = m_owners.isEmpty();
        m_owners.insert(owner);
        if (first && !m_owners.isEmpty())
            inhibit();
    }

    void disable(const QString &owner) override
    {
        if (!m_owners.remove(owner) || !m_owners.isEmpty())
            return;
        unInhibit();
    }

    bool enabled() const override { return !m_owners.isEmpty(); }

private:
    void inhibit()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                           QString::fromLatin1(kInterface), QStringLiteral("Inhibit"));
        call << QStringLiteral("Lunor Live") << QStringLiteral("Playing video");
        ++m_generation;
        const quint64 generation = m_generation;
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [this, generation, alive = m_alive](QDBusPendingCallWatcher *w) {
                             w->deleteLater();
                             QDBusPendingReply<uint> reply = *w;
                             if (!*alive || reply.isError())
                                 return;
                             if (generation == m_generation && !m_owners.isEmpty()) {
                                 m_cookie = reply.value();
                             } else {
                                 // Let go while the call was out: give the cookie back.
                                 sendUnInhibit(reply.value());
                             }
                         });
    }

    void unInhibit()
    {
        ++m_generation;
        if (m_cookie)
            sendUnInhibit(*std::exchange(m_cookie, std::nullopt));
    }

    static void sendUnInhibit(uint cookie)
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                           QString::fromLatin1(kInterface), QStringLiteral("UnInhibit"));
        call << cookie;
        bus.asyncCall(call);
    }

    QSet<QString> m_owners;
    std::optional<uint> m_cookie;
    quint64 m_generation = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

public:
    ~DbusWakeLock() override { *m_alive = false; }
};

// The application's own brightness: a dim layer the views draw from `brightness()`.
// 1.0 is the system's level (no dimming); it cannot brighten beyond it.
class OverlayBrightness final : public ScreenBrightness {
public:
    double brightness() const override { return m_level; }
    void setBrightness(double level) override { m_level = std::clamp(level, 0.0, 1.0); }
    void reset() override { m_level = 1.0; }

private:
    double m_level = 1.0;
};

} // namespace

std::shared_ptr<WakeLock> createDbusWakeLock()
{
    return std::make_shared<DbusWakeLock>();
}

std::shared_ptr<ScreenBrightness> createOverlayBrightness()
{
    return std::make_shared<OverlayBrightness>();
}

} // namespace lunor::platform
