#pragma once
// The Discover sections as a QML list model keyed by each section's "key": a new
// reading of the sections removes the rows whose key went, inserts the new ones at
// their places and changes only the rows whose content differs, so the views of the
// sections that stayed (and the focus inside them) live on when a rail arrives or
// hides.

#include <QAbstractListModel>
#include <QVariantList>

namespace lunor {

class DiscoverSectionsModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { SectionRole = Qt::UserRole + 1, KindRole, KeyRole };

    explicit DiscoverSectionsModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return rowCount(); }

    // Takes `sections` (maps with a unique "key", in their order).
    void update(const QVariantList &sections);
    const QVariantList &sections() const { return m_rows; }

Q_SIGNALS:
    void countChanged();

private:
    QVariantList m_rows;
};

} // namespace lunor
