#pragma once

#include "services/api_service.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

namespace tavrix {

// The administration page's key: tested with a statistics request and, once accepted, held here in memory
// only for the screens' requests. Nothing here writes it anywhere; it is not a property (QML cannot read
// it back) and it is overwritten when the session is cleared or destroyed (the page closing).
class AdminSession : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavrix::ApiService *api READ api WRITE setApi NOTIFY apiChanged FINAL)
    Q_PROPERTY(bool keyAccepted READ keyAccepted NOTIFY keyAcceptedChanged FINAL)
    // A key is being tested.
    Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged FINAL)

public:
    explicit AdminSession(QObject *parent = nullptr);
    ~AdminSession() override;

    ApiService *api() const { return m_api; }
    void setApi(ApiService *api);
    bool keyAccepted() const { return m_keyAccepted; }
    bool checking() const { return m_checking; }
    // The accepted key (empty before). For the screens' requests only.
    QString adminKey() const { return m_key; }

    // Tests the key as typed (blanks included) with getAdminStats. An empty key, or a key given while another
    // is being tested, does nothing. Success: keyAccepted, the key kept. Failure: refused().
    Q_INVOKABLE void submit(const QString &key);
    QCoro::Task<bool> submitNow(QString key);
    // Forgets the key.
    Q_INVOKABLE void clear();

signals:
    void apiChanged();
    void keyAcceptedChanged();
    void checkingChanged();
    void refused();

private:
    QPointer<ApiService> m_api;
    QString m_key;
    bool m_keyAccepted = false;
    bool m_checking = false;
};

} // namespace tavrix
