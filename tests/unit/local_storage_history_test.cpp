// LocalStorage's histories and user lists over a real SQLite preference file in a
// throw-away folder, an in-memory secure store of our own and the virtual clock.

#include "providers/local_storage_notifier.h"
#include "services/local_storage.h"
#include "services/sablewave_backend.h"
#include "utils/async.h"
#include "utils/clock.h"

#include "platform/preferences.h"
#include "platform/registry.h"
#include "platform/secure_store.h"

#include <QCoroTask>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTime>

#include "support/memory_secure_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace lunor;
using platform::PreferenceError;
using platform::Registry;
using platform::SecureStore;

namespace {


// Counts LocalStorageNotifier's notifications while alive.
struct NotificationCount {
    // The lambda captures this object's address, so a counter must stay where it was made: a copy
    // would share the connection while the lambda kept counting in the original. The member order
    // matters too: count is set to 0 before the connection exists.
    NotificationCount()
        : connection(QObject::connect(&LocalStorageNotifier::instance(), &LocalStorageNotifier::changed,
                                      [this] { ++count; }))
    {
    }
    // The notifier is a process-wide instance that outlives the counter. Without the disconnect,
    // its next signal would write through a dangling pointer.
    ~NotificationCount() { QObject::disconnect(connection); }
    int count = 0;
    QMetaObject::Connection connection;
};

// Runs SQL on the preference file through a connection of its own.
void rawSql(const QString &file, const QStringList &statements)
{
    // A named connection leaves Qt's default one alone. The name can be used again in a later call
    // because it is removed at the end.
    const QString name = QStringLiteral("history-test-raw");
    {
        // The inner block is needed: the database handle and its queries must be gone before
        // removeDatabase(), or Qt finds the connection still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        // ASSERT_TRUE leaves just this helper, not the test that called it, and compiles here
        // because the function returns void.
        ASSERT_TRUE(db.open());
        for (const QString &sql : statements) {
            QSqlQuery query(db);
            // Qt's SQLite driver runs one statement per exec(), so callers pass a list instead of
            // one text joined with semicolons.
            ASSERT_TRUE(query.exec(sql)) << qPrintable(query.lastError().text());
        }
    }
    QSqlDatabase::removeDatabase(name);
}

// Keeps the order of the records, so comparing the result checks the order of a history as well as
// its content.
QStringList ids(const QList<TextRecord> &records)
{
    QStringList out;
    for (const TextRecord &record : records)
        out.append(record.value(QStringLiteral("id")));
    return out;
}

// Used where the order of resume points is not what a test checks. The list is taken by value, so
// the caller's own stays as it was.
QList<VodPosition> sortedById(QList<VodPosition> points)
{
    std::sort(points.begin(), points.end(), [](const VodPosition &a, const VodPosition &b) { return a.id < b.id; });
    return points;
}

// Has an explicit port, so the stream addresses below also test that the port survives masking and
// restoring.
const QString kOrigin = QStringLiteral("https://panel.example:8443");

// A stream address as the adapter builds it.
QString streamUrl(const char *kind, const QString &user, const QString &password, const QString &tail)
{
    return kOrigin + u'/' + QLatin1String(kind) + u'/' + QString::fromLatin1(SablewaveBackend::encodePathComponent(user))
           + u'/' + QString::fromLatin1(SablewaveBackend::encodePathComponent(password)) + u'/' + tail;
}

// Gives each test a new folder and a new clock, as GoogleTest builds a fresh fixture per test. The
// registry, the clock instance and LocalStorage are shared by the whole process, so SetUp replaces
// or resets them and TearDown puts the earlier providers back.
class HistoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
        // folder.
        ASSERT_TRUE(m_tmp.isValid());
        // The current providers must be read before the next lines replace them, or TearDown would
        // have nothing to restore.
        m_previousSecure = Registry::instance().get<SecureStore>();
        m_previousPrefs = Registry::instance().get<platform::Preferences>();
        Registry::instance().provide<SecureStore>(std::make_shared<lunor::test::MemorySecureStore>());
        Registry::instance().provide<platform::Preferences>(platform::createSqlitePreferences());
        // The clock and both providers are in place before LocalStorage opens, so what it does
        // from then on uses the test's own.
        Clock::setInstance(m_clock);
        // LocalStorage is used through static functions, so what an earlier test left in it could
        // otherwise show up here.
        LocalStorage::resetForTests();
        open();
    }
    void TearDown() override
    {
        // LocalStorage is reset while the test's clock and providers are still installed, and they
        // are swapped back afterwards. The folder is deleted later still, when m_tmp is destroyed.
        LocalStorage::resetForTests();
        Clock::setInstance(nullptr);
        Registry::instance().provide<SecureStore>(m_previousSecure);
        Registry::instance().provide<platform::Preferences>(m_previousPrefs);
    }

    // A subfolder that nothing here creates: the first open() hands init() a path that does not
    // exist yet.
    QString dir() const { return m_tmp.filePath(QStringLiteral("store")); }
    // Must be the file LocalStorage really uses. With another name SQLite would create an empty
    // database, and the triggers of refuseWrites() would fail for lack of the table.
    QString prefFile() const { return QDir(dir()).filePath(QStringLiteral("preferences.sqlite")); }
    // Waits for the coroutine to finish, so a test can use the storage on its next line.
    void open() { blockingWait(LocalStorage::init(dir())); }
    // Stands for a restart of the program: the folder stays, so what is read afterwards must come
    // from disk. The secure store in the registry also stays, so a signed-in user is still signed
    // in.
    void reopen()
    {
        LocalStorage::resetForTests();
        open();
    }
    static void signIn(const QString &user, const QString &password)
    {
        // Signing in again replaces the account. The tests use this to see how stored addresses
        // read for another user or after a new password.
        blockingWait(LocalStorage::setToken(SablewaveBackend::token(user, password)));
    }
    // Sets the local wall time.
    void setLocalTime(QDate date, QTime time)
    {
        // The date and time are read in the machine's zone and then converted to UTC for the
        // clock, so tests about local days do not depend on where they run.
        m_clock->setWallTime(QDateTime(date, time, Qt::LocalTime).toUTC());
    }
    // Whether any file of the store holds `needle`.
    bool storeContains(const QByteArray &needle) const
    {
        // Walks the whole folder, hidden files and subfolders included, so SQLite's side files
        // such as a journal or write-ahead log are searched as well as the database.
        QDirIterator it(dir(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            // Compares raw bytes, so the needle must be given in the encoding to look for. A file
            // that cannot be opened counts as not holding it.
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
                return true;
        }
        return false;
    }
    // Makes later writes to the preference table fail. Triggers live in the database file, so they
    // also bind the connection LocalStorage already has open. There is no way back within a test:
    // whatever it needs stored must be written before this call.
    void refuseWrites()
    {
        QStringList triggers;
        // SQLite takes one event per trigger, hence three of them. Both %1 marks get the event, as
        // in refuse_INSERT BEFORE INSERT. The triggers run per row, so a DELETE that matches no
        // row is not refused.
        for (const char *event : {"INSERT", "UPDATE", "DELETE"})
            triggers.append(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %1 ON preferences "
                                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                .arg(QLatin1String(event)));
        rawSql(prefFile(), triggers);
    }

    // Shared with the Clock singleton, so moving it here moves the time LocalStorage sees. It
    // stands still in between, which lets tests compare stamps exactly.
    std::shared_ptr<VirtualClock> m_clock = std::make_shared<VirtualClock>();
    QTemporaryDir m_tmp;

private:
    std::shared_ptr<SecureStore> m_previousSecure;
    std::shared_ptr<platform::Preferences> m_previousPrefs;
};

RecentlyWatchedItem item(const QString &id, bool isLive = true, const QString &name = QStringLiteral("Name"))
{
    return RecentlyWatchedItem{id, name, QStringLiteral("https://cdn.example/") + id + QStringLiteral(".ts"),
                               QStringLiteral("https://img.example/") + id + QStringLiteral(".png"), isLive};
}

// ---------------------------------------------------------------------------------
// Recently watched

TEST_F(HistoryTest, ReAddingMovesAnEntryToTheFrontWithANewTimestamp)
{
    // Created before the first addition, so the 4 expected below is three additions plus the
    // repeated one.
    NotificationCount notified;
    for (const char *id : {"a", "b", "c"}) {
        blockingWait(LocalStorage::addRecentlyWatched(item(QString::fromLatin1(id))));
        // Gives the entries different stamps: a at the start, b and c one and two minutes later,
        // and the repeated a at three minutes.
        m_clock->advance(std::chrono::minutes(1));
    }
    EXPECT_EQ(ids(LocalStorage::getRecentlyWatched()), (QStringList{"c", "b", "a"}));
    // The list runs from newest to oldest, so last() is "a" with its first stamp.
    const QString firstStamp = LocalStorage::getRecentlyWatched().last().value(QStringLiteral("timestamp"));

    // Changes the name and the live flag as well, to show that the old entry is replaced and not
    // just moved.
    blockingWait(LocalStorage::addRecentlyWatched(item(QStringLiteral("a"), false, QStringLiteral("Renamed"))));
    const QList<TextRecord> entries = LocalStorage::getRecentlyWatched();
    EXPECT_EQ(ids(entries), (QStringList{"a", "c", "b"}));
    EXPECT_EQ(notified.count, 4);

    const TextRecord &a = entries.first();
    EXPECT_EQ(a.value(QStringLiteral("name")), QStringLiteral("Renamed"));
    // The flag is kept as the text "true" or "false", since the records hold text values.
    EXPECT_EQ(a.value(QStringLiteral("isLive")), QStringLiteral("false"));
    EXPECT_EQ(entries[1].value(QStringLiteral("isLive")), QStringLiteral("true"));
    EXPECT_EQ(a.value(QStringLiteral("url")), QStringLiteral("https://cdn.example/a.ts"));
    EXPECT_EQ(a.value(QStringLiteral("img")), QStringLiteral("https://img.example/a.png"));

    // Local time, milliseconds, no zone; the entry was stamped now.
    const QString stamp = a.value(QStringLiteral("timestamp"));
    // The pattern is needed beside the parse below, because Qt's ISO parser would also accept a
    // text that ends in a zone.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"))
                    .match(stamp)
                    .hasMatch())
        << qPrintable(stamp);
    // A text without a zone is parsed as local time, and QDateTime compares moments, so this holds
    // whatever zone the clock reports in.
    EXPECT_EQ(QDateTime::fromString(stamp, Qt::ISODateWithMs), m_clock->wallNow());
    EXPECT_NE(stamp, firstStamp);

    // Each entry is one JSON text with its keys in a fixed order.
    const QStringList stored = LocalStorage::prefValue(QStringLiteral("recently_watched")).toStringList();
    ASSERT_EQ(stored.size(), 3);
    // Compares the whole text, so a changed key order or an added field fails here even though the
    // decoded record would look the same.
    EXPECT_EQ(stored.first(), QStringLiteral("{\"id\":\"a\",\"name\":\"Renamed\",\"url\":\"https://cdn.example/a.ts\","
                                             "\"img\":\"https://img.example/a.png\",\"isLive\":\"false\","
                                             "\"timestamp\":\"%1\"}")
                                  .arg(stamp));
}

TEST_F(HistoryTest, TheTwentyFirstDistinctAdditionDropsTheOldest)
{
    // Adds the ids 0 to 20 to a list that holds 20, so 0 falls out. The clock does not move and
    // the stamps are equal, so the order must come from the position in the list.
    for (int i = 0; i < 21; ++i)
        blockingWait(LocalStorage::addRecentlyWatched(item(QString::number(i))));
    const QStringList listed = ids(LocalStorage::getRecentlyWatched());
    ASSERT_EQ(listed.size(), 20);
    EXPECT_EQ(listed.first(), QStringLiteral("20"));
    EXPECT_EQ(listed.last(), QStringLiteral("1"));
    // The reopened list shows that the shortened version was written, not just cut down in memory.
    reopen();
    EXPECT_EQ(ids(LocalStorage::getRecentlyWatched()), listed);
}

TEST_F(HistoryTest, UndecodableEntriesAreSkippedAndDroppedAtTheNextWrite)
{
    const QString good = QStringLiteral("{\"id\":\"7\",\"name\":\"Seven\",\"isLive\":\"true\"}");
    // Written past addRecentlyWatched() to plant bad entries: text that is not JSON, an array, a
    // number as a value and a null as a value. One value that is not text spoils its whole record.
    blockingWait(LocalStorage::setPrefValue(QStringLiteral("recently_watched"),
                                            QStringList{QStringLiteral("not json"), QStringLiteral("[1]"),
                                                        QStringLiteral("{\"id\":5}"), good,
                                                        QStringLiteral("{\"id\":\"8\",\"extra\":null}")}));
    const QList<TextRecord> entries = LocalStorage::getRecentlyWatched();
    ASSERT_EQ(entries.size(), 1);
    // A record needs no full set of fields: three of the usual six are enough.
    EXPECT_EQ(entries.first(), (TextRecord{{"id", "7"}, {"name", "Seven"}, {"isLive", "true"}}));

    blockingWait(LocalStorage::addRecentlyWatched(item(QStringLiteral("9"))));
    const QStringList stored = LocalStorage::prefValue(QStringLiteral("recently_watched")).toStringList();
    // Reading left the five stored texts alone. The addition wrote the new entry and the one good
    // old one, hence 2.
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[1], good); // kept as it was written
}

TEST_F(HistoryTest, RemoveAtOutOfRangeChangesNothingAndClearRemovesTheKey)
{
    for (const char *id : {"a", "b", "c"})
        blockingWait(LocalStorage::addRecentlyWatched(item(QString::fromLatin1(id))));
    NotificationCount notified;
    // For three entries, -1 and 3 are the nearest indexes outside the list. They are ignored
    // without an exception or a notification.
    for (const qsizetype index : {qsizetype(-1), qsizetype(3), qsizetype(100)})
        blockingWait(LocalStorage::removeRecentlyWatchedAt(index));
    EXPECT_EQ(notified.count, 0);
    EXPECT_EQ(ids(LocalStorage::getRecentlyWatched()), (QStringList{"c", "b", "a"}));

    // Indexes count from the newest entry, so 1 is "b" in c, b, a.
    blockingWait(LocalStorage::removeRecentlyWatchedAt(1));
    EXPECT_EQ(ids(LocalStorage::getRecentlyWatched()), (QStringList{"c", "a"}));
    EXPECT_EQ(notified.count, 1);

    blockingWait(LocalStorage::clearRecentlyWatched());
    EXPECT_EQ(notified.count, 2);
    // Clearing removes the key itself instead of storing an empty list.
    EXPECT_FALSE(LocalStorage::prefKeys().contains(QStringLiteral("recently_watched")));
    EXPECT_TRUE(LocalStorage::getRecentlyWatched().isEmpty());
}

// ---------------------------------------------------------------------------------
// Channel open counts

TEST_F(HistoryTest, TheRankingLeavesOutUnopenedChannelsAndIsRebuiltAfterAnIncrement)
{
    const std::vector<std::pair<const char *, int>> opens = {{"five", 5}, {"three", 3}, {"zero", 0}, {"nine", 9}};
    NotificationCount notified;
    for (const auto &[id, count] : opens) {
        for (int i = 0; i < count; ++i)
            blockingWait(LocalStorage::incrementChannelOpenCount(QString::fromLatin1(id)));
    }
    // One notification per increment: 5 + 3 + 0 + 9 = 17.
    EXPECT_EQ(notified.count, 17);
    // A count of 0 and a count held as text are planted directly. Neither may rank, though 50
    // would come first if the text were read as a number.
    blockingWait(LocalStorage::setPrefValue(QStringLiteral("ch_opens_zero"), 0));
    blockingWait(LocalStorage::setPrefValue(QStringLiteral("ch_opens_text"), QStringLiteral("50")));
    EXPECT_EQ(LocalStorage::prefValue(QStringLiteral("ch_opens_nine")), QVariant(qlonglong(9)));
    // Highest count first: 9, 5, 3. This read also comes before the next increments, so a ranking
    // kept from it would be out of date.
    EXPECT_EQ(LocalStorage::getTopChannelIds(), (QStringList{"nine", "five", "three"}));

    // Four at most; an increment after a read shows in the next read.
    for (int i = 0; i < 2; ++i) {
        blockingWait(LocalStorage::incrementChannelOpenCount(QStringLiteral("one")));
        blockingWait(LocalStorage::incrementChannelOpenCount(QStringLiteral("two")));
    }
    // Now "two" has 3 opens and "one" has 2. "two" ties with "three" and is listed after it, and
    // "one" would be fifth, so it is cut off.
    blockingWait(LocalStorage::incrementChannelOpenCount(QStringLiteral("two")));
    EXPECT_EQ(LocalStorage::getTopChannelIds(), (QStringList{"nine", "five", "three", "two"}));
    for (int i = 0; i < 10; ++i)
        blockingWait(LocalStorage::incrementChannelOpenCount(QStringLiteral("one")));
    // Ten more opens bring "one" to 12, which puts it first and pushes "two" out.
    EXPECT_EQ(LocalStorage::getTopChannelIds(), (QStringList{"one", "nine", "five", "three"}));
    reopen();
    // After the restart the ranking has to be made again from the stored counts.
    EXPECT_EQ(LocalStorage::getTopChannelIds(), (QStringList{"one", "nine", "five", "three"}));
}

// ---------------------------------------------------------------------------------
// Resume points

TEST_F(HistoryTest, ResumePointsFollowTheThresholdsAndTheCachedListAgreesWithAFreshScan)
{
    const QString url = QStringLiteral("https://cdn.example/film.mp4");
    struct Case {
        // The flags differ in what they expect: stored means getVodPosition() finds the point,
        // listed means getAllVodPositions() offers it too. A listed point is also stored.
        qint64 pos, dur;
        bool stored, listed;
    };
    // The rows sit on both sides of the limits. A point is stored from position 10 on and, if
    // there is a duration, while it is below duration - 15: for 3000 that is 2985, which is
    // already too late. It is listed from 5 % to 90 % of the duration, both included: 150 to 2700
    // for 3000.
    const std::vector<Case> cases = {
        {8, 3000, false, false},     // near the start
        {2990, 3000, false, false},  // 2990 >= 2985
        {2985, 3000, false, false},
        {1500, 3000, true, true},
        {2800, 3000, true, false},   // above 90 %
        {2700, 3000, true, true},    // exactly 90 %
        {150, 3000, true, true},     // exactly 5 %
        {149, 3000, true, false},
        {100, 0, true, false},       // no duration: never done, never listed
        {10, 0, true, false},
        {9, 0, false, false},
        {20, 25, false, false},      // 20 >= 25 - 15
        {9, 3000, false, false},
    };
    // A second film at 33 % that stays listed throughout, so a change to one address that
    // disturbed another would show. Mind the order: VodPosition is duration, id, position, while
    // setVodPosition() takes address, position, duration.
    const QList<VodPosition> others = {{3000, QStringLiteral("https://cdn.example/other.mp4"), 1000}};
    blockingWait(LocalStorage::setVodPosition(others.first().id, 1000, 3000));
    for (const Case &c : cases) {
        // A point is there before; the cached list has been read.
        blockingWait(LocalStorage::setVodPosition(url, 1000, 3000, true));
        // Besides checking the start state, this read fills the cached list, so the next write has
        // to keep that list right.
        ASSERT_EQ(LocalStorage::getAllVodPositions().size(), 2);

        // A position outside the limits must also remove the earlier point: 8 of 3000 leaves
        // nothing, not the old 1000.
        blockingWait(LocalStorage::setVodPosition(url, c.pos, c.dur, true));
        const std::optional<VodPosition> point = LocalStorage::getVodPosition(url);
        EXPECT_EQ(point.has_value(), c.stored) << c.pos << '/' << c.dur;
        // Tests the point before it is dereferenced. A point that should not exist has already
        // been reported by the line above.
        if (point && c.stored) {
            EXPECT_EQ(*point, (VodPosition{c.dur, url, c.pos}));
        }
        QList<VodPosition> expected = others;
        if (c.listed)
            expected.append(VodPosition{c.dur, url, c.pos});
        // Read before the reopen, so this is the list kept up to date by the write. The same
        // expectation is then checked against a scan of the stored values.
        const QList<VodPosition> cached = LocalStorage::getAllVodPositions();
        EXPECT_EQ(sortedById(cached), sortedById(expected)) << c.pos << '/' << c.dur;

        reopen();
        EXPECT_EQ(sortedById(LocalStorage::getAllVodPositions()), sortedById(expected)) << c.pos << '/' << c.dur;
    }
    const QString stored = LocalStorage::prefValue(QStringLiteral("vod_pos_https://cdn.example/other.mp4")).toString();
    // The value is position, bar, duration, the reverse of the field order in VodPosition.
    EXPECT_EQ(stored, QStringLiteral("1000|3000"));
}

TEST_F(HistoryTest, OnlyLoudResumeWritesAndClearsNotify)
{
    const QString url = QStringLiteral("https://cdn.example/film.mp4");
    NotificationCount notified;
    // The fourth argument makes the write silent. It keeps listeners quiet but still stores the
    // point.
    blockingWait(LocalStorage::setVodPosition(url, 500, 3000, true));
    EXPECT_EQ(notified.count, 0);
    blockingWait(LocalStorage::setVodPosition(url, 600, 3000));
    EXPECT_EQ(notified.count, 1);
    // Both writes went to the same address, so the second replaced the first.
    EXPECT_EQ(LocalStorage::getAllVodPositions().size(), 1);

    blockingWait(LocalStorage::clearVodPosition(url));
    EXPECT_EQ(notified.count, 2);
    EXPECT_EQ(LocalStorage::getVodPosition(url), std::nullopt);
    EXPECT_TRUE(LocalStorage::getAllVodPositions().isEmpty());
}

TEST_F(HistoryTest, AMalformedResumeValueGivesNoPointAndIsLeftInPlace)
{
    // The reader wants exactly two plain whole numbers with one bar between them. The list tries
    // letters, a missing and an extra part, an empty text, spaces at either end, a plus sign, a
    // fraction and a number too large for 64 bits.
    const QStringList bad = {QStringLiteral("12|abc"), QStringLiteral("12"), QStringLiteral("1|2|3"), QString(),
                             QStringLiteral(" 200|3000"), QStringLiteral("200|3000 "), QStringLiteral("+200|3000"),
                             QStringLiteral("2.5|3000"), QStringLiteral("99999999999999999999|3000")};
    for (const QString &value : bad) {
        // The position in the list makes an address for each value, which works because the values
        // all differ.
        const QString url = QStringLiteral("https://cdn.example/") + QString::number(bad.indexOf(value));
        blockingWait(LocalStorage::setPrefValue(QStringLiteral("vod_pos_") + url, value));
        EXPECT_EQ(LocalStorage::getVodPosition(url), std::nullopt) << qPrintable(value);
    }
    // A value of the wrong type, a number instead of text, gives no point either.
    blockingWait(LocalStorage::setPrefValue(QStringLiteral("vod_pos_https://cdn.example/int"), 500));
    EXPECT_EQ(LocalStorage::getVodPosition(QStringLiteral("https://cdn.example/int")), std::nullopt);
    EXPECT_TRUE(LocalStorage::getAllVodPositions().isEmpty());
    // Nine bad texts and the number make ten keys, so reading them has deleted nothing.
    EXPECT_EQ(LocalStorage::prefKeys().size(), bad.size() + 1);

    // A negative duration is stored and read back as it is.
    blockingWait(LocalStorage::setVodPosition(QStringLiteral("https://cdn.example/neg"), 100, -5));
    // A negative duration skips the check for the end: otherwise 100 would lie past -5 - 15 = -20
    // and the point would be dropped. The reader accepts a minus sign, though it refuses a plus.
    EXPECT_EQ(LocalStorage::getVodPosition(QStringLiteral("https://cdn.example/neg")),
              (VodPosition{-5, QStringLiteral("https://cdn.example/neg"), 100}));
}

TEST_F(HistoryTest, AddressKeysComeBackExactlyAfterARestart)
{
    // Two of the addresses below are stream addresses. Their password is left out on disk and
    // filled in again from the signed-in account.
    signIn(QStringLiteral("anna"), QStringLiteral("pw"));
    // These would change if an address were normalised on its way into or out of the key: double
    // slashes, colons, percent escapes, a query with slashes, a fragment and unescaped letters
    // outside ASCII.
    const QStringList urls = {
        QStringLiteral("https://cdn.example//films//a:b/%C3%A9t%C3%A9.mp4?x=1&y=//z#frag"),
        QStringLiteral("https://cdn.example/films/\u00e9t\u00e9 \u65e5\u672c.mkv"),
        streamUrl("movie", QStringLiteral("anna"), QStringLiteral("pw"), QStringLiteral("77.mkv?t=1")),
        streamUrl("series", QStringLiteral("anna"), QStringLiteral("pw"), QStringLiteral("9001.mp4")),
    };
    for (const QString &url : urls)
        blockingWait(LocalStorage::setVodPosition(url, 600, 3000));
    // Makes the ids come from the stored keys instead of the cached list.
    reopen();
    QStringList listed;
    for (const VodPosition &point : LocalStorage::getAllVodPositions())
        listed.append(point.id);
    listed.sort();
    QStringList expected = urls;
    expected.sort();
    EXPECT_EQ(listed, expected);
    for (const QString &url : urls)
        EXPECT_EQ(LocalStorage::getVodPosition(url), (VodPosition{3000, url, 600})) << qPrintable(url);
}

// ---------------------------------------------------------------------------------
// Reminders

TEST_F(HistoryTest, RemindersMadeInTheSameMillisecondGetTheirOwnIds)
{
    // The clock stands still during the loop, so three reminders ask for the same id.
    const qint64 now = m_clock->wallNowMs();
    QStringList made;
    for (const char *title : {"News", "Film", "Match"})
        made.append(blockingWait(LocalStorage::addReminder(QStringLiteral("101"), QStringLiteral("One"),
                                                            QString::fromLatin1(title),
                                                            QStringLiteral("2026-01-01T20:00:00.000"))));
    // An id is the wall time in milliseconds as text, raised by one until it is free.
    EXPECT_EQ(made, (QStringList{QString::number(now), QString::number(now + 1), QString::number(now + 2)}));
    // Reminders are listed in the order they were added, unlike the recently watched list.
    EXPECT_EQ(ids(LocalStorage::getReminders()), made);

    // The next millisecond is already taken: the id moves on past it.
    m_clock->advance(std::chrono::milliseconds(1));
    // The time is now + 1, but that id and now + 2 are both in use, so the result is now + 3.
    // Empty fields are accepted.
    EXPECT_EQ(blockingWait(LocalStorage::addReminder({}, {}, {}, {})), QString::number(now + 3));

    blockingWait(LocalStorage::removeReminder(made[1]));
    EXPECT_EQ(ids(LocalStorage::getReminders()), (QStringList{made[0], made[2], QString::number(now + 3)}));
    // An unknown id is no error and takes nothing away.
    blockingWait(LocalStorage::removeReminder(QStringLiteral("no such id")));
    EXPECT_EQ(LocalStorage::getReminders().size(), 3);

    const QStringList stored = LocalStorage::prefValue(QStringLiteral("epg_reminders")).toStringList();
    // The id comes last in the stored text, while in a recently watched entry it comes first.
    EXPECT_EQ(stored.first(), QStringLiteral("{\"channelId\":\"101\",\"channelName\":\"One\",\"programTitle\":\"News\","
                                             "\"startTime\":\"2026-01-01T20:00:00.000\",\"id\":\"%1\"}")
                                  .arg(now));
    EXPECT_EQ(LocalStorage::getReminders().first(),
              (TextRecord{{"channelId", "101"}, {"channelName", "One"}, {"programTitle", "News"},
                          {"startTime", "2026-01-01T20:00:00.000"}, {"id", QString::number(now)}}));
}

TEST_F(HistoryTest, RemoveReminderRemovesEveryRecordWithTheIdAndDropsUndecodableOnes)
{
    const QString twin = QStringLiteral("{\"id\":\"5\",\"programTitle\":\"Twin\"}");
    // Two records share the id "5", and one has a number as its id, which makes it undecodable.
    blockingWait(LocalStorage::setPrefValue(QStringLiteral("epg_reminders"),
                                            QStringList{twin, QStringLiteral("{\"id\":6}"), twin,
                                                        QStringLiteral("{\"id\":\"7\"}")}));
    EXPECT_EQ(ids(LocalStorage::getReminders()), (QStringList{"5", "5", "7"}));
    blockingWait(LocalStorage::removeReminder(QStringLiteral("5")));
    // The rewritten list holds what could be decoded and did not match, so the record with the
    // numeric id goes along with the twins.
    EXPECT_EQ(LocalStorage::prefValue(QStringLiteral("epg_reminders")),
              QVariant(QStringList{QStringLiteral("{\"id\":\"7\"}")}));
}

// ---------------------------------------------------------------------------------
// Data usage

TEST_F(HistoryTest, DataUsageIsCountedPerLocalDay)
{
    const QDate day(2026, 3, 28);
    // One second before midnight. The next time set is two seconds later, but on a new local day.
    setLocalTime(day, QTime(23, 59, 59));
    blockingWait(LocalStorage::addDataUsage(1000));
    blockingWait(LocalStorage::addDataUsage(500));
    EXPECT_EQ(LocalStorage::getDataUsageToday(), 1500);

    setLocalTime(day.addDays(1), QTime(0, 0, 1));
    // A day without a counter reads as 0.
    EXPECT_EQ(LocalStorage::getDataUsageToday(), 0);
    blockingWait(LocalStorage::addDataUsage(250));
    EXPECT_EQ(LocalStorage::getDataUsageToday(), 250);
    // The total adds up the days: 1500 + 250.
    EXPECT_EQ(LocalStorage::getDataUsageTotal(), 1750);
    EXPECT_EQ(LocalStorage::prefValue(QStringLiteral("data_usage_2026-03-28")), QVariant(qlonglong(1500)));
    EXPECT_EQ(LocalStorage::prefValue(QStringLiteral("data_usage_2026-03-29")), QVariant(qlonglong(250)));

    // A counter at its limit stays there instead of wrapping round.
    blockingWait(LocalStorage::addDataUsage(std::numeric_limits<qint64>::max()));
    // Today already had 250, so adding the largest value would overflow. The total has the 1500 of
    // the day before on top and must stop at the limit as well.
    EXPECT_EQ(LocalStorage::getDataUsageToday(), std::numeric_limits<qint64>::max());
    EXPECT_EQ(LocalStorage::getDataUsageTotal(), std::numeric_limits<qint64>::max());
}

// ---------------------------------------------------------------------------------
// Last channel, expiry day, favourites

TEST_F(HistoryTest, LastChannelExpiryDayAndFavourites)
{
    // Before the first write, the two text values are absent instead of empty, and the flag is
    // false.
    EXPECT_EQ(LocalStorage::getLastChannelUrl(), std::nullopt);
    EXPECT_EQ(LocalStorage::getExpiryShownDay(), std::nullopt);
    EXPECT_FALSE(LocalStorage::getFavouritesSynced());

    blockingWait(LocalStorage::setLastChannel(QStringLiteral("https://cdn.example/1.ts"), QStringLiteral("One")));
    // The day is kept as plain text: without leading zeros it is no ISO date, yet it must come
    // back the same.
    blockingWait(LocalStorage::setExpiryShownDay(QStringLiteral("2026-3-7")));
    blockingWait(LocalStorage::setFavourites(QStringLiteral("live"), {"30", "100", "2"}));
    blockingWait(LocalStorage::setFavourites(QStringLiteral("series"), {}));
    blockingWait(LocalStorage::setFavouritesSynced());
    reopen();

    EXPECT_EQ(LocalStorage::getLastChannelUrl(), QStringLiteral("https://cdn.example/1.ts"));
    EXPECT_EQ(LocalStorage::prefValue(QStringLiteral("last_channel_name")), QVariant(QStringLiteral("One")));
    EXPECT_EQ(LocalStorage::getExpiryShownDay(), QStringLiteral("2026-3-7"));
    // The set is stored as a list sorted as text, so "100" comes before "2". That makes the stored
    // value independent of the set's own order.
    EXPECT_EQ(LocalStorage::prefValue(QStringLiteral("fav_live")), QVariant(QStringList{"100", "2", "30"}));
    EXPECT_EQ(LocalStorage::getFavourites(QStringLiteral("live")), (QSet<QString>{"2", "30", "100"}));
    // A kind saved as empty and a kind not saved at all both read as an empty set.
    EXPECT_TRUE(LocalStorage::getFavourites(QStringLiteral("series")).isEmpty());
    EXPECT_TRUE(LocalStorage::getFavourites(QStringLiteral("movie")).isEmpty());
    EXPECT_TRUE(LocalStorage::getFavouritesSynced());

    // "fav_synced" shares the prefix of the kinds: it can never be overwritten as one.
    EXPECT_TRUE(LocalStorage::getFavourites(QStringLiteral("synced")).isEmpty());
    // The kind "synced" would lead to the key that holds the flag, so it is refused with an
    // exception, which blockingWait() passes on.
    EXPECT_THROW(blockingWait(LocalStorage::setFavourites(QStringLiteral("synced"), {"1"})), std::invalid_argument);
    EXPECT_TRUE(LocalStorage::getFavouritesSynced());
}

// ---------------------------------------------------------------------------------
// Genre by name

TEST_F(HistoryTest, ChannelCategoryIsTheFirstKeywordHit)
{
    // Case does not matter, and the order of the keywords decides when a name could fit two
    // genres: "ARENA Kids" is sports. Without a hit the result is entertainment, as for the empty
    // name. Spaces count: "Nat Geo Wild" is a documentary, "Nat  Geo" with two spaces is not.
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"Super Sport 1", "sports"},   {"ARENA Kids", "sports"},        {"RTK 1", "news"},
        {"Lajme 24", "news"},          {"Nat Geo Wild", "documentary"}, {"Discovery", "documentary"},
        {"Nickelodeon", "kids"},       {"Baby TV", "kids"},             {"MTV Hits", "music"},
        {"Muzika", "music"},           {"HBO 2", "movies"},             {"Kinoteka", "movies"},
        {"Doc Channel", "documentary"}, {"History", "documentary"},     {"Fox Life", "movies"},
        {"Alsat", "news"},             {"Top Channel", "entertainment"}, {"", "entertainment"},
        {"Nat  Geo", "entertainment"},
    };
    for (const auto &[name, category] : cases)
        EXPECT_EQ(LocalStorage::getChannelCategory(QString::fromUtf8(name)), QString::fromLatin1(category)) << name;
}

// ---------------------------------------------------------------------------------
// Failed writes

TEST_F(HistoryTest, AFailedWriteFailsTheOperationAndChangesNoCacheOrListener)
{
    const QString url = QStringLiteral("https://cdn.example/film.mp4");
    blockingWait(LocalStorage::addRecentlyWatched(item(QStringLiteral("a"))));
    blockingWait(LocalStorage::incrementChannelOpenCount(QStringLiteral("a")));
    blockingWait(LocalStorage::setVodPosition(url, 1000, 3000));
    // These reads fill the ranking and the list of resume points while writing still works, so the
    // checks at the end can tell whether a failed write touched them.
    ASSERT_EQ(LocalStorage::getTopChannelIds(), QStringList{"a"});
    ASSERT_EQ(LocalStorage::getAllVodPositions().size(), 1);
    refuseWrites();

    // Created after the preparing writes, which do notify, so the expected count is 0.
    NotificationCount notified;
    // Holds functions instead of tasks because a QCoro task starts running as soon as it is made:
    // this way each write runs inside its own EXPECT_THROW. The "clear" case needs the stored
    // entry "a", since a DELETE without a row would not be refused.
    const std::vector<std::pair<const char *, std::function<QCoro::Task<>()>>> writes = {
        {"recent", [] { return LocalStorage::addRecentlyWatched(item(QStringLiteral("b"))); }},
        {"remove at", [] { return LocalStorage::removeRecentlyWatchedAt(0); }},
        {"clear", [] { return LocalStorage::clearRecentlyWatched(); }},
        {"opens", [] { return LocalStorage::incrementChannelOpenCount(QStringLiteral("b")); }},
        {"resume", [url] { return LocalStorage::setVodPosition(url, 8, 3000); }},
        {"reminder", [] { return LocalStorage::removeReminder(QStringLiteral("1")); }},
        {"usage", [] { return LocalStorage::addDataUsage(1); }},
        {"last channel", [] { return LocalStorage::setLastChannel(QStringLiteral("u"), QStringLiteral("n")); }},
    };
    for (const auto &[name, write] : writes)
        EXPECT_THROW(blockingWait(write()), PreferenceError) << name;
    // Stands apart from the table because its task returns the new id, so it does not fit the
    // function type used there.
    EXPECT_THROW(blockingWait(LocalStorage::addReminder({}, {}, {}, {})), PreferenceError);
    EXPECT_EQ(notified.count, 0);
    EXPECT_EQ(ids(LocalStorage::getRecentlyWatched()), QStringList{"a"});
    EXPECT_EQ(LocalStorage::getTopChannelIds(), QStringList{"a"});
    // The refused write was position 8, which would have removed the point. It is still there at
    // 1000.
    EXPECT_EQ(LocalStorage::getAllVodPositions(), (QList<VodPosition>{{3000, url, 1000}}));
}

// ---------------------------------------------------------------------------------
// No passwords at rest

TEST_F(HistoryTest, StoredStreamAddressesKeepNoPasswordAndComeBackWholeForTheSignedInUser)
{
    // User and password contain a slash, a percent sign, a plus, an ampersand, a space and a
    // letter outside ASCII, so masking has to work on the encoded path segments.
    const QString user = QStringLiteral("j\u00fcrgen d\u00f6/%+&");
    const QString password = QStringLiteral("Xq7Secret/%+& '\u00e9");
    signIn(user, password);
    const QString live = streamUrl("live", user, password, QStringLiteral("101.ts"));
    const QString film = streamUrl("movie", user, password, QStringLiteral("2001.mkv"));
    const QString episode = streamUrl("series", user, password, QStringLiteral("9001.mp4"));
    // A timeshift path has more segments after the password than the other three kinds, and they
    // must stay as they are.
    const QString catchup = streamUrl("timeshift", user, password, QStringLiteral("46/2026-01-01:20-00/101.ts"));

    blockingWait(LocalStorage::addRecentlyWatched(RecentlyWatchedItem{"101", "One", live, {}, true}));
    blockingWait(LocalStorage::addRecentlyWatched(RecentlyWatchedItem{"c", "Catch-up", catchup, {}, true}));
    blockingWait(LocalStorage::addRecentlyWatched(RecentlyWatchedItem{"2001", "Film", film, {}, false}));
    blockingWait(LocalStorage::setVodPosition(film, 600, 3000));
    // A silent write has to leave the password out too.
    blockingWait(LocalStorage::setVodPosition(episode, 700, 3000, true));
    blockingWait(LocalStorage::setLastChannel(live, QStringLiteral("One")));

    // Run twice: before the reopen the values may come from a cache, afterwards they must be
    // rebuilt from disk and the signed-in account.
    const auto checkWhole = [&] {
        const QList<TextRecord> recent = LocalStorage::getRecentlyWatched();
        ASSERT_EQ(recent.size(), 3);
        // Newest first, so the film added last leads and the live channel is at the end.
        EXPECT_EQ(recent[0].value(QStringLiteral("url")), film);
        EXPECT_EQ(recent[1].value(QStringLiteral("url")), catchup);
        EXPECT_EQ(recent[2].value(QStringLiteral("url")), live);
        EXPECT_EQ(LocalStorage::getVodPosition(film), (VodPosition{3000, film, 600}));
        EXPECT_EQ(sortedById(LocalStorage::getAllVodPositions()),
                  sortedById({{3000, film, 600}, {3000, episode, 700}}));
        EXPECT_EQ(LocalStorage::getLastChannelUrl(), live);
    };
    checkWhole();
    reopen();
    checkWhole();

    // Nothing of the password is on disk, in any encoding; the user name is.
    for (const QByteArray &needle : {QByteArray("Xq7Secret"), password.toUtf8(),
                                     SablewaveBackend::encodePathComponent(password)})
        EXPECT_FALSE(storeContains(needle)) << needle.constData();
    // Finding the user name proves that the search reaches the stored addresses. Without it, the
    // missing password could just mean that the wrong files were read.
    EXPECT_TRUE(storeContains(SablewaveBackend::encodePathComponent(user)));
}

TEST_F(HistoryTest, AnotherAccountsAddressesComeBackWithTheMarker)
{
    const QString film = streamUrl("movie", QStringLiteral("anna"), QStringLiteral("pw-a"), QStringLiteral("1.mp4"));
    signIn(QStringLiteral("anna"), QStringLiteral("pw-a"));
    blockingWait(LocalStorage::setVodPosition(film, 600, 3000));
    blockingWait(LocalStorage::setLastChannel(film, QStringLiteral("One")));
    // The list is now cached with Anna's full address, which must not be handed out once Bob signs
    // in.
    ASSERT_EQ(LocalStorage::getAllVodPositions().first().id, film); // cached for anna

    // The marker cannot be mistaken for an encoded password, because a percent sign from encoding
    // is followed by two hex digits, not a brace.
    const QString marked = kOrigin + QStringLiteral("/movie/anna/%{password}/1.mp4");
    const QString bobs = streamUrl("movie", QStringLiteral("bob"), QStringLiteral("pw-b"), QStringLiteral("1.mp4"));
    signIn(QStringLiteral("bob"), QStringLiteral("pw-b"));
    EXPECT_EQ(LocalStorage::getAllVodPositions(), (QList<VodPosition>{{3000, marked, 600}}));
    EXPECT_EQ(LocalStorage::getLastChannelUrl(), marked);
    // Bob's own point for the same film does not collide with Anna's.
    EXPECT_EQ(LocalStorage::getVodPosition(bobs), std::nullopt);
    blockingWait(LocalStorage::setVodPosition(bobs, 900, 3000));
    EXPECT_EQ(sortedById(LocalStorage::getAllVodPositions()), sortedById({{3000, marked, 600}, {3000, bobs, 900}}));

    // Signed out: every address keeps its marker.
    blockingWait(LocalStorage::removeToken());
    // With nobody signed in there is no password to fill in, not even for the account that saved
    // the address.
    EXPECT_EQ(LocalStorage::getLastChannelUrl(), marked);

    // A new password for the same account: its points follow.
    const QString renewed = streamUrl("movie", QStringLiteral("anna"), QStringLiteral("new-pw"), QStringLiteral("1.mp4"));
    signIn(QStringLiteral("anna"), QStringLiteral("new-pw"));
    // The key was stored without the password, so the address with the new one leads to the same
    // point, and the result carries the new password.
    EXPECT_EQ(LocalStorage::getVodPosition(renewed), (VodPosition{3000, renewed, 600}));
    EXPECT_EQ(LocalStorage::getLastChannelUrl(), renewed);
}

TEST(StoredAddressTest, OnlyThePasswordSegmentOfAStreamPathIsReplaced)
{
    // Both names hold characters that need encoding: in a path they read anna%20b%2F and p%2Fw.
    const PanelCredentials anna{QStringLiteral("anna b/"), QStringLiteral("p/w")};
    struct Case {
        const char *address;
        const char *stored;
        const char *restored; // for anna
    };
    // A password in the address need not be Anna's: x is replaced on storing, and her own comes
    // back. The kind matches in capitals too, and an empty password segment also gets the marker.
    // The unchanged rows have too few segments, the kind further down the path or inside a query,
    // no leading slash, or no text at all.
    const std::vector<Case> cases = {
        {"https://h/live/anna%20b%2F/p%2Fw/1.ts", "https://h/live/anna%20b%2F/%{password}/1.ts",
         "https://h/live/anna%20b%2F/p%2Fw/1.ts"},
        {"http://h:80/LIVE/anna%20b%2F/x/1.m3u8?a=/b", "http://h:80/LIVE/anna%20b%2F/%{password}/1.m3u8?a=/b",
         "http://h:80/LIVE/anna%20b%2F/p%2Fw/1.m3u8?a=/b"},
        {"https://h/timeshift/anna%20b%2F/x/60/2026-01-01:20-00/1.ts",
         "https://h/timeshift/anna%20b%2F/%{password}/60/2026-01-01:20-00/1.ts",
         "https://h/timeshift/anna%20b%2F/p%2Fw/60/2026-01-01:20-00/1.ts"},
        {"/series/anna%20b%2F//1.mp4", "/series/anna%20b%2F/%{password}/1.mp4", "/series/anna%20b%2F/p%2Fw/1.mp4"},
        // Another user keeps the marker.
        {"https://h/movie/bob/x/1.mp4", "https://h/movie/bob/%{password}/1.mp4",
         "https://h/movie/bob/%{password}/1.mp4"},
        // Not a stream path: unchanged.
        {"https://h/live/anna/1.ts", "https://h/live/anna/1.ts", "https://h/live/anna/1.ts"},
        {"https://h/img/live/anna/x/1.png", "https://h/img/live/anna/x/1.png", "https://h/img/live/anna/x/1.png"},
        {"https://h?/live/anna/x/1.ts", "https://h?/live/anna/x/1.ts", "https://h?/live/anna/x/1.ts"},
        {"https://h/x.php?u=/live/anna/x/1", "https://h/x.php?u=/live/anna/x/1", "https://h/x.php?u=/live/anna/x/1"},
        {"live/anna/x/1.ts", "live/anna/x/1.ts", "live/anna/x/1.ts"},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        const QString stored = stored_address::toStored(QString::fromUtf8(c.address));
        // The stored form is made without credentials, so it is the same whoever is signed in.
        EXPECT_EQ(stored, QString::fromUtf8(c.stored)) << c.address;
        EXPECT_EQ(stored_address::fromStored(stored, &anna), QString::fromUtf8(c.restored)) << c.address;
        // A null pointer stands for nobody signed in: the marker stays, and an address without one
        // is unchanged.
        EXPECT_EQ(stored_address::fromStored(stored, nullptr), stored) << c.address;
    }
}

} // namespace
