#pragma once

#include <QCoroTask>
#include <QString>

namespace tavrix {

// Checks a user's password through PAM on a worker thread (pam_authenticate may take seconds).
class PamPasswordCheck
{
public:
    // Refused: the password was wrong (another one may do). Denied: refused whatever the password (unknown
    // user, too many tries, access denied). Unavailable: PAM cannot check at all.
    enum class Result { Success, Refused, Denied, Unavailable, SystemError };

    // confDir empty: the system's configuration (/etc/pam.d).
    PamPasswordCheck(QString service, QString confDir = {});

    QString service() const { return m_service; }
    // A configuration for the service exists (or the fallback "other" does) and the user is known.
    bool usable(const QString &user) const;
    // The PAM service the application uses: "tavrix-notes" when installed, else "login".
    static QString defaultService();
    static QString currentUser();

    // The password text is wiped from this call's copies when done. detail receives PAM's message.
    QCoro::Task<Result> check(QString user, QString password, QString *detail = nullptr) const;
    // The same, on the calling thread.
    Result checkBlocking(const QString &user, QByteArray password, QString *detail = nullptr) const;

private:
    QString m_service;
    QString m_confDir;
};

} // namespace tavrix
