#include "screens/films/vods_logic.h"

#include "utils/worker.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace lunor::vods {

namespace {

const QRegularExpression &tokenSplit()
{
    static const QRegularExpression re(QStringLiteral("[\\s,;|/]+"));
    return re;
}

const QRegularExpression &nameSplit()
{
    static const QRegularExpression re(QStringLiteral("\\s*[,;|/]\\s*"));
    return re;
}

const QRegularExpression &blanks()
{
    static const QRegularExpression re(QStringLiteral("\\s+"));
    return re;
}

QString twoDigits(qint64 v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

} // namespace

QStringList categoryTokens(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    return t.toLower().split(tokenSplit(), Qt::SkipEmptyParts);
}

QStringList categoryNames(const QString &text)
{
    const QString t = text.trimmed().toLower();
    if (t.isEmpty())
        return {};
    return t.split(nameSplit(), Qt::SkipEmptyParts);
}

QString titleCase(const QString &text)
{
    if (text.isEmpty())
        return text;
    QStringList words = text.split(blanks(), Qt::SkipEmptyParts);
    for (QString &w : words)
        w = w.left(1).toUpper() + w.mid(1).toLower();
    return words.join(QLatin1Char(' '));
}

QString fmtClock(qint64 s)
{
    s = std::max<qint64>(0, s);
    const qint64 h = s / 3600;
    const qint64 m = (s % 3600) / 60;
    const qint64 sec = s % 60;
    if (h == 0)
        return QString::number(m) + QLatin1Char(':') + twoDigits(sec);
    return QString::number(h) + QLatin1Char(':') + twoDigits(m) + QLatin1Char(':') + twoDigits(sec);
}

QString categoryLine(const QString &categoryText)
{
    return VodCategoryCache::instance().lineOf(categoryText);
}

std::optional<double> progressOf(const std::optional<VodPosition> &point)
{
    if (!point || point->dur <= 0)
        return std::nullopt;
    return std::clamp(double(point->pos) / double(point->dur), 0.0, 1.0);
}

QString watchedLine(const std::optional<VodPosition> &point)
{
    if (!point || point->dur < 1)
        return {};
    const double share = std::clamp(double(point->pos) / double(point->dur), 0.0, 1.0);
    const long percent = std::lround(share * 100.0);
    return QStringLiteral("%1% watched \u00b7 %2 left").arg(percent).arg(fmtClock(point->dur - point->pos));
}

QString resumeLabel(qint64 pos)
{
    return QStringLiteral("Resume ") + fmtClock(pos);
}

// ---------------------------------------------------------------------------------------

VodCategoryCache &VodCategoryCache::instance()
{
    static VodCategoryCache cache;
    return cache;
}

void VodCategoryCache::resetForTests()
{
    *this = VodCategoryCache();
}

bool VodCategoryCache::setServerCategories(std::vector<VodCategory> categories)
{
    if (m_server && m_server->size() == categories.size()
        && std::equal(categories.begin(), categories.end(), m_server->begin(),
                      [](const VodCategory &a, const VodCategory &b) { return a.id() == b.id() && a.name() == b.name(); }))
        return false;
    m_server = std::move(categories);
    ++m_serverSerial;
    return true;
}

const QStringList &VodCategoryCache::namesOf(const QString &categoryText)
{
    auto it = m_namesCache.constFind(categoryText);
    if (it == m_namesCache.constEnd())
        it = m_namesCache.insert(categoryText, categoryNames(categoryText));
    return *it;
}

const QStringList &VodCategoryCache::tokensOf(const QString &categoryText)
{
    auto it = m_tokensCache.constFind(categoryText);
    if (it == m_tokensCache.constEnd())
        it = m_tokensCache.insert(categoryText, categoryTokens(categoryText));
    return *it;
}

const QString &VodCategoryCache::lineOf(const QString &categoryText)
{
    auto it = m_lineCache.constFind(categoryText);
    if (it == m_lineCache.constEnd()) {
        QStringList words = categoryTokens(categoryText);
        for (QString &w : words)
            w = titleCase(w);
        it = m_lineCache.insert(categoryText, words.join(QStringLiteral(" \u00b7 ")));
    }
    return *it;
}

const FilmIndex &VodCategoryCache::indexFor(const VodList &list)
{
    if (hasIndexFor(list))
        return m_index;
    // The index it replaces may be large: let go of on a worker.
    releaseOnWorker(std::exchange(m_index, buildIndex(list)));
    m_indexBuilt = true;
    m_indexNull = !list;
    return m_index;
}

bool VodCategoryCache::hasIndexFor(const VodList &list) const
{
    return m_indexBuilt && (list ? m_index.list.lock() == list : m_indexNull);
}

void VodCategoryCache::adoptIndex(FilmIndex index)
{
    const VodList list = index.list.lock();
    if (!list || hasIndexFor(list)) {
        releaseOnWorker(std::move(index));
        return;
    }
    releaseOnWorker(std::exchange(m_index, std::move(index)));
    m_indexBuilt = true;
    m_indexNull = false;
}

FilmIndex VodCategoryCache::buildIndex(const VodList &list)
{
    FilmIndex index;
    index.list = list;
    if (!list || list->empty())
        return index;
    const VodVector &films = *list;
    index.empty = false;
    index.lowerNames.reserve(films.size());
    index.textOf.reserve(films.size());
    QHash<QString, int> textIds;
    for (int i = 0; i < int(films.size()); ++i) {
        const VodModel &f = films[size_t(i)];
        index.lowerNames.push_back(f.name().toLower());
        auto it = textIds.constFind(f.category());
        if (it == textIds.constEnd()) {
            it = textIds.insert(f.category(), int(index.texts.size()));
            index.texts.append(f.category());
            index.filmsPerText.push_back(0);
            index.tokens.push_back(categoryTokens(f.category()));
            index.names.push_back(categoryNames(f.category()));
        }
        index.textOf.push_back(*it);
        ++index.filmsPerText[size_t(*it)];
        index.lastById.insert(f.id(), i);
    }
    for (int i = int(films.size()) - 1; i >= 0; --i)
        index.firstById.insert(films[size_t(i)].id(), i);
    return index;
}

void VodCategoryCache::ensure(const VodList &list)
{
    const bool sameList = m_built && (list ? m_sourceList.lock() == list : m_sourceNull);
    if (sameList && m_sourceSerial == m_serverSerial)
        return;
    m_built = true;
    m_sourceList = list;
    m_sourceNull = !list;
    m_sourceSerial = m_serverSerial;
    ++m_rebuilds;

    const FilmIndex &index = indexFor(list);
    m_keys.clear();
    m_counts.clear();
    m_serverKeys.clear();
    m_labels.clear();
    m_serverMode = false;

    if (m_server && !m_server->empty() && !index.empty) {
        QHash<QString, int> nameCounts;
        for (size_t t = 0; t < index.names.size(); ++t) {
            for (const QString &name : index.names[t])
                nameCounts[name] += index.filmsPerText[t];
        }
        for (const VodCategory &c : *m_server) {
            const QString key = c.name().trimmed().toLower();
            const int count = nameCounts.value(key);
            if (count == 0 || m_serverKeys.contains(key))
                continue;
            m_serverKeys.insert(key);
            m_keys.append(key);
            m_counts.insert(key, count);
            m_labels.insert(key, c.name().trimmed());
        }
        if (!m_keys.isEmpty()) {
            m_serverMode = true;
            return;
        }
    }

    for (size_t t = 0; t < index.tokens.size(); ++t) {
        QSet<QString> seen;
        for (const QString &token : index.tokens[t]) {
            if (seen.contains(token))
                continue;
            seen.insert(token);
            m_counts[token] += index.filmsPerText[t];
        }
    }
    m_keys = m_counts.keys();
    std::sort(m_keys.begin(), m_keys.end(), [](const QString &a, const QString &b) { return a < b; });
}

// ---------------------------------------------------------------------------------------

bool hasFilmHistory(const QList<TextRecord> &history)
{
    return std::any_of(history.begin(), history.end(),
                       [](const TextRecord &e) { return e.value(QStringLiteral("isLive")) == QLatin1String("false"); });
}

std::vector<int> computeVisible(const VodList &list, const VisibleInputs &inputs, const QList<TextRecord> &history,
                                VodCategoryCache &cache)
{
    std::vector<int> out;
    if (!list || list->empty())
        return out;
    const VodVector &films = *list;
    const FilmIndex &index = cache.indexFor(list);

    // Source.
    std::vector<int> source;
    if (inputs.filter == VodFilter::history) {
        QSet<QString> taken;
        for (const TextRecord &e : history) {
            if (e.value(QStringLiteral("isLive")) != QLatin1String("false"))
                continue;
            const QString id = e.value(QStringLiteral("id"));
            if (id.isEmpty() || taken.contains(id))
                continue;
            const auto it = index.lastById.constFind(id);
            if (it == index.lastById.constEnd())
                continue;
            taken.insert(id);
            source.push_back(*it);
        }
    }

    // Category: decided once per distinct category text.
    std::vector<char> textMatches;
    if (inputs.category) {
        const QString &key = *inputs.category;
        const bool byName = cache.serverMode() && cache.serverKeys().contains(key);
        textMatches.resize(index.texts.size());
        for (size_t t = 0; t < index.texts.size(); ++t)
            textMatches[t] = (byName ? index.names[t] : index.tokens[t]).contains(key);
    }

    const QString q = inputs.query.trimmed().toLower();
    auto keep = [&](int i) {
        if (inputs.category && !textMatches[size_t(index.textOf[size_t(i)])])
            return false;
        if (!q.isEmpty() && !index.lowerNames[size_t(i)].contains(q) && !films[size_t(i)].number().contains(q))
            return false;
        return true;
    };

    if (inputs.filter == VodFilter::history) {
        for (int i : source) {
            if (keep(i))
                out.push_back(i);
        }
    } else if (!inputs.category && q.isEmpty()) {
        out.resize(films.size());
        for (int i = 0; i < int(films.size()); ++i)
            out[size_t(i)] = i;
    } else {
        for (int i = 0; i < int(films.size()); ++i) {
            if (keep(i))
                out.push_back(i);
        }
    }
    return out;
}

std::vector<int> relatedIndexes(const VodModel &film, const VodList &list, VodCategoryCache &cache)
{
    std::vector<int> out;
    const QStringList &own = cache.tokensOf(film.category());
    if (own.isEmpty() || !list)
        return out;
    const QSet<QString> wanted(own.begin(), own.end());
    const FilmIndex &index = cache.indexFor(list);
    std::vector<char> textRelated(index.texts.size());
    for (size_t t = 0; t < index.texts.size(); ++t)
        textRelated[t] = std::any_of(index.tokens[t].begin(), index.tokens[t].end(),
                                     [&](const QString &token) { return wanted.contains(token); });
    const VodVector &films = *list;
    for (int i = 0; i < int(films.size()) && int(out.size()) < kRelatedLimit; ++i) {
        if (!textRelated[size_t(index.textOf[size_t(i)])] || films[size_t(i)].id() == film.id())
            continue;
        out.push_back(i);
    }
    return out;
}

} // namespace lunor::vods
