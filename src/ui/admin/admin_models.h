#pragma once

#include "models/admin_records.h"
#include "services/attempt.h"
#include "ui/admin/admin_session.h"
#include "ui/dashboard/rows_model.h"

#include <QCborArray>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

namespace tavrix {

class ApiService;

// What the administration screens share: the page's session (key and REST client), the loading flag
// (true until the first load ends, as the screens start with a spinner) and the notices, which the page
// shows (kind "info", "success" or "error"). A load that ends after a newer one changes nothing; after the
// model is gone (the screen closed) an ending request touches nothing.
class AdminScreenModel : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(tavrix::AdminSession *session READ session WRITE setSession NOTIFY sessionChanged FINAL)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed FINAL)

public:
    explicit AdminScreenModel(QObject *parent = nullptr);

    AdminSession *session() const { return m_session; }
    void setSession(AdminSession *session);
    bool isLoading() const { return m_loading > 0 || !m_everLoaded; }

signals:
    void sessionChanged();
    void changed();
    void notice(const QString &text, const QString &kind);

protected:
    ApiService *api() const;
    QString adminKey() const;
    // Around each load: begin answers its generation; end tells whether the load is still the newest.
    int beginLoad();
    bool endLoad(int generation);
    // One load: request(client, key), then, when the model is still there and the load is the newest,
    // keep(value); emits changed. Answers the failure (none when it went well or the model is gone).
    template<typename Request, typename Keep>
    QCoro::Task<Attempt<void>> runLoad(Request request, Keep keep);
    // One change: request(client, key). Answers whether it went through with the model still there; a
    // failure is told as a notice when tellFailure.
    template<typename Request>
    QCoro::Task<bool> runChange(Request request, bool tellFailure = true);

private:
    QPointer<AdminSession> m_session;
    int m_loading = 0;
    int m_generation = 0;
    bool m_everLoaded = false;
};

// The users screen: the accounts as listed, the filter ("ALL", "PENDING", "APPROVED") and the search, the
// shown cards, approving and deleting. Each card: {userNumber, username, letter, line, isApproved}; QML
// reads them as the row model shown (empty while loading).
class AdminUsersModel : public tavrix::AdminScreenModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY changed FINAL)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY changed FINAL)
    Q_PROPERTY(tavrix::RowsModel *shown READ shownModel CONSTANT FINAL)
    Q_PROPERTY(int count READ count NOTIFY changed FINAL)

public:
    explicit AdminUsersModel(QObject *parent = nullptr);

    QString filter() const { return m_filter; }
    void setFilter(const QString &filter);
    QString search() const { return m_search; }
    void setSearch(const QString &search);
    QVariantList shown() const { return m_shown; }
    RowsModel *shownModel() const { return m_shownRows; }
    int count() const { return m_shown.size(); }
    const QList<AdminUserListItem> &users() const { return m_users; }

    Q_INVOKABLE void load() { loadNow(); }
    Q_INVOKABLE void approve(const QString &userNumber) { approveNow(userNumber); }
    Q_INVOKABLE void remove(const QString &userNumber) { removeNow(userNumber); }
    QCoro::Task<> loadNow();
    QCoro::Task<bool> approveNow(QString userNumber);
    QCoro::Task<bool> removeNow(QString userNumber);

private:
    void rebuild();

    QString m_filter = QStringLiteral("ALL");
    QString m_search;
    QList<AdminUserListItem> m_users;
    QVariantList m_shown;
    RowsModel *m_shownRows;
};

// The devices dialog's own list of one account: each entry {deviceId, title, subtitle} (the row model
// devices, empty while loading). Loads when asked
// (the dialog opening) and again after a removal; a failed load reports failed(text), which closes the
// dialog; a failed removal changes nothing.
class AdminDevicesModel : public tavrix::AdminScreenModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString userNumber READ userNumber WRITE setUserNumber NOTIFY changed FINAL)
    Q_PROPERTY(tavrix::RowsModel *devices READ devicesModel CONSTANT FINAL)
    Q_PROPERTY(int count READ count NOTIFY changed FINAL)

public:
    explicit AdminDevicesModel(QObject *parent = nullptr);

    QString userNumber() const { return m_userNumber; }
    void setUserNumber(const QString &userNumber);
    QVariantList devices() const { return m_devices; }
    RowsModel *devicesModel() const { return m_deviceRows; }
    int count() const { return m_devices.size(); }

    Q_INVOKABLE void load() { loadNow(); }
    Q_INVOKABLE void remove(const QString &deviceId) { removeNow(deviceId); }
    QCoro::Task<> loadNow();
    QCoro::Task<bool> removeNow(QString deviceId);

signals:
    void failed(const QString &text);

private:
    QString m_userNumber;
    QVariantList m_devices;
    RowsModel *m_deviceRows;
};

// The statistics screen: the last loaded statistics (kept when a reload fails) as the four tiles
// {label, value, glyph, accent} and the uptime's text.
class AdminStatsModel : public tavrix::AdminScreenModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasStats READ hasStats NOTIFY changed FINAL)
    Q_PROPERTY(tavrix::RowsModel *tiles READ tilesModel CONSTANT FINAL)
    Q_PROPERTY(QString uptimeText READ uptimeText NOTIFY changed FINAL)

public:
    explicit AdminStatsModel(QObject *parent = nullptr);

    bool hasStats() const { return m_stats.has_value(); }
    const std::optional<AdminStats> &stats() const { return m_stats; }
    QVariantList tiles() const;
    RowsModel *tilesModel() const { return m_tileRows; }
    QString uptimeText() const;

    Q_INVOKABLE void load() { loadNow(); }
    QCoro::Task<> loadNow();

private:
    std::optional<AdminStats> m_stats;
    RowsModel *m_tileRows;
};

// The moderation screen: the items as listed, each {noteId, title, contentPreview, userNumber, username,
// status, accent, label, labelColor} (the row model items, empty while loading), and deleting a note.
class AdminModerationModel : public tavrix::AdminScreenModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavrix::RowsModel *items READ itemsModel CONSTANT FINAL)
    Q_PROPERTY(int count READ count NOTIFY changed FINAL)

public:
    explicit AdminModerationModel(QObject *parent = nullptr);

    QVariantList items() const { return m_items; }
    RowsModel *itemsModel() const { return m_itemRows; }
    int count() const { return m_items.size(); }

    Q_INVOKABLE void load() { loadNow(); }
    Q_INVOKABLE void remove(const QString &noteId) { removeNow(noteId); }
    QCoro::Task<> loadNow();
    QCoro::Task<bool> removeNow(QString noteId);

private:
    QVariantList m_items;
    RowsModel *m_itemRows;
};

} // namespace tavrix
