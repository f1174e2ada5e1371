#pragma once
// HomeState: the behaviour of the Home browser (the view is home.qml, route "/home").
//
// Home shows the live channels view or the film browser by Controller.liveMode, with a
// navigation rail (wide layouts) or a bottom bar. Its cursor is a zone number in
// Controller.currentFocusNode: 0 the list, 1 the programme column or film detail, 2 the
// film filter row, 10 + i rail entry i (the rail has nine entries in live mode, eight in
// film mode). Every key reaches handleKeyPress through the key normaliser.
//
// - On start it loads the channel list, the film list and the profile after the first
//   frame and TV detection; each successful channel load fills missing guides and may
//   start the last watched channel at once (portrait windows and small landscape ones;
//   never when Controller.skipNextAutoStart was set, which the load consumes).
// - Asynchronous steps re-check after every wait that Home is still mounted. A guide
//   fill republishes the playlist (same channel objects, new list) only when the
//   published list is still the one it started from and no sign-out happened since.
// - Times (the 120 ms held-key spacing, the 1500 ms favourite spacing, the 1500 ms digit
//   commit) come from lunor::Clock, monotonic.
// - Every index read from the shared navigation state is checked against its list.

#include "model/list.h"
#include "model/vod.h"
#include "screens/films/vods_state.h"
#include "platform/ui/keys.h"
#include "utils/clock.h"
#include "widgets/nav_tiles.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QSet>
#include <QVariantList>

#include <chrono>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>


namespace lunor {

namespace ui {
class Navigator;
class Route;
} // namespace ui

class HomeState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    // The digits typed so far (at most four); empty when none.
    Q_PROPERTY(QString digitBuffer READ digitBuffer NOTIFY digitBufferChanged)
    // The six home entries (bottom bar), then the rail entries: each a map of label,
    // icon, color, selected, index and cursor (the zone cursor stands on it).
    Q_PROPERTY(QVariantList homeItems READ homeItems NOTIFY navChanged)
    Q_PROPERTY(QVariantList railItems READ railItems NOTIFY navChanged)
    Q_PROPERTY(int sidebarLast READ sidebarLast NOTIFY navChanged)
    // The embedded film browser's state (set by the view while it shows one).
    Q_PROPERTY(lunor::VodsState *vodsState READ vodsState WRITE setVodsState NOTIFY vodsStateChanged)
    // The view's item, through which Home finds its own route.
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)

public:
    static constexpr int kZoneList = 0;
    static constexpr int kZoneDetail = 1;
    static constexpr int kZoneFilterRow = 2;
    static constexpr int kRailZone = 10;
    static constexpr std::chrono::milliseconds kDigitCommit{1500};
    static constexpr int kMaxDigits = 4;
    static constexpr std::chrono::milliseconds kStepSpacing{120};
    static constexpr std::chrono::milliseconds kFavouriteSpacing{1500};
    static constexpr std::chrono::milliseconds kFavouriteSnack{2000};

    using Entry = NavEntry;

    // What the state uses of the outside world; tests replace parts of it.
    struct Services
    {
        std::function<QCoro::Task<ChannelList>(bool force)> playlist;
        std::function<QCoro::Task<VodList>(bool force)> vods;
        std::function<QCoro::Task<>()> profile;
        std::function<QCoro::Task<bool>()> detectTv;
        std::function<QCoro::Task<EpgList>(QString address)> fetchEpg;
        std::function<QCoro::Task<bool>(QObject *context, QString channelName)> promptParentalPin;
        std::function<QCoro::Task<bool>(QObject *context)> pickLiveCategory;
        std::function<QCoro::Task<bool>(QObject *context, ListModelPtr channel, EPG entry,
                                        std::function<void()> watchLive)> catchupTap;
        std::function<QCoro::Task<>(QObject *context, std::function<void()> onLogout,
                                    std::function<void()> onProfile,
                                    std::function<void(QString)> onNavigate)> showMoreSheet;
        std::function<QCoro::Task<>()> logoutCleanup;
        std::function<QCoro::Task<bool>(QString kind, QString id)> toggleFavourite;
        std::function<void(QString text, std::chrono::milliseconds duration)> snack;
        std::function<void()> releasePreview;
        // The navigator Home's routes live on.
        std::function<ui::Navigator *()> navigator;
        // Resumes after the frame being drawn now.
        std::function<QCoro::Task<>()> endOfFrame;
    };
    // Defaults: the catalogue repository, the guide service, the PIN question, the
    // pickers, the More sheet, the session, favourites, the snack bars, the preview
    // tile and the application's navigator.
    static Services &services();
    static void resetServices();

    explicit HomeState(QObject *parent = nullptr);
    ~HomeState() override;

    void classBegin() override {}
    void componentComplete() override { start(); }

    // --- Lifecycle ------------------------------------------------------------------
    // Zone 0, TV detection, and after the first frame the three loads.
    void start();
    // Cancels the digit timer; later waits end without effect. The destructor calls it.
    void dispose();
    bool isMounted() const { return m_mounted; }

    // --- Loads ------------------------------------------------------------------------
    Q_INVOKABLE void getPlayList(bool force = false);
    Q_INVOKABLE void getVOD(bool force = false);
    QCoro::Task<> loadPlayList(bool force = false);
    QCoro::Task<> loadVods(bool force = false);
    QCoro::Task<> loadProfile();
    QCoro::Task<> fetchMissingEpg();
    QCoro::Task<> autoStartStream();

    const ChannelList &channels() const { return m_channels; }
    const VodList &films() const { return m_films; }

    // --- Navigation -----------------------------------------------------------------
    Q_INVOKABLE void updateMode(int mode);
    Q_INVOKABLE void showMoreMenu();
    Q_INVOKABLE void logout();
    Q_INVOKABLE void pickLiveCategory();
    // Runs the action of rail entry `index` when it lies within the current rail.
    Q_INVOKABLE void activateSidebar(int index);
    // The same for the bottom bar's six home entries.
    Q_INVOKABLE void activateHomeEntry(int index);
    // The rail entries of the current mode, in order.
    std::vector<Entry> railEntries() const;
    int sidebarLast() const;
    int railZoneLast() const;
    // The indexes the live category filter shows, or nothing for all channels.
    std::optional<std::vector<int>> visibleChannelIdx() const;

    // --- Keys -------------------------------------------------------------------------
    bool handleKeyPress(const ui::KeyInput &key);
    // From QML: Keys.onPressed / Keys.onReleased.
    Q_INVOKABLE bool handleQuickKey(QObject *event, bool pressed);
    bool moveChannel(int direction, bool repeat);
    QCoro::Task<> playChannel(int index, ListModelPtr channel);
    void playVod(int index, const VodModel &film);

    QString digitBuffer() const { return m_digitBuffer; }
    QVariantList homeItems() const;
    QVariantList railItems() const;
    VodsState *vodsState() const { return m_vods; }
    void setVodsState(VodsState *state);
    QQuickItem *view() const { return m_view; }
    void setView(QQuickItem *view);

Q_SIGNALS:
    void digitBufferChanged();
    void navChanged();
    void vodsStateChanged();
    void viewChanged();

private:
    QCoro::Task<> init(QCoro::Task<bool> tvDetection);
    QCoro::Task<> runLogout();
    QCoro::Task<> runPickLiveCategory();
    QCoro::Task<> runMoreMenu();
    QCoro::Task<> runToggleFavourite(ListModelPtr channel);
    void runEntry(Entry entry);
    void pushNamed(const QString &route);
    // Replaces Home's route with the player.
    void replaceWithPlayer(const QString &url, const QString &title);
    void setZone(int zone);
    int zone() const;

    bool handleSectionKey(const ui::KeyInput &key);
    bool handleKeyPressOnLive(const ui::KeyInput &key);
    bool handleKeyPressOnVod(const ui::KeyInput &key);
    bool handleDigitEntry(const ui::KeyInput &key);
    void commitDigits();
    void syncProgramIndex();
    void toggleFavouriteByLongOk(ListModelPtr channel);
    // The key-up of a select key in the channel list: plays the channel unless the key
    // was held (a held select toggles the favourite instead).
    void releaseSelect(const ui::KeyInput &key);

    // Film handler helpers.
    VodList visibleVodList() const;
    int visiblePosOfSelection(const VodVector &visible) const;
    void selectVisibleVod(const VodModel &film);
    bool ensureVisibleVodSelection();

    void takeChannels();
    void takeFilms();

    bool m_mounted = false;
    bool m_started = false;
    ChannelList m_channels;
    VodList m_films;
    QPointer<VodsState> m_vods;
    QPointer<QQuickItem> m_view;
    QString m_digitBuffer;
    Timer m_digitTimer;
    // The category filter's shown indexes and the place of each among them, memoised on
    // the list (held), the filter and, for the favourites filter, the favourite ids: a
    // held key steps through them without reading the whole list again.
    struct ShownChannels
    {
        ChannelList list;
        QString filter;
        QSet<QString> favourites;
        std::vector<int> indexes;
        std::unordered_map<int, int> positions;
    };
    // Null when no category filter is on.
    const ShownChannels *shownChannels() const;
    mutable std::optional<ShownChannels> m_shown;
    // Monotonic times of the last accepted held-key step and favourite toggle.
    std::optional<qint64> m_lastStepAt;
    std::optional<qint64> m_lastFavToggleAt;
    // A select key went down on a channel of the list: it plays on the key-up unless
    // it repeated first (held) or another key came between.
    enum class ListSelect { None, Pressed, Held };
    ListSelect m_listSelect = ListSelect::None;
};

} // namespace lunor
