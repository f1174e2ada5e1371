#pragma once
// The rows of the film list view: the visible films over the shared film list, read by
// row as the list view asks for them.

#include "model/vod.h"

#include <QAbstractListModel>
#include <QHash>

#include <memory>
#include <vector>

namespace lunor {

class VisibleFilmsModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        FilmIdRole = Qt::UserRole + 1,
        NameRole,
        TitleRole,     // display title of number and name
        SubtitleRole,  // the description trimmed, else the category line
        LogoRole,
        SourceIndexRole, // the first index of the film's id in the whole list, or -1
        ProgressRole,  // watched share 0..1, or -1 without a resume point
    };

    explicit VisibleFilmsModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    // Shows `rows` (indexes into `list`); `firstById` maps an id to its first index.
    void reset(VodList list, std::shared_ptr<const std::vector<int>> rows, QHash<QString, int> firstById);
    // The stored resume points changed: every row's progress is read again.
    void progressChanged();

    int count() const { return m_rows ? int(m_rows->size()) : 0; }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : count(); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The row of the first visible film with `id`; -1 when none.
    Q_INVOKABLE int rowOfId(const QString &id) const;
    // The source index of a row (-1 out of range).
    Q_INVOKABLE int sourceIndexAt(int row) const;
    const VodModel *filmAt(int row) const;

Q_SIGNALS:
    void countChanged();

private:
    VodList m_list;
    std::shared_ptr<const std::vector<int>> m_rows;
    QHash<QString, int> m_firstById;
};

} // namespace lunor
