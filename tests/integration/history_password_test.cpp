// Stream addresses in the local store against the real keyring, the real SQLite file and
// the test panel: the password never reaches the data folder, the signed-in account gets
// addresses back that the panel accepts, and another account's addresses do not play.

#include "services/local_storage.h"
#include "services/sablewave_backend.h"
#include "utils/async.h"
#include "utils/http.h"

#include "support/panel_fixture.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

using namespace lunor;
using test::TestPanel;

namespace {

// One panel serves the whole suite, while each test gets a temporary folder of its own. The CA
// file, the panel origin and the storage are set through static calls and so outlive the fixture
// object; SetUp sets them and TearDown clears them again. A test signs in, builds addresses for
// that account, stores them, then calls reopen() to read back what was really kept.
class HistoryPassword : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_panel = std::make_unique<TestPanel>(); }
    static void TearDownTestSuite() { s_panel.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // An HttpClient trusts only the CA file known when it was made, so the panel's CA is given
        // before anything here sends a request.
        HttpClient::setTestCaFile(QString::fromStdString(s_panel->caPath()));
        SablewaveBackend::resetForTests();
        ASSERT_TRUE(SablewaveBackend::setOriginForTests(QUrl(QString::fromStdString(s_panel->httpsOrigin()))));
        reopen();
    }
    void TearDown() override
    {
        LocalStorage::resetForTests();
        SablewaveBackend::resetForTests();
        // The empty origin and CA path keep this panel's values from reaching later tests in the
        // same process.
        SablewaveBackend::setOriginForTests(QUrl());
        HttpClient::setTestCaFile(QString());
    }

    // Acts as a restart: the storage is reset and initialised again on the same folder, so later
    // reads show what was persisted.
    void reopen()
    {
        LocalStorage::resetForTests();
        blockingWait(LocalStorage::init(m_dir.path()));
    }
    // Builds the token from the pair and waits until it is stored. It must run before address(),
    // which takes the value of the current credentials without checking for one.
    static void signIn(const QString &user, const QString &password)
    {
        blockingWait(LocalStorage::setToken(SablewaveBackend::token(user, password)));
    }
    // A stream address of the signed-in account, built as the adapter builds them.
    static QString address(const char *kind, const QByteArray &tail)
    {
        const PanelCredentials creds = SablewaveBackend::currentCreds().value();
        // User and password are encoded one by one, while the tail is added as given because it
        // may hold slashes of its own. Kind "live" with tail "101.ts" gives
        // /live/<user>/<password>/101.ts.
        const QByteArray path = '/' + QByteArray(kind) + '/' + SablewaveBackend::encodePathComponent(creds.user) + '/'
                                + SablewaveBackend::encodePathComponent(creds.pass) + '/' + tail;
        return QString::fromLatin1(SablewaveBackend::originUrl(path).toEncoded());
    }
    // Reduces the probe to its status: 404 means the panel accepted the account, 401 or 0 that it
    // did not.
    static int probe(const QString &streamAddress)
    {
        return blockingWait(SablewaveBackend::probe(streamAddress)).status;
    }
    bool dataFolderContains(const QByteArray &needle) const
    {
        // Hidden and system files are listed too, and subfolders are entered, so files kept beside
        // the database are searched as well. The match is on raw bytes, so the file format does
        // not matter.
        QDirIterator it(m_dir.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
                return true;
        }
        return false;
    }

    static inline std::unique_ptr<TestPanel> s_panel;
    QTemporaryDir m_dir;
};

TEST_F(HistoryPassword, TheDataFolderHoldsNoPasswordAndTheSignedInAccountsAddressesStillPlay)
{
    const QString user = QString::fromUtf8(test::kAwkwardUser);
    const QString password = QString::fromUtf8(test::kAwkwardPassword);
    signIn(user, password);
    // All four addresses are made while the first account is signed in, since both builders take
    // the credentials from the current session.
    const QString live = address("live", "101.ts");
    const QString film = address("movie", "2002.mp4");
    const QString catchup = address("timeshift", "60/2026-01-01:20-00/101.ts");
    SwEpisode episode;
    episode.id = QStringLiteral("3001");
    episode.extension = QStringLiteral("mp4");
    const QString episodeAddress = SablewaveBackend::episodeStreamUrl(episode);
    ASSERT_FALSE(episodeAddress.isEmpty());
    // With the password it names, the panel knows the account (no media here: 404).
    ASSERT_EQ(probe(live), 404);

    // Added in the order live, catch-up, film; the list is read newest first, so the film is
    // expected at index 0 and the live channel at index 2.
    blockingWait(LocalStorage::addRecentlyWatched({QStringLiteral("101"), QStringLiteral("One"), live, {}, true}));
    blockingWait(LocalStorage::addRecentlyWatched({QStringLiteral("c"), QStringLiteral("Then"), catchup, {}, true}));
    blockingWait(LocalStorage::addRecentlyWatched({QStringLiteral("2002"), QStringLiteral("Film"), film, {}, false}));
    blockingWait(LocalStorage::setVodPosition(film, 600, 3000));
    blockingWait(LocalStorage::setVodPosition(episodeAddress, 300, 1500, true));
    blockingWait(LocalStorage::setLastChannel(live, QStringLiteral("One")));
    reopen(); // the token comes back from the keyring, the rest from the file

    ASSERT_TRUE(LocalStorage::getToken().has_value()) << "no keyring in this session";
    const QList<TextRecord> recent = LocalStorage::getRecentlyWatched();
    ASSERT_EQ(recent.size(), 3);
    EXPECT_EQ(recent[0].value(QStringLiteral("url")), film);
    EXPECT_EQ(recent[1].value(QStringLiteral("url")), catchup);
    EXPECT_EQ(recent[2].value(QStringLiteral("url")), live);
    EXPECT_EQ(LocalStorage::getLastChannelUrl(), live);
    // The expected value names the 1500 before the 300, the reverse of the setVodPosition call
    // above.
    EXPECT_EQ(LocalStorage::getVodPosition(episodeAddress), (VodPosition{1500, episodeAddress, 300}));
    QStringList resumeIds;
    for (const VodPosition &point : LocalStorage::getAllVodPositions())
        resumeIds.append(point.id);
    // Both lists are sorted before the comparison, so the test does not depend on the order in
    // which positions come back.
    resumeIds.sort();
    QStringList expectedIds{film, episodeAddress};
    expectedIds.sort();
    EXPECT_EQ(resumeIds, expectedIds);
    EXPECT_EQ(probe(LocalStorage::getLastChannelUrl().value_or(QString())), 404);

    // The password is looked for as plain text, in its path form and in its query form, along with
    // a short literal, because an address could carry any of these spellings.
    for (const QByteArray &needle : {password.toUtf8(), SablewaveBackend::encodePathComponent(password),
                                     SablewaveBackend::encodeQueryField(password), QByteArray("s3cr")})
        EXPECT_FALSE(dataFolderContains(needle)) << needle.constData();
    // The user name is expected in the files. Finding it shows that the search really reaches the
    // stored addresses, so the misses above mean something.
    EXPECT_TRUE(dataFolderContains(SablewaveBackend::encodePathComponent(user)));

    // Another account: the first account's addresses keep the marker and do not play.
    signIn(QString::fromUtf8(test::kDemoUser), QString::fromUtf8(test::kDemoPassword));
    const QString marked = LocalStorage::getLastChannelUrl().value_or(QString());
    EXPECT_TRUE(marked.contains(stored_address::kStoredPasswordMarker)) << qPrintable(marked);
    // Either status will do, as long as it is not the 404 that a known account gets.
    const int refused = probe(marked);
    EXPECT_TRUE(refused == 0 || refused == 401) << refused;
}

} // namespace
