#pragma once

#include <QAbstractListModel>
#include <QByteArrayList>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tavrix {

// Rows of a view model's list handed to QML: each row a map whose keys are the model's roles, fixed when
// it is made, so a delegate takes them as typed required properties ("role=key" names a role apart from
// its key, where the key would clash with a delegate's own property). A new list of as many rows as before
// changes the rows in place (delegates stay, and animate to the new values); any other length resets.
// Made in QML too, over a list a binding gives: RowsModel { roles: ["id", "name"]; rows: ... }.
class RowsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList roles READ roles WRITE setRoles NOTIFY rolesChanged FINAL)
    Q_PROPERTY(QVariantList rows READ rows WRITE setRows NOTIFY rowsChanged FINAL)
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)

public:
    explicit RowsModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}
    explicit RowsModel(const QByteArrayList &roles, QObject *parent = nullptr);

    QStringList roles() const;
    void setRoles(const QStringList &roles);
    void setRows(const QVariantList &rows);
    const QVariantList &rows() const { return m_rows; }
    int count() const { return int(m_rows.size()); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void rolesChanged();
    void rowsChanged();
    void countChanged();

private:
    void makeRoles(const QByteArrayList &roles);

    QList<QString> m_keys;  // by role - Qt::UserRole - 1
    QHash<int, QByteArray> m_roleNames;
    QVariantList m_rows;
};

} // namespace tavrix
