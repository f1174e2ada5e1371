#include "screens/discover/discover_sections_model.h"

#include <QSet>

namespace lunor {

namespace {

QString keyOf(const QVariant &section)
{
    return section.toMap().value(QStringLiteral("key")).toString();
}

} // namespace

DiscoverSectionsModel::DiscoverSectionsModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int DiscoverSectionsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DiscoverSectionsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const QVariant &row = m_rows.at(index.row());
    switch (role) {
    case SectionRole: return row;
    case KindRole: return row.toMap().value(QStringLiteral("kind"));
    case KeyRole: return keyOf(row);
    default: return {};
    }
}

QHash<int, QByteArray> DiscoverSectionsModel::roleNames() const
{
    return {{SectionRole, "section"}, {KindRole, "kind"}, {KeyRole, "key"}};
}

void DiscoverSectionsModel::update(const QVariantList &sections)
{
    const int before = int(m_rows.size());
    QSet<QString> wanted;
    for (const QVariant &s : sections)
        wanted.insert(keyOf(s));
    // Rows whose key went, from the back.
    for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
        if (!wanted.contains(keyOf(m_rows.at(i)))) {
            beginRemoveRows({}, i, i);
            m_rows.removeAt(i);
            endRemoveRows();
        }
    }
    // The order is fixed, so what stays is in order: walk both, inserting new keys and
    // changing rows that differ.
    for (int i = 0; i < sections.size(); ++i) {
        const QVariant &s = sections.at(i);
        if (i < m_rows.size() && keyOf(m_rows.at(i)) == keyOf(s)) {
            if (m_rows.at(i) != s) {
                m_rows[i] = s;
                Q_EMIT dataChanged(index(i), index(i));
            }
            continue;
        }
        beginInsertRows({}, i, i);
        m_rows.insert(i, s);
        endInsertRows();
    }
    // Anything left past the end can only be a key that moved (not expected): drop it.
    if (m_rows.size() > sections.size()) {
        beginRemoveRows({}, int(sections.size()), int(m_rows.size()) - 1);
        m_rows.erase(m_rows.begin() + sections.size(), m_rows.end());
        endRemoveRows();
    }
    if (int(m_rows.size()) != before)
        Q_EMIT countChanged();
}

} // namespace lunor
