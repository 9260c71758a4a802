// The microphone recorder over Qt Multimedia, recording from a private PulseAudio server with a silent
// source: what it writes is really Opus in Ogg, under the name it was given.
#include "platform/audio_recorder_media.h"

#include "pulse_fixture.h"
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

    test::PrivatePulse m_pulse;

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
        if (!test::PrivatePulse::installed())
            TAVRIX_SKIP_MISSING("pulseaudio is not installed");
        const QString problem = m_pulse.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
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
