#pragma once
// What the offline banner shows: the connectivity watch's offline flag, mirrored for
// QML (OfflineState.offline). The entry routine connects it to the watch.

#include <QObject>

namespace lunor {

class OfflineState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool offline READ offline NOTIFY offlineChanged)
public:
    static OfflineState &instance();
    bool offline() const { return m_offline; }
    void setOffline(bool offline);

Q_SIGNALS:
    void offlineChanged();

private:
    bool m_offline = false;
};

} // namespace lunor
