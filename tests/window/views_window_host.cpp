// Window tests of what every screen shares: popups that hold the pointer, dialog text
// that stays inside its box, a console without QML warnings, Home's list in step with
// its chips and Discover's layout. The application root in a real window against the
// test panel, signed in as the demo account; time on a virtual clock. Keeps a
// screenshot of each step.
//
//   views_window_host modal DIR     over the guide with a reminder set: a click on the
//                                   More sheet's barrier closes it and reaches nothing
//                                   beneath; a click on its "Search" tile opens search
//                                   and taps nothing beneath; a dialog's barrier alike
//   views_window_host dialogs DIR   every dialog at 1280x720 and 390x844: no text runs
//                                   into another (a button's label included) or out of
//                                   the dialog
//   views_window_host console DIR   every route of the route table and every dialog and
//                                   sheet, at both sizes: not one QML engine warning
//   views_window_host lists DIR     Home's chips: after each change of source or
//                                   category the list draws the model's rows, from the
//                                   top or around the selected row, a short list whole;
//                                   Down moves through what is drawn
//   views_window_host discover DIR  the landing shows the greeting; the hero turning by
//                                   itself keeps the keyboard focus where it was; the
//                                   pinned genre chips on the page's dark colour
//   views_window_host reminders DIR the cards show their programme title ("Unknown"
//                                   without one) and the whole remove control, at
//                                   1280x720 and 390x844

#include "focusNodes/controller.h"
#include "main/alert_dialog.h"
#include "platform/ui/navigator.h"
#include "providers/list_provider.h"
#include "providers/vod_provider.h"
#include "routes/routes.h"
#include "screens/discover/discover_state.h"
#include "screens/guide/epg_guide_state.h"
#include "screens/live/channels_state.h"
#include "services/catalog_repository.h"
#include "services/favourites.h"
#include "services/local_storage.h"
#include "theme/app_theme.h"
#include "theme/page_transitions.h"
#include "utils/async.h"
#include "utils/clock.h"
#include "utils/local_days.h"
#include "widgets/dialogs.h"
#include "screens/signin/pin_dialog.h"
#include "widgets/more_menu.h"
#include "widgets/player/player_sheets.h"
#include "widgets/video_screen_android.h"
#include "widgets/snack_bars.h"

#include "panel_host.h"
#include "shifted_clock.h"
#include "window_host.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

#include <chrono>
#include <cstdio>

using namespace lunor;
using namespace std::chrono_literals;
using namespace lunor::test::window;

namespace {

std::shared_ptr<VirtualClock> g_clock;

// --- Warnings --------------------------------------------------------------------------

// What the QML engine and Qt Quick report while the run goes on: binding and type
// errors, failed image loads, fonts of no size. Other libraries' lines pass.
QStringList g_qmlWarnings;
QtMessageHandler g_previousHandler = nullptr;

bool fromQml(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtWarningMsg && type != QtCriticalMsg)
        return false;
    const QString category = QString::fromLatin1(context.category ? context.category : "");
    const QString file = QString::fromUtf8(context.file ? context.file : "");
    return category == QLatin1String("qml") || category == QLatin1String("js")
        || category.startsWith(QLatin1String("qt.qml")) || category.startsWith(QLatin1String("qt.quick"))
        || file.endsWith(QLatin1String(".qml")) || message.contains(QLatin1String(".qml:"))
        || message.startsWith(QLatin1String("QFont::")) || message.startsWith(QLatin1String("QQuick"));
}

// A picture the panel answered with an error status is the outside world's fault, shown
// as the placeholder tile; Qt Quick reports every failed load ("QML Image: status_404").
bool panelRefusedPicture(const QString &message)
{
    static const QRegularExpression refused(QStringLiteral("QML (Image|QQuickImage\\*?): status_[0-9]+$"));
    return refused.match(message).hasMatch();
}

void recordWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (fromQml(type, context, message) && !panelRefusedPicture(message))
        g_qmlWarnings.append(message);
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// --- Helpers ---------------------------------------------------------------------------

void advance(std::chrono::milliseconds by)
{
    const auto step = 50ms;
    for (auto done = 0ms; done < by; done += step) {
        g_clock->advance(std::min(step, by - done));
        QTest::qWait(5);
    }
}

// Every shown item under `root` whose name starts with `prefix`.
QList<QQuickItem *> findAllPrefixed(QQuickItem *root, const QString &prefix)
{
    QList<QQuickItem *> out;
    if (!root || !root->isVisible())
        return out;
    if (root->objectName().startsWith(prefix))
        out.append(root);
    for (QQuickItem *child : root->childItems())
        out += findAllPrefixed(child, prefix);
    return out;
}

QPointF centreOf(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
}

void clickAt(QQuickView &view, QPointF at)
{
    QTest::mouseClick(&view, Qt::LeftButton, {}, at.toPoint());
    QTest::qWait(50);
}

QStringList stackScreens()
{
    QStringList out;
    for (ui::Route *r : ui::Navigator::instance().stack())
        out << r->screen();
    return out;
}

template<class T>
T *stateOf(QQuickView &view, const char *screen, const char *property)
{
    QQuickItem *s = findItem(view.contentItem(), QString::fromLatin1(screen));
    return s ? s->property(property).value<T *>() : nullptr;
}

QString focusedName(QQuickView &view)
{
    for (QQuickItem *i = view.activeFocusItem(); i; i = i->parentItem()) {
        if (!i->objectName().isEmpty())
            return i->objectName();
    }
    return {};
}

bool pushAndSettle(const QString &name, const QString &screen, int ms = 10000)
{
    ui::Navigator::instance().pushNamed(name);
    return waitUntil([&] { return settledOn(screen); }, ms);
}

bool loadLists()
{
    blockingWait(CatalogRepository::playlist());
    return waitUntil([] { return ListProvider::instance().isLoaded() && ListProvider::instance().count() > 0; }, 30000);
}

// --- modal -----------------------------------------------------------------------------

// What a stray tap on the guide would change.
struct GuideSnapshot
{
    int selected = -1;
    qsizetype reminders = 0;
    QString snack;
    QStringList stack;
    bool operator==(const GuideSnapshot &) const = default;
};

GuideSnapshot snapshot(EpgGuideState *guide)
{
    return {guide->selectedIndex(), LocalStorage::getReminders().size(), SnackBars::instance().text(), stackScreens()};
}

int modalMode(QQuickView &view, const QString &dir)
{
    Controller::instance().setSelectedChannelIndex(-1);
    if (!pushAndSettle(QStringLiteral("/epg"), QStringLiteral("EpgGuide")))
        return fail("the guide did not come in");
    auto *guide = stateOf<EpgGuideState>(view, "epgGuide", "guideState");
    if (!guide || !waitUntil([&] { return guide->channelCount() > 0 && !guide->loading(); }, 30000))
        return fail("the guide did not load");
    // A reminder on the first upcoming programme of the first channel that has one.
    const auto *rows = guide->programmeRows();
    int row = -1;
    for (int c = 0; c < guide->channelCount() && row < 0; ++c) {
        guide->selectChannel(c);
        for (int r = 0; r < rows->rowCount() && row < 0; ++r) {
            if (rows->data(rows->index(r, 0), GuideProgrammeRows::PhaseRole).toString() == QLatin1String("upcoming"))
                row = r;
        }
    }
    if (row < 0)
        return fail("no channel has an upcoming programme");
    guide->tapBell(row);
    if (!waitUntil([&] { return rows->data(rows->index(row, 0), GuideProgrammeRows::BellOnRole).toBool(); }, 5000))
        return fail("the reminder was not set");
    QTest::qWait(400);
    const GuideSnapshot before = snapshot(guide);

    // The barrier over a channel row, left of the sheet.
    guide->navigate(QStringLiteral("more"));
    if (!waitUntil([] { return settledOn(QStringLiteral("MoreSheet")); }))
        return fail("More did not open its sheet");
    QQuickItem *sheet = findItem(view, QStringLiteral("moreSheet"));
    const QRectF sheetRect = sheet->mapRectToScene(QRectF(0, 0, sheet->width(), sheet->height()));
    QQuickItem *channelRow = findItem(view.contentItem(), QStringLiteral("guideChannelRow_3"));
    if (!channelRow)
        return fail("no fourth channel row");
    const QPointF onBarrier(std::min(centreOf(channelRow).x(), sheetRect.left() - 20), centreOf(channelRow).y());
    if (sheetRect.contains(onBarrier))
        return fail("the channel row lies under the sheet");
    shoot(view, dir, QStringLiteral("views_modal_sheet.png"));
    clickAt(view, onBarrier);
    if (!waitUntil([] { return settledOn(QStringLiteral("EpgGuide")); }))
        return fail("a click on the barrier did not close the sheet");
    QTest::qWait(300);
    if (snapshot(guide) != before)
        return fail("a click on the sheet's barrier reached the guide beneath");

    // "Search": the sheet closes, search opens, nothing beneath is tapped.
    guide->navigate(QStringLiteral("more"));
    if (!waitUntil([] { return settledOn(QStringLiteral("MoreSheet")); }))
        return fail("More did not open its sheet again");
    // The quick tiles carry no names of their own: find the tile by its label.
    std::function<QQuickItem *(QQuickItem *)> byText = [&](QQuickItem *root) -> QQuickItem * {
        if (!root || !root->isVisible())
            return nullptr;
        if (root->inherits("QQuickText") && root->property("text").toString() == QLatin1String("Search"))
            return root;
        for (QQuickItem *child : root->childItems()) {
            if (QQuickItem *hit = byText(child))
                return hit;
        }
        return nullptr;
    };
    QQuickItem *search = byText(findItem(view, QStringLiteral("moreSheet")));
    if (!search)
        return fail("no \"Search\" tile");
    clickAt(view, centreOf(search));
    if (!waitUntil([] { return settledOn(QStringLiteral("SearchScreen")); }))
        return fail("\"Search\" did not open search");
    QTest::qWait(300);
    GuideSnapshot expected = before;
    expected.stack.append(QStringLiteral("SearchScreen"));
    if (snapshot(guide) != expected) {
        std::fprintf(stderr, "stack: %s; reminders %lld, snack \"%s\"\n", qPrintable(stackScreens().join(u',')),
                     qlonglong(LocalStorage::getReminders().size()), qPrintable(SnackBars::instance().text()));
        return fail("the click on \"Search\" also tapped the guide beneath");
    }
    ui::Navigator::instance().pop();
    if (!waitUntil([] { return settledOn(QStringLiteral("EpgGuide")); }))
        return fail("back to the guide failed");

    // A dialog's barrier alike.
    ui::Navigator::instance().push(main::makeAlertRoute(QStringLiteral("Title"), QStringLiteral("Message")));
    if (!waitUntil([] { return settledOn(QStringLiteral("AlertDialog")); }))
        return fail("the alert did not open");
    clickAt(view, centreOf(channelRow));
    if (!waitUntil([] { return settledOn(QStringLiteral("EpgGuide")); }))
        return fail("a click on the alert's barrier did not close it");
    QTest::qWait(300);
    if (snapshot(guide) != before)
        return fail("a click on the alert's barrier reached the guide beneath");
    return 0;
}


// --- Popups ----------------------------------------------------------------------------

// Every dialog and sheet of the application, with texts long enough to wrap.
struct Popup
{
    const char *screen;
    std::function<ui::Route *()> make;
    bool dialog = true;
};

ui::Route *dialogOf(const char *path, const char *screen, QVariantMap properties = {})
{
    return makeDialogRoute(QUrl(QStringLiteral("qrc:/Lunor/") + QLatin1String(path)), QVariant(),
                           QString::fromLatin1(screen), true, properties);
}

ui::Route *sheetOf(const char *path, const char *screen, QVariantMap properties = {})
{
    return makeSheetRoute(QUrl(QStringLiteral("qrc:/Lunor/") + QLatin1String(path)), QString::fromLatin1(screen),
                          properties);
}

const QString kLongTitle = QStringLiteral("The Long Evening Documentary About Northern Harbours and Their Lights");

QList<Popup> popups()
{
    using M = QVariantMap;
    return {
        {"AlertDialog", [] { return main::makeAlertRoute(QStringLiteral("Catch-up unavailable"),
                                                         QStringLiteral("The provider refused this recording: it is no longer "
                                                                        "kept on the server, please pick a more recent programme.")); }},
        {"ConfirmDialog", [] { return dialogOf("widgets/confirm_dialog.qml", "ConfirmDialog"); }},
        {"ExitDialog", [] { return dialogOf("widgets/exit_dialog.qml", "ExitDialog"); }},
        {"CatchupChoice", [] { return dialogOf("widgets/catchup_choice_dialog.qml", "CatchupChoice", M{{"title", kLongTitle}}); }},
        {"CatchupNotRecorded",
         [] { return dialogOf("widgets/catchup_not_recorded_dialog.qml", "CatchupNotRecorded", M{{"title", kLongTitle}}); }},
        {"PinDialog", [] { return pin_dialog::makePinRoute(QStringLiteral("Harbour Lights Documentary Channel HD")); }},
        {"PasswordHelp", [] { return dialogOf("screens/signin/password_help_dialog.qml", "PasswordHelp"); }},
        {"SetPinDialog", [] { return dialogOf("screens/parental/set_pin_dialog.qml", "SetPinDialog"); }},
        {"PinRecovery", [] { return dialogOf("screens/parental/pin_recovery_dialog.qml", "PinRecovery"); }},
        {"WipeConfirm", [] { return dialogOf("screens/parental/wipe_confirm_dialog.qml", "WipeConfirm"); }},
        {"AccountAsk", [] { return dialogOf("screens/account/account_ask_dialog.qml", "AccountAsk",
                                            M{{"title", QStringLiteral("Redeem a voucher code for your subscription")},
                                              {"hint", QStringLiteral("Voucher code")},
                                              {"helper", QStringLiteral("The code is printed on the back of the card, "
                                                                        "under the silver strip.")}}); }},
        {"ExpiryNotice", [] { return dialogOf("widgets/watchers/expiry_notice_dialog.qml", "ExpiryNotice",
                                              M{{"heading", QStringLiteral("Your subscription ends in 3 days")},
                                                {"text", QStringLiteral("Renew it from your account page to keep watching "
                                                                        "live channels, films and series without a break.")}}); }},
        {"ReminderPrompt", [] { return dialogOf("widgets/watchers/reminder_prompt.qml", "ReminderPrompt",
                                                M{{"programme", kLongTitle}, {"channel", QStringLiteral("Harbour One HD")}}); }},
        {"AudioTracksDialog", [] { return player_sheets::makeAudioDialogRoute(
                                       {{QStringLiteral("1"), QStringLiteral("English (Stereo, AAC)"), true},
                                        {QStringLiteral("2"), QStringLiteral("Deutsch (5.1 Surround, Dolby Digital Plus)"), false}}); }},
        {"OptionSheet", [] { return sheetOf("screens/settings/option_sheet.qml", "OptionSheet",
                                            M{{"title", QStringLiteral("Stream quality")},
                                              {"options", QStringList{"Auto", "HD", "SD", "Low"}},
                                              {"current", QStringLiteral("Auto")}}); }, false},
        {"ChannelMenu", [] { return sheetOf("screens/live/channel_menu_sheet.qml", "ChannelMenu",
                                            M{{"channelName", QStringLiteral("Harbour One HD")}}); }, false},
        {"PlayerOverflowSheet", [] { return player_sheets::makeOverflowSheetRoute(true); }, false},
        {"TrackPickerSheet", [] { return player_sheets::makeTrackPickerRoute(false); }, false},
        {"MoreSheet", [] { return more_menu::makeMoreSheetRoute(); }, false},
    };
}

bool openPopup(const Popup &p)
{
    ui::Navigator::instance().push(p.make());
    return waitUntil([&] { return settledOn(QString::fromLatin1(p.screen)); }, 5000);
}

bool closePopup(const QString &below)
{
    ui::Navigator::instance().pop();
    return waitUntil([&] { return settledOn(below); }, 5000);
}

// The view the current route's frame loaded.
QQuickItem *currentPopupView(QQuickView &view)
{
    ui::Route *current = ui::Navigator::instance().currentRoute();
    std::function<QQuickItem *(QQuickItem *)> frameOf = [&](QQuickItem *root) -> QQuickItem * {
        if (!root)
            return nullptr;
        if (root->property("route").value<ui::Route *>() == current && root->inherits("lunor::ui::RouteFrameItem"))
            return root;
        for (QQuickItem *child : root->childItems()) {
            if (QQuickItem *hit = frameOf(child))
                return hit;
        }
        return nullptr;
    };
    std::function<QQuickItem *(QQuickItem *)> loaded = [&](QQuickItem *root) -> QQuickItem * {
        if (!root)
            return nullptr;
        if (root->inherits("QQuickLoader"))
            return root->property("item").value<QQuickItem *>();
        for (QQuickItem *child : root->childItems()) {
            if (QQuickItem *hit = loaded(child))
                return hit;
        }
        return nullptr;
    };
    return current ? loaded(frameOf(view.contentItem())) : nullptr;
}

// --- dialogs ---------------------------------------------------------------------------

// Where a text item paints its lines, in scene coordinates.
QRectF paintedRect(QQuickItem *text)
{
    const qreal w = text->width(), h = text->height();
    const qreal cw = std::min(w, text->property("contentWidth").toReal());
    const qreal ch = text->property("contentHeight").toReal();
    const int ha = text->property("effectiveHorizontalAlignment").toInt();
    const int va = text->property("verticalAlignment").toInt();
    const qreal x = (ha & Qt::AlignHCenter) ? (w - cw) / 2 : (ha & Qt::AlignRight) ? w - cw : 0;
    const qreal y = (va & Qt::AlignVCenter) ? (h - ch) / 2 : (va & Qt::AlignBottom) ? h - ch : 0;
    return text->mapRectToScene(QRectF(x, y, cw, ch));
}

void shownTexts(QQuickItem *root, QList<QQuickItem *> &out)
{
    if (!root || !root->isVisible() || root->opacity() <= 0.01)
        return;
    if (root->inherits("QQuickText") && !root->property("text").toString().trimmed().isEmpty())
        out.append(root);
    for (QQuickItem *child : root->childItems())
        shownTexts(child, out);
}

// Texts of the popup `root` that overlap each other, that run past their own width or
// out of the popup's box; a line for each, empty when none.
QStringList textFaults(QQuickItem *root)
{
    QStringList faults;
    QList<QQuickItem *> texts;
    shownTexts(root, texts);
    const QRectF box = root->mapRectToScene(QRectF(0, 0, root->width(), root->height())).adjusted(-1, -1, 1, 1);
    for (int i = 0; i < texts.size(); ++i) {
        const QRectF a = paintedRect(texts[i]);
        const QString ta = texts[i]->property("text").toString().left(30);
        if (!box.contains(a))
            faults << QStringLiteral("\"%1\" leaves the box").arg(ta);
        if (texts[i]->property("contentWidth").toReal() > texts[i]->width() + 1)
            faults << QStringLiteral("\"%1\" is wider than its item").arg(ta);
        for (int j = i + 1; j < texts.size(); ++j) {
            const QRectF b = paintedRect(texts[j]);
            const QRectF both = a.intersected(b);
            if (both.width() > 1 && both.height() > 1)
                faults << QStringLiteral("\"%1\" overlaps \"%2\"").arg(ta, texts[j]->property("text").toString().left(30));
        }
    }
    return faults;
}

int dialogsMode(QQuickView &view, const QString &dir)
{
    for (const QSize size : {QSize(1280, 720), QSize(390, 844)}) {
        view.resize(size);
        QTest::qWait(300);
        for (const Popup &p : popups()) {
            if (!p.dialog)
                continue;
            if (!openPopup(p))
                return fail(qPrintable(QStringLiteral("%1 did not open").arg(QLatin1String(p.screen))));
            QTest::qWait(250);
            QQuickItem *dialog = currentPopupView(view);
            if (!dialog)
                return fail("no view for the popup");
            const QString name = QStringLiteral("views_dialog_%1_%2x%3.png").arg(QLatin1String(p.screen)).arg(size.width()).arg(size.height());
            shoot(view, dir, name);
            const QStringList faults = textFaults(dialog);
            if (!faults.isEmpty()) {
                std::fprintf(stderr, "%s at %dx%d: %s\n", p.screen, size.width(), size.height(), qPrintable(faults.join(u"; ")));
                return fail("a dialog's text runs into another or out of its box");
            }
            if (!closePopup(QStringLiteral("DiscoverScreen")) && !waitUntil([] { return settledOn(QStringLiteral("SplashGate")); }))
                return fail("the popup did not close");
        }
    }
    view.resize(1280, 720);
    return 0;
}

// --- console ---------------------------------------------------------------------------

int consoleMode(QQuickView &view, const QString &dir)
{
    if (!loadLists())
        return fail("the channel list did not load");
    QTest::qWait(1500);
    auto &nav = ui::Navigator::instance();
    const QString base = stackScreens().value(0);
    for (const QSize size : {QSize(1280, 720), QSize(390, 844)}) {
        view.resize(size);
        QTest::qWait(500);
        for (const routes::RouteEntry &r : routes::table()) {
            // Home shows its list rather than starting the last channel.
            Controller::instance().setSkipNextAutoStart(true);
            nav.pushNamed(r.name);
            if (!waitUntil([&] { return settledOn(r.screen); }, 15000))
                return fail(qPrintable(QStringLiteral("%1 did not come in").arg(r.name)));
            advance(1s);
            QTest::qWait(1200);
            shoot(view, dir, QStringLiteral("views_console_%1_%2.png").arg(r.screen).arg(size.width()));
            nav.pushNamedAndRemoveAll(QStringLiteral("/discover"));
            if (!waitUntil([] { return settledOn(QStringLiteral("DiscoverScreen")); }, 15000))
                return fail("back to Discover failed");
        }
        for (const Popup &p : popups()) {
            if (!openPopup(p))
                return fail(qPrintable(QStringLiteral("%1 did not open").arg(QLatin1String(p.screen))));
            QTest::qWait(300);
            if (!closePopup(QStringLiteral("DiscoverScreen")))
                return fail("the popup did not close");
        }
    }
    view.resize(1280, 720);
    Q_UNUSED(base);
    if (!g_qmlWarnings.isEmpty()) {
        std::fprintf(stderr, "%lld QML warnings:\n", qlonglong(g_qmlWarnings.size()));
        for (const QString &w : g_qmlWarnings)
            std::fprintf(stderr, "  %s\n", qPrintable(w));
        return fail("the walk logged QML warnings");
    }
    return 0;
}

// --- lists -----------------------------------------------------------------------------

// The channel rows Home draws inside its list's viewport, as playlist indexes in order;
// fails when two panes are shown at once or a drawn row is not the model's row there.
bool drawnRows(QQuickView &view, ChannelsState *st, QList<int> &drawn, QString &why)
{
    drawn.clear();
    const QList<QQuickItem *> panes = findAll(view.contentItem(), QStringLiteral("channelList"));
    if (panes.size() != 1) {
        why = QStringLiteral("%1 channel list panes shown").arg(panes.size());
        return false;
    }
    QQuickItem *list = findItem(panes[0], QStringLiteral("channelListView"));
    if (!list) // no rows: the pane shows its message instead
        return true;
    QList<QPair<qreal, int>> rows;
    for (QQuickItem *row : findAllPrefixed(list, QStringLiteral("channelRow"))) {
        const QRectF r = row->mapRectToItem(list, QRectF(0, 0, row->width(), row->height()));
        // Whole rows only: one cut at an edge does not count as drawn.
        if (r.top() < -1 || r.bottom() > list->height() + 1)
            continue;
        const int position = row->property("index").toInt();
        const int index = row->property("playlistIndex").toInt();
        if (st->rowsModel()->playlistIndexAt(position) != index) {
            why = QStringLiteral("row %1 draws channel %2, the model has %3").arg(position).arg(index)
                      .arg(st->rowsModel()->playlistIndexAt(position));
            return false;
        }
        rows.append({r.top(), index});
    }
    std::sort(rows.begin(), rows.end());
    for (const auto &r : rows)
        drawn.append(r.second);
    return true;
}

int listsMode(QQuickView &view, const QString &dir)
{
    if (!loadLists())
        return fail("the channel list did not load");
    const ChannelList list = ListProvider::instance().list();
    if (list->size() < 12)
        return fail("the demo line-up is too short");
    // Two channels watched, two favourites, the selection far down the list.
    for (int i : {9, 4}) {
        const ListModel &c = *(*list)[std::size_t(i)];
        blockingWait(LocalStorage::addRecentlyWatched({c.id(), c.name(), c.url(), c.image(), true}));
    }
    for (int i : {3, 8})
        blockingWait(Favourites::instance().toggle(QStringLiteral("live"), (*list)[std::size_t(i)]->id()));
    Controller::instance().setLiveMode(true);
    Controller::instance().setSkipNextAutoStart(true);
    Controller::instance().setSelectedLiveCategoryId(std::nullopt);
    Controller::instance().setSelectedChannelIndex(int(list->size()) - 2);
    ui::Navigator::instance().pushNamedAndRemoveAll(QStringLiteral("/home"));
    if (!waitUntil([] { return settledOn(QStringLiteral("Home")); }))
        return fail("Home did not come in");
    QTest::qWait(1200);
    QQuickItem *channels = findItem(view.contentItem(), QStringLiteral("homeChannels"));
    auto *st = channels ? channels->property("channelsState").value<ChannelsState *>() : nullptr;
    if (!st)
        return fail("no channels state");

    // Each chip, then what the list draws against what the model holds: the model's
    // rows (their choice is the state's, tested without a window) from the top, or
    // from the selected row when it has one.
    struct Step
    {
        const char *chip;
        const char *shot;
    };
    const Step steps[] = {
        {"sourcePill1", "views_lists_history.png"},
        {"categoryPill1", "views_lists_history_favourites.png"},
        {"sourcePill0", "views_lists_favourites.png"},
        {"categoryPill0", "views_lists_all.png"},
    };
    for (const Step &step : steps) {
        if (!click(view, QString::fromLatin1(step.chip)))
            return fail(step.chip);
        QTest::qWait(900);
        shoot(view, dir, QString::fromLatin1(step.shot));
        QList<int> drawn;
        QString why;
        if (!drawnRows(view, st, drawn, why)) {
            std::fprintf(stderr, "after %s: %s\n", step.chip, qPrintable(why));
            return fail("the list does not draw its rows");
        }
        QList<int> rows;
        for (const ChannelRowRef &r : *st->rowsModel()->rows())
            rows.append(r.index);
        if (rows.isEmpty() && textOf(view, QStringLiteral("channelListMessage")) != QLatin1String("No channels match this filter"))
            return fail("a filter without rows does not say so");
        // A run of the model's rows: from the top, or around the selected row when it
        // has one; a handful of rows all at once.
        const int selected = Controller::instance().selectedChannelIndex();
        const qsizetype at = rows.indexOf(selected);
        const QList<int> expected = rows.mid(at < 0 ? 0 : rows.indexOf(drawn.value(0)), drawn.size());
        if (drawn.isEmpty() != rows.isEmpty() || drawn != expected || (at < 0 && drawn.value(0) != rows.value(0))
            || (at >= 0 && !drawn.contains(selected)) || (rows.size() <= 4 && drawn.size() != rows.size())) {
            QQuickItem *lv = findItem(view.contentItem(), QStringLiteral("channelListView"));
            std::fprintf(stderr, "after %s the list draws %d rows, first %d; expected first %d (list at %.0f of %.0f, origin %.0f, %d rows)\n",
                         step.chip, int(drawn.size()), drawn.value(0, -1), expected.value(0, -1),
                         lv ? lv->property("contentY").toReal() : -1, lv ? lv->property("contentHeight").toReal() : -1,
                         lv ? lv->property("originY").toReal() : -1, lv ? lv->property("count").toInt() : -1);
            return fail("a chip change did not show the new rows at the selected row");
        }
    }
    // Down moves the selection through what the list draws.
    Controller::instance().setSelectedChannelIndex(0);
    QTest::qWait(300);
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(&view, Qt::Key_Down);
        QTest::qWait(400);
    }
    QList<int> drawn;
    QString why;
    if (!drawnRows(view, st, drawn, why) || !drawn.contains(Controller::instance().selectedChannelIndex())) {
        std::fprintf(stderr, "%s; selected %d\n", qPrintable(why), Controller::instance().selectedChannelIndex());
        return fail("the selected row is not drawn after Down");
    }
    shoot(view, dir, QStringLiteral("views_lists_down.png"));
    return 0;
}

// --- discover --------------------------------------------------------------------------

DiscoverScreenState *discoverOf(QQuickView &view)
{
    QQuickItem *screen = findItem(view.contentItem(), QStringLiteral("discoverScreen"));
    return screen ? screen->findChild<DiscoverScreenState *>() : nullptr;
}

int discoverMode(QQuickView &view, const QString &dir)
{
    ui::Navigator::instance().pushNamedAndRemoveAll(QStringLiteral("/discover"));
    if (!waitUntil([] { return settledOn(QStringLiteral("DiscoverScreen")); }, 20000))
        return fail("Discover did not come in");
    DiscoverScreenState *state = discoverOf(view);
    if (!state || !waitUntil([&] { return ListProvider::instance().isLoaded() && VodProvider::instance().isLoaded()
                                          && !state->railsLoading() && state->heroCount() > 1; }, 30000))
        return fail("Discover did not load a hero of several pages");
    QTest::qWait(1200);
    // The landing: the list at its top, the greeting in view.
    QQuickItem *list = findItem(view.contentItem(), QStringLiteral("discoverList"));
    QQuickItem *greeting = findItem(view.contentItem(), QStringLiteral("greeting"));
    shoot(view, dir, QStringLiteral("views_discover_landing.png"));
    if (std::abs(list->property("contentY").toReal() - list->property("originY").toReal()) > 1
        || greeting->mapToItem(list, QPointF(0, 0)).y() < 0)
        return fail("the landing scrolled the greeting off the top");

    // The hero turns by itself; the focus stays where it was.
    QQuickItem *focused = view.activeFocusItem();
    const QString focusedBefore = focusedName(view);
    const int page = state->heroIndex();
    advance(std::chrono::milliseconds(DiscoverScreenState::kRotationPeriod) + 100ms);
    QTest::qWait(900);
    if (state->heroIndex() != (page + 1) % state->heroCount())
        return fail("the hero did not turn by itself");
    if (view.activeFocusItem() != focused) {
        std::fprintf(stderr, "focus moved from %s to %s\n", qPrintable(focusedBefore), qPrintable(focusedName(view)));
        return fail("the hero's turn moved the keyboard focus");
    }
    shoot(view, dir, QStringLiteral("views_discover_turned.png"));

    // The genre chips pinned at the top: an opaque background under the whole row.
    QQuickItem *chips = findItem(view.contentItem(), QStringLiteral("genreChipHeader"));
    if (!chips)
        return fail("no genre chips");
    const qreal top = chips->mapToItem(list->property("contentItem").value<QQuickItem *>(), QPointF(0, 0)).y();
    list->setProperty("contentY", top + 300);
    QTest::qWait(500);
    if (!chips->property("pinned").toBool())
        return fail("the genre chips did not pin");
    shoot(view, dir, QStringLiteral("views_discover_pinned.png"));
    const QImage shot = view.grabWindow();
    const QRectF band = chips->mapRectToScene(QRectF(0, 0, chips->width(), chips->height()));
    // Around and between the chips the row's background shows: the page colour, not a
    // heading or card scrolled beneath.
    const QColor pageColour = palette::scaffold;
    QList<QRectF> chipRects;
    for (QQuickItem *chip : findAllPrefixed(chips, QStringLiteral("genreChip_")))
        chipRects.append(chip->mapRectToScene(QRectF(0, 0, chip->width(), chip->height())).adjusted(-3, -3, 3, 3));
    int off = 0, seen = 0;
    for (int x = int(band.left()) + 2; x < int(band.right()) - 2; x += 3) {
        for (int y = int(band.top()) + 1; y < int(band.bottom()) - 1; y += 4) {
            if (std::any_of(chipRects.begin(), chipRects.end(), [&](const QRectF &r) { return r.contains(x, y); }))
                continue;
            ++seen;
            const QColor c = shot.pixelColor(x, y);
            if (std::abs(c.red() - pageColour.red()) + std::abs(c.green() - pageColour.green())
                    + std::abs(c.blue() - pageColour.blue()) > 6)
                ++off;
        }
    }
    if (off > 0) {
        std::fprintf(stderr, "%d of %d edge pixels of the pinned row are not the page colour\n", off, seen);
        return fail("the pinned genre row shows what scrolls beneath it");
    }
    return 0;
}

// --- reminders -------------------------------------------------------------------------

// Both reminder cards draw their programme title ("Unknown" without one) and keep the
// remove control inside the card.
int remindersMode(QQuickView &view, const QString &dir)
{
    const qint64 in1h = g_clock->wallNowMs() + 3'600'000;
    blockingWait(LocalStorage::addReminder(QStringLiteral("101"), QStringLiteral("Harbour One"),
                                           QStringLiteral("Evening Show"), local_days::isoLocalMs(in1h)));
    blockingWait(LocalStorage::addReminder(QStringLiteral("102"), QStringLiteral("Harbour Two"), QString(),
                                           local_days::isoLocalMs(in1h + 3'600'000)));
    for (const QSize size : {QSize(1280, 720), QSize(390, 844)}) {
        view.resize(size);
        if (!pushAndSettle(QStringLiteral("/reminders"), QStringLiteral("RemindersScreen")))
            return fail("the reminders did not come in");
        QTest::qWait(400);
        shoot(view, dir, QStringLiteral("views_reminders_%1.png").arg(size.width()));
        const QStringList titles{QStringLiteral("Evening Show"), QStringLiteral("Unknown")};
        for (int i = 0; i < 2; ++i) {
            QQuickItem *card = findItem(view.contentItem(), QStringLiteral("reminderCard_%1").arg(i));
            if (!card)
                return fail("a reminder card is missing");
            QQuickItem *title = findItem(card, QStringLiteral("reminderTitle"));
            QQuickItem *remove = findItem(card, QStringLiteral("reminderRemove_%1").arg(i));
            const QRectF box = card->mapRectToScene(QRectF(0, 0, card->width(), card->height())).adjusted(-0.5, -0.5, 0.5, 0.5);
            if (!title || title->property("text").toString() != titles[i] || !(title->width() > 0)
                || title->property("truncated").toBool() || !box.contains(paintedRect(title)))
                return fail("a reminder card does not draw its programme title");
            if (!remove || !box.contains(remove->mapRectToScene(QRectF(0, 0, remove->width(), remove->height()))))
                return fail("a reminder's remove control is cut off");
        }
        ui::Navigator::instance().pop();
        if (!waitUntil([] { return !settledOn(QStringLiteral("RemindersScreen")); }))
            return fail("the reminders did not close");
        QTest::qWait(300);
    }
    view.resize(1280, 720);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    g_previousHandler = qInstallMessageHandler(recordWarnings);
    HostApplication app(argc, argv);
    const HostArgs args = hostArgs(argc, argv);
    if (args.mode.isEmpty())
        return fail("usage: views_window_host modal|dialogs|console|lists|discover SCREENSHOT_DIR");

    // Noon on both sides: the guide around now looks the same at any hour of the run.
    const qint64 toNoon = secondsToLocalTime(QTime(12, 0));
    test::PanelOptions options;
    options.clockOffsetSeconds = toNoon;
    auto panel = std::make_unique<test::TestPanel>(options);
    if (!signInAgainst(*panel))
        return fail("the panel origin was refused");
    g_clock = std::make_shared<VirtualClock>(QDateTime::currentDateTimeUtc().addSecs(toNoon));
    Clock::setInstance(g_clock);
    blockingWait(LocalStorage::setSeenOnboarding());
    page_transitions::setReduceMotionSource([] { return false; });

    int rc = 0;
    {
        QQuickView view;
        if (const int failed = showApplication(view))
            return failed;
        if (!waitUntil([] { return settledOn(QStringLiteral("SplashGate")); }, 20000))
            rc = fail("the signed-in start did not settle");
        else if (args.mode == QLatin1String("modal"))
            rc = modalMode(view, args.dir);
        else if (args.mode == QLatin1String("dialogs"))
            rc = dialogsMode(view, args.dir);
        else if (args.mode == QLatin1String("lists"))
            rc = listsMode(view, args.dir);
        else if (args.mode == QLatin1String("discover"))
            rc = discoverMode(view, args.dir);
        else if (args.mode == QLatin1String("reminders"))
            rc = remindersMode(view, args.dir);
        else if (args.mode == QLatin1String("console"))
            rc = consoleMode(view, args.dir);
        else
            rc = fail("unknown mode");
        endOnLogin();
    }
    Clock::setInstance(nullptr);
    return rc;
}
