/*
 * Keeps a list of maps as a Qt list model. makeRoles turns role specs into two parallel tables,
 * role number to name and position to map key, and data goes back through them from a role number
 * to a row's value. setRows compares lengths to choose between a full reset and changes in place.
 */
#include "ui/dashboard/rows_model.h"

namespace tavrix {

RowsModel::RowsModel(const QByteArrayList &roles, QObject *parent) : QAbstractListModel(parent) { makeRoles(roles); }

QStringList RowsModel::roles() const
{
    // Rebuilds the specs from the two tables so that setRoles can compare like with like; "id=id"
    // comes back as plain "id".
    QStringList out;
    for (int i = 0; i < m_keys.size(); ++i) {
        const QString role = QString::fromLatin1(m_roleNames.value(Qt::UserRole + 1 + i));
        out << (role == m_keys.at(i) ? role : role + QLatin1Char('=') + m_keys.at(i));
    }
    return out;
}

// New roles reset the model (views read the role names again).
void RowsModel::setRoles(const QStringList &roles)
{
    if (roles == this->roles())
        return;
    QByteArrayList names;
    for (const QString &role : roles)
        names << role.toLatin1();
    beginResetModel();
    m_keys.clear();
    m_roleNames.clear();
    makeRoles(names);
    endResetModel();
    emit rolesChanged();
}

// Numbers go on from the size of m_keys, so setRoles clears both tables first. As first spec,
// "noteId=id" makes Qt::UserRole + 1 a role named noteId that reads the key id.
void RowsModel::makeRoles(const QByteArrayList &roles)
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
        emit rowsChanged();
        return;
    }
    // Same length: only the rows that differ are told.
    bool changed = false;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows.at(i) == m_rows.at(i))
            continue;
        m_rows[i] = rows.at(i);
        emit dataChanged(index(int(i)), index(int(i)));
        changed = true;
    }
    if (changed)
        emit rowsChanged();
}

int RowsModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant RowsModel::data(const QModelIndex &index, int role) const
{
    // The reverse of makeRoles: Qt::UserRole + 1 gives key 0, while Qt::DisplayRole gives a
    // negative key and so an empty value.
    const int key = role - Qt::UserRole - 1;
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || key < 0
        || key >= m_keys.size())
        return {};
    return m_rows.at(index.row()).toMap().value(m_keys.at(key));
}

QHash<int, QByteArray> RowsModel::roleNames() const { return m_roleNames; }

} // namespace tavrix
