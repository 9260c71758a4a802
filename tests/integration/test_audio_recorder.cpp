// The microphone recorder over Qt Multimedia, recording from a private PulseAudio server with a silent
// source: what it writes is really Opus in Ogg, under the name it was given.
#include "platform/audio_recorder_media.h"

#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace tavrix;

class TestAudioRecorder : public QObject
{
    Q_OBJECT

    QTemporaryDir m_runtime;
    QProcess m_pulse;

    // Starts a recording with the silent source suspended (no sound at all) and gives the error it ends with.
    QString startSilenced(MediaAudioRecorder &recorder, const QString &path)
    {
        const QString pactl = QStandardPaths::findExecutable(QStringLiteral("pactl"));
        if (pactl.isEmpty())
            return QStringLiteral("pactl is not installed");
        if (QProcess::execute(pactl, {QStringLiteral("suspend-source"), QStringLiteral("silence"), QStringLiteral("1")}) != 0)
            return QStringLiteral("could not suspend the source");
        QString error;
        try {
            test::run(recorder.start(path));
        } catch (const AudioRecorderError &e) {
            error = e.message();
        }
        QProcess::execute(pactl, {QStringLiteral("suspend-source"), QStringLiteral("silence"), QStringLiteral("0")});
        return error;
    }

private slots:
    void initTestCase()
    {
        const QString pulse = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (pulse.isEmpty())
            TAVRIX_SKIP_MISSING("pulseaudio is not installed");
        // A server of this test's own: its socket in a temporary folder, one silent source.
        const QString socket = m_runtime.filePath(QStringLiteral("native"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_runtime.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_runtime.path());
        m_pulse.setProcessEnvironment(env);
        m_pulse.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        test::endWithTest(m_pulse);
        m_pulse.start(pulse, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                              QStringLiteral("--disable-shm"), QStringLiteral("--realtime=no"), QStringLiteral("--high-priority=no"), QStringLiteral("--use-pid-file=no"),
                              QStringLiteral("--log-level=error"),
                              QStringLiteral("--load=module-null-source source_name=silence"),
                              QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + socket});
        QVERIFY(m_pulse.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 10000);
        qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
        qputenv("PULSE_RUNTIME_PATH", m_runtime.path().toUtf8());
    }

    void cleanupTestCase()
    {
        if (m_pulse.state() != QProcess::NotRunning) {
            m_pulse.terminate();
            m_pulse.waitForFinished(5000);
        }
    }

    void recordsOpusInOgg()
    {
        QTemporaryDir dir;
        MediaAudioRecorder recorder;
        QVERIFY(test::run(recorder.hasPermission()));
        QCOMPARE(recorder.fileExtension(), QStringLiteral(".ogg"));
        const QString path = dir.filePath(QStringLiteral("rec_1.ogg"));
        test::run(recorder.start(path));
        QVERIFY(recorder.isRecording());
        // Some audio has to pass through before the file has a page.
        QTRY_VERIFY_WITH_TIMEOUT(recorder.duration() > 0, 10000);
        const auto written = test::run(recorder.stop());
        QVERIFY(!recorder.isRecording());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("rec_1.ogg")});
        QCOMPARE(written.value_or(QString()), path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray head = file.read(4096);
        QVERIFY(head.startsWith("OggS"));
        QVERIFY(head.contains("OpusHead"));
    }

    // A microphone that gives no sound: each start is thrown away, the error says so, no file is left.
    void silentMicrophoneFailsCleanly()
    {
        QTemporaryDir dir;
        MediaAudioRecorder recorder;
        recorder.setTiming({.firstSound = std::chrono::milliseconds(300), .attempts = 2});
        const QString error = startSilenced(recorder, dir.filePath(QStringLiteral("rec_2.ogg")));
        QCOMPARE(error, QStringLiteral("the microphone gives no sound"));
        QVERIFY(!recorder.isRecording());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
    }

    // The editor may close, destroying the recorder, while a start waits for sound.
    void destroyedWhileStarting()
    {
        QTemporaryDir dir;
        auto *recorder = new MediaAudioRecorder;
        recorder->setTiming({.firstSound = std::chrono::milliseconds(1500), .attempts = 1});
        QTimer::singleShot(300, QCoreApplication::instance(), [recorder] { delete recorder; });
        const QString error = startSilenced(*recorder, dir.filePath(QStringLiteral("rec_3.ogg")));
        QCOMPARE(error, QStringLiteral("the recorder was closed"));
    }

    void stopWithoutRecordingGivesNothing()
    {
        MediaAudioRecorder recorder;
        QVERIFY(!test::run(recorder.stop()));
    }
};

QTEST_GUILESS_MAIN(TestAudioRecorder)
#include "test_audio_recorder.moc"
