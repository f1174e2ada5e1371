// Window tests of the guide, the reminders, the watch history and search: the
// application root in a real window against the test panel's edge-case data, driven by key
// events and clicks; time moves on a virtual clock that starts at the real time (the
// panel's guide is relative to now). Keeps a screenshot of each step.
//
//   guide_window_host epg DIR       "/epg": both columns; Down, Down, a pause, Right lands
//                                   on the third channel's programme on air; Enter on the
//                                   next (upcoming) programme sets a reminder that
//                                   "/reminders" lists; Enter on a recorded programme
//                                   plays its catch-up address; the day chips of a channel with
//                                   several days; a 400x800 window drills channel ->
//                                   programmes and back
//   guide_window_host reminder DIR  a reminder that started 30 s ago prompts "Starting now"
//                                   over the current screen; Enter opens the player on its
//                                   channel; a tap for a channel not in the list is dropped
//   guide_window_host history DIR   "/recently-watched": Today / Yesterday / earlier
//                                   buckets, a swipe removes an entry, CLEAR empties it
//   guide_window_host search DIR    "/search": a query hitting programmes on air and
//                                   upcoming, a channel and a film, ranked; Enter plays

#include "focusNodes/controller.h"
#include "main/app_entry.h"
#include "platform/ui/navigator.h"
#include "providers/list_provider.h"
#include "providers/vod_provider.h"
#include "screens/guide/epg_guide_state.h"
#include "screens/recent/recently_watched_state.h"
#include "screens/reminders/reminders_screen_state.h"
#include "screens/search/search_screen_state.h"
#include "services/catalog_repository.h"
#include "services/local_storage.h"
#include "services/notification_service.h"
#include "services/sablewave_backend.h"
#include "theme/page_transitions.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/http.h"
#include "utils/local_days.h"
#include "widgets/snack_bars.h"

#include "platform/linux_services.h"
#include "platform/preferences.h"
#include "platform/registry.h"

#include "support/memory_secure_store.h"
#include "support/panel_fixture.h"

#include "shifted_clock.h"
#include "window_host.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cstdio>

using namespace lunor;
using namespace std::chrono_literals;
using namespace lunor::test::window;

namespace {

std::shared_ptr<VirtualClock> g_clock;

QQuickItem *item(QQuickView &view, const QString &name)
{
    return findItem(view.contentItem(), name);
}

// Moves the virtual clock in small steps, letting the window draw in between.
void advance(std::chrono::milliseconds by)
{
    const auto step = 50ms;
    for (auto done = 0ms; done < by; done += step) {
        g_clock->advance(std::min(step, by - done));
        QTest::qWait(5);
    }
}

void key(QQuickView &view, Qt::Key k)
{
    QTest::keyClick(&view, k);
    QTest::qWait(30);
}

QString focusedName(QQuickView &view)
{
    QQuickItem *f = view.activeFocusItem();
    return f ? f->objectName() : QString();
}

template<class T>
T *stateOf(QQuickView &view, const char *screen, const char *property)
{
    QQuickItem *s = item(view, QString::fromLatin1(screen));
    return s ? s->property(property).value<T *>() : nullptr;
}

QString routeName()
{
    ui::Route *top = ui::Navigator::instance().currentRoute();
    return top ? top->properties().value(QStringLiteral("name")).toString() : QString();
}

int epgMode(QQuickView &view, const QString &dir)
{
    auto &nav = ui::Navigator::instance();
    Controller::instance().setSelectedChannelIndex(-1);
    nav.pushNamed(QStringLiteral("/epg"));
    if (!waitUntil([] { return settledOn("EpgGuide"); }))
        return fail("the guide did not come in");
    auto *guide = stateOf<EpgGuideState>(view, "epgGuide", "guideState");
    if (!guide)
        return fail("no guide state");
    if (!waitUntil([&] { return guide->channelCount() > 0 && !guide->loading(); }, 30000))
        return fail("the guide did not load the panel's channels");
    QTest::qWait(500);
    if (!item(view, QStringLiteral("guideChannelList")) || !item(view, QStringLiteral("guideProgrammeColumn")))
        return fail("the wide guide does not show both columns");
    if (guide->selectedIndex() != 0 || focusedName(view) != QLatin1String("guideChannelRow_0"))
        return fail("with no channel selected the first row is not the focused one");
    shoot(view, dir, QStringLiteral("guide_wide.png"));

    // Down, Down, a pause longer than the focus delay, Right.
    key(view, Qt::Key_Down);
    key(view, Qt::Key_Down);
    if (guide->selectedIndex() != 0)
        return fail("the selection followed the focus without the pause");
    advance(300ms);
    if (guide->selectedIndex() != 2)
        return fail("the third row was not selected after the pause");
    QTest::qWait(300);
    if (guide->liveProgrammeIndex() < 0)
        return fail("the third channel shows no programme on air");
    key(view, Qt::Key_Right);
    const QString live = QStringLiteral("guideProgrammeRow_%1").arg(guide->liveProgrammeIndex());
    if (!waitUntil([&] { return focusedName(view) == live; }, 3000))
        return fail("Right did not focus the programme on air");
    shoot(view, dir, QStringLiteral("guide_on_air_focused.png"));

    // The next programme is upcoming: Enter sets a reminder.
    key(view, Qt::Key_Down);
    const int row = guide->liveProgrammeIndex() + 1;
    const auto *programmes = guide->programmeRows();
    if (programmes->data(programmes->index(row, 0), GuideProgrammeRows::PhaseRole).toString() != QLatin1String("upcoming"))
        return fail("the programme after the one on air is not upcoming");
    const QString title = programmes->data(programmes->index(row, 0), GuideProgrammeRows::TitleRole).toString();
    key(view, Qt::Key_Return);
    if (!waitUntil([] { return SnackBars::instance().text().startsWith(QLatin1String("Reminder set for ")); }, 5000))
        return fail("no \"Reminder set for\" snack bar");
    if (!waitUntil([&] { return programmes->data(programmes->index(row, 0), GuideProgrammeRows::BellOnRole).toBool(); }))
        return fail("the bell did not fill");
    QTest::qWait(300);
    shoot(view, dir, QStringLiteral("guide_reminder_set.png"));

    nav.pushNamed(QStringLiteral("/reminders"));
    if (!waitUntil([] { return settledOn("RemindersScreen"); }))
        return fail("the reminders screen did not come in");
    auto *reminders = stateOf<RemindersScreenState>(view, "remindersScreen", "remindersState");
    if (!reminders || reminders->count() != 1
        || reminders->cards().value(0).toMap().value(QStringLiteral("title")).toString() != title)
        return fail("\"/reminders\" does not list the reminder");
    QTest::qWait(400);
    shoot(view, dir, QStringLiteral("reminders_one.png"));
    nav.pop();
    if (!waitUntil([] { return settledOn("EpgGuide"); }))
        return fail("back to the guide failed");

    // Enter on a programme that ended, on a channel with catch-up, plays its archive
    // address.
    const auto *rows = guide->programmeRows();
    int past = -1;
    const int channelCount = int(ListProvider::instance().list()->size());
    for (int c = 0; c < channelCount && past < 0; ++c) {
        guide->selectChannel(c);
        for (int r = guide->liveProgrammeIndex() - 1; r >= 0 && past < 0; --r) {
            const QModelIndex at = rows->index(r, 0);
            if (rows->data(at, GuideProgrammeRows::PhaseRole).toString() == QLatin1String("ended")
                && !rows->data(at, GuideProgrammeRows::CatchupRole).toString().isEmpty())
                past = r;
        }
    }
    if (past < 0)
        return fail("no channel shows a recorded programme before the one on air");
    QTest::qWait(400);
    const QString pastTitle = rows->data(rows->index(past, 0), GuideProgrammeRows::TitleRole).toString();
    QQuickItem *pastRow = nullptr;
    if (!waitUntil([&] { return (pastRow = item(view, QStringLiteral("guideProgrammeRow_%1").arg(past))) != nullptr; }))
        return fail("the recorded programme's row is not shown");
    pastRow->forceActiveFocus();
    key(view, Qt::Key_Return);
    if (!waitUntil([] { return settledOn("Player"); }, 10000))
        return fail("Enter on a recorded programme did not open the player");
    {
        ui::Route *top = nav.currentRoute();
        const QString url = top->properties().value(QStringLiteral("url")).toString();
        if (!url.contains(QLatin1String("/timeshift/")) || !routeName().endsWith(pastTitle))
            return fail("the player is not on the programme's catch-up address");
    }
    QTest::qWait(300);
    shoot(view, dir, QStringLiteral("guide_catchup_player.png"));
    nav.pop();
    if (!waitUntil([] { return settledOn("EpgGuide"); }))
        return fail("back to the guide from the catch-up player failed");

    // A channel whose guide spans several days shows its day chips.
    int multiDay = -1;
    const ChannelList list = ListProvider::instance().list();
    for (int i = 0; i < int(list->size()) && multiDay < 0; ++i) {
        guide->selectChannel(i);
        if (guide->dayChips().size() >= 2)
            multiDay = i;
    }
    if (multiDay < 0)
        return fail("no channel of the panel's guide spans two days");
    QTest::qWait(400);
    if (!item(view, QStringLiteral("guideDayChips")))
        return fail("no day chips for a channel with several days");
    shoot(view, dir, QStringLiteral("guide_day_chips.png"));

    // Portrait: the channel column, select drills into the programmes, the header's back
    // button returns.
    view.resize(400, 800);
    if (!waitUntil([&] { return item(view, QStringLiteral("guideBottomBar")) && !item(view, QStringLiteral("guideProgrammeColumn")); }))
        return fail("a 400x800 window does not show the channel column alone");
    QTest::qWait(400);
    shoot(view, dir, QStringLiteral("guide_portrait_channels.png"));
    QQuickItem *rowItem = item(view, QStringLiteral("guideChannelRow_1"));
    if (!rowItem)
        return fail("no channel row in portrait");
    const QPointF rc = rowItem->mapToScene(QPointF(rowItem->width() / 2, rowItem->height() / 2));
    QTest::mouseClick(&view, Qt::LeftButton, {}, rc.toPoint());
    if (!waitUntil([&] { return item(view, QStringLiteral("guideProgrammeColumn")) && !item(view, QStringLiteral("guideChannelList")); }))
        return fail("select in portrait did not drill into the programmes");
    if (!guide->portraitDrill() || guide->selectedIndex() != 1)
        return fail("the drill is not on the chosen channel");
    QTest::qWait(400);
    shoot(view, dir, QStringLiteral("guide_portrait_drill.png"));
    QQuickItem *back = item(view, QStringLiteral("headerBack"));
    const QPointF bc = back->mapToScene(QPointF(back->width() / 2, back->height() / 2));
    QTest::mouseClick(&view, Qt::LeftButton, {}, bc.toPoint());
    if (!waitUntil([&] { return item(view, QStringLiteral("guideChannelList")) != nullptr; }))
        return fail("the header's back button did not leave the drill");
    if (!settledOn("EpgGuide"))
        return fail("the header's back button closed the guide while drilled");
    view.resize(1280, 720);
    return 0;
}

int reminderMode(QQuickView &view, const QString &dir)
{
    blockingWait(CatalogRepository::playlist());
    const ChannelList list = ListProvider::instance().list();
    if (!list || list->size() < 3)
        return fail("no playlist");
    const ListModelPtr channel = (*list)[2];
    // The watcher started with the root; its next check comes within 20 s. Start 30 s
    // before that check.
    const qint64 start = g_clock->wallNowMs() + 20'000 - 30'000;
    blockingWait(LocalStorage::addReminder(channel->id(), channel->name(), QStringLiteral("Evening Show"),
                                           local_days::isoLocalMs(start)));
    advance(20s);
    if (!waitUntil([] { return settledOn("ReminderPrompt"); }, 5000))
        return fail("no \"Starting now\" prompt");
    QTest::qWait(300);
    if (focusedName(view) != QLatin1String("reminderWatch"))
        return fail("\"Watch\" does not have the focus");
    if (item(view, QStringLiteral("reminderPromptLine"))->property("text").toString()
        != QStringLiteral("Evening Show \u2014 ") + channel->name())
        return fail("the prompt does not name the programme and the channel");
    shoot(view, dir, QStringLiteral("reminder_prompt.png"));
    key(view, Qt::Key_Return);
    advance(400ms);
    if (!waitUntil([] { return settledOn("Player"); }, 10000))
        return fail("Watch did not open the player");
    const auto stack = ui::Navigator::instance().stack();
    if (stack.size() != 2 || stack[0]->screen() != QLatin1String("DiscoverScreen"))
        return fail("the player is not alone over Discover");
    if (!routeName().endsWith(channel->name()) || Controller::instance().selectedChannelIndex() != 2)
        return fail("the player is not on the reminder's channel");
    QTest::qWait(500);
    shoot(view, dir, QStringLiteral("reminder_player.png"));

    // A tapped notification for a channel the loaded list lacks is dropped.
    ui::Navigator::instance().pushNamedAndRemoveAll(QStringLiteral("/discover"));
    NotificationService::onTune(QStringLiteral("424242"));
    QTest::qWait(100);
    if (Controller::instance().pendingTuneChannelId())
        return fail("a tune for an unknown channel stayed pending");
    advance(20s);
    if (!settledOn("DiscoverScreen"))
        return fail("a tune for an unknown channel navigated");
    return 0;
}

int historyMode(QQuickView &view, const QString &dir)
{
    const QDateTime now = g_clock->wallNow();
    const struct {
        qint64 ago;
        const char *id;
        bool live;
    } seeds[] = {{12 * 86400, "2001", false}, {86400 + 600, "102", true}, {120, "103", true}, {60, "101", true}};
    for (const auto &s : seeds) {
        g_clock->setWallTime(now.addSecs(-s.ago));
        blockingWait(LocalStorage::addRecentlyWatched({QString::fromLatin1(s.id), QStringLiteral("Entry ") + s.id,
                                                       QStringLiteral("https://example.invalid/") + s.id, {}, s.live}));
    }
    g_clock->setWallTime(now);
    auto &nav = ui::Navigator::instance();
    nav.pushNamed(QStringLiteral("/recently-watched"));
    if (!waitUntil([] { return settledOn("RecentlyWatchedScreen"); }))
        return fail("the history did not come in");
    auto *history = stateOf<RecentlyWatchedScreenState>(view, "recentlyWatchedScreen", "historyState");
    QStringList labels;
    for (const QVariant &r : history->rows()) {
        if (r.toMap().value(QStringLiteral("header")).toBool())
            labels.append(r.toMap().value(QStringLiteral("label")).toString());
    }
    if (labels.size() != 3 || labels[0] != QLatin1String("Today") || labels[1] != QLatin1String("Yesterday"))
        return fail("the buckets are not Today, Yesterday and an earlier date");
    QTest::qWait(500);
    shoot(view, dir, QStringLiteral("history_buckets.png"));

    // Swipe the second entry (index 1) away from the end edge.
    QQuickItem *row = item(view, QStringLiteral("historyRow_1"));
    if (!row)
        return fail("no second history row");
    const QPointF from = row->mapToScene(QPointF(row->width() - 20, row->height() / 2));
    QTest::mousePress(&view, Qt::LeftButton, {}, from.toPoint());
    for (int i = 1; i <= 20; ++i) {
        QTest::mouseMove(&view, (from - QPointF(i * row->width() / 20.0, 0)).toPoint());
        QTest::qWait(10);
    }
    QTest::mouseRelease(&view, Qt::LeftButton, {}, (from - QPointF(row->width(), 0)).toPoint());
    if (!waitUntil([] { return LocalStorage::getRecentlyWatched().size() == 3; }, 5000))
        return fail("the swipe did not remove the entry");
    QStringList ids;
    for (const auto &e : LocalStorage::getRecentlyWatched())
        ids.append(e.value(QStringLiteral("id")));
    if (ids != QStringList{"101", "102", "2001"})
        return fail("the swipe removed another entry than the one swiped");
    QTest::qWait(400);
    shoot(view, dir, QStringLiteral("history_swiped.png"));

    QQuickItem *clear = item(view, QStringLiteral("historyClear"));
    const QPointF cc = clear->mapToScene(QPointF(clear->width() / 2, clear->height() / 2));
    QTest::mouseClick(&view, Qt::LeftButton, {}, cc.toPoint());
    if (!waitUntil([&] { return item(view, QStringLiteral("historyEmpty")) != nullptr; }))
        return fail("CLEAR did not empty the history");
    shoot(view, dir, QStringLiteral("history_empty.png"));
    return 0;
}

int searchMode(QQuickView &view, const QString &dir)
{
    auto &nav = ui::Navigator::instance();
    nav.pushNamed(QStringLiteral("/search"));
    if (!waitUntil([] { return settledOn("SearchScreen"); }))
        return fail("search did not come in");
    auto *search = stateOf<SearchScreenState>(view, "searchScreen", "searchState");
    if (!waitUntil([] { return ListProvider::instance().isLoaded() && VodProvider::instance().isLoaded(); }, 30000))
        return fail("search did not load the lists");
    QTest::qWait(300);
    if (focusedName(view) != QLatin1String("searchField"))
        return fail("the field has no focus");
    QTest::keyClick(&view, 'e');
    QTest::keyClick(&view, 'r');
    QTest::qWait(100);
    const int runs = search->searchRuns();
    advance(260ms);
    if (search->query() != QLatin1String("er") || search->searchRuns() != runs + 1) {
        std::fprintf(stderr, "query \"%s\", %d searches\n", qPrintable(search->query()), search->searchRuns() - runs);
        return fail("the debounced query did not run once");
    }
    const auto &results = search->results();
    if (results.empty() || results[0].type != QLatin1String("program") || !results[0].isLive)
        return fail("the first result is not a programme on air");
    int firstUpcoming = -1, firstChannel = -1, firstFilm = -1, lastProgramme = -1;
    for (int i = 0; i < int(results.size()); ++i) {
        const SearchResult &r = results[std::size_t(i)];
        if (r.type == QLatin1String("program")) {
            lastProgramme = i;
            if (!r.isLive && firstUpcoming < 0)
                firstUpcoming = i;
        } else if (r.type == QLatin1String("channel") && firstChannel < 0) {
            firstChannel = i;
        } else if (r.type == QLatin1String("vod") && firstFilm < 0) {
            firstFilm = i;
        }
    }
    if (firstUpcoming < 0 || firstChannel < 0 || firstFilm < 0)
        return fail("\"er\" does not hit an upcoming programme, a channel and a film");
    if (lastProgramme > firstChannel || lastProgramme > firstFilm)
        return fail("a channel or film ranks before a programme");
    QTest::qWait(500);
    shoot(view, dir, QStringLiteral("search_results.png"));

    // Down to the chips, Down to the results, Enter plays the first.
    key(view, Qt::Key_Down);
    key(view, Qt::Key_Down);
    if (focusedName(view) != QLatin1String("searchResult_0")) {
        std::fprintf(stderr, "focused: \"%s\"\n", qPrintable(focusedName(view)));
        return fail("Down, Down does not reach the first result");
    }
    const QString title = results[0].title;
    key(view, Qt::Key_Return);
    if (!waitUntil([] { return settledOn("Player"); }, 10000))
        return fail("Enter did not open the player");
    if (routeName() != title || !Controller::instance().liveMode())
        return fail("the player does not play the chosen programme's channel live");
    for (ui::Route *r : nav.stack()) {
        if (r->screen() == QLatin1String("SearchScreen"))
            return fail("the search screen stayed below the player");
    }
    QTest::qWait(500);
    shoot(view, dir, QStringLiteral("search_player.png"));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    HostApplication app(argc, argv);
    if (argc < 3)
        return fail("usage: guide_window_host epg|reminder|history|search SCREENSHOT_DIR");
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString dir = QString::fromLocal8Bit(argv[2]);

    // Noon on both sides, so that the day's guide around now does not depend on the
    // hour the test runs at.
    const qint64 toNoon = secondsToLocalTime(QTime(12, 0));
    test::PanelOptions options;
    options.clockOffsetSeconds = toNoon;
    options.media = mode == QLatin1String("reminder") || mode == QLatin1String("search");
    auto panel = std::make_unique<test::TestPanel>(options);
    HttpClient::setTestCaFile(QString::fromStdString(panel->caPath()));
    if (!SablewaveBackend::setOriginForTests(QUrl(QString::fromStdString(panel->httpsOrigin()))))
        return fail("the panel origin was refused");
    platform::Registry::instance().provide<platform::SecureStore>(std::make_shared<test::MemorySecureStore>());
    platform::Registry::instance().provide<platform::Preferences>(platform::createSqlitePreferences());
    g_clock = std::make_shared<VirtualClock>(QDateTime::currentDateTimeUtc().addSecs(toNoon));
    Clock::setInstance(g_clock);
    blockingWait(LocalStorage::init());
    blockingWait(LocalStorage::setSeenOnboarding());
    blockingWait(LocalStorage::setToken(SablewaveBackend::token(QString::fromLatin1(test::kEdgeUser),
                                                                QString::fromLatin1(test::kEdgePassword))));
    page_transitions::setReduceMotionSource([] { return false; });

    int rc = 0;
    {
        QQuickView view;
        if (const int failed = showApplication(view))
            return failed;
        if (!waitUntil([] { return settledOn("SplashGate"); }, 20000))
            rc = fail("the signed-in start did not settle");
        else if (mode == QLatin1String("epg"))
            rc = epgMode(view, dir);
        else if (mode == QLatin1String("reminder"))
            rc = reminderMode(view, dir);
        else if (mode == QLatin1String("history"))
            rc = historyMode(view, dir);
        else if (mode == QLatin1String("search"))
            rc = searchMode(view, dir);
        else
            rc = fail("unknown mode");
        endOnLogin();
    }
    Clock::setInstance(nullptr);
    return rc;
}
