#pragma once
// A change signal without data for the local store's history: recently watched
// items, resume points and channel open counts. The local store notifies it; the
// rails that show that history listen while they live.

#include <QObject>

namespace lunor {

class LocalStorageNotifier final : public QObject
{
    Q_OBJECT

public:
    // The one instance, created on first use and kept for the whole run.
    static LocalStorageNotifier &instance();

    // Tells every listener, synchronously, in the order they connected.
    void notify() { Q_EMIT changed(); }

Q_SIGNALS:
    void changed();

private:
    LocalStorageNotifier() = default;
};

} // namespace lunor
