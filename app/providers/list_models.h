#pragma once
// The channel and film lists as QML list models over the shared records.
//
// Each model follows its notifier (ListProvider, VodProvider) from creation on. A republished list that holds the same records in
// the same order (a guide fill republishes the playlist that way) is answered with a
// row-level change of every row, so views keep their scroll position and current
// item; any other list resets the model. Rows never copy records.

#include "model/list.h"
#include "model/vod.h"

#include <QAbstractListModel>

namespace lunor {

class ChannelListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        NumberRole,
        ImageRole,
        UrlRole,
        CategoryIdRole,
        GuideCountRole,
        ArchiveDaysRole,
    };

    explicit ChannelListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return rowCount(); }

    // Takes `list` (null counts as empty): a row-level change when it holds the same
    // channel objects in the same order as the one held, else a reset.
    void setList(ChannelList list);
    const ChannelList &list() const { return m_list; }

Q_SIGNALS:
    void countChanged();

private:
    ChannelList m_list;
};

class VodListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { IdRole = Qt::UserRole + 1, NameRole, NumberRole, LogoRole, UrlRole, CategoryRole };

    explicit VodListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return rowCount(); }

    // Takes `list`: a row-level change when it is the same size and every film has the
    // same id at the same place, else a reset.
    void setList(VodList list);

Q_SIGNALS:
    void countChanged();

private:
    VodList m_list;
};

} // namespace lunor
