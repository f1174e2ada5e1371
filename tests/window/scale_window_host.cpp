// The application at scale, measured: not a test (run by hand for the benchmark
// figures in bench/README.md). The application root in a window, started as the
// program starts it, against a test panel that is already running and warm (its
// catalogue generated, its guide served once):
//
//   scale_window_host ORIGIN CA_FILE [SCREENSHOT_DIR]
//
// signed in as the demo account. Prints, one line each:
// - the time from the process's start (and from main) to the first frame drawn and to
//   the first frame drawn with content on the landing screen (a rail with entries);
// - the resident memory once the channel list with its guide and the film list have
//   loaded, with Discover shown, then with Home and the guide opened over it;
// - the intervals between frames while Down is held for 5 s (a repeat every 40 ms) in
//   the live list (Home, live mode), the guide and the film list (Home, film mode),
//   with the rows the selection moved.
// A profiler attached meanwhile (perf record -p PID) sees each phase between the lines
// "phase <name> begins" and "phase <name> ends" on standard error.

#include "focusNodes/controller.h"
#include "main/app_entry.h"
#include "platform/media/mpv_library.h"
#include "platform/ui/navigator.h"
#include "providers/list_provider.h"
#include "providers/vod_provider.h"
#include "screens/discover/discover_state.h"
#include "screens/guide/epg_guide_state.h"
#include "screens/live/channels_state.h"
#include "theme/page_transitions.h"

#include "panel_host.h"
#include "window_host.h"

#include <QElapsedTimer>
#include <QFile>
#include <QQuickItem>
#include <QQuickView>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace lunor;
using namespace lunor::test::window;

namespace {

// Milliseconds from the process's start to main (the kernel's start time has the
// clock tick's resolution, 10 ms here).
double processAgeMs()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // Field 22, counted after the command name in parentheses.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20)
        return 0;
    const double startTicks = fields.at(19).toDouble();
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowMs = double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    return nowMs - startTicks * 1e3 / double(sysconf(_SC_CLK_TCK));
}

// kB of a line of /proc/self/status ("VmRSS", "VmHWM").
long statusKb(const char *name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(qsizetype(std::strlen(name)) + 1).trimmed().split(' ').value(0).toLong();
    return 0;
}

void printMemory(const char *when)
{
    std::printf("memory %s: resident %.0f MB (peak %.0f MB)\n", when, double(statusKb("VmRSS")) / 1024.0,
                double(statusKb("VmHWM")) / 1024.0);
    std::fflush(stdout);
}

// The times of the frames drawn, taken on the thread that draws them.
class FrameLog
{
public:
    FrameLog(QQuickView &view, const QElapsedTimer &clock)
        : m_clock(clock)
    {
        QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [this] { add(); }, Qt::DirectConnection);
    }

    std::vector<qint64> since(qint64 fromNs) const
    {
        std::lock_guard lock(m_mutex);
        std::vector<qint64> out;
        std::copy_if(m_swaps.begin(), m_swaps.end(), std::back_inserter(out), [&](qint64 t) { return t >= fromNs; });
        return out;
    }

private:
    void add()
    {
        std::lock_guard lock(m_mutex);
        m_swaps.push_back(m_clock.nsecsElapsed());
    }

    const QElapsedTimer &m_clock;
    mutable std::mutex m_mutex;
    std::vector<qint64> m_swaps;
};

void phase(const char *name, const char *edge)
{
    std::fprintf(stderr, "phase %s %s\n", name, edge);
}

DiscoverScreenState *discoverOf(QQuickView &view)
{
    QQuickItem *screen = findItem(view.contentItem(), QStringLiteral("discoverScreen"));
    return screen ? screen->findChild<DiscoverScreenState *>() : nullptr;
}

// A rail with entries beyond the three the screen always places (its top, tonight's
// and the continue row, empty until their data comes), or the hero's pages.
bool hasContent(DiscoverScreenState *d)
{
    return d && (d->sectionModel()->rowCount() > 3 || !d->shownHeroPages().isEmpty());
}

// Runs the event loop until `done` (polled every `pollMs`) or the time-out. Unlike
// QTest::qWaitFor it never sleeps between turns, so the measured program is not held.
bool loopUntil(const std::function<bool()> &done, int timeoutMs, int pollMs = 20)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer waited;
    waited.start();
    bool ok = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) {
            ok = true;
            loop.quit();
        } else if (waited.elapsed() > timeoutMs) {
            loop.quit();
        }
    });
    poll.start(pollMs);
    loop.exec();
    return ok;
}

void loopFor(int ms)
{
    QElapsedTimer t;
    t.start();
    loopUntil([&] { return t.elapsed() >= ms; }, ms + 1000, 10);
}

bool guideLoaded()
{
    const ChannelList &list = ListProvider::instance().list();
    if (!list || list->empty())
        return false;
    std::size_t withGuide = 0;
    for (const ListModelPtr &c : *list)
        withGuide += c->epg() && !c->epg()->empty();
    return withGuide * 2 > list->size();
}

// Down held for 5 s over the shown screen; prints the frame intervals meanwhile.
void holdDown(QQuickView &view, const FrameLog &frames, const QElapsedTimer &clock, const char *name,
              const std::function<int()> &position)
{
    loopFor(1500);
    phase(name, "begins");
    const int from = position();
    const qint64 start = clock.nsecsElapsed();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &down);
    {
        QTimer repeats;
        QObject::connect(&repeats, &QTimer::timeout, &view, [&view] {
            QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
            QCoreApplication::sendEvent(&view, &repeat);
        });
        repeats.start(40);
        loopFor(5000);
    }
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &up);
    const qint64 end = clock.nsecsElapsed();
    phase(name, "ends");
    std::vector<qint64> swaps = frames.since(start);
    std::erase_if(swaps, [&](qint64 t) { return t > end; });
    std::vector<double> gaps;
    for (std::size_t i = 1; i < swaps.size(); ++i)
        gaps.push_back(double(swaps[i] - swaps[i - 1]) / 1e6);
    std::sort(gaps.begin(), gaps.end());
    auto at = [&](double q) { return gaps.empty() ? 0.0 : gaps[std::min(gaps.size() - 1, std::size_t(q * double(gaps.size())))]; };
    std::printf("held Down, %s: moved %d -> %d, frames %zu in 5 s, interval ms: p50 %.1f p95 %.1f max %.1f, over 33 ms: %ld\n",
                name, from, position(), swaps.size(), at(0.5), at(0.95), gaps.empty() ? 0.0 : gaps.back(),
                long(std::count_if(gaps.begin(), gaps.end(), [](double g) { return g > 33.4; })));
    std::fflush(stdout);
}

// A typed filter over the loaded channel list: the live list's rows for each text, as
// the screen computes them on a change, beside lowering every name per change (the
// way the rows were filtered before), best of 5 each.
void typedFilter()
{
    const ChannelList list = ListProvider::instance().list();
    ChannelsState state;
    for (const char *typed : {"s", "sp", "sport", " SPORT ", "zzz"}) {
        state.setSearchText(QString::fromLatin1(typed));
        double best = 1e9, bestLowering = 1e9;
        std::size_t rows = 0, rowsLowering = 0;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer t;
            t.start();
            rows = state.computeVisibleRows(list).size();
            best = std::min(best, double(t.nsecsElapsed()) / 1e6);
            t.restart();
            const QString q = QString::fromLatin1(typed).trimmed().toLower();
            rowsLowering = 0;
            for (const ListModelPtr &c : *list)
                rowsLowering += c->name().toLower().contains(q) || c->number().contains(q);
            bestLowering = std::min(bestLowering, double(t.nsecsElapsed()) / 1e6);
        }
        std::printf("typed filter \"%s\": %zu rows in %.2f ms (lowering every name: %zu rows in %.2f ms)\n", typed,
                    rows, best, rowsLowering, bestLowering);
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QElapsedTimer clock;
    clock.start();
    const double ageAtMain = processAgeMs();
    HostApplication app(argc, argv);
    if (argc < 3)
        return fail("usage: scale_window_host ORIGIN CA_FILE [SCREENSHOT_DIR]");
    const QString dir = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    std::thread([] { (void)platform::mpvLibrary(); }).detach();

    HttpClient::setTestCaFile(QString::fromLocal8Bit(argv[2]));
    MpvEngine::setTestCaFile(QString::fromLocal8Bit(argv[2]));
    if (!SablewaveBackend::setOriginForTests(QUrl(QString::fromLocal8Bit(argv[1]))))
        return fail("the panel origin was refused");
    platform::Registry::instance().provide<platform::SecureStore>(std::make_shared<test::MemorySecureStore>());
    platform::Registry::instance().provide<platform::Preferences>(platform::createSqlitePreferences());
    blockingWait(LocalStorage::init());
    // A returning viewer: signed in, past the onboarding.
    blockingWait(LocalStorage::setToken(
        SablewaveBackend::token(QString::fromLatin1(test::kDemoUser), QString::fromLatin1(test::kDemoPassword))));
    blockingWait(LocalStorage::setSeenOnboarding());
    page_transitions::setReduceMotionSource([] { return false; });

    QQuickView view;
    FrameLog frames(view, clock);
    view.resize(1280, 720);
    printMemory("before the entry routine");
    const double entryFrom = double(clock.nsecsElapsed()) / 1e6;
    if (lunor_app_entry(&view) != 0)
        return fail("the application root did not load");
    std::printf("entry routine: %.0f ms after main, returned after %.0f ms\n", entryFrom,
                double(clock.nsecsElapsed()) / 1e6 - entryFrom);
    view.show();
    view.requestActivate(); // no window manager here: ask for the keys ourselves

    // The first frame, and the first frame drawn once the landing screen has content.
    qint64 contentAt = -1;
    QPointer<DiscoverScreenState> discover;
    if (!loopUntil([&] {
            if (!discover)
                discover = discoverOf(view);
            if (contentAt < 0 && hasContent(discover))
                contentAt = clock.nsecsElapsed();
            return contentAt >= 0 && !frames.since(contentAt).empty();
        }, 60000, 2)) {
        if (!dir.isEmpty())
            shoot(view, dir, QStringLiteral("scale_no_content.png"));
        return fail("the landing screen showed no content");
    }
    const double firstFrame = double(frames.since(0).front()) / 1e6;
    const double contentFrame = double(frames.since(contentAt).front()) / 1e6;
    std::printf("first frame: %.0f ms after main, %.0f ms after the process started\n", firstFrame,
                firstFrame + ageAtMain);
    std::printf("first content frame: %.0f ms after main, %.0f ms after the process started\n", contentFrame,
                contentFrame + ageAtMain);
    std::fflush(stdout);
    printMemory("at the first content frame");
    if (!dir.isEmpty())
        shoot(view, dir, QStringLiteral("scale_first_content.png"));

    if (!loopUntil([] { return guideLoaded() && VodProvider::instance().count() > 0; }, 180000, 50))
        return fail("the channels with their guide and the films did not load");
    loopFor(3000); // what the rails derive from them
    std::printf("loaded: %d channels, %d films, at %.1f s\n", ListProvider::instance().count(),
                VodProvider::instance().count(), double(clock.nsecsElapsed()) / 1e9);
    printMemory("with Discover");
    if (!dir.isEmpty())
        shoot(view, dir, QStringLiteral("scale_discover.png"));

    auto &nav = ui::Navigator::instance();
    Controller &controller = Controller::instance();
    controller.setLiveMode(true);
    nav.pushNamedAndRemoveAll(QStringLiteral("/home"));
    if (!loopUntil([] { return settledOn(QStringLiteral("Home")); }, 20000))
        return fail("Home did not come in");
    holdDown(view, frames, clock, "live list", [&] { return controller.selectedChannelIndex(); });
    printMemory("with Home (live list)");
    typedFilter();
    if (!dir.isEmpty())
        shoot(view, dir, QStringLiteral("scale_live_list.png"));

    nav.pushNamed(QStringLiteral("/epg"));
    if (!loopUntil([] { return settledOn(QStringLiteral("EpgGuide")); }, 20000))
        return fail("the guide did not come in");
    QQuickItem *guideItem = findItem(view, QStringLiteral("epgGuide"));
    auto *guide = guideItem ? guideItem->property("guideState").value<EpgGuideState *>() : nullptr;
    if (!guide || !loopUntil([&] { return guide->channelCount() > 0 && !guide->loading(); }, 60000))
        return fail("the guide did not load");
    holdDown(view, frames, clock, "guide", [&] { return guide->selectedIndex(); });
    printMemory("with Home and the guide");
    if (!dir.isEmpty())
        shoot(view, dir, QStringLiteral("scale_guide.png"));

    nav.maybePop();
    controller.setLiveMode(false);
    if (!loopUntil([] { return settledOn(QStringLiteral("Home")); }, 20000))
        return fail("Home did not come back");
    holdDown(view, frames, clock, "film list", [&] { return controller.selectedVodIndex(); });
    printMemory("with Home (film list)");
    if (!dir.isEmpty())
        shoot(view, dir, QStringLiteral("scale_film_list.png"));
    endOnLogin();
    return 0;
}
