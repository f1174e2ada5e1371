#include "providers/list_models.h"

#include "providers/list_provider.h"
#include "providers/vod_provider.h"

namespace lunor {

namespace {
template <class List>
int sizeOf(const List &list)
{
    return list ? int(list->size()) : 0;
}
} // namespace

ChannelListModel::ChannelListModel(QObject *parent) : QAbstractListModel(parent)
{
    auto &provider = ListProvider::instance();
    m_list = provider.list();
    connect(&provider, &ListNotifier::changed, this, [this] { setList(ListProvider::instance().list()); });
}

int ChannelListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : sizeOf(m_list);
}

QVariant ChannelListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= sizeOf(m_list))
        return {};
    const ListModel &c = *(*m_list)[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case NameRole: return c.name();
    case IdRole: return c.id();
    case NumberRole: return c.number().trimmed();
    case ImageRole: return c.image();
    case UrlRole: return c.url();
    case CategoryIdRole: return c.categoryId();
    case GuideCountRole: return int(c.epg()->size());
    case ArchiveDaysRole: return c.archiveDays();
    default: return {};
    }
}

QHash<int, QByteArray> ChannelListModel::roleNames() const
{
    return {{IdRole, "channelId"},       {NameRole, "name"},
            {NumberRole, "number"},      {ImageRole, "image"},
            {UrlRole, "url"},            {CategoryIdRole, "categoryId"},
            {GuideCountRole, "guideCount"}, {ArchiveDaysRole, "archiveDays"}};
}

void ChannelListModel::setList(ChannelList list)
{
    if (list == m_list)
        return;
    const bool sameRows = sizeOf(list) == sizeOf(m_list) && sizeOf(list) > 0
        && std::equal(list->begin(), list->end(), m_list->begin());
    if (sameRows) {
        m_list = std::move(list);
        Q_EMIT dataChanged(index(0), index(sizeOf(m_list) - 1));
        return;
    }
    const int before = sizeOf(m_list);
    beginResetModel();
    m_list = std::move(list);
    endResetModel();
    if (before != sizeOf(m_list))
        Q_EMIT countChanged();
}

VodListModel::VodListModel(QObject *parent) : QAbstractListModel(parent)
{
    auto &provider = VodProvider::instance();
    m_list = provider.list();
    connect(&provider, &ListNotifier::changed, this, [this] { setList(VodProvider::instance().list()); });
}

int VodListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : sizeOf(m_list);
}

QVariant VodListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= sizeOf(m_list))
        return {};
    const VodModel &v = (*m_list)[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case NameRole: return v.name();
    case IdRole: return v.id();
    case NumberRole: return v.number();
    case LogoRole: return v.logo();
    case UrlRole: return v.url();
    case CategoryRole: return v.category();
    default: return {};
    }
}

QHash<int, QByteArray> VodListModel::roleNames() const
{
    return {{IdRole, "filmId"}, {NameRole, "name"}, {NumberRole, "number"},
            {LogoRole, "logo"}, {UrlRole, "url"},   {CategoryRole, "category"}};
}

void VodListModel::setList(VodList list)
{
    if (list == m_list)
        return;
    const bool sameRows = sizeOf(list) == sizeOf(m_list) && sizeOf(list) > 0
        && std::equal(list->begin(), list->end(), m_list->begin(),
                      [](const VodModel &a, const VodModel &b) { return a.id() == b.id(); });
    if (sameRows) {
        m_list = std::move(list);
        Q_EMIT dataChanged(index(0), index(sizeOf(m_list) - 1));
        return;
    }
    const int before = sizeOf(m_list);
    beginResetModel();
    m_list = std::move(list);
    endResetModel();
    if (before != sizeOf(m_list))
        Q_EMIT countChanged();
}

} // namespace lunor
