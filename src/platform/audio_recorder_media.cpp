#include "platform/audio_recorder_media.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QCoroSignal>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QUrl>

Q_LOGGING_CATEGORY(lcRecorder, "tavrix.recorder")

namespace tavrix {

namespace {

QString closedMessage() { return QStringLiteral("the recorder was closed"); }

// Wakes a waiting coroutine when the recorder signals or is destroyed. It lives in the waiting frame: a
// wait on the recorder's own signal would never end once the recorder is gone (the editor closed).
class Wake : public QObject
{
    Q_OBJECT

signals:
    void woke();
};

// Waits until the recorder emits `signal`, is destroyed, or the time is up; false when the time ran out.
template<typename Signal>
QCoro::Task<bool> nextSignal(QMediaRecorder *recorder, Signal signal, std::chrono::milliseconds timeout)
{
    Wake wake;
    QObject::connect(recorder, signal, &wake, &Wake::woke);
    QObject::connect(recorder, &QObject::destroyed, &wake, &Wake::woke);
    const auto woke = co_await qCoro(&wake, &Wake::woke, timeout);
    co_return woke.has_value();
}

} // namespace

MediaAudioRecorder::MediaAudioRecorder(QObject *parent) : QObject(parent) {}

MediaAudioRecorder::~MediaAudioRecorder()
{
    if (m_recorder)
        m_recorder->stop();
}

QCoro::Task<bool> MediaAudioRecorder::hasPermission()
{
    co_return !QMediaDevices::audioInputs().isEmpty();
}

qint64 MediaAudioRecorder::duration() const
{
    return m_recorder ? m_recorder->duration() : 0;
}

bool MediaAudioRecorder::isRecording() const
{
    return m_recorder && m_recorder->recorderState() == QMediaRecorder::RecordingState;
}

void MediaAudioRecorder::release()
{
    m_recorder.reset();
    m_input.reset();
    m_session.reset();
}

QCoro::Task<> MediaAudioRecorder::start(QString path)
{
    if (isRecording())
        throw AudioRecorderError(QStringLiteral("already recording"));
    m_path = path;
    QPointer<MediaAudioRecorder> self(this);
    // The GStreamer backend can flush the microphone's source while it links the encoder, and the source
    // then stays silent: such a start is thrown away and tried again.
    for (int attempt = 1; attempt <= m_timing.attempts; ++attempt) {
        if (co_await startOnce())
            co_return;
        qCWarning(lcRecorder).noquote() << "[Recorder] No sound arrived, attempt" << attempt;
        co_await discard();
        if (!self)
            throw AudioRecorderError(closedMessage());
    }
    const QString error = m_error.isEmpty() ? QStringLiteral("the microphone gives no sound") : m_error;
    release();
    throw AudioRecorderError(error);
}

// True once the recorder records and its recorded time advances; false when no sound arrives in time.
QCoro::Task<bool> MediaAudioRecorder::startOnce()
{
    release();
    m_session = std::make_unique<QMediaCaptureSession>();
    m_input = std::make_unique<QAudioInput>(QMediaDevices::defaultAudioInput());
    m_recorder = std::make_unique<QMediaRecorder>();
    m_session->setAudioInput(m_input.get());
    m_session->setRecorder(m_recorder.get());

    QMediaFormat format(QMediaFormat::Ogg);
    format.setAudioCodec(QMediaFormat::AudioCodec::Opus);
    m_recorder->setMediaFormat(format);
    m_recorder->setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
    m_recorder->setAudioBitRate(bitRate);
    m_recorder->setAudioSampleRate(sampleRate);
    m_recorder->setAudioChannelCount(channelCount);
    // Qt's audio input applies no gain control, echo cancellation or noise suppression of its own.
    m_recorder->setOutputLocation(QUrl::fromLocalFile(m_path));
    m_error.clear();
    QMediaRecorder *recorder = m_recorder.get();
    connect(recorder, &QMediaRecorder::errorOccurred, this, [this](QMediaRecorder::Error, const QString &text) {
        m_error = text;
        qCWarning(lcRecorder).noquote() << "[Recorder] Error:" << text;
    });

    // The recorder may be destroyed while a wait is under way (the editor closed): nothing of it is touched then.
    QPointer<MediaAudioRecorder> self(this);
    recorder->record();
    while (recorder->recorderState() != QMediaRecorder::RecordingState && m_error.isEmpty()) {
        const bool woke = co_await nextSignal(recorder, &QMediaRecorder::recorderStateChanged, m_timing.start);
        if (!self)
            throw AudioRecorderError(closedMessage());
        if (!woke)
            break;
    }
    if (recorder->recorderState() != QMediaRecorder::RecordingState) {
        const QString error = m_error.isEmpty() ? QStringLiteral("the recorder did not start") : m_error;
        release();
        throw AudioRecorderError(error);
    }
    QElapsedTimer waited;
    waited.start();
    while (recorder->duration() <= 0 && m_error.isEmpty()) {
        const auto left = m_timing.firstSound - std::chrono::milliseconds(waited.elapsed());
        if (left <= std::chrono::milliseconds::zero())
            break;
        co_await nextSignal(recorder, &QMediaRecorder::durationChanged, left);
        if (!self)
            throw AudioRecorderError(closedMessage());
    }
    co_return recorder->duration() > 0;
}

// Stops a start that recorded nothing and removes what it wrote.
QCoro::Task<> MediaAudioRecorder::discard()
{
    QMediaRecorder *recorder = m_recorder.get();
    if (!recorder)
        co_return;
    QPointer<MediaAudioRecorder> self(this);
    recorder->stop();
    while (recorder->recorderState() != QMediaRecorder::StoppedState) {
        const bool woke = co_await nextSignal(recorder, &QMediaRecorder::recorderStateChanged, m_timing.stop);
        if (!self)
            co_return;
        if (!woke)
            break;
    }
    const QString written = recorder->actualLocation().toLocalFile();
    release();
    if (!written.isEmpty())
        QFile::remove(written);
    QFile::remove(m_path);
}

QCoro::Task<std::optional<QString>> MediaAudioRecorder::stop()
{
    if (!m_recorder)
        co_return std::nullopt;
    QMediaRecorder *recorder = m_recorder.get();
    QPointer<MediaAudioRecorder> self(this);
    recorder->stop();
    while (recorder->recorderState() != QMediaRecorder::StoppedState) {
        const bool woke = co_await nextSignal(recorder, &QMediaRecorder::recorderStateChanged, m_timing.stop);
        if (!self)
            co_return std::nullopt;
        if (!woke)
            break;
    }
    const QString written = recorder->actualLocation().isLocalFile() ? recorder->actualLocation().toLocalFile() : m_path;
    release();
    // The backend names Ogg files ".ogv" after its video type; the file takes the name it was asked for.
    if (written != m_path && QFileInfo::exists(written)) {
        QFile::remove(m_path);
        if (!QFile::rename(written, m_path))
            qCWarning(lcRecorder).noquote() << "[Recorder] Could not rename" << written << "to" << m_path;
    }
    const QFileInfo file(QFileInfo::exists(m_path) ? m_path : written);
    if (!file.exists() || file.size() == 0)
        co_return std::nullopt;
    co_return file.absoluteFilePath();
}

} // namespace tavrix

#include "audio_recorder_media.moc"
