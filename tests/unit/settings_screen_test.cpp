// The settings screen's state: the stream-format choice (stored value, and a channel
// reload on every choice, also after the screen closed), quality labels, toggles that
// change their copy only after the write, the history count, and "—" before the
// package information has answered.

#include "screens/settings/settings_state.h"
#include "services/local_storage.h"
#include "utils/stream_quality.h"

#include "signin_test_support.h"

#include <QPointer>

using namespace lunor;

namespace {

class Settings : public lunor::test::SigninStoreTest
{
protected:
    void SetUp() override
    {
        SigninStoreTest::SetUp();
        state = make();
    }
    void TearDown() override
    {
        delete state.data();
        SigninStoreTest::TearDown();
    }
    SettingsScreenState *make()
    {
        auto *s = new SettingsScreenState;
        s->setReloadPlaylist([this] { ++reloads; });
        s->setSnack([this](const QString &text) { snacks.append(text); });
        s->setSheet([this](QString title, QStringList, QString current) -> QCoro::Task<std::optional<QString>> {
            sheetTitles.append(title);
            sheetCurrent = current;
            std::optional<QString> answer = sheetAnswer; // a copy: the task takes its result by move
            co_return answer;
        });
        s->setConfirm([this]() -> QCoro::Task<bool> { co_return confirmAnswer; });
        return s;
    }

    QPointer<SettingsScreenState> state;
    int reloads = 0;
    QStringList snacks;
    QStringList sheetTitles;
    QString sheetCurrent;
    std::optional<QString> sheetAnswer;
    bool confirmAnswer = false;
};

TEST_F(Settings, FormatChoicesStoreAndAlwaysReload)
{
    struct Case
    {
        const char *option;
        std::optional<QString> stored;
    };
    const Case cases[] = {
        {"Adaptive (HLS)", QStringLiteral("m3u8")},
        {"Standard (MPEG-TS)", QStringLiteral("ts")},
        {"Standard (MPEG-TS)", QStringLiteral("ts")}, // the same again still reloads
        {"Auto (Standard)", std::nullopt},
    };
    int expected = 0;
    for (const Case &c : cases) {
        sheetAnswer = QString::fromLatin1(c.option);
        blockingWait(state->pick(QStringLiteral("format")));
        EXPECT_EQ(LocalStorage::getLiveFormat(), c.stored) << c.option;
        EXPECT_EQ(state->formatLabel(), QString::fromLatin1(c.option));
        EXPECT_EQ(reloads, ++expected);
    }
    EXPECT_EQ(sheetTitles.first(), QStringLiteral("Stream format"));
    EXPECT_FALSE(LocalStorage::prefKeys().contains(QStringLiteral("sw_live_format")));

    // Closed while the value is written: stored and reloaded all the same.
    detach(state->chooseFormat(QStringLiteral("Adaptive (HLS)")), "format");
    delete state.data();
    settle();
    EXPECT_EQ(LocalStorage::getLiveFormat(), QStringLiteral("m3u8"));
    EXPECT_EQ(reloads, expected + 1);
}

TEST_F(Settings, EscapeInAPickerWritesNothing)
{
    sheetAnswer.reset();
    for (const char *which : {"quality", "format", "language"})
        blockingWait(state->pick(QString::fromLatin1(which)));
    EXPECT_EQ(reloads, 0);
    EXPECT_TRUE(LocalStorage::prefKeys().filter(QStringLiteral("stream_quality")).isEmpty());
    EXPECT_TRUE(LocalStorage::prefKeys().filter(QStringLiteral("language")).isEmpty());
}

TEST_F(Settings, QualityLabels)
{
    const std::pair<const char *, const char *> labels[] = {
        {"HD720", "HD"}, {"HD", "HD"}, {"SD", "SD"}, {"Lowest", "Low"}, {"sd", "Auto"}, {"", "Auto"}, {"4K", "Auto"}};
    for (const auto &[stored, label] : labels)
        EXPECT_EQ(stream_quality::normalizeQualityLabel(QString::fromLatin1(stored)), QString::fromLatin1(label));

    blockingWait(LocalStorage::setStreamQuality(QStringLiteral("HD720")));
    SettingsScreenState s;
    EXPECT_EQ(s.quality(), QStringLiteral("HD"));
    EXPECT_EQ(s.qualitySubtitle(), QStringLiteral("HD — 1080p • ~3 Mbps"));
    s.setSheet([this](QString, QStringList, QString current) -> QCoro::Task<std::optional<QString>> {
        sheetCurrent = current;
        co_return QStringLiteral("Low");
    });
    blockingWait(s.pick(QStringLiteral("quality")));
    EXPECT_EQ(sheetCurrent, QStringLiteral("HD")); // the check mark's option
    EXPECT_EQ(LocalStorage::getStreamQuality(), QStringLiteral("Low"));
    EXPECT_EQ(s.qualitySubtitle(), QStringLiteral("Low — 480p • ~700 Kbps"));
}

TEST_F(Settings, TogglesWriteBeforeTheCopyChanges)
{
    const char *names[] = {"subtitles", "autoPlay", "hiContrast", "reduceMotion", "largerTvText"};
    for (const char *name : names) {
        const QString n = QString::fromLatin1(name);
        const bool before = state->property(name).toBool();
        blockingWait(state->writeToggle(n, !before));
        EXPECT_EQ(state->property(name).toBool(), !before) << name;
        // A new state reads what was stored.
        SettingsScreenState fresh;
        EXPECT_EQ(fresh.property(name).toBool(), !before) << name;
    }
    EXPECT_EQ(state->property("subtitles").toBool(), LocalStorage::getSubtitlesEnabled());
    // Closed before the write completes: stored, no crash.
    detach(state->writeToggle(QStringLiteral("subtitles"), false), "toggle");
    delete state.data();
    settle();
    EXPECT_FALSE(LocalStorage::getSubtitlesEnabled());
}

TEST_F(Settings, ClearHistoryAsksFirst)
{
    RecentlyWatchedItem item;
    item.id = QStringLiteral("101");
    item.name = QStringLiteral("News");
    blockingWait(LocalStorage::addRecentlyWatched(item));
    EXPECT_EQ(state->historySubtitle(), QStringLiteral("1 items"));
    confirmAnswer = false;
    blockingWait(state->clearHistoryFlow());
    EXPECT_EQ(state->historySubtitle(), QStringLiteral("1 items"));
    EXPECT_TRUE(snacks.isEmpty());
    confirmAnswer = true;
    blockingWait(state->clearHistoryFlow());
    EXPECT_EQ(state->historySubtitle(), QStringLiteral("0 items"));
    EXPECT_EQ(snacks, QStringList{QStringLiteral("Watch history cleared")});
}

TEST_F(Settings, VersionShowsADashUntilTheInformationAnswers)
{
    SettingsScreenState s;
    EXPECT_EQ(s.versionText(), QStringLiteral("—"));
    EXPECT_EQ(s.buildText(), QStringLiteral("—"));
}

} // namespace
