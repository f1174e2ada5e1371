#pragma once
// DiscoverScreenState: the landing screen's state ("/discover", DiscoverScreen).
//
// Data side:
// - Start, after the first frame: every orientation allowed, then the playlist, the
//   film list, the profile and the four server rails, none forced, none awaited.
// - Channels that arrived without guide entries but with a guide source get their
//   guide (at most five downloads at a time); the playlist is then published again as
//   a new list of the same records, even when no guide was found.
// - Server rails (popular live, most watched, new and recommended films): one load at
//   a time; a live task and a film task, each waiting for its catalogue first; a rail
//   that fails is empty ("Home section <code> error: <error>"), a catalogue that fails
//   keeps the previous rails.
// - refreshAll: the forced refresh (pull-to-refresh, Retry), one at a time.
// - Nothing is published by work that ends after the screen was left, after a
//   sign-out, or (for guides) after the playlist was replaced by another one.
// - Log lines name the failure's error word, never an address.
//
// Derived rails (discover_rails.h) are derived again when the channel or film list is
// a different list, the history's signature changed, or 30 s have passed.
//
// Everything runs on the UI event loop but the derivation of long lists (on a worker);
// times come from lunor::Clock.

#include "model/home_section.h"
#include "model/list.h"
#include "model/vod.h"
#include "platform/ui/keys.h"
#include "platform/ui/navigator.h"
#include "screens/discover/discover_rails.h"
#include "screens/discover/discover_sections_model.h"
#include "utils/clock.h"
#include "utils/worker.h"

#include <QCoroTask>
#include <QPointer>
#include <QColor>
#include <QQuickItem>
#include <QVariantList>

#include <exception>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

namespace lunor {

class DiscoverScreenState : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
    Q_PROPERTY(bool railsLoading READ railsLoading NOTIFY railsChanged)
    // How far (px) the main list must be pulled down past its top to refresh.
    Q_PROPERTY(qreal pullThreshold READ pullThreshold CONSTANT)
    // The vertical list of the screen's sections (for keeping the focus in view).
    Q_PROPERTY(QQuickItem *mainList READ mainList WRITE setMainList NOTIFY mainListChanged)

    // --- The screen as shown (read afresh on every change) ---
    Q_PROPERTY(QString greeting READ greeting NOTIFY viewChanged)
    // One map per hero page: ref, name (capitals), chip ("CH <number>"), image,
    // program ("" without one), progress (-1 without one), percent ("46%").
    // (Read again only when a page's content changed, so the pager keeps its pages.)
    Q_PROPERTY(QVariantList heroPages READ shownHeroPages NOTIFY heroPagesChanged)
    Q_PROPERTY(int heroIndex READ heroIndex WRITE setHeroIndex NOTIFY heroIndexChanged)
    // The pager has a scroll position (the view sets it once laid out).
    Q_PROPERTY(bool heroAttached READ heroAttached WRITE setHeroAttached NOTIFY heroIndexChanged)
    // The sections below the hero, in their fixed order, only those shown: maps of kind
    // ("top", "tonight", "continue", "live", "series", "film", "genres", "genreRail",
    // "keep"), kicker, title, seeAll ("" none, "live", "films", "recent"), cards, hint.
    Q_PROPERTY(QVariantList sections READ sections NOTIFY viewChanged)
    // The same sections as a keyed model (roles section, kind, key) that changes only
    // the rows that differ; the view lays this out.
    Q_PROPERTY(QAbstractItemModel *sectionModel READ sectionModel CONSTANT)
    // "" (content), "error", "empty" or "loading": what replaces the whole list.
    Q_PROPERTY(QString emptyKind READ emptyKind NOTIFY viewChanged)
    Q_PROPERTY(QString selectedGenre READ selectedGenreValue NOTIFY viewChanged)
    // The six genre tiles: label, subtitle, letter, icon, key, from, to (colours).
    Q_PROPERTY(QVariantList genreTiles READ genreTiles CONSTANT)
    // Landscape, tablet class or wider: the navigation rail at the right (with the
    // colour keys); otherwise the bottom bar.
    Q_PROPERTY(bool railLayout READ railLayout NOTIFY layoutChanged)
    // The navigation entries in order: entry (the name navigate() takes), icon, label,
    // color, selected, footer (Profile and Logout: the rail's foot, not the bottom bar).
    Q_PROPERTY(QVariantList navItems READ navItems CONSTANT)

public:
    static constexpr int kEpgWorkers = 5;
    static constexpr qreal kKeepFocusMinMove = 24;
    static constexpr int kKeepFocusScrollMs = 220;

    // What the state uses of the outside world; tests replace parts of it.
    struct Services
    {
        std::function<QCoro::Task<ChannelList>(bool force)> playlist;
        std::function<QCoro::Task<VodList>(bool force)> vods;
        std::function<QCoro::Task<>(bool force)> profile;
        std::function<QCoro::Task<>(HomeSectionType type)> forceSection;
        std::function<QCoro::Task<std::vector<ListModelPtr>>(HomeSectionType type)> ownedChannels;
        std::function<QCoro::Task<std::vector<VodModel>>(HomeSectionType type)> ownedFilms;
        std::function<QCoro::Task<EpgList>(QString address)> fetchEpg;
        std::function<void(ChannelList list)> publishChannels;
        // Resumes after the frame being drawn now.
        std::function<QCoro::Task<>()> endOfFrame;
        // Opens a named route over the screen / in place of every route.
        std::function<void(QString name)> pushNamed;
        std::function<void(QString name)> resetTo;
        // Signs out (the logout clean-up with the server told).
        std::function<QCoro::Task<>()> logout;
        // The PIN question over the screen of `context`.
        std::function<QCoro::Task<bool>(QObject *context, QString title)> promptParentalPin;
        // Pushes the player with the stream address and the display title.
        std::function<void(QString url, QString title)> openPlayer;
        // The shared More sheet with its logout, profile and route actions.
        std::function<void(QObject *context, std::function<void()> onLogout, std::function<void()> onProfile,
                           std::function<void(QString)> onNavigate)>
            showMore;
    };
    // Defaults: CatalogRepository, EpgService, ListProvider and a zero-time wait.
    static Services &services();
    static void resetServices();

    explicit DiscoverScreenState(QQuickItem *parent = nullptr);
    ~DiscoverScreenState() override;

    // --- Lifecycle --------------------------------------------------------------------
    // Schedules the start sequence (the view calls it once it is complete).
    Q_INVOKABLE void start();
    // The screen is gone: nothing is published any more. The destructor calls it.
    void dispose();
    bool isMounted() const { return m_mounted; }

    // --- Loading ----------------------------------------------------------------------
    QCoro::Task<> fetchPlaylist(bool force = false);
    QCoro::Task<> fetchVods(bool force = false);
    QCoro::Task<> fetchProfile(bool force = false);
    QCoro::Task<> fetchMissingEpg(ChannelList list);
    QCoro::Task<> loadServerRails(bool force = false);
    QCoro::Task<> refreshAll();
    // refreshAll, not awaited (the Retry button and pull-to-refresh).
    Q_INVOKABLE void refresh();
    // The main list was let go `pulled` px past its top: refreshes when that reaches
    // the threshold and no refresh runs. Answers whether it started one.
    Q_INVOKABLE bool pullReleased(qreal pulled);
    static constexpr qreal kPullThreshold = 90;
    qreal pullThreshold() const { return kPullThreshold; }

    bool refreshing() const { return m_refreshing; }
    bool railsLoading() const { return m_railsLoading; }
    const ChannelList &popularLive() const { return m_popularLive; }
    const VodList &mostWatched() const { return m_mostWatched; }
    const VodList &newFilms() const { return m_newFilms; }
    const VodList &recommended() const { return m_recommended; }

    // --- Derived rails ------------------------------------------------------------------
    // The memo, derived again when needed (every build reads it).
    std::shared_ptr<const discover::DerivedRails> derivedRails();
    // The hero pages for `seeds`: the same list object while seeds and popular live are.
    discover::ChannelPick resolveSpotlight(const discover::ChannelPick &seeds);
    const discover::ProgramSlot &resolveSlot(const ListModel &channel);
    std::optional<EPG> currentProgram(const ListModel &channel);
    std::optional<double> progress(const ListModel &channel);
    // How many derivations were installed (for tests of the memo).
    int derivations() const { return m_derivations; }
    // Lists with more channels and films than this are derived on a worker: a read
    // then answers the rails as they were (none before the first) and starts the
    // derivation at the end of the event loop's turn, from the lists shown then; its
    // result is installed, with derivedChanged, only when the lists it was made from
    // are still the ones shown and the screen was not left.
    static constexpr int kInPlaceDeriveLimit = 2000;
    void setInPlaceDeriveLimit(int limit) { m_inPlaceDeriveLimit = limit; }
    // A derivation is due to start or under way.
    bool deriving() const { return m_deriveQueued || m_derivation.running(); }

    // --- Keeping the focus in view -------------------------------------------------------
    QQuickItem *mainList() const { return m_mainList; }
    void setMainList(QQuickItem *list);
    struct FocusRecord
    {
        QPointer<QQuickItem> item;
        qreal top = 0;
        QPointer<QQuickItem> scroller;
    };
    // The focused control inside the main list, with its top in scene coordinates;
    // none when the focus is elsewhere or only in a horizontal rail outside the list.
    std::optional<FocusRecord> focusInMainScroll() const;
    // Applies `change`, tells the view, and after the next frame centres the focused
    // control when the change pushed it down by 24 px or more.
    void setStateKeepingFocus(const std::function<void()> &change);
    // Whether a move from `before` to `after` calls for centring.
    static bool shouldRecentre(qreal before, qreal after) { return after - before >= kKeepFocusMinMove; }

    // --- Screen (view side) ------------------------------------------------------------
    static constexpr std::chrono::milliseconds kRotationPeriod{7000};
    // Window tests that step the hero by keys on the real clock make the turn rare.
    static void setRotationPeriodForTests(std::chrono::milliseconds period);
    static constexpr int kRotationAnimationMs = 700;
    static constexpr int kStepAnimationMs = 450;
    static constexpr int kGenreRailMax = 10;

    // The greeting line for a local hour.
    static QString greetingFor(int hour);
    QString greeting() const;
    QVariantList heroPages();
    int heroIndex() const { return m_heroIndex; }
    void setHeroIndex(int index);
    int heroCount() const { return m_heroCount; }
    bool heroAttached() const { return m_heroAttached; }
    void setHeroAttached(bool attached);
    // Steps the carousel by `step`: false (and nothing changes) at either end or before
    // the pager is attached; otherwise the index moves, focus goes to the target's play
    // button and the pager animates there.
    Q_INVOKABLE bool stepHero(int step);
    // A key on a hero button (watchNow: WATCH NOW, else GUIDE): Left on WATCH NOW steps
    // back, Right on GUIDE steps on, on key-down and repeat; consumed only when stepped.
    Q_INVOKABLE bool heroKey(QObject *event, bool pressed, bool watchNow);
    bool heroKeyInput(const ui::KeyInput &key, bool watchNow);
    // Up or Down that nothing consumed, inside `scope`: when the ordinary move would
    // land in `hero` from outside it, or pass over it, `play` (the current page's WATCH
    // NOW) takes the focus instead and the key is consumed. Down with nothing below in
    // `scope` moves into `below` (the bottom bar), when given and shown.
    Q_INVOKABLE bool heroGate(QObject *event, QQuickItem *scope, QQuickItem *hero, QQuickItem *play,
                              QQuickItem *below = nullptr);
    // Where Left from the navigation rail lands in `content`: `last` (the content's
    // control focused last) while it is on screen; once it has been scrolled away, the
    // control on screen nearest to the left of the focused rail entry. Null when no
    // control of the content is on screen.
    Q_INVOKABLE QQuickItem *railLeftTarget(QQuickItem *last, QQuickItem *content) const;
    // Whether the rotation timer has been started.
    bool rotating() const { return m_rotation.isActive(); }
    // One rotation tick (the timer's callback).
    void rotationTick();
    // Follows `route` for the rotation (the view's route, found when complete).
    void attachTo(ui::Route *route);

    QVariantList sections();
    QAbstractItemModel *sectionModel() { return &m_sectionModel; }
    const QVariantList &shownHeroPages() const { return m_shownHero; }
    // Reads the hero pages and the sections again for the view (on every viewChanged
    // once the view is complete).
    void refreshView();
    QString emptyKind() const;
    std::optional<QString> selectedGenre() const { return m_selectedGenre; }
    QString selectedGenreValue() const { return m_selectedGenre.value_or(QString()); }
    Q_INVOKABLE void selectCategory(const QString &key);
    static QVariantList genreTiles();
    bool railLayout() const;
    static QVariantList navItems();

    // The colour keys (rail layout only; key-down only; consumed).
    Q_INVOKABLE bool colourKey(QObject *event, bool pressed);
    bool onSectionKey(const ui::KeyInput &key);
    // Opens the Home browser for live channels or films.
    Q_INVOKABLE void openBrowseMode(bool live, const QString &category = {});
    // SEE ALL of a section: "live", "films", "recent", or "genre" (the selected genre).
    Q_INVOKABLE void seeAll(const QString &what);
    // Navigation entries: "home", "live", "vod", "series", "guide", "more", "profile",
    // "logout", "search".
    Q_INVOKABLE void navigate(const QString &entry);
    // Plays the card `ref` of the sections or hero pages as last read.
    Q_INVOKABLE void activate(int ref);
    struct PlayTarget
    {
        QString id;
        QString image;
        bool live = false;
        QString title;
        QString url;
    };
    // The road into the player (PIN for a locked live channel first).
    QCoro::Task<bool> play(PlayTarget target);

    // Card helpers for the views.
    // The accent of a channel card by its name's genre.
    static QColor catColor(const QString &channelName);
    // The share of the 900 ms entry animation during which card `index` enters.
    static std::pair<double, double> entryInterval(int index);
    // Card `index`'s eased entry (0..1) at controller value `t`.
    static qreal entryProgress(int index, qreal t);
    Q_INVOKABLE qreal entryShown(int index, qreal t) const { return entryProgress(index, t); }
    // "46%" for 0.456.
    static QString percentText(double progress);

Q_SIGNALS:
    void viewChanged();
    void heroIndexChanged();
    void heroPagesChanged();
    void layoutChanged();
    // The view moves the pager to `page` over `ms` (rotation: ease-out quart; a step:
    // ease-out cubic, then focus on the page's play button).
    void heroAnimate(int page, int ms, bool step);
    // After a genre was selected: scroll its rail's header to 10 % from the top.
    void genreRailWanted();
    void refreshingChanged();
    void railsChanged();
    void derivedChanged();
    void mainListChanged();

protected:
    void componentComplete() override;

private:
    QCoro::Task<> startSequence();
    QCoro::Task<> liveRailTask(bool force);
    QCoro::Task<> filmRailTask(bool force);
    template <class Record>
    QCoro::Task<std::vector<Record>> ownedSectionSafe(HomeSectionType type, bool force);
    QCoro::Task<> keepFocus(FocusRecord first);
    // The screen is shown and still in the sign-in period `epoch`.
    bool stillValid(quint64 epoch) const;

    bool m_mounted = true;
    bool m_started = false;
    bool m_refreshing = false;
    bool m_railsLoading = false;
    // Each starts as an empty list and is replaced whole.
    ChannelList m_popularLive = makeChannelList({});
    VodList m_mostWatched = makeVodList({});
    VodList m_newFilms = makeVodList({});
    VodList m_recommended = makeVodList({});

    bool memoHolds(const ChannelList &channels, const VodList &films, const QString &signature, qint64 nowMs) const;
    void startDerivation();
    QCoro::Task<> deriveOnWorker(discover::DeriveInput input, QString signature, qint64 nowMs);
    void installDerived(discover::DerivedRails rails, QString signature, qint64 nowMs);

    std::shared_ptr<const discover::DerivedRails> m_derived;
    LatestBuild<std::tuple<ChannelList, VodList, QString>> m_derivation;
    bool m_deriveQueued = false;
    int m_inPlaceDeriveLimit = kInPlaceDeriveLimit;
    QString m_historySignature;
    qint64 m_memoExpiryMs = 0;
    int m_derivations = 0;
    discover::ChannelPick m_spotSeeds;
    ChannelList m_spotPopular;
    discover::ChannelPick m_spotResult;
    discover::SlotCache m_slots;

    QPointer<QQuickItem> m_mainList;

    QCoro::Task<> signOut();
    QCoro::Task<> afterFrame(std::function<void()> fn);
    int addTarget(PlayTarget target);
    QVariantMap channelCard(const ListModelPtr &channel);
    QVariantMap filmCard(const VodModel &film);

    int m_heroIndex = 0;
    int m_heroCount = 0;
    bool m_heroAttached = false;
    Timer m_rotation;
    QPointer<ui::Route> m_route;
    std::optional<QString> m_selectedGenre;
    // Cards' play targets as last read: the sections' refs count from 0, the hero
    // pages' from kHeroRefBase.
    static constexpr int kHeroRefBase = 1 << 20;
    std::vector<PlayTarget> m_targets;
    std::vector<PlayTarget> m_heroTargets;
    bool m_buildingHero = false;
    bool m_viewAttached = false;
    QVariantList m_shownHero;
    DiscoverSectionsModel m_sectionModel;
};

// The error word of a failure for a log line: an ApiException's code, an HttpError's
// word, else "error". Never an address.
QString failureWord(std::exception_ptr error);

} // namespace lunor
