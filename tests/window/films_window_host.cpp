// Window tests of the film browser and the series screens: the application root in a
// real window, signed in as the test panel's edge-case account (`--films 60 --series 8`),
// with the real player (libmpv, no audio output). Keeps a screenshot of each step.
//
//   films_window_host browser DIR  the film browser in film mode: list, chip row and
//                                  detail pane; the chip row's keys filter the list;
//                                  typing narrows it; Resume and Start over of a stored
//                                  position, Resume opening the player there; Select on
//                                  Play opens the player on the film (a frame shows);
//                                  backing out of a film's resume prompt keeps its point
//                                  and Home's pane offers Resume and Start over
//   films_window_host series DIR   "/series": the poster grid; a poster opens the page
//                                  with its season pills; Enter on an episode opens the
//                                  player titled "<series> - S01E01 <title>"; the three
//                                  shapes of the panel's episode lists all list episodes
//   films_window_host phone DIR    a 390 x 844 window: the detail sheet opens from a
//                                  film's info button and its Play plays the film

#include "focusNodes/controller.h"
#include "main/app_entry.h"
#include "platform/ui/navigator.h"
#include "providers/vod_provider.h"
#include "screens/films/vods_state.h"
#include "screens/player/player_state.h"
#include "screens/series/series_page_state.h"
#include "screens/series/series_screen_state.h"
#include "services/catalog_repository.h"
#include "services/local_storage.h"
#include "services/sablewave_backend.h"
#include "theme/page_transitions.h"
#include "utils/async.h"
#include "utils/display_title.h"
#include "utils/http.h"
#include "widgets/video/mpv_engine.h"
#include "widgets/video/video_view.h"
#include "widgets/video_screen_android.h"

#include "platform/preferences.h"
#include "platform/registry.h"

#include "support/memory_secure_store.h"
#include "support/panel_fixture.h"

#include "video_shots.h"
#include "panel_host.h"
#include "window_host.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace lunor;
using namespace lunor::test::window;
using namespace std::chrono_literals;

namespace {

// The item named `name` in the navigator's top route.
QQuickItem *inTop(QQuickView &view, const QString &name)
{
    return findItem(view.contentItem(), name, FindOrder::topmostFirst);
}

ui::KeyInput key(ui::LogicalKey k)
{
    return ui::makeKey(k);
}

// The player on top: waits for its film to play and frames to be drawn, then keeps the
// picture.
int shootPlayer(QQuickView &view, const QString &dir, const QString &name, const QString &title)
{
    if (!waitUntil([] { return settledOn("Player"); }, 20000))
        return test::fail(QStringLiteral("%1: the player did not open").arg(name));
    // The player screen: the visible item that carries a player state, in the visual tree.
    QQuickItem *screen = nullptr;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (item->isVisible() && item->property("playerState").value<PlayerState *>())
            screen = item;
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    QTest::qWait(300);
    walk(view.contentItem());
    PlayerState *player = screen ? screen->property("playerState").value<PlayerState *>() : nullptr;
    auto *video = screen ? screen->findChild<VideoView *>(QStringLiteral("videoView")) : nullptr;
    if (!player || !video)
        return test::fail(QStringLiteral("%1: no player screen").arg(name));
    if (player->currentName() != title)
        return test::fail(QStringLiteral("%1: the player's title is \"%2\", not \"%3\"").arg(name, player->currentName(), title));
    QString why;
    if (!test::shootPicture(view, *video, dir, name, QStringLiteral(", title \"%1\"").arg(title), &why))
        return test::fail(why);
    return 0;
}

void backFromPlayer()
{
    // The player closes into "/home"; the tests go straight back instead.
    auto &nav = ui::Navigator::instance();
    nav.pop();
    QTest::qWait(400);
}

// The film browser in a route of its own, as Home shows it in film mode.
VodsState *openBrowser(QQuickView &view)
{
    ui::Route::Spec spec;
    spec.source = QUrl(QStringLiteral("qrc:/Lunor/screens/films/vods.qml"));
    spec.transition = ui::Route::Transition::None;
    spec.screen = QStringLiteral("Vods");
    detach(ui::Navigator::instance().push(new ui::Route(std::move(spec))), "films");
    if (!waitUntil([] { return settledOn("Vods"); }))
        return nullptr;
    QQuickItem *root = inTop(view, QStringLiteral("vods"));
    return root ? root->property("vodsState").value<VodsState *>() : nullptr;
}

int visibleRows(VodsState *b)
{
    return b->visibleModel()->count();
}

int browserMode(QQuickView &view, const QString &dir)
{
    Controller::instance().setLiveMode(false);
    Controller::instance().setSelectedVodIndex(0);
    Controller::instance().setCurrentFocusNode(0);
    VodsState *b = openBrowser(view);
    if (!b)
        return test::fail(QStringLiteral("the film browser did not open"));
    if (!waitUntil([&] { return visibleRows(b) == 60 && !b->categories().isEmpty(); }, 20000))
        return test::fail(QStringLiteral("the browser does not list the panel's 60 films"));
    if (!waitUntil([&] { return inTop(view, "vodDetailPane") && inTop(view, "vodCategoryChips") && inTop(view, "vodRow_0"); }))
        return test::fail(QStringLiteral("list, chip row or detail pane missing"));
    QTest::qWait(700); // the rows' entry
    test::window::shoot(view, dir, QStringLiteral("films_browser.png"));

    // The chip row as Home drives it: Up into the row, Right to the first category chip,
    // Enter filters the list.
    b->enterFilterRow();
    Controller::instance().setCurrentFocusNode(2);
    const int all = b->focusedChip();
    b->handleFilterRowKey(key(ui::LogicalKey::Right));
    if (b->focusedChip() != all + 1)
        return test::fail(QStringLiteral("Right did not move to the first category chip"));
    b->handleFilterRowKey(key(ui::LogicalKey::Enter));
    const QString first = b->categories().first();
    if (b->category() != first)
        return test::fail(QStringLiteral("Enter did not choose the category"));
    if (!waitUntil([&] { return visibleRows(b) > 0 && visibleRows(b) < 60; }))
        return test::fail(QStringLiteral("the category did not narrow the list"));
    QTest::qWait(700);
    test::window::shoot(view, dir, QStringLiteral("films_category.png"));
    b->handleFilterRowKey(key(ui::LogicalKey::Enter)); // again: cleared
    b->exitFilterRow();
    Controller::instance().setCurrentFocusNode(0);
    if (b->category() || !waitUntil([&] { return visibleRows(b) == 60; }))
        return test::fail(QStringLiteral("Enter on the chosen chip did not clear the category"));

    // Typing in the search box narrows the list.
    QQuickItem *search = inTop(view, "vodSearch");
    if (!search)
        return test::fail(QStringLiteral("no search box"));
    click(view, search);
    const QString name = (*VodProvider::instance().list())[7].name();
    for (const QChar c : name.left(12))
        QTest::keyClick(&view, c.toLatin1());
    if (!waitUntil([&] { return visibleRows(b) >= 1 && visibleRows(b) < 60; }))
        return test::fail(QStringLiteral("typing did not narrow the list"));
    QTest::qWait(700);
    test::window::shoot(view, dir, QStringLiteral("films_search.png"));
    QQuickItem *clear = inTop(view, "vodSearchClear");
    if (!clear)
        return test::fail(QStringLiteral("no clear button"));
    click(view, clear);
    if (!waitUntil([&] { return visibleRows(b) == 60; }))
        return test::fail(QStringLiteral("the clear button did not bring the list back"));

    // A stored resume point: "Resume 1:05" and "Start over"; Resume starts there. (The
    // panel's films last 90 s (MKV) and 120 s (MP4): a point past the end would end the
    // film before any frame.)
    const VodModel film = (*VodProvider::instance().list())[1];
    blockingWait(LocalStorage::setVodPosition(film.url(), 65, 120));
    Controller::instance().setSelectedVodIndex(1);
    QQuickItem *resume = nullptr;
    if (!waitUntil([&] { resume = inTop(view, "vodResume"); return resume && inTop(view, "vodStartOver"); }))
        return test::fail(QStringLiteral("no Resume and Start over for a stored position"));
    bool label = false;
    for (QObject *child : resume->findChildren<QObject *>()) {
        if (child->property("text").toString() == QLatin1String("Resume 1:05"))
            label = true;
    }
    if (!label)
        return test::fail(QStringLiteral("the button does not read \"Resume 1:05\""));
    bool plot = false;
    if (QQuickItem *box = inTop(view, "vodDescription")) {
        for (QObject *child : box->findChildren<QObject *>())
            plot = plot || child->property("text").toString() == film.description().trimmed();
    }
    if (!plot)
        return test::fail(QStringLiteral("the detail pane does not show the film's description"));
    test::window::shoot(view, dir, QStringLiteral("films_resume.png"));
    click(view, resume);
    if (int rc = shootPlayer(view, dir, QStringLiteral("films_resume_player.png"), display_title::displayTitle(film.number(), film.name())))
        return rc;
    ui::Route *top = ui::Navigator::instance().currentRoute();
    if (top->properties().value(QStringLiteral("resumeAt")).toInt() != 65)
        return test::fail(QStringLiteral("Resume did not start at 65 s"));
    backFromPlayer();

    // Select on Play (the detail pane's keys as Home hands them) opens the film.
    Controller::instance().setSelectedVodIndex(2);
    Controller::instance().setCurrentFocusNode(1);
    b->enterDetail();
    QTest::qWait(700);
    b->handleDetailKey(key(ui::LogicalKey::Enter));
    const VodModel third = (*VodProvider::instance().list())[2];
    if (int rc = shootPlayer(view, dir, QStringLiteral("films_play_player.png"),
                             display_title::displayTitle(third.number(), third.name())))
        return rc;

    // A film with a stored point opened without a position asks "Resume from 1:05?";
    // backing out of the player there keeps the point, and Home's pane offers Resume
    // and Start over while the row shows its progress.
    const VodModel fourth = (*VodProvider::instance().list())[3];
    blockingWait(LocalStorage::setVodPosition(fourth.url(), 65, 120));
    Controller::instance().setSelectedVodIndex(3);
    Controller::instance().setCurrentFocusNode(0);
    b = openBrowser(view);
    QQuickItem *row = nullptr;
    if (!b || !waitUntil([&] { row = inTop(view, "vodRow_3"); return row != nullptr; }))
        return test::fail(QStringLiteral("the fourth film's row is not shown"));
    click(view, row);
    if (!waitUntil([] { return settledOn("Player"); }, 20000))
        return test::fail(QStringLiteral("the row did not open the film"));
    PlayerState *player = PlayerState::activePlayer();
    if (!player || !waitUntil([&] { return player->video() && player->video()->resumePromptAt() == 65; }, test::kVideoWaitMs))
        return test::fail(QStringLiteral("no resume prompt for the stored point"));
    QTest::qWait(1500); // the film runs from its start behind the prompt
    QTest::keyClick(&view, Qt::Key_Escape);
    if (!waitUntil([] { return settledOn("Home"); }, 20000))
        return test::fail(QStringLiteral("Escape did not leave the player for Home"));
    const auto kept = LocalStorage::getVodPosition(fourth.url());
    if (!kept || kept->pos != 65)
        return test::fail(QStringLiteral("backing out of the prompt changed the stored point"));
    if (!waitUntil([&] { return inTop(view, "vodResume") && inTop(view, "vodStartOver"); }))
        return test::fail(QStringLiteral("Home's pane does not offer Resume and Start over"));
    QTest::qWait(700);
    test::window::shoot(view, dir, QStringLiteral("films_resume_after_prompt.png"));
    return 0;
}

int seriesMode(QQuickView &view, const QString &dir)
{
    auto &nav = ui::Navigator::instance();
    nav.pushNamed(QStringLiteral("/series"));
    if (!waitUntil([] { return settledOn("SeriesScreen"); }))
        return test::fail(QStringLiteral("\"/series\" did not open"));
    if (!waitUntil([&] { return inTop(view, "seriesPoster_7") != nullptr; }, 20000))
        return test::fail(QStringLiteral("the grid does not show 8 posters"));
    QTest::qWait(400);
    test::window::shoot(view, dir, QStringLiteral("series_grid.png"));

    // The hand-written series hold the three shapes of episode lists: each lists episodes.
    for (int i = 0; i < 3; ++i) {
        click(view, inTop(view, QStringLiteral("seriesPoster_%1").arg(i)));
        if (!waitUntil([] { return settledOn("SeriesPage"); }))
            return test::fail(QStringLiteral("poster %1 did not open its page").arg(i));
        if (!waitUntil([&] { return inTop(view, "episode_0") != nullptr; }, 20000))
            return test::fail(QStringLiteral("series %1 lists no episodes").arg(i));
        QTest::qWait(300);
        test::window::shoot(view, dir, QStringLiteral("series_page_%1.png").arg(i));
        nav.pop();
        if (!waitUntil([] { return settledOn("SeriesScreen"); }))
            return test::fail(QStringLiteral("Back did not return to the grid"));
    }

    // A generated series with several seasons: the pills switch the list; Enter plays
    // S01E01.
    QQuickItem *season2 = nullptr;
    for (int i = 3; i < 8 && !season2; ++i) {
        click(view, inTop(view, QStringLiteral("seriesPoster_%1").arg(i)));
        if (!waitUntil([] { return settledOn("SeriesPage"); }))
            return test::fail(QStringLiteral("poster %1 did not open its page").arg(i));
        if (!waitUntil([&] { return inTop(view, "episode_0") != nullptr; }, 20000))
            return test::fail(QStringLiteral("series %1 lists no episodes").arg(i));
        season2 = inTop(view, "seasonPill_2");
        if (!season2) {
            if (inTop(view, "seasonPill_1"))
                return test::fail(QStringLiteral("season pills for a series with one season"));
            nav.pop();
            if (!waitUntil([] { return settledOn("SeriesScreen"); }))
                return test::fail(QStringLiteral("Back did not return to the grid"));
        }
    }
    if (!season2)
        return test::fail(QStringLiteral("no generated series with several seasons"));
    auto *page = inTop(view, "seriesPage")->findChild<SeriesPageState *>();
    if (!page || page->selectedSeason() != 1)
        return test::fail(QStringLiteral("the first season is not selected"));
    click(view, season2);
    if (!waitUntil([&] { return page->selectedSeason() == 2; }))
        return test::fail(QStringLiteral("the season pill did not switch the list"));
    QTest::qWait(300);
    test::window::shoot(view, dir, QStringLiteral("series_season_2.png"));
    // A click while the list still settles from the last switch can be taken as the end
    // of a flick on a busy machine: the pill is clicked again then.
    QQuickItem *first = nullptr;
    const auto backOnSeason1 = [&] { first = inTop(view, "episode_0"); return page->selectedSeason() == 1 && first; };
    for (int attempt = 0; attempt < 3 && !backOnSeason1(); ++attempt) {
        if (QQuickItem *season1 = inTop(view, "seasonPill_1"))
            click(view, season1);
        waitUntil(backOnSeason1, 10000);
    }
    if (!backOnSeason1())
        return test::fail(QStringLiteral("season 1 did not come back"));
    first->forceActiveFocus();
    QTest::keyClick(&view, Qt::Key_Return);
    const SwEpisode episode = page->episodes().first();
    return shootPlayer(view, dir, QStringLiteral("series_episode_player.png"),
                       SeriesPageState::episodeTitle(page->series().name, episode));
}

int phoneMode(QQuickView &view, const QString &dir)
{
    view.resize(390, 844);
    Controller::instance().setLiveMode(false);
    Controller::instance().setSelectedVodIndex(-1);
    VodsState *b = openBrowser(view);
    if (!b || !waitUntil([&] { return visibleRows(b) == 60 && inTop(view, "vodInfo_0"); }, 20000))
        return test::fail(QStringLiteral("the film list did not show"));
    if (inTop(view, "vodDetailPane") || inTop(view, "vodPlaceholder"))
        return test::fail(QStringLiteral("portrait shows a detail pane"));
    QTest::qWait(700);
    test::window::shoot(view, dir, QStringLiteral("films_phone.png"));
    click(view, inTop(view, "vodInfo_0"));
    if (!waitUntil([] { return settledOn("VodDetailSheet"); }))
        return test::fail(QStringLiteral("the info button did not open the sheet"));
    QQuickItem *sheet = inTop(view, "vodSheet");
    if (!sheet || sheet->width() > 390 || sheet->height() > 844 * 0.85 + 1)
        return test::fail(QStringLiteral("the sheet is larger than allowed"));
    QTest::qWait(300);
    test::window::shoot(view, dir, QStringLiteral("films_phone_sheet.png"));
    QQuickItem *play = findItem(sheet, QStringLiteral("vodPlay"), FindOrder::topmostFirst);
    if (!play)
        return test::fail(QStringLiteral("the sheet has no Play"));
    click(view, play);
    const VodModel film = (*VodProvider::instance().list())[0];
    if (int rc = shootPlayer(view, dir, QStringLiteral("films_phone_player.png"), display_title::displayTitle(film.number(), film.name())))
        return rc;
    if (Controller::instance().selectedVodIndex() != 0)
        return test::fail(QStringLiteral("Play in the sheet did not select the film"));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    return test::runVideoHost(argc - 1, argv + 1, "films_window_host", [&](const QString &dir) -> int {
        test::PanelOptions options;
        options.media = true;
        options.extraArgs = {"--films", "60", "--series", "8"};
        test::TestPanel panel(options);
        if (!signInAgainst(panel))
            return test::fail(QStringLiteral("the panel origin was refused"));
        page_transitions::setReduceMotionSource([] { return true; });
        VideoScreenAndroidState::services().createEngine = []() -> std::shared_ptr<MediaEngine> {
            return makeEngine<MpvEngine>(MpvEngineOptions{.video = true, .audio = false});
        };
        blockingWait(CatalogRepository::vods(true));

        QQuickView view;
        if (const int failed = showApplication(view))
            return failed;
        QTest::qWait(500);

        int rc;
        if (mode == QLatin1String("browser"))
            rc = browserMode(view, dir);
        else if (mode == QLatin1String("series"))
            rc = seriesMode(view, dir);
        else if (mode == QLatin1String("phone"))
            rc = phoneMode(view, dir);
        else
            rc = test::fail(QStringLiteral("unknown mode"));
        endOnLogin(200);
        return rc;
    });
}
