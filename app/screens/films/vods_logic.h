#pragma once
// The film browser's rules that need no window: category words, titles, clocks, the
// category keys shared by every browser, and the visible list.
//
// Category keys come in two modes. Server mode: the panel's film categories (trimmed,
// lower-cased names) as they occur in the films' category texts split at one of , ; | /
// with the blanks around it; server order, the first category of a key wins. Token
// mode, when no server name is used by any film: every word of the category texts
// (split at runs of blanks and , ; | /), keys sorted by character codes.
//
// Everything derived from one film list (lower-cased names, the category texts per
// film, ids) is computed once per list object and held while the list lives, so a chip
// change or a new search text is one pass over the films. Lists are recognised by
// their object: the index keeps only a weak reference, so a freed list can never be
// mistaken for a new one at the same address.

#include "model/home_section.h"
#include "model/vod.h"
#include "services/local_storage_history.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace lunor {

// The source of the visible list.
enum class VodFilter { all, history };

namespace vods {

inline constexpr int kRelatedLimit = 12;

// The category words of a text: trimmed; empty gives none; else lower-cased and split
// at runs of blanks, commas, semicolons, bars and slashes; order and repeats kept.
QStringList categoryTokens(const QString &text);
// The server-mode names of a category text: trimmed and lower-cased, split at one of
// , ; | / with the blanks around it, empty parts dropped.
QStringList categoryNames(const QString &text);
// Each blank-separated word as its first character upper-cased and the rest lower-cased,
// joined by one space; "" stays "".
QString titleCase(const QString &text);
// "m:ss" below an hour, else "h:mm:ss".
QString fmtClock(qint64 seconds);
// The list row's subtitle line of a category text: its words title-cased, joined by
// " · ". Cached for the run.
QString categoryLine(const QString &categoryText);
// The watched share of a resume point, held within 0..1; none without a point or with
// a duration of 0 or less.
std::optional<double> progressOf(const std::optional<VodPosition> &point);
// "<p>% watched · <clock> left" for a point with a duration of at least 1 second; ""
// otherwise. p is rounded half away from zero.
QString watchedLine(const std::optional<VodPosition> &point);
// "Resume <clock>" of the point's position.
QString resumeLabel(qint64 pos);

// What one film list gives the browser, computed once per list object.
struct FilmIndex
{
    std::weak_ptr<const VodVector> list;
    bool empty = true;
    std::vector<QString> lowerNames;    // per film
    std::vector<int> textOf;            // per film: index into `texts`
    QStringList texts;                  // the distinct category texts
    std::vector<int> filmsPerText;      // per text
    std::vector<QStringList> tokens;    // per text: categoryTokens
    std::vector<QStringList> names;     // per text: categoryNames
    QHash<QString, int> firstById;      // id -> first index
    QHash<QString, int> lastById;       // id -> last index
};

// The class-wide category state and per-list index shared by every film browser. One
// instance for the run; it survives the browsers.
class VodCategoryCache
{
public:
    static VodCategoryCache &instance();
    void resetForTests();

    // The panel's film categories; none until a load succeeded.
    const std::optional<std::vector<VodCategory>> &serverCategories() const { return m_server; }
    // Holds `categories` unless they equal the held ones; answers whether they changed.
    bool setServerCategories(std::vector<VodCategory> categories);

    // The index of `list` (null counts as empty), rebuilt only for another list object.
    const FilmIndex &indexFor(const VodList &list);
    // The index of `list` made from nothing but the list: safe on a worker.
    static FilmIndex buildIndex(const VodList &list);
    // Whether the held index is that of `list`.
    bool hasIndexFor(const VodList &list) const;
    // Holds an index built on a worker, unless its list is gone or already indexed.
    void adoptIndex(FilmIndex index);
    // Makes the keys, counts and labels those of `list` with the held server categories.
    void ensure(const VodList &list);

    bool serverMode() const { return m_serverMode; }
    const QStringList &keys() const { return m_keys; }
    const QHash<QString, int> &counts() const { return m_counts; }
    const QSet<QString> &serverKeys() const { return m_serverKeys; }
    const QHash<QString, QString> &labels() const { return m_labels; }
    // How many times the keys were rebuilt (tests).
    int rebuilds() const { return m_rebuilds; }

    // Cached per category text for the run.
    const QStringList &namesOf(const QString &categoryText);
    const QStringList &tokensOf(const QString &categoryText);
    const QString &lineOf(const QString &categoryText);

private:
    VodCategoryCache() = default;

    std::optional<std::vector<VodCategory>> m_server;
    quint64 m_serverSerial = 0;

    FilmIndex m_index;
    bool m_indexBuilt = false;
    bool m_indexNull = false;

    std::weak_ptr<const VodVector> m_sourceList;
    bool m_sourceNull = false;
    quint64 m_sourceSerial = 0;
    bool m_built = false;
    bool m_serverMode = false;
    QStringList m_keys;
    QHash<QString, int> m_counts;
    QSet<QString> m_serverKeys;
    QHash<QString, QString> m_labels;
    int m_rebuilds = 0;

    QHash<QString, QStringList> m_namesCache;
    QHash<QString, QStringList> m_tokensCache;
    QHash<QString, QString> m_lineCache;
};

// The inputs of the visible list.
struct VisibleInputs
{
    VodFilter filter = VodFilter::all;
    std::optional<QString> category;
    QString query;
    friend bool operator==(const VisibleInputs &, const VisibleInputs &) = default;
};

// The visible films as indexes into the whole list, in display order. `history` is the
// recently watched list, newest first. The cache must have been ensured for `list`.
std::vector<int> computeVisible(const VodList &list, const VisibleInputs &inputs, const QList<TextRecord> &history,
                                VodCategoryCache &cache);
// Whether some recently watched entry is a film (listed or not).
bool hasFilmHistory(const QList<TextRecord> &history);
// Up to 12 films of `list` sharing a category word with `film`, in list order, without
// films of its id.
std::vector<int> relatedIndexes(const VodModel &film, const VodList &list, VodCategoryCache &cache);

} // namespace vods
} // namespace lunor
