#include "ui/dashboard/rows_model.h"

namespace tavrix {

RowsModel::RowsModel(const QByteArrayList &roles, QObject *parent) : QAbstractListModel(parent)
{
    for (const QByteArray &role : roles) {
        const qsizetype eq = role.indexOf('=');
        m_roleNames.insert(Qt::UserRole + 1 + int(m_keys.size()), eq < 0 ? role : role.left(eq));
        m_keys.append(QString::fromLatin1(eq < 0 ? role : role.mid(eq + 1)));
    }
}

void RowsModel::setRows(const QVariantList &rows)
{
    if (rows.size() != m_rows.size()) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
        emit countChanged();
        return;
    }
    // Same length: only the rows that differ are told.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows.at(i) == m_rows.at(i))
            continue;
        m_rows[i] = rows.at(i);
        emit dataChanged(index(int(i)), index(int(i)));
    }
}

int RowsModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant RowsModel::data(const QModelIndex &index, int role) const
{
    const int key = role - Qt::UserRole - 1;
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || key < 0
        || key >= m_keys.size())
        return {};
    return m_rows.at(index.row()).toMap().value(m_keys.at(key));
}

QHash<int, QByteArray> RowsModel::roleNames() const { return m_roleNames; }

} // namespace tavrix
