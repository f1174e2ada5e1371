#pragma once
// Favourites: the viewer's favourite live channels, films and series.
//
// The sets live on the device (LocalStorage, "fav_<kind>") and are mirrored to the
// panel's favourites extension: every change is pushed 2 s after the last one, and
// after each sign-in the device merges its sets with the server's once (the first
// merge on a device unites both; every later one makes the device a mirror of the
// server). `Favourites` is the change notifier screens call and listen to.
//
// A server reply is only used when it really is the server's sets: status 2xx and a
// JSON object whose kinds are arrays. Anything else (an error page, a truncated body,
// a failed request) leaves the device's sets as they are and uploads nothing.
// Pushes go out only when the stored sets were last merged with the signed-in
// account's server sets, so a device never overwrites an account's server sets with
// lists it has not reconciled with them (another account's after a change of account,
// or sets made before the first merge). The store keeps which account that was
// ("fav_synced_user", a hash of the user name).
//
// A change the panel has not accepted is never lost: a toggle leaves a stored mark
// ("fav_unpushed", the same hash) that only a push the panel accepts clears: status
// 2xx with a JSON object that is not {"status":"err"}, or with no body at all. An
// error page, a body that is not a JSON object (a truncated one) or a 2xx error reply
// is a refusal. While it is set for the signed-in account, a sync keeps the device's sets
// instead of mirroring the server's and pushes them; so a failed push survives the
// next start and its sync, and reaches the panel with the next push that succeeds.

#include "utils/async.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <QCoroTask>

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace lunor {

// The three id sets, each in insertion order without repeats.
struct FavSets
{
    QStringList live;
    QStringList movie;
    QStringList series;

    static inline const QStringList kKinds{QStringLiteral("live"), QStringLiteral("movie"), QStringLiteral("series")};

    QStringList &ofKind(const QString &kind);
    const QStringList &ofKind(const QString &kind) const;

    // {"live": [...], "movie": [...], "series": [...]}, each kind's ids sorted by text.
    Json toJson() const;
    // The sets of a JSON value: for each kind an array gives its elements as text (the
    // number 42 gives "42"); anything else gives an empty set, as does a value that is
    // not an object. Other keys are ignored.
    static FavSets fromJson(const Json &value);
    // Whether a server reply is a set of favourites: an object holding at least one of
    // the kinds, and every kind it holds an array.
    static bool isServerSets(const Json &value);

    // Per kind, the same ids in any order.
    friend bool operator==(const FavSets &a, const FavSets &b);
};

namespace favourites_logic {
// Per kind: with `unite`, the server's ids in their order followed by the local ids not
// among them; without, a copy of the server's set.
FavSets mergeFavourites(const FavSets &server, const FavSets &local, bool unite);
} // namespace favourites_logic

class Favourites final : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kPushDelay{2000};
    // Preference key: a hash of the user name whose server sets were merged last.
    static constexpr const char *kSyncedUserKey = "fav_synced_user";
    // Preference key: a hash of the user name whose changes the panel has not accepted.
    static constexpr const char *kUnpushedKey = "fav_unpushed";

    // The one instance, created on first use and kept for the whole run.
    static Favourites &instance();

    // Whether `id` is among the stored favourites of `kind`.
    bool isFav(const QString &kind, const QString &id) const;
    // Adds the id when absent, removes it when present; stores, notifies, and schedules
    // a push. True when it was added. Throws for an unknown kind or a failed write.
    QCoro::Task<bool> toggle(QString kind, QString id);
    // What a sync came to, as error words (the service's words: the panel's error
    // word, "network" for a failed request or a body that is not a JSON object,
    // "server" for any other reply, "reset" when the account changed meanwhile).
    struct SyncOutcome {
        std::optional<QString> readError; // none: the server's sets were read and merged
        std::optional<QString> pushError; // none: the merge's push was taken, or none was needed
    };
    // Merges the device's sets with the signed-in account's server sets. Never fails.
    QCoro::Task<SyncOutcome> sync();
    // Sends the device's sets to the server now. Never fails: answers the error word
    // (as a sync's) when the panel did not take them, none otherwise (also when
    // nothing was sent).
    QCoro::Task<std::optional<QString>> pushNow();

    // False for the rest of the run once the panel turned out to have no favourites
    // extension.
    bool serverEnabled() const { return m_serverEnabled; }
    // Whether a push is waiting for its delay to pass.
    bool pushPending() const { return m_pushTimer.isActive(); }

    // The push the timer started last (an empty handle when none has): a program that
    // ends soon after a change awaits it.
    SharedTask<std::optional<QString>> lastTimedPush() const { return m_lastTimedPush; }

#ifdef LUNOR_TESTING
    void resetForTests();
#endif

Q_SIGNALS:
    void changed();

private:
    Favourites() = default;

    void schedulePush();
    // The three stored sets.
    static FavSets local();
    // Whether the stored sets were last merged with the signed-in account's.
    static bool mergedForSignedInUser();
    // Whether the stored sets hold changes of the signed-in account that the panel has
    // not accepted.
    static bool unpushedForSignedInUser();

    Timer m_pushTimer;
    // Counts the changes of this run: a push clears the stored mark only when no
    // change came while it was under way.
    quint64 m_changes = 0;
    bool m_serverEnabled = true;
    SharedTask<std::optional<QString>> m_lastTimedPush;
};

} // namespace lunor
