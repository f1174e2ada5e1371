#pragma once
// ConnectivityNotifier: the application-wide offline flag.
//
// Service calls report here whether the panel answered (reportSuccess) or a request
// failed below the adapter (reportFailure); the offline banner and the catalogue
// listen to offlineChanged. The reachability probes join later; for now the flag
// follows the service calls alone.

#include <QObject>

namespace lunor {

class ConnectivityNotifier : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool offline READ isOffline NOTIFY offlineChanged)

public:
    static ConnectivityNotifier &instance();

    bool isOffline() const { return m_offline; }

    // A service call was answered: clears the flag.
    void reportSuccess();
    // A service call failed below the adapter (time-out, socket, undecodable answer).
    void reportFailure();

#ifdef LUNOR_TESTING
    void resetForTests();
#endif

signals:
    void offlineChanged(bool offline);

private:
    ConnectivityNotifier() = default;
    void setOffline(bool offline);

    bool m_offline = false;
};

} // namespace lunor
