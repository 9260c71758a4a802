#pragma once

// A PAM configuration made for a test, so system authentication runs for real without the user's own
// password.
#include "platform/system_auth_linux.h"
#include "platform/system_auth_pam.h"

#include <QDBusConnection>
#include <QFile>
#include <QTemporaryDir>

namespace tavrix::test {

// The password the test service accepts.
inline const QByteArray kPamPassword = "correct horse ☃";

// A PAM configuration folder whose service "tavrix-test" accepts one user (the one running the test) with
// kPamPassword: pam_exec hands the password that PAM asked the application for to a script; anything else
// ends in pam_deny.
class PamFixture
{
public:
    PamFixture()
    {
        const QString script = dir.filePath(QStringLiteral("check.sh"));
        QFile s(script);
        s.open(QIODevice::WriteOnly);
        s.write("#!/bin/sh\n"
                "pw=$(tr -d '\\000')\n"
                "[ \"$PAM_USER\" = \"" + user.toUtf8() + "\" ] && [ \"$pw\" = '" + kPamPassword + "' ]\n");
        s.close();
        s.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile conf(dir.filePath(QStringLiteral("tavrix-test")));
        conf.open(QIODevice::WriteOnly);
        conf.write("auth [success=1 default=ignore] pam_exec.so quiet expose_authtok " + script.toUtf8() + "\n"
                   "auth requisite pam_deny.so\n"
                   "auth required pam_permit.so\n");
    }

    // The authenticator's settings: this service, and no fingerprint reader (fprintd is looked for on the
    // session bus, where it is not).
    LinuxSystemAuth::Config config() const
    {
        LinuxSystemAuth::Config c;
        c.user = user;
        c.pamService = QStringLiteral("tavrix-test");
        c.pamConfDir = dir.path();
        c.fprintdBus = QDBusConnection::sessionBus();
        return c;
    }

    QTemporaryDir dir;
    QString user = PamPasswordCheck::currentUser();
};

} // namespace tavrix::test
