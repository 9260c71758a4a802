#pragma once

#include "services/api_service.h"

#include <QAbstractListModel>
#include <QCborArray>
#include <QCborMap>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <exception>

namespace tavrix {

class DateTime;

// The entries of a DeviceList as a list model, for delegates with typed roles (the same five values).
class DeviceRows : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    struct Row
    {
        QString deviceId;
        QString title;
        bool isCurrent = false;
        QString accessText;
        QString seenText;
    };
    enum Role { DeviceIdRole = Qt::UserRole + 1, TitleRole, IsCurrentRole, AccessTextRole, SeenTextRole };

    using QAbstractListModel::QAbstractListModel;
    void reset(QList<Row> rows);
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<Row> m_rows;
};

// The account's signed-in devices as the settings and security pages show them, and the sign-out of one
// of them. Each entry: {deviceId, title, isCurrent, accessText (settings page), seenText (security page)}.
// A failed load keeps the entries of the last good one.
class DeviceList : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavrix::ApiService *api READ api WRITE setApi NOTIFY apiChanged FINAL)
    // This device's identifier: its entry is the current one.
    Q_PROPERTY(QString currentDeviceId READ currentDeviceId WRITE setCurrentDeviceId NOTIFY changed FINAL)
    Q_PROPERTY(bool loading READ loading NOTIFY changed FINAL)
    // True once a load has ended, well or not.
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed FINAL)
    // The failure of the last load, empty after a good one.
    Q_PROPERTY(QString error READ error NOTIFY changed FINAL)
    Q_PROPERTY(QVariantList devices READ devices NOTIFY changed FINAL)
    // The same entries as a list model (roles deviceId, title, isCurrent, accessText, seenText).
    Q_PROPERTY(tavrix::DeviceRows *rows READ rows CONSTANT FINAL)
    Q_PROPERTY(int count READ count NOTIFY changed FINAL)
    Q_PROPERTY(bool removing READ removing NOTIFY changed FINAL)

public:
    explicit DeviceList(QObject *parent = nullptr);

    ApiService *api() const;
    void setApi(ApiService *api);
    QString currentDeviceId() const { return m_currentDeviceId; }
    void setCurrentDeviceId(const QString &id);
    bool loading() const { return m_loading > 0; }
    bool loaded() const { return m_loaded; }
    QString error() const { return m_error; }
    QVariantList devices() const { return m_devices; }
    int count() const { return m_devices.size(); }
    DeviceRows *rows() { return &m_rows; }
    bool removing() const { return m_removing; }

    Q_INVOKABLE void load();
    // Signs that device out on the server, then loads the list again; reports through removeFinished.
    Q_INVOKABLE void remove(const QString &deviceId);

    QCoro::Task<> loadNow();
    QCoro::Task<bool> removeNow(QString deviceId);

    // The entry's shown name: "deviceName" when it is a non-empty text, else "Unknown Terminal".
    static QString title(const QCborMap &entry);
    // The settings page's subtitle: "lastUsedAt" (else "lastSeenAt") in local time, with the skeletons
    // "yMd" and "Hm" of the language's locale, inside the "last access" text; empty without a date.
    static QString accessText(const QCborMap &entry, const QString &languageCode);
    // The security page's date: day.month.year hour:minute as the text writes them ("2026-03-05T09:07:00Z"
    // gives "5.3.2026 9:07"), without a zone conversion; `now` (local) when the text has no date.
    static QString seenText(const QCborValue &lastSeenAt, const DateTime &now);
    // A failure as the pages show it: an ApiException by its text form, anything else by its message.
    static QString failureText(std::exception_ptr failure);

signals:
    void apiChanged();
    void changed();
    void loadFailed(const QString &message);
    // ok false: message holds the failure's text.
    void removeFinished(bool ok, const QString &message);

private:
    void rebuild();

    QPointer<ApiService> m_api;
    QString m_currentDeviceId;
    int m_loading = 0;
    bool m_loaded = false;
    bool m_removing = false;
    QString m_error;
    int m_generation = 0;
    QCborArray m_raw;
    QVariantList m_devices;
    DeviceRows m_rows{this};
};

} // namespace tavrix
