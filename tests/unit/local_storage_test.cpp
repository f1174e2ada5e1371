// LocalStorage over a real SQLite preference file in a throw-away folder and an
// in-memory secure store of our own (the real keyring is in
// tests/integration/secure_store_test.cpp).

#include "services/local_storage.h"
#include "utils/async.h"

#include "platform/linux_services.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "platform/secure_store.h"

#include <QCoroTask>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMap>
#include <QPasswordDigestor>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <coroutine>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

using lunor::blockingWait;
using lunor::LocalStorage;
using lunor::platform::PreferenceError;
using lunor::platform::Preferences;
using lunor::platform::Registry;
using lunor::platform::SecureStore;
using lunor::platform::SecureStoreError;

namespace {

// The secure store of a test: entries in memory, optional failure, and writes that can
// be held back until the test lets them land.
class FakeSecureStore final : public SecureStore {
public:
    // Tests may seed or inspect this map directly, which bypasses both the hold and the failure
    // switch.
    QMap<QString, QString> entries; // "<service>|<key>" -> value
    // While this is set, read, write and remove all throw this kind and leave the entries as they
    // were; it stays in force until the test clears it.
    std::optional<SecureStoreError::Kind> failure;
    // Only write and remove look at this flag; read answers at once even while writes are held.
    bool holdWrites = false;

    // Lets the held writes land.
    void releaseWrites()
    {
        // Cleared before anything resumes, so a resumed coroutine that starts another write passes
        // straight through instead of being held again.
        holdWrites = false;
        // The list is moved out first because a resumed coroutine may reach code that adds to
        // m_held, which would invalidate a loop running over it.
        const auto waiting = std::exchange(m_held, {});
        // Handles resume in the order they were held, each running on this call stack until it
        // finishes or suspends again, so earlier writes land first.
        for (const std::coroutine_handle<> h : waiting)
            h.resume();
    }

    QCoro::Task<std::optional<QString>> read(QString service, QString key) override
    {
        throwIfFailing();
        const auto it = entries.constFind(service + u'|' + key);
        // A missing entry gives nullopt while an entry holding an empty text gives that text, so
        // callers can tell the two apart.
        co_return it == entries.cend() ? std::nullopt : std::optional<QString>(*it);
    }
    // The parameters are taken by value because the coroutine may be suspended by the hold, and
    // references could outlive the caller's strings.
    QCoro::Task<> write(QString service, QString key, QString value) override
    {
        // The hold comes before the failure check, so a held write succeeds or fails by the state
        // at the moment it is released, not at the moment it was called.
        co_await held();
        throwIfFailing();
        entries.insert(service + u'|' + key, value);
    }
    QCoro::Task<> remove(QString service, QString key) override
    {
        // Removal follows the same order as write: wait, then fail, then change the map. Removing
        // a key that is not there does nothing.
        co_await held();
        throwIfFailing();
        entries.remove(service + u'|' + key);
    }

    // Looks a value up by key alone, so a test need not know the service name that LocalStorage
    // builds. If several services held the same key, the first in map order would win.
    std::optional<QString> entry(const QString &key) const
    {
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            // The separator is part of the suffix, so asking for "token" does not match an entry
            // that ends in "|auth_token".
            if (it.key().endsWith(u'|' + key))
                return *it;
        }
        return std::nullopt;
    }

private:
    // Awaitable behind the hold: with holdWrites off it is ready and the coroutine runs on without
    // suspending; otherwise the handle is parked in m_held until releaseWrites resumes it.
    struct Held {
        FakeSecureStore *store;
        bool await_ready() const noexcept { return !store->holdWrites; }
        void await_suspend(std::coroutine_handle<> h) { store->m_held.push_back(h); }
        void await_resume() const noexcept {}
    };
    Held held() { return Held{this}; }
    void throwIfFailing() const
    {
        // Thrown inside a coroutine body, this is carried by the task and reaches whoever awaits
        // it, so the call itself returns normally.
        if (failure)
            throw SecureStoreError(*failure, "fake failure");
    }

    std::vector<std::coroutine_handle<>> m_held;
};

// Collects this process's log lines while it lives.
class LogCapture {
public:
    // Starts from an empty list, turns on debug output for the store's category so quiet messages
    // are caught too, and then takes over the message handler.
    LogCapture()
    {
        lines().clear();
        QLoggingCategory::setFilterRules(QStringLiteral("lunor.store.debug=true"));
        // The handler must be a plain function pointer, so the lambda cannot capture anything;
        // that is why the collected lines live in a static list rather than in a member.
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
            lines().append(text);
        });
    }
    // Only the handler is put back; the collected lines stay readable until the next capture
    // clears them.
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    static QStringList &lines()
    {
        static QStringList captured;
        return captured;
    }

private:
    QtMessageHandler m_previous = nullptr;
};

// Whether any file under `dir` holds `needle` (as UTF-8 or UTF-16).
bool folderContains(const QString &dir, const QString &needle)
{
    // Hidden files and subfolders are included so that side files, such as a database journal, are
    // searched as well as the main file.
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        // The size counts 16-bit units, so it is doubled to get bytes: "4711" is searched as 8
        // bytes in UTF-16 and as 4 bytes in UTF-8.
        const QByteArray utf16(reinterpret_cast<const char *>(needle.utf16()), needle.size() * 2);
        if (bytes.contains(needle.toUtf8()) || bytes.contains(utf16))
            return true;
    }
    return false;
}

// This must be the file name the preference store itself uses: the SQLite driver would create an
// empty database under another name, and the raw statements would find no preferences table.
QString prefFile(const QString &dir)
{
    return QDir(dir).filePath(QStringLiteral("preferences.sqlite"));
}

// A second connection to the preference file, for what the facade cannot do itself.
void rawSql(const QString &file, const QStringList &statements)
{
    // A connection name of its own keeps this from replacing Qt's default connection or one opened
    // by the store under test.
    const QString name = QStringLiteral("local-storage-test-raw");
    {
        // The inner block makes sure db and the queries are destroyed before removeDatabase,
        // because Qt requires that nothing still uses a connection when it is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        // Fatal assertions need a function returning void, and a failure here leaves only this
        // helper, not the test that called it.
        ASSERT_TRUE(db.open());
        for (const QString &sql : statements) {
            QSqlQuery query(db);
            ASSERT_TRUE(query.exec(sql)) << qPrintable(query.lastError().text());
        }
        db.close();
    }
    // Frees the name, so a test can call this helper again, as the failed-write test does to
    // create its triggers and later drop them.
    QSqlDatabase::removeDatabase(name);
}

// Gives each test its own temporary folder, a fresh fake secure store and a real SQLite preference
// store, and puts the process-wide registry back afterwards. LocalStorage keeps static state, so
// it is reset on both sides to stop one test leaking into the next.
class LocalStorageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        // The registry is shared by the whole process, so whatever was registered before is
        // remembered here and handed back in TearDown.
        m_previousSecure = Registry::instance().get<SecureStore>();
        m_previousPrefs = Registry::instance().get<Preferences>();
        Registry::instance().provide<SecureStore>(m_secure);
        Registry::instance().provide<Preferences>(lunor::platform::createSqlitePreferences());
        LocalStorage::resetForTests();
    }
    void TearDown() override
    {
        // The storage state is dropped first, while this test's stores are still registered; only
        // then do the earlier services return. The temporary folder goes last, when the fixture's
        // members are destroyed.
        LocalStorage::resetForTests();
        Registry::instance().provide<SecureStore>(m_previousSecure);
        Registry::instance().provide<Preferences>(m_previousPrefs);
    }

    // A fresh temporary folder holds no "store" subfolder, so the first open also exercises
    // creating it.
    QString dir() const { return m_tmp.filePath(QStringLiteral("store")); }
    void open() { blockingWait(LocalStorage::init(dir())); }
    // Stands in for an application restart: the in-memory state is dropped and loaded again, so
    // what is read afterwards must come from the preference file or from m_secure, which both
    // survive.
    void reopen()
    {
        LocalStorage::resetForTests();
        open();
    }

    QTemporaryDir m_tmp;
    // Shared with the registry, so the test can switch failures and holds on the same object that
    // LocalStorage writes to.
    std::shared_ptr<FakeSecureStore> m_secure = std::make_shared<FakeSecureStore>();

private:
    std::shared_ptr<SecureStore> m_previousSecure;
    std::shared_ptr<Preferences> m_previousPrefs;
};

// ---------------------------------------------------------------------------------
// Preferences

TEST_F(LocalStorageTest, AFreshDeviceAnswersTheDefaults)
{
    open();
    ASSERT_TRUE(LocalStorage::isReady());
    // The canonical path is compared because the temporary folder may be reached through a
    // symbolic link. It can only be computed after open, since Qt returns an empty text for a path
    // that does not exist.
    EXPECT_EQ(LocalStorage::dataDir(), QFileInfo(dir()).canonicalFilePath());

    // Collects the answers that must be false on a fresh device; optional values are reduced to
    // whether they are set. The last row checks that an empty PIN does not pass merely because no
    // PIN is stored.
    const std::vector<std::pair<const char *, QVariant>> expected = {
        {"token", QVariant(LocalStorage::getToken().has_value())},
        {"parental enabled", QVariant(LocalStorage::isParentalEnabled())},
        {"parental record", QVariant(LocalStorage::getParentalPin().has_value())},
        {"device uid", QVariant(LocalStorage::getDeviceUid().has_value())},
        {"seen onboarding", QVariant(LocalStorage::hasSeenOnboarding())},
        {"live format", QVariant(LocalStorage::getLiveFormat().has_value())},
        {"reduce motion", QVariant(LocalStorage::getReduceMotion())},
        {"larger tv text", QVariant(LocalStorage::getLargerTvText())},
        {"high contrast focus", QVariant(LocalStorage::getHighContrastFocus())},
        {"subtitles", QVariant(LocalStorage::getSubtitlesEnabled())},
        {"locked channel", QVariant(LocalStorage::isChannelLocked(QStringLiteral("1")))},
        {"any PIN passes", QVariant(LocalStorage::checkParentalPin(QString()))},
    };
    for (const auto &[name, value] : expected)
        EXPECT_EQ(value, QVariant(false)) << name;
    // Auto play is kept out of the table above because its default is true.
    EXPECT_TRUE(LocalStorage::getAutoPlayNext());
    EXPECT_EQ(LocalStorage::getStreamQuality(), QStringLiteral("Auto"));
    EXPECT_EQ(LocalStorage::getLanguage(), QStringLiteral("English"));
    EXPECT_TRUE(LocalStorage::getLockedChannels().isEmpty());
    // Asking for defaults must not write them: after all the getters above there is still no key
    // stored.
    EXPECT_TRUE(LocalStorage::prefKeys().isEmpty());
}

// Runs each setter, then checks the raw stored value, its type and the matching getter, first from
// memory and then after a reopen.
TEST_F(LocalStorageTest, SettingsAreWrittenUnderTheirKeysAndKeepTheirTypeAcrossARestart)
{
    open();
    // One setting: how it is written, the key it must land under, the exact value and type stored
    // there, and how it is read back. The setters are wrapped in functions so that no write starts
    // while the table is being built.
    struct Case {
        std::function<QCoro::Task<>()> set;
        const char *key;
        QVariant stored;
        std::function<QVariant()> get;
    };
    // Where a default is known, the value written differs from it, so a write that got lost would
    // show; that is why auto_play_next is set to false while the other switches are set to true.
    const std::vector<Case> cases = {
        {[] { return LocalStorage::setDeviceUid(QStringLiteral("uid-1")); }, "device_uid", QStringLiteral("uid-1"),
         [] { return QVariant(LocalStorage::getDeviceUid().value_or(QString())); }},
        {[] { return LocalStorage::setSeenOnboarding(); }, "seen_onboarding", true,
         [] { return QVariant(LocalStorage::hasSeenOnboarding()); }},
        {[] { return LocalStorage::setStreamQuality(QStringLiteral("SD")); }, "stream_quality", QStringLiteral("SD"),
         [] { return QVariant(LocalStorage::getStreamQuality()); }},
        {[] { return LocalStorage::setLiveFormat(QStringLiteral("m3u8")); }, "sw_live_format", QStringLiteral("m3u8"),
         [] { return QVariant(LocalStorage::getLiveFormat().value_or(QString())); }},
        {[] { return LocalStorage::setLanguage(QStringLiteral("Turkish")); }, "language", QStringLiteral("Turkish"),
         [] { return QVariant(LocalStorage::getLanguage()); }},
        {[] { return LocalStorage::setReduceMotion(true); }, "a11y_reduce_motion", true,
         [] { return QVariant(LocalStorage::getReduceMotion()); }},
        {[] { return LocalStorage::setLargerTvText(true); }, "a11y_larger_tv_text", true,
         [] { return QVariant(LocalStorage::getLargerTvText()); }},
        {[] { return LocalStorage::setHighContrastFocus(true); }, "a11y_high_contrast_focus", true,
         [] { return QVariant(LocalStorage::getHighContrastFocus()); }},
        {[] { return LocalStorage::setAutoPlayNext(false); }, "auto_play_next", false,
         [] { return QVariant(LocalStorage::getAutoPlayNext()); }},
        {[] { return LocalStorage::setSubtitlesEnabled(true); }, "subtitles_enabled", true,
         [] { return QVariant(LocalStorage::getSubtitlesEnabled()); }},
        {[] { return LocalStorage::toggleLockedChannel(QStringLiteral("42")); }, "locked_channels",
         QStringList{QStringLiteral("42")}, [] { return QVariant(LocalStorage::getLockedChannels()); }},
        {[] { return LocalStorage::setPlayerVolume(0.35); }, "player_volume", 0.35,
         [] { return LocalStorage::prefValue(QStringLiteral("player_volume")); }},
        {[] { return LocalStorage::setPlayerMuted(true); }, "player_muted", true,
         [] { return LocalStorage::prefValue(QStringLiteral("player_muted")); }},
    };
    for (const Case &c : cases)
        blockingWait(c.set());

    // Pass 0 reads what the setters left in memory; the reopen at its end makes pass 1 read what
    // came back from the file.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Case &c : cases) {
            const QVariant raw = LocalStorage::prefValue(QString::fromLatin1(c.key));
            // The type is compared separately because QVariant can treat numbers of different
            // types as equal, so an integer 1 could pass for true.
            EXPECT_EQ(raw.typeId(), c.stored.typeId()) << c.key << " pass " << pass;
            EXPECT_EQ(raw, c.stored) << c.key << " pass " << pass;
            EXPECT_EQ(c.get(), c.stored) << c.key << " pass " << pass;
        }
        // Thirteen cases must give thirteen keys, which shows that no setter writes an additional
        // entry.
        EXPECT_EQ(LocalStorage::prefKeys().size(), qsizetype(cases.size()));
        reopen();
    }
}

TEST_F(LocalStorageTest, VolumeIsClampedAndLiveFormatNoneRemovesTheKey)
{
    open();
    // Each pair is the volume given and the volume kept: 1.7 is cut to 1.0 and -0.2 raised to 0.0.
    // NaN compares false with both bounds, so ordinary clamping would let it through; it has to
    // end as 0.0.
    const std::vector<std::pair<double, double>> volumes = {
        {1.7, 1.0}, {-0.2, 0.0}, {0.5, 0.5}, {1.0, 1.0}, {std::nan(""), 0.0}};
    for (const auto &[given, kept] : volumes) {
        blockingWait(LocalStorage::setPlayerVolume(given));
        EXPECT_EQ(LocalStorage::prefValue(QStringLiteral("player_volume")), QVariant(kept)) << given;
    }

    blockingWait(LocalStorage::setLiveFormat(QStringLiteral("ts")));
    ASSERT_EQ(LocalStorage::getLiveFormat(), QStringLiteral("ts"));
    blockingWait(LocalStorage::setLiveFormat(std::nullopt));
    EXPECT_EQ(LocalStorage::getLiveFormat(), std::nullopt);
    // The getter alone would not show whether the entry is gone or merely holds a value read as
    // none, so the key list is checked as well.
    EXPECT_FALSE(LocalStorage::prefKeys().contains(QStringLiteral("sw_live_format")));
    reopen();
    EXPECT_EQ(LocalStorage::getLiveFormat(), std::nullopt);
}

TEST_F(LocalStorageTest, ToggleLockedChannelRemovesTheFirstOccurrenceOrAppends)
{
    open();
    const QString a = QStringLiteral("a"), b = QStringLiteral("b"), c = QStringLiteral("c");
    blockingWait(LocalStorage::toggleLockedChannel(a));
    blockingWait(LocalStorage::toggleLockedChannel(b));
    blockingWait(LocalStorage::toggleLockedChannel(c));
    // The list is a, b, c here, so this toggle takes b out of the middle and leaves a, c; the next
    // toggle of b appends it at the end instead of restoring its old place.
    blockingWait(LocalStorage::toggleLockedChannel(b));
    EXPECT_EQ(LocalStorage::getLockedChannels(), (QStringList{a, c}));
    blockingWait(LocalStorage::toggleLockedChannel(b));
    EXPECT_EQ(LocalStorage::getLockedChannels(), (QStringList{a, c, b}));
    EXPECT_TRUE(LocalStorage::isChannelLocked(b));

    // A list that holds an id twice loses one occurrence per toggle.
    blockingWait(LocalStorage::setPrefValue(QStringLiteral("locked_channels"), QStringList{a, b, a, c}));
    // From a, b, a, c only the first a goes, leaving b, a, c, so the channel still counts as
    // locked until it is toggled once more.
    blockingWait(LocalStorage::toggleLockedChannel(a));
    EXPECT_EQ(LocalStorage::getLockedChannels(), (QStringList{b, a, c}));
    EXPECT_TRUE(LocalStorage::isChannelLocked(a));
    reopen();
    EXPECT_EQ(LocalStorage::getLockedChannels(), (QStringList{b, a, c}));
}

TEST_F(LocalStorageTest, KeysComeBackExactlyWithTheirTypedValues)
{
    open();
    // Keys with slashes, backslashes, runs of spaces, non-ASCII letters and quotes must come back
    // character for character, not be normalised like paths. The values cover each stored type
    // plus the easily confused ones: a list of one text, an empty list and an empty text.
    const QMap<QString, QVariant> entries = {
        {QStringLiteral("vod_pos_https://host/movie/u/p/1.mp4"), QStringLiteral("1500|3000")},
        {QStringLiteral("vod_pos_http://host//series//u/p/7.mkv"), QStringLiteral("12|abc")},
        {QStringLiteral("/leading"), true},
        {QStringLiteral("trailing/"), false},
        {QStringLiteral("//"), 2.5},
        {QStringLiteral("a\\b"), qlonglong(7)},
        {QStringLiteral("ch_opens_  spaced  "), qlonglong(-3)},
        {QStringLiteral("größe/ü"), QStringList{QStringLiteral("x,y"), QString(), QStringLiteral("\"q\"")}},
        {QStringLiteral("single"), QStringList{QStringLiteral("only")}},
        {QStringLiteral("empty_list"), QStringList{}},
        {QStringLiteral("empty_text"), QString()},
        {QStringLiteral("key with ' quote; DROP TABLE preferences;--"), QStringLiteral("'); DELETE FROM x;--")},
    };
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        blockingWait(LocalStorage::setPrefValue(it.key(), it.value()));
    // Other integer types are stored as 64-bit integers.
    blockingWait(LocalStorage::setPrefValue(QStringLiteral("data_usage_2026-01-01"), 5));
    // The second write changes the type as well as the value, so the stored type has to be
    // replaced along with the text; a leftover text type would fail the type check below.
    blockingWait(LocalStorage::setPrefValue(QStringLiteral("overwritten"), QStringLiteral("text first")));
    blockingWait(LocalStorage::setPrefValue(QStringLiteral("overwritten"), qlonglong(1)));

    QMap<QString, QVariant> expected = entries;
    expected.insert(QStringLiteral("data_usage_2026-01-01"), qlonglong(5));
    expected.insert(QStringLiteral("overwritten"), qlonglong(1));
    for (int pass = 0; pass < 2; ++pass) {
        // QMap returns its keys sorted, so this also requires prefKeys to list them in that same
        // order.
        EXPECT_EQ(LocalStorage::prefKeys(), expected.keys()) << "pass " << pass;
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const QVariant value = LocalStorage::prefValue(it.key());
            EXPECT_EQ(value.typeId(), it.value().typeId()) << qPrintable(it.key());
            EXPECT_EQ(value, it.value()) << qPrintable(it.key());
        }
        reopen();
    }

    // Removing "//" must not touch "/leading", which would be at risk if keys were treated as
    // paths; removing a key that was never stored is not an error.
    blockingWait(LocalStorage::removePref(QStringLiteral("//")));
    blockingWait(LocalStorage::removePref(QStringLiteral("never stored")));
    reopen();
    EXPECT_FALSE(LocalStorage::prefKeys().contains(QStringLiteral("//")));
    EXPECT_TRUE(LocalStorage::prefKeys().contains(QStringLiteral("/leading")));
    // A key that is not stored gives a null variant.
    EXPECT_TRUE(LocalStorage::prefValue(QStringLiteral("//")).isNull());
}

// Checks that a refused write is reported to the caller and that memory does not run ahead of the
// file. For secrets the rule is the opposite: there memory takes the new value even when the store
// fails.
TEST_F(LocalStorageTest, AFailedWriteFailsTheSetterWhileReadsStillAnswer)
{
    open();
    // These three values are stored before the triggers exist, so the updates and deletions below
    // have rows to act on; a trigger per row would never fire without one.
    blockingWait(LocalStorage::setLanguage(QStringLiteral("German")));
    blockingWait(LocalStorage::toggleLockedChannel(QStringLiteral("9")));
    blockingWait(LocalStorage::setLiveFormat(QStringLiteral("ts")));
    // Another writer makes the table refuse every change.
    rawSql(prefFile(dir()),
           {QStringLiteral("CREATE TRIGGER no_insert BEFORE INSERT ON preferences BEGIN SELECT RAISE(ABORT, 'locked'); END"),
            QStringLiteral("CREATE TRIGGER no_update BEFORE UPDATE ON preferences BEGIN SELECT RAISE(ABORT, 'locked'); END"),
            QStringLiteral("CREATE TRIGGER no_delete BEFORE DELETE ON preferences BEGIN SELECT RAISE(ABORT, 'locked'); END")});

    // The writes cover changing an existing key, adding a new one and removing one, so each kind
    // of change is seen to fail. The toggle would empty the list, because channel 9 is its only
    // entry.
    const std::vector<std::pair<const char *, std::function<QCoro::Task<>()>>> writes = {
        {"language", [] { return LocalStorage::setLanguage(QStringLiteral("Albanian")); }},
        {"toggle", [] { return LocalStorage::toggleLockedChannel(QStringLiteral("9")); }},
        {"new key", [] { return LocalStorage::setSubtitlesEnabled(true); }},
        {"live format none", [] { return LocalStorage::setLiveFormat(std::nullopt); }},
        {"remove", [] { return LocalStorage::removePref(QStringLiteral("language")); }},
        {"generic", [] { return LocalStorage::setPrefValue(QStringLiteral("vod_pos_https://h/movie/u/p/1.mp4"), QStringLiteral("20|100")); }},
    };
    for (const auto &[name, write] : writes)
        EXPECT_THROW(blockingWait(write()), PreferenceError) << name;

    // Memory still holds what the file holds.
    EXPECT_EQ(LocalStorage::getLanguage(), QStringLiteral("German"));
    EXPECT_TRUE(LocalStorage::isChannelLocked(QStringLiteral("9")));
    EXPECT_FALSE(LocalStorage::getSubtitlesEnabled());
    EXPECT_EQ(LocalStorage::getLiveFormat(), QStringLiteral("ts"));
    // Neither of the new keys, for subtitles and for the video position, may appear, and both
    // refused removals must have left their keys in place.
    EXPECT_EQ(LocalStorage::prefKeys(), (QStringList{QStringLiteral("language"), QStringLiteral("locked_channels"),
                                                     QStringLiteral("sw_live_format")}));

    rawSql(prefFile(dir()), {QStringLiteral("DROP TRIGGER no_insert"), QStringLiteral("DROP TRIGGER no_update"),
                             QStringLiteral("DROP TRIGGER no_delete")});
    // Written without a reopen first, so the same open store has to work again after its failures;
    // the reopen that follows shows the value reached the file.
    blockingWait(LocalStorage::setLanguage(QStringLiteral("Albanian")));
    reopen();
    EXPECT_EQ(LocalStorage::getLanguage(), QStringLiteral("Albanian"));
}

TEST_F(LocalStorageTest, UnreadableEntriesAreLeftOutAndTheRestIsRead)
{
    // Opening once creates the table that the raw inserts need. The state is then reset, so the
    // next open has to read the edited rows from the file.
    open();
    blockingWait(LocalStorage::setLanguage(QStringLiteral("German")));
    LocalStorage::resetForTests();
    rawSql(prefFile(dir()),
           {QStringLiteral("INSERT INTO preferences VALUES ('bad_list', 'list', 'not json')"),
            QStringLiteral("INSERT INTO preferences VALUES ('mixed_list', 'list', '[\"a\", 1]')"),
            QStringLiteral("INSERT INTO preferences VALUES ('odd_type', 'blob', 'x')"),
            QStringLiteral("INSERT INTO preferences VALUES ('null_value', 'text', NULL)"),
            QStringLiteral("INSERT INTO preferences VALUES ('language_as_int', 'text', 5)"),
            // A value of another type than its getter reads is the default.
            QStringLiteral("INSERT INTO preferences VALUES ('seen_onboarding', 'text', 'yes')")});
    open();
    // Four of the odd rows fail on their content or type name, and language_as_int is dropped
    // because its value is a number although its type says text. The seen_onboarding row is well
    // formed, so its key stays listed.
    EXPECT_EQ(LocalStorage::prefKeys(), (QStringList{QStringLiteral("language"), QStringLiteral("seen_onboarding")}));
    EXPECT_EQ(LocalStorage::getLanguage(), QStringLiteral("German"));
    // The stored text "yes" is not converted to true: the getter expects a boolean and falls back
    // to its default. Setting the flag then replaces the text entry.
    EXPECT_FALSE(LocalStorage::hasSeenOnboarding());
    blockingWait(LocalStorage::setSeenOnboarding());
    EXPECT_TRUE(LocalStorage::hasSeenOnboarding());
}

TEST_F(LocalStorageTest, TheStoreIsOwnerOnly)
{
    open();
    blockingWait(LocalStorage::setLanguage(QStringLiteral("German")));
    const auto ownerOnlyDir = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const auto ownerOnlyFile = QFile::ReadOwner | QFile::WriteOwner;
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    // Qt also reports permission flags for the current user, so the result is masked to the owner,
    // group and other bits before comparing.
    EXPECT_EQ(QFileInfo(dir()).permissions() & (ownerOnlyDir | others), ownerOnlyDir);
    QDirIterator it(dir(), QDir::Files | QDir::Hidden);
    int files = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        // The mask includes the owner's execute bit, so a file that is executable even just for
        // its owner fails the check too.
        EXPECT_EQ(QFileInfo(path).permissions() & (ownerOnlyFile | others | QFile::ExeOwner), ownerOnlyFile)
            << qPrintable(path);
        ++files;
    }
    // Guards against the loop passing because it found no file to look at.
    EXPECT_GE(files, 1);

    // A file that was opened up is made owner-only again.
    LocalStorage::resetForTests();
    // The mode is widened while the storage is closed, so the open that follows must tighten an
    // existing file and not just create new ones with the right mode.
    ASSERT_TRUE(QFile::setPermissions(prefFile(dir()), ownerOnlyFile | QFile::ReadGroup | QFile::ReadOther));
    open();
    EXPECT_EQ(QFileInfo(prefFile(dir())).permissions() & (ownerOnlyFile | others), ownerOnlyFile);
}

TEST_F(LocalStorageTest, InitFailsWhenTheFolderCannotBeUsed)
{
    // A plain file stands where a folder is needed, once as the target and once as its parent.
    // Unlike removed permissions, this also blocks a process that runs as root.
    QFile blocker(m_tmp.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    for (const QString &bad : {blocker.fileName(), blocker.fileName() + QStringLiteral("/store")}) {
        EXPECT_THROW(blockingWait(LocalStorage::init(bad)), PreferenceError) << qPrintable(bad);
        // A failed init must not leave the storage marked as ready.
        EXPECT_FALSE(LocalStorage::isReady());
    }
    // A symbolic link in place of the file is refused rather than followed.
    const QString linked = m_tmp.filePath(QStringLiteral("linked"));
    ASSERT_TRUE(QDir().mkpath(linked));
    // The link points to an empty file, which SQLite would accept as a new database, so an error
    // here comes from refusing the link and not from unreadable content.
    ASSERT_TRUE(QFile::link(blocker.fileName(), prefFile(linked)));
    EXPECT_THROW(blockingWait(LocalStorage::init(linked)), PreferenceError);
}

TEST_F(LocalStorageTest, UseBeforeInitAndMisuseAreRefused)
{
    // Getters answer the defaults; writers refuse.
    EXPECT_EQ(LocalStorage::getLanguage(), QStringLiteral("English"));
    EXPECT_EQ(LocalStorage::getToken(), std::nullopt);
    // Writing before init is a programming error and gives logic_error, while a value the store
    // cannot keep gives PreferenceError, as checked further down.
    EXPECT_THROW(blockingWait(LocalStorage::setLanguage(QStringLiteral("German"))), std::logic_error);
    EXPECT_THROW(blockingWait(LocalStorage::setToken(QStringLiteral("t"))), std::logic_error);
    EXPECT_THROW(blockingWait(LocalStorage::setParentalPin(QStringLiteral("1"))), std::logic_error);

    open();
    // The two secrets never go into the preference file, and only known types do.
    for (const char *secret : {"auth_token", "parental_pin"})
        EXPECT_THROW(blockingWait(LocalStorage::setPrefValue(QString::fromLatin1(secret), QStringLiteral("x"))),
                     std::logic_error);
    // Three values without a storable type: raw bytes, a list holding numbers and an empty
    // variant.
    EXPECT_THROW(blockingWait(LocalStorage::setPrefValue(QStringLiteral("k"), QByteArray("raw"))), PreferenceError);
    EXPECT_THROW(blockingWait(LocalStorage::setPrefValue(QStringLiteral("k"), QVariantList{1, 2})), PreferenceError);
    EXPECT_THROW(blockingWait(LocalStorage::setPrefValue(QStringLiteral("k"), QVariant())), PreferenceError);
    // The refused writes must leave no trace in memory either, neither for the two secret names
    // nor for the key "k".
    EXPECT_TRUE(LocalStorage::prefKeys().isEmpty());
    // A list of texts given as a variant list is stored as a list of texts.
    blockingWait(LocalStorage::setPrefValue(QStringLiteral("k"), QVariantList{QStringLiteral("a")}));
    EXPECT_EQ(LocalStorage::prefValue(QStringLiteral("k")), QVariant(QStringList{QStringLiteral("a")}));
}

// ---------------------------------------------------------------------------------
// Secrets

TEST_F(LocalStorageTest, TheTokenIsReadableAtOnceAndKeptOnlyInTheSecureStore)
{
    open();
    const QString token = QStringLiteral("eyJ1IjoiZGVtbyIsInAiOiJzM2NyZXQifQ==");
    m_secure->holdWrites = true;
    // The task starts running at the call and stops when the fake store parks its write, so the
    // token can already be read while the store has no entry.
    QCoro::Task<> write = LocalStorage::setToken(token);
    EXPECT_EQ(LocalStorage::getToken(), token); // before the write has landed
    EXPECT_EQ(m_secure->entry(QStringLiteral("auth_token")), std::nullopt);
    // The write must be released before waiting on it; the other way round the wait would have
    // nothing to resume it.
    m_secure->releaseWrites();
    blockingWait(std::move(write));
    EXPECT_EQ(m_secure->entry(QStringLiteral("auth_token")), token);

    blockingWait(LocalStorage::setParentalPin(QStringLiteral("4711")));
    blockingWait(LocalStorage::setLanguage(QStringLiteral("German")));
    // After this the token and the PIN can only come from the secure store, because the in-memory
    // copies are gone.
    reopen();
    EXPECT_EQ(LocalStorage::getToken(), token);
    EXPECT_TRUE(LocalStorage::checkParentalPin(QStringLiteral("4711")));

    // The entries sit under this folder's own service name.
    const QString service = m_secure->entries.firstKey().section(u'|', 0, 0);
    // The service name ends in the folder's canonical path, so two data folders do not share their
    // secrets.
    EXPECT_TRUE(service.endsWith(QFileInfo(dir()).canonicalFilePath())) << qPrintable(service);
    EXPECT_FALSE(folderContains(dir(), token));
    EXPECT_FALSE(folderContains(dir(), QStringLiteral("4711")));
    // Not only the PIN itself but also its derived record has to stay out of the folder. The
    // language written above makes sure a preference file with content exists to search.
    EXPECT_FALSE(folderContains(dir(), *LocalStorage::getParentalPin()));

    blockingWait(LocalStorage::removeToken());
    EXPECT_EQ(LocalStorage::getToken(), std::nullopt);
    EXPECT_EQ(m_secure->entry(QStringLiteral("auth_token")), std::nullopt);
    reopen();
    EXPECT_EQ(LocalStorage::getToken(), std::nullopt);
}

// With a store that reports Failed, each setter throws, yet memory already has the new value. The
// user's choice therefore holds for the current run although it was not saved.
TEST_F(LocalStorageTest, AFailingSecureStoreFailsTheSetterButMemoryHasTheNewValue)
{
    open();
    blockingWait(LocalStorage::setToken(QStringLiteral("old")));
    m_secure->failure = SecureStoreError::Kind::Failed;

    EXPECT_THROW(blockingWait(LocalStorage::setToken(QStringLiteral("new"))), SecureStoreError);
    EXPECT_EQ(LocalStorage::getToken(), QStringLiteral("new"));
    EXPECT_THROW(blockingWait(LocalStorage::setParentalPin(QStringLiteral("1234"))), SecureStoreError);
    EXPECT_TRUE(LocalStorage::checkParentalPin(QStringLiteral("1234")));
    EXPECT_THROW(blockingWait(LocalStorage::removeToken()), SecureStoreError);
    // Even a removal that fails in the store clears the token from memory, so signing out takes
    // effect at once.
    EXPECT_EQ(LocalStorage::getToken(), std::nullopt);
    // A secret that could not be saved must not end up in the preference folder as a fallback.
    EXPECT_FALSE(folderContains(dir(), QStringLiteral("new")));

    // A store that cannot be read at start leaves the secrets unset for the run.
    reopen();
    EXPECT_TRUE(LocalStorage::isReady());
    EXPECT_EQ(LocalStorage::getToken(), std::nullopt);
    EXPECT_FALSE(LocalStorage::isParentalEnabled());
}

TEST_F(LocalStorageTest, WithoutAKeyringTheTokenLastsForThisRunOnly)
{
    // Unavailable is treated differently from Failed: storing or removing the token then succeeds
    // for this run instead of throwing.
    m_secure->failure = SecureStoreError::Kind::Unavailable;
    // Created before open, so messages logged while the storage starts are collected too.
    LogCapture log;
    open();
    const QString token = QStringLiteral("run-only-token-8f3a");
    blockingWait(LocalStorage::setToken(token));
    EXPECT_EQ(LocalStorage::getToken(), token);
    // Several token changes in a row give the notice about the session more than one chance to
    // appear; exactly one line is expected below.
    blockingWait(LocalStorage::setToken(token + QStringLiteral("-2")));
    blockingWait(LocalStorage::removeToken());
    blockingWait(LocalStorage::setToken(token));

    // The parental PIN would be silently gone after a restart: that write fails.
    EXPECT_THROW(blockingWait(LocalStorage::setParentalPin(QStringLiteral("2468"))), SecureStoreError);
    EXPECT_TRUE(LocalStorage::checkParentalPin(QStringLiteral("2468")));

    const QStringList told = LogCapture::lines().filter(QStringLiteral("session will not be kept"));
    EXPECT_EQ(told.size(), 1) << qPrintable(LogCapture::lines().join(u'\n'));
    // No collected line may contain the token, debug lines included. The variant ending in "-2"
    // contains the same text, so this filter covers it as well.
    EXPECT_TRUE(LogCapture::lines().filter(token).isEmpty());
    EXPECT_TRUE(m_secure->entries.isEmpty());
    // Searches the whole temporary folder rather than just the store, so a copy written beside it
    // would be found.
    EXPECT_FALSE(folderContains(m_tmp.path(), token));

    reopen();
    EXPECT_EQ(LocalStorage::getToken(), std::nullopt);
}

TEST_F(LocalStorageTest, PinRecordsAreSaltedAndCheckedAgainstTheEnteredText)
{
    open();
    // The same PIN is set twice on purpose: with equal input, only a new salt can make the two
    // records differ.
    blockingWait(LocalStorage::setParentalPin(QStringLiteral("0000")));
    const QString first = LocalStorage::getParentalPin().value_or(QString());
    blockingWait(LocalStorage::setParentalPin(QStringLiteral("0000")));
    const QString second = LocalStorage::getParentalPin().value_or(QString());
    EXPECT_NE(first, second); // a fresh salt each time
    EXPECT_FALSE(second.contains(QStringLiteral("0000")));
    EXPECT_TRUE(second.startsWith(QStringLiteral("pbkdf2-sha256$")));
    EXPECT_EQ(m_secure->entry(QStringLiteral("parental_pin")), second);
    EXPECT_TRUE(LocalStorage::isParentalEnabled());

    // Near misses of the right PIN. The entered text must match exactly: "000" is equal to "0000"
    // as a number and "0000 " would be equal after trimming, yet both must fail.
    const std::vector<std::pair<QString, bool>> checks = {
        {QStringLiteral("0000"), true}, {QStringLiteral("000"), false}, {QStringLiteral("00000"), false},
        {QStringLiteral("0001"), false}, {QString(), false}, {QStringLiteral("0000 "), false},
    };
    for (const auto &[entered, expected] : checks)
        EXPECT_EQ(LocalStorage::checkParentalPin(entered), expected) << qPrintable(entered);

    reopen();
    EXPECT_TRUE(LocalStorage::checkParentalPin(QStringLiteral("0000")));

    blockingWait(LocalStorage::setParentalPin(std::nullopt));
    EXPECT_FALSE(LocalStorage::isParentalEnabled());
    EXPECT_EQ(LocalStorage::getParentalPin(), std::nullopt);
    // The same inputs again, now with no record stored: the formerly right PIN has to fail as
    // well.
    for (const auto &[entered, expected] : checks)
        EXPECT_FALSE(LocalStorage::checkParentalPin(entered)) << qPrintable(entered);
    EXPECT_EQ(m_secure->entry(QStringLiteral("parental_pin")), std::nullopt);
    reopen();
    EXPECT_FALSE(LocalStorage::isParentalEnabled());
}

// Seeds the secure store with hand-built records and opens the storage on each, which fixes the
// record format itself and not just that LocalStorage can read what it wrote.
TEST_F(LocalStorageTest, AStoredRecordIsCheckedWithItsOwnSaltAndCountAndDamagedOnesNeverMatch)
{
    const QByteArray salt("0123456789abcdef");
    // Builds a record of four fields joined by "$": the scheme name, the iteration count, then the
    // salt and the hash in Base64.
    auto record = [&](int iterations, const QByteArray &hash) {
        return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
            .arg(iterations)
            .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(hash.toBase64()));
    };
    // The reference hash is derived directly with Qt from the PIN "9876", 1000 rounds and 32 bytes
    // of output, independently of the code under test.
    const QByteArray hash1000 =
        QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, "9876", salt, 1000, 32);
    const QString good = record(1000, hash1000);
    // Each row after the first breaks one thing. Count 1001 gives another hash than the 1000
    // rounds used, 31 bytes must not match as a prefix of 32, "$extra" makes a fifth field, and
    // the two rows after it have an undecodable and an empty salt. A bare "9876" must not match
    // itself as plain text.
    const std::vector<std::pair<QString, bool>> records = {
        {good, true},
        {record(1001, hash1000), false},
        {record(0, hash1000), false},
        {record(-5, hash1000), false},
        {record(100'000'000, hash1000), false}, // refused rather than run for minutes
        {record(1000, hash1000.left(31)), false},
        {QString(good).replace(QStringLiteral("pbkdf2-sha256"), QStringLiteral("pbkdf2-sha1")), false},
        {good + QStringLiteral("$extra"), false},
        {QStringLiteral("pbkdf2-sha256$1000$!!!!$") + QString::fromLatin1(hash1000.toBase64()), false},
        {QStringLiteral("pbkdf2-sha256$1000$$") + QString::fromLatin1(hash1000.toBase64()), false},
        {QStringLiteral("9876"), false},
        {QString(), false},
    };
    // The folder has to exist before the next line, because the canonical path of a missing folder
    // is empty and the service name would not match the one LocalStorage looks under.
    ASSERT_TRUE(QDir().mkpath(dir()));
    const QString service = QCoreApplication::applicationName() + u':' + QFileInfo(dir()).canonicalFilePath();
    for (const auto &[stored, matches] : records) {
        LocalStorage::resetForTests();
        // Replaces the whole map before open, since secrets are loaded during init and a later
        // change would not be seen.
        m_secure->entries = {{service + QStringLiteral("|parental_pin"), stored}};
        open();
        // A damaged or even empty record still counts as a PIN being set, so corruption keeps the
        // parental lock on instead of silently lifting it.
        EXPECT_TRUE(LocalStorage::isParentalEnabled()) << qPrintable(stored);
        EXPECT_EQ(LocalStorage::checkParentalPin(QStringLiteral("9876")), matches) << qPrintable(stored);
        EXPECT_FALSE(LocalStorage::checkParentalPin(QStringLiteral("1111"))) << qPrintable(stored);
    }
}

// The runner registers the secure key store right after the device information and the
// preference store right after the file locations.
TEST(LocalStoreServices, AreRegisteredInTheRunnersOrder)
{
    // A local registry is filled here, so the process-wide one used by the other tests stays
    // untouched.
    Registry registry;
    lunor::platform::registerPlugins(registry);
    EXPECT_TRUE(registry.get<SecureStore>());
    EXPECT_TRUE(registry.get<Preferences>());
    EXPECT_TRUE(registry.failures().isEmpty());
    const QStringList order = registry.order();
    // Turns a service key into its position in the registration order, so the checks below can
    // compare positions.
    auto at = [&](const char *key) { return order.indexOf(QString::fromLatin1(key)); };
    // Each store is bracketed by the services registered before and after it: the secure store
    // between device and package information, the preferences between the path provider and the
    // URL launcher.
    EXPECT_LT(at("DeviceInfoPlugin"), at(SecureStore::kKey));
    EXPECT_LT(at(SecureStore::kKey), at("PackageInfoPlugin"));
    EXPECT_LT(at("PathProviderPlugin"), at(Preferences::kKey));
    EXPECT_LT(at(Preferences::kKey), at("UrlLauncherPlugin"));
}

} // namespace
