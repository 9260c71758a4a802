#pragma once

// A PulseAudio server of the test's own with one silent source ("silence"), so recordings work without a
// sound card and without the user's sound server. start() points PULSE_SERVER at it.
#include "test_support.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace tavrix::test {

class PrivatePulse
{
public:
    ~PrivatePulse() { stop(); }

    static bool installed() { return !QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty(); }

    // Empty when it runs, else why not.
    QString start()
    {
        const QString pulse = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (pulse.isEmpty())
            return QStringLiteral("pulseaudio is not installed");
        const QString socket = m_runtime.filePath(QStringLiteral("native"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_runtime.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_runtime.path());
        // Off the session bus: two of these servers at once (tests run in parallel) would both claim the
        // bus name org.PulseAudio1, and the second would exit.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + m_runtime.filePath(QStringLiteral("no-bus")));
        env.remove(QStringLiteral("DISPLAY"));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        endWithTest(m_process);
        m_process.start(pulse, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                                QStringLiteral("--disable-shm"), QStringLiteral("--realtime=no"), QStringLiteral("--high-priority=no"),
                                QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-level=error"),
                                QStringLiteral("--load=module-null-source source_name=silence"),
                                QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + socket});
        if (!m_process.waitForStarted())
            return QStringLiteral("pulseaudio did not start");
        for (int waited = 0; !QFile::exists(socket); waited += 50) {
            if (waited > 10000)
                return QStringLiteral("pulseaudio made no socket");
            QTest::qWait(50);
        }
        qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
        qputenv("PULSE_RUNTIME_PATH", m_runtime.path().toUtf8());
        return QString();
    }

    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            m_process.waitForFinished(5000);
        }
    }

private:
    QTemporaryDir m_runtime;
    QProcess m_process;
};

} // namespace tavrix::test
