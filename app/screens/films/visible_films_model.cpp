#include "screens/films/visible_films_model.h"

#include "screens/films/vods_logic.h"
#include "services/local_storage.h"
#include "utils/display_title.h"

namespace lunor {

void VisibleFilmsModel::reset(VodList list, std::shared_ptr<const std::vector<int>> rows, QHash<QString, int> firstById)
{
    const int before = count();
    beginResetModel();
    m_list = std::move(list);
    m_rows = std::move(rows);
    m_firstById = std::move(firstById);
    endResetModel();
    if (count() != before)
        Q_EMIT countChanged();
}

void VisibleFilmsModel::progressChanged()
{
    if (count() > 0)
        Q_EMIT dataChanged(index(0), index(count() - 1), {ProgressRole});
}

const VodModel *VisibleFilmsModel::filmAt(int row) const
{
    if (!m_list || row < 0 || row >= count())
        return nullptr;
    const int whole = (*m_rows)[size_t(row)];
    if (whole < 0 || size_t(whole) >= m_list->size())
        return nullptr;
    return &(*m_list)[size_t(whole)];
}

int VisibleFilmsModel::sourceIndexAt(int row) const
{
    const VodModel *film = filmAt(row);
    return film ? m_firstById.value(film->id(), -1) : -1;
}

int VisibleFilmsModel::rowOfId(const QString &id) const
{
    for (int row = 0; row < count(); ++row) {
        if (filmAt(row)->id() == id)
            return row;
    }
    return -1;
}

QVariant VisibleFilmsModel::data(const QModelIndex &index, int role) const
{
    const VodModel *film = filmAt(index.row());
    if (!film)
        return {};
    switch (role) {
    case FilmIdRole:
        return film->id();
    case NameRole:
        return film->name();
    case TitleRole:
        return display_title::displayTitle(film->number(), film->name());
    case SubtitleRole: {
        const QString description = film->description().trimmed();
        return description.isEmpty() ? vods::categoryLine(film->category()) : description;
    }
    case LogoRole:
        return film->logo();
    case SourceIndexRole:
        return m_firstById.value(film->id(), -1);
    case ProgressRole: {
        const auto share = vods::progressOf(LocalStorage::getVodPosition(film->url()));
        return share ? *share : -1.0;
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> VisibleFilmsModel::roleNames() const
{
    return {{FilmIdRole, "filmId"},   {NameRole, "name"},           {TitleRole, "title"},
            {SubtitleRole, "subtitle"}, {LogoRole, "logo"},         {SourceIndexRole, "sourceIndex"},
            {ProgressRole, "progress"}};
}

} // namespace lunor
