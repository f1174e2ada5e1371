#pragma once
// VodsState: the film browser. Home shows it in film mode and the player in its film
// side panel; each host owns one and hands it the remote's keys while its own focus
// zone is the chip row (FilterRowKeyResult) or the detail pane (VodDetailKeyResult).
//
// It narrows VodProvider's film list by source (all films or the recently watched
// ones), one category key and a search text (applied 250 ms after the last change),
// owns the road from a film to the player (play, resume, start over; at most one
// launch per 600 ms on the injectable clock) and the focus positions of the chip row
// and the detail pane. The selected film is Controller::selectedVodIndex, an index into
// the whole film list, checked against the list on every read.
//
// The visible list is memoised on (film list object, source, category, query); a launch
// drops the memo so the history source is read again. Category keys are class-wide
// (vods::VodCategoryCache). The view reports what only it knows (whether the detail
// pane is shown and how far it is scrolled, the search box's keyboard focus, the screen
// height) and carries out the scrolls this object asks for.

#include "model/vod.h"
#include "platform/ui/keys.h"
#include "screens/films/visible_films_model.h"
#include "screens/films/vods_logic.h"
#include "utils/debouncer.h"
#include "utils/worker.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lunor {

namespace ui {
class Navigator;
}

// The chip row's answer to a key, in this order.
enum class FilterRowKeyResult { handled, exitDown, ignored };
// The detail pane's answer to a key, in this order.
enum class VodDetailKeyResult { handled, exitLeft, exitRight, ignored };

class VodsState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int filter READ filterValue WRITE setFilterValue NOTIFY changed)
    Q_PROPERTY(QVariant category READ categoryValue WRITE setCategoryValue NOTIFY changed)
    Q_PROPERTY(QString query READ query NOTIFY changed)
    Q_PROPERTY(bool filterRowActive READ filterRowActive NOTIFY changed)
    Q_PROPERTY(int focusedChip READ focusedChip NOTIFY changed)
    Q_PROPERTY(int detailZone READ detailZone NOTIFY changed)
    Q_PROPERTY(int detailAction READ detailAction NOTIFY changed)
    Q_PROPERTY(int detailRelated READ detailRelated NOTIFY changed)
    Q_PROPERTY(bool hasHistory READ hasHistory NOTIFY changed)
    Q_PROPERTY(QVariantList categoryChips READ categoryChips NOTIFY changed)
    Q_PROPERTY(int listGeneration READ listGeneration NOTIFY listGenerationChanged)
    Q_PROPERTY(lunor::VisibleFilmsModel *visibleModel READ visibleModel CONSTANT)
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    // Reported by the view.
    Q_PROPERTY(bool detailAttached READ detailAttached WRITE setDetailAttached NOTIFY viewReportChanged)
    Q_PROPERTY(qreal detailOffset READ detailOffset WRITE setDetailOffset NOTIFY viewReportChanged)
    Q_PROPERTY(qreal screenHeight READ screenHeight WRITE setScreenHeight NOTIFY viewReportChanged)
    Q_PROPERTY(bool searchHasFocus READ searchHasFocus WRITE setSearchHasFocus NOTIFY viewReportChanged)
    // Set by a host that plays films itself (the player's side panel): a launch then
    // asks the host through launchRequested instead of opening a new player.
    Q_PROPERTY(bool handOffLaunch READ handOffLaunch WRITE setHandOffLaunch NOTIFY viewReportChanged)

public:
    static constexpr std::chrono::milliseconds kSearchDelay{250};
    static constexpr qint64 kLaunchGuardMs = 600;
    static constexpr double kScrollShare = 0.3;
    static constexpr int kScrollMs = 400;
    static constexpr qreal kUpSlack = 8;
    // From this many films on, a newly published list's index is built on a worker
    // before the browser shows the list.
    static constexpr std::size_t kWorkerIndexFilms = 2000;

    // What the browser uses of the rest of the application; tests replace it.
    struct Services
    {
        std::function<QCoro::Task<std::vector<VodCategory>>()> categories;
        std::function<ui::Navigator *()> navigator;
    };
    static Services &services();
    static void resetServices();

    explicit VodsState(QObject *parent = nullptr);
    ~VodsState() override;

    // --- Inputs ---------------------------------------------------------------------
    VodFilter filter() const { return m_inputs.filter; }
    const std::optional<QString> &category() const { return m_inputs.category; }
    const QString &query() const { return m_inputs.query; }
    void setFilter(VodFilter filter);
    void setCategory(std::optional<QString> key);
    // The search box's text changed: the query follows 250 ms after the last change.
    Q_INVOKABLE void searchTextChanged(const QString &text);
    // The clear button: the field empties and the query is cleared at once.
    Q_INVOKABLE void clearSearch();

    // --- Derived ----------------------------------------------------------------------
    // The visible films of VodProvider's current list (memoised: the same list object
    // while the film list and the inputs stay the same).
    VodList visibleVods() const;
    // The same films as indexes into the whole list.
    std::shared_ptr<const std::vector<int>> visibleIndexes() const;
    // The category keys of the whole list, in display order.
    QStringList categories();
    bool hasHistory() const;
    QVariantList categoryChips();
    int listGeneration() const { return m_listGeneration; }
    VisibleFilmsModel *visibleModel() { return &m_model; }
    int revision() const { return m_revision; }
    // Related films of `film` over `list` (memoised on the film id and the list object).
    std::vector<int> relatedVods(const VodModel &film, const VodList &list);

    // --- The road to the player ----------------------------------------------------------
    // Selects `index` (whole list) and launches `film` without a resume position.
    void playVod(int index, const VodModel &film);
    void launchVod(const VodModel &film, std::optional<int> resumeAt = std::nullopt);
    // Removes the resume point, then launches without a position.
    QCoro::Task<> startOverVod(VodModel film);
    // Opens the detail sheet for `film`; its actions run after it closes.
    QCoro::Task<> showVodInfo(int index, VodModel film);

    // --- Chip row -----------------------------------------------------------------------
    Q_INVOKABLE void enterFilterRow();
    Q_INVOKABLE void exitFilterRow();
    FilterRowKeyResult handleFilterRowKey(const ui::KeyInput &key);
    bool filterRowActive() const { return m_filterRowActive; }
    int focusedChip() const { return m_focusedChip; }
    // The position of "ALL" (h + 1) and the last position of the row.
    int allChipPosition() const;
    int lastChipPosition();

    // --- Detail pane -------------------------------------------------------------------------
    Q_INVOKABLE void enterDetail();
    VodDetailKeyResult handleDetailKey(const ui::KeyInput &key);
    void selectVodFromDetail(const VodModel &film);
    Q_INVOKABLE void scrollUp();
    Q_INVOKABLE void scrollDown();
    int detailZone() const { return m_detailZone; }
    int detailAction() const { return m_detailAction; }
    int detailRelated() const { return m_detailRelated; }

    // --- For the views ----------------------------------------------------------------------
    Q_INVOKABLE void setSource(int filter) { setFilter(filter == 1 ? VodFilter::history : VodFilter::all); }
    // A chip's tap: ALL (no key) clears, a key selects it or clears it when selected.
    Q_INVOKABLE void tapCategory(const QVariant &key);
    Q_INVOKABLE void playRow(int row);
    // The visible row of the selected film (found by its id); -1 when it has none.
    Q_INVOKABLE int selectedRow() const;
    Q_INVOKABLE void infoRow(int row);
    // The detail of the film at `index` of the whole list (empty map when out of range):
    // id, name, logo, description, chips, hasResume, resumePos, resumeLabel,
    // watchedLine, progress (-1 none), related [{id, name, logo}], index.
    Q_INVOKABLE QVariantMap detailAt(int index);
    // The same for the first film with `id`.
    Q_INVOKABLE QVariantMap detailOfId(const QString &id);
    Q_INVOKABLE void playSelected();
    Q_INVOKABLE void resumeSelected();
    Q_INVOKABLE void startOverSelected();
    Q_INVOKABLE void selectRelatedId(const QString &id);
    // Keys from QML (Qt Quick KeyEvent): the answers' positions in their orders.
    Q_INVOKABLE int filterRowKey(QObject *event, bool pressed = true);
    Q_INVOKABLE int detailKey(QObject *event, bool pressed = true);

    bool detailAttached() const { return m_detailAttached; }
    void setDetailAttached(bool v);
    qreal detailOffset() const { return m_detailOffset; }
    void setDetailOffset(qreal v);
    qreal screenHeight() const { return m_screenHeight; }
    void setScreenHeight(qreal v);
    bool searchHasFocus() const { return m_searchHasFocus; }
    void setSearchHasFocus(bool v);
    bool handOffLaunch() const { return m_handOffLaunch; }
    void setHandOffLaunch(bool v);

    // How many times the visible list was computed (tests, benchmarks).
    int visibleComputations() const { return m_visibleComputations; }

Q_SIGNALS:
    void changed();
    void listGenerationChanged();
    void viewReportChanged();
    // The search box takes (true) or gives up (false) keyboard focus.
    void searchFocusRequested(bool take);
    // Bring the focused chip into view (180 ms, centred).
    void chipIntoViewRequested();
    // Animate the detail pane by `delta` pixels over `ms`.
    void detailScrollRequested(qreal delta, int ms);
    void detailJumpTopRequested();
    // The search box's text is set by the browser (the clear button).
    void searchTextReset();
    // With handOffLaunch: the host plays the film (resumeAt -1 = none).
    void launchRequested(const QString &url, const QString &name, int resumeAt);

private:
    int filterValue() const { return m_inputs.filter == VodFilter::history ? 1 : 0; }
    void setFilterValue(int v) { setSource(v); }
    QVariant categoryValue() const;
    void setCategoryValue(const QVariant &v);

    QCoro::Task<> loadServerCategories();
    // A newly published list: shown at once when it is small or already indexed, else
    // once its index is built on a worker.
    void filmsPublished();
    QCoro::Task<> indexOnWorker(VodList list);
    void inputsChanged();
    void refreshModel();
    void dropMemo();
    void moveChip(int target);
    void bump();
    const VodModel *selectedFilm(const VodList &list) const;

    vods::VisibleInputs m_inputs;
    Debouncer m_searchDebounce{kSearchDelay};
    QString m_pendingText;

    // Visible-list memo.
    void ensureVisible() const;
    mutable bool m_memoValid = false;
    mutable std::weak_ptr<const VodVector> m_memoList;
    mutable bool m_memoNull = false;
    mutable vods::VisibleInputs m_memoInputs;
    mutable VodList m_memoWhole;
    mutable VodList m_memoFilms;
    mutable std::shared_ptr<const std::vector<int>> m_memoRows;
    mutable int m_visibleComputations = 0;

    // Related-films memo.
    bool m_relatedValid = false;
    QString m_relatedId;
    std::weak_ptr<const VodVector> m_relatedList;
    std::vector<int> m_related;

    std::optional<qint64> m_lastLaunchAt;
    int m_listGeneration = 0;
    int m_revision = 0;
    bool m_filterRowActive = false;
    int m_focusedChip = 0;
    int m_detailZone = 0;
    int m_detailAction = 0;
    int m_detailRelated = 0;
    bool m_detailAttached = false;
    qreal m_detailOffset = 0;
    qreal m_screenHeight = 0;
    bool m_searchHasFocus = false;
    bool m_handOffLaunch = false;

    LatestBuild<VodList> m_indexBuild;

    VisibleFilmsModel m_model;
    bool m_modelBuilt = false;
    std::shared_ptr<const std::vector<int>> m_modelRows;
};

} // namespace lunor
