#pragma once
// What the channel-list and film-list notifiers share: the error and loaded flags and
// the one change signal. Each notifier adds its own list.
//
// A plain change notifier: every operation notifies, listeners run synchronously in
// the order they connected (direct connections), on the UI thread.

#include <QObject>

#include <memory>

namespace lunor {

class ListNotifier : public QObject
{
    Q_OBJECT
    // The last foreground fetch failed.
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    // A list has been published since the last reset.
    Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY changed)
    // A list is held (it may be empty).
    Q_PROPERTY(bool hasList READ hasList NOTIFY changed)
    // Entries of the held list; 0 without one.
    Q_PROPERTY(int count READ count NOTIFY changed)

public:
    bool hasError() const { return m_hasError; }
    bool isLoaded() const { return m_isLoaded; }
    virtual bool hasList() const = 0;
    virtual int count() const = 0;

    // The last fetch failed: the error flag is set; the list and the loaded flag stay.
    Q_INVOKABLE void setError();
    // Back to the start: no list, no error, not loaded. Notifies even when already so.
    Q_INVOKABLE void reset();

Q_SIGNALS:
    void changed();

protected:
    explicit ListNotifier(QObject *parent = nullptr) : QObject(parent) {}
    // After the derived class stored a new list: clears the error, marks loaded,
    // notifies.
    void published();
    virtual void dropList() = 0;
    // Lets go of a list that is no longer held. Freeing 150,000 films or a playlist
    // with a million guide entries takes long enough to stall the UI, so the last
    // reference is dropped on a worker thread (the records are plain data).
    static void releaseOffThread(std::shared_ptr<const void> list);

private:
    bool m_hasError = false;
    bool m_isLoaded = false;
};

} // namespace lunor
