// Window tests of the live channels screen as the Home browser hosts it: the
// application root in a real window, the edge-case account of the test panel signed in,
// "/home" opened in live mode. Keeps a screenshot of each step.
//
//   live_window_host landscape DIR  1280x720: category pills, rows with the programme on
//                                   air and its progress, the programme list with "ON NOW"
//                                   and catch-up badges; Right enters the programme list
//                                   on the programme on air, Up moves to the one before;
//                                   Enter on it (a channel with an archive) opens the
//                                   player on the panel's "/timeshift/" address (start on
//                                   the panel's wall clock) with live mode off, on again
//                                   once the player has replaced itself with "/home"; the
//                                   rail's category picker filters the rows by a category,
//                                   and its favourites entry leaves only favourite channels
//   live_window_host portrait DIR   400x800: a tap on a row opens the channel preview
//                                   over Home

#include "focusNodes/controller.h"
#include "main/app_entry.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "platform/ui/navigator.h"
#include "providers/list_provider.h"
#include "screens/live/channels_state.h"
#include "services/catalog_repository.h"
#include "services/favourites.h"
#include "services/local_storage.h"
#include "services/sablewave_backend.h"
#include "theme/page_transitions.h"
#include "utils/async.h"
#include "utils/http.h"

#include "support/memory_secure_store.h"
#include "support/panel_fixture.h"

#include "panel_host.h"
#include "window_host.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace lunor;
using namespace lunor::test::window;

namespace {

int countItems(QQuickItem *root, const QString &prefix)
{
    if (!root)
        return 0;
    int n = root->isVisible() && root->objectName().startsWith(prefix) ? 1 : 0;
    for (QQuickItem *child : root->childItems())
        n += countItems(child, prefix);
    return n;
}

ChannelsState *channelsState(QQuickView &view)
{
    QQuickItem *channels = findItem(view.contentItem(), QStringLiteral("homeChannels"));
    return channels ? channels->property("channelsState").value<ChannelsState *>() : nullptr;
}

int indexOfChannel(const QString &id)
{
    const ChannelList &list = ListProvider::instance().list();
    for (size_t i = 0; list && i < list->size(); ++i) {
        if ((*list)[i]->id() == id)
            return int(i);
    }
    return -1;
}

// Opens "/home" over an empty stack and waits for its channel rows.
int openHome(QQuickView &view, const QString &dir)
{
    ui::Navigator::instance().pushNamedAndRemoveAll(QStringLiteral("/home"));
    if (!waitUntil([] { return settledOn(QStringLiteral("Home")); }))
        return fail("Home did not open");
    if (!waitUntil([&] { return countItems(view.contentItem(), QStringLiteral("channelRow")) > 0; })) {
        shoot(view, dir, QStringLiteral("live_no_rows.png"));
        return fail("no channel rows");
    }
    return 0;
}

// Picks entry `steps` below the picker's current one (negative: above) with the keys.
bool pickCategory(QQuickView &view, int steps)
{
    if (!waitUntil([] { return settledOn(QStringLiteral("LiveCategoryPicker")); }))
        return false;
    for (int i = 0; i < std::abs(steps); ++i)
        QTest::keyClick(&view, steps > 0 ? Qt::Key_Down : Qt::Key_Up);
    QTest::keyClick(&view, Qt::Key_Return);
    return waitUntil([] { return settledOn(QStringLiteral("Home")); });
}

int landscapeMode(QQuickView &view, const QString &dir, test::TestPanel &panel)
{
    Controller &c = Controller::instance();
    c.setLiveMode(true);
    const int news = indexOfChannel(QStringLiteral("101")); // 3 archive days
    if (news < 0)
        return fail("channel 101 is not in the playlist");
    c.setSelectedChannelIndex(news);
    c.setCurrentFocusNode(0);
    if (int rc = openHome(view, dir))
        return rc;
    ChannelsState *state = channelsState(view);
    if (!state)
        return fail("Home shows no live channels screen");
    if (c.selectedChannelIndex() != news)
        return fail("Home did not keep the selected channel");

    // Pills, rows with the programme on air and its progress, the programme list.
    if (!waitUntil([&] { return countItems(view.contentItem(), QStringLiteral("categoryPill")) >= 4; }))
        return fail("the category pills did not show");
    if (!waitUntil([&] { return findItem(view.contentItem(), QStringLiteral("channelProgress")) != nullptr; }))
        return fail("no row shows a programme on air");
    if (!waitUntil([&] { return findItem(view.contentItem(), QStringLiteral("onNowPill")) != nullptr; }))
        return fail("the programme list shows no ON NOW");
    if (!findItem(view.contentItem(), QStringLiteral("nowPlayingHeader")))
        return fail("no header for the selected channel");
    if (countItems(view.contentItem(), QStringLiteral("catchupBadgeIcon")) == 0)
        return fail("no catch-up badge on a channel with an archive");
    QTest::qWait(800); // the entry animation
    shoot(view, dir, QStringLiteral("live_landscape.png"));

    // Right: the cursor enters the programme list on the programme on air; Up: the one
    // before, which has ended within the channel's archive.
    const int live = c.liveProgramIndex();
    if (live < 1)
        return fail("no programme on air with one before it");
    ProgramListState *programs = state->programs();
    auto cursorOn = [&](int row) {
        return c.scrolledProgramIndex() == row
            && programs->data(programs->index(row), ProgramListState::CursorRole).toBool();
    };
    QTest::keyClick(&view, Qt::Key_Right);
    if (c.currentFocusNode() != 1 || !waitUntil([&] { return cursorOn(live); }, 2000))
        return fail("Right did not put the cursor on the programme on air");
    QTest::keyClick(&view, Qt::Key_Up);
    const int pastIndex = live - 1;
    if (!waitUntil([&] { return cursorOn(pastIndex); }, 2000))
        return fail("Up did not move the cursor to the programme before");
    if (programs->data(programs->index(pastIndex), ProgramListState::CatchupKindRole).toInt() != 1)
        return fail("the programme before the one on air is not within the archive");
    QTest::qWait(400);
    shoot(view, dir, QStringLiteral("live_programme_cursor.png"));

    // Enter on it: the player on the archive address, in film mode while it is open.
    const ListModelPtr channel = state->selectedChannel();
    const EPG past = (*channel->epg())[size_t(pastIndex)];
    panel.clearLog();
    QTest::keyClick(&view, Qt::Key_Return);
    if (!waitUntil([] { return settledOn(QStringLiteral("Player")); }, 15000))
        return fail("the catch-up player did not open");
    if (c.liveMode())
        return fail("live mode is on while the catch-up player is open");
    const QString start = QDateTime::fromMSecsSinceEpoch(*past.startMs(), QTimeZone("Europe/Berlin"))
                              .toString(QStringLiteral("yyyy-MM-dd:HH-mm"));
    const std::string expected = "/" + start.toStdString() + "/101.";
    if (!waitUntil([&] {
            for (const test::PanelLogEntry &e : panel.log("/timeshift/")) {
                if (e.path.find(expected) != std::string::npos)
                    return true;
            }
            return false;
        }, 15000))
        return fail("the panel saw no time-shift request on its own wall clock");
    QTest::qWait(1500);
    shoot(view, dir, QStringLiteral("live_catchup_player.png"));

    // The player leaves as always: it replaces itself with the Home browser.
    if (QQuickItem *node = findItem(view.contentItem(), QStringLiteral("playerFocusNode")); node && !node->hasActiveFocus())
        node->forceActiveFocus();
    QTest::keyClick(&view, Qt::Key_Escape);
    if (!waitUntil([] { return settledOn(QStringLiteral("Home")); }, 15000))
        return fail("the player did not replace itself with the Home browser");
    if (!waitUntil([&] { return c.liveMode(); }))
        return fail("live mode is not back on after the catch-up player");
    if (!waitUntil([&] { return countItems(view.contentItem(), QStringLiteral("channelRow")) > 0; }))
        return fail("Home came back without channel rows");

    // The rail's category picker: a category leaves that category's channels.
    state = channelsState(view);
    if (!state)
        return fail("Home came back without the live channels screen");
    const int all = state->rowsModel()->rowCount();
    QQuickItem *categories = findItem(view.contentItem(), QStringLiteral("railCategories"));
    if (!categories)
        return fail("no Categories entry on the rail");
    click(view, categories);
    if (!waitUntil([] { return settledOn(QStringLiteral("LiveCategoryPicker")); }))
        return fail("the category picker did not open");
    if (!findItem(view.contentItem(), QStringLiteral("liveCategoryCheck")))
        return fail("no check mark on the current choice");
    shoot(view, dir, QStringLiteral("live_picker.png"));
    // "All channels" has the focus; past "Favourites" to the first category.
    if (!pickCategory(view, 2))
        return fail("the picker did not close on a category");
    const std::optional<QString> category = c.selectedLiveCategoryId();
    if (!category || category->isEmpty())
        return fail("the category entry did not set the filter");
    auto rowsAre = [&](const std::function<bool(const ListModel &)> &keep, int *count) {
        ChannelsState *now = channelsState(view);
        if (!now)
            return false;
        const ChannelRows rows = now->rowsModel()->rows();
        *count = int(rows->size());
        for (const ChannelRowRef &r : *rows) {
            if (!keep(*r.channel))
                return false;
        }
        return !rows->empty();
    };
    int inCategory = 0;
    if (!waitUntil([&] { return rowsAre([&](const ListModel &ch) { return ch.categoryId() == *category; }, &inCategory); })
        || inCategory >= all)
        return fail("the rows are not the chosen category's");
    QTest::qWait(800);
    shoot(view, dir, QStringLiteral("live_category.png"));

    // Its favourites entry (just above the chosen category) leaves the favourites only.
    blockingWait(Favourites::instance().toggle(QStringLiteral("live"), QStringLiteral("105")));
    blockingWait(Favourites::instance().toggle(QStringLiteral("live"), QStringLiteral("109")));
    click(view, findItem(view.contentItem(), QStringLiteral("railCategories")));
    if (!pickCategory(view, -1))
        return fail("the picker did not close on Favourites");
    if (c.selectedLiveCategoryId() != std::optional<QString>(QString()))
        return fail("the favourites entry did not set the filter");
    const int favourites = int(LocalStorage::getFavourites(QStringLiteral("live")).size());
    int shown = 0;
    if (!waitUntil([&] {
            return rowsAre([](const ListModel &ch) { return Favourites::instance().isFav(QStringLiteral("live"), ch.id()); },
                           &shown)
                && shown == favourites;
        }))
        return fail("the rows are not the favourites");
    QTest::qWait(800);
    shoot(view, dir, QStringLiteral("live_favourites.png"));
    if (all <= favourites)
        return fail("the unfiltered list was not longer than the favourites");
    return 0;
}

int portraitMode(QQuickView &view, const QString &dir)
{
    Controller &c = Controller::instance();
    c.setLiveMode(true);
    c.setSelectedChannelIndex(-1);
    c.setSkipNextAutoStart(true);
    if (int rc = openHome(view, dir))
        return rc;
    QTest::qWait(800);
    shoot(view, dir, QStringLiteral("live_portrait.png"));
    QQuickItem *row = findItem(view.contentItem(), QStringLiteral("channelRow1"));
    if (!row)
        return fail("no second row");
    click(view, row);
    if (!waitUntil([] { return settledOn(QStringLiteral("ChannelPreview")); }))
        return fail("a tap in portrait did not open the channel preview");
    if (c.selectedChannelIndex() != 1)
        return fail("the tapped channel is not selected");
    const auto stack = ui::Navigator::instance().stack();
    if (stack.size() != 2 || stack.first()->screen() != QLatin1String("Home"))
        return fail("the channel preview is not pushed over Home");
    shoot(view, dir, QStringLiteral("live_portrait_preview.png"));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    HostApplication app(argc, argv);
    const auto [mode, dir] = hostArgs(argc, argv);
    if (dir.isEmpty())
        return fail("usage: live_window_host landscape|portrait SCREENSHOT_DIR");

    test::TestPanel panel;
    if (!signInAgainst(panel))
        return fail("the panel origin was refused");
    page_transitions::setReduceMotionSource([] { return true; });

    int rc = 0;
    {
        QQuickView view;
        if (const int failed = showApplication(view, mode == QLatin1String("portrait") ? QSize(400, 800) : QSize(1280, 720)))
            return failed;
        try {
            blockingWait(CatalogRepository::playlist(true));
        } catch (...) {
            return fail("the playlist did not load");
        }

        if (mode == QLatin1String("landscape"))
            rc = landscapeMode(view, dir, panel);
        else if (mode == QLatin1String("portrait"))
            rc = portraitMode(view, dir);
        else
            rc = fail("unknown mode");
        endOnLogin();
    }
    return rc;
}
