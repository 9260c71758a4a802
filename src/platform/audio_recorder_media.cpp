#include "platform/audio_recorder_media.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QCoroSignal>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QUrl>

Q_LOGGING_CATEGORY(lcRecorder, "tavrix.recorder")

namespace tavrix {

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
    m_recorder->setOutputLocation(QUrl::fromLocalFile(path));
    m_path = path;
    m_error.clear();
    QMediaRecorder *recorder = m_recorder.get();
    connect(recorder, &QMediaRecorder::errorOccurred, this, [this](QMediaRecorder::Error, const QString &text) {
        m_error = text;
        qCWarning(lcRecorder).noquote() << "[Recorder] Error:" << text;
    });

    recorder->record();
    while (recorder->recorderState() != QMediaRecorder::RecordingState && m_error.isEmpty()) {
        const auto state = co_await qCoro(recorder, &QMediaRecorder::recorderStateChanged, m_timing.start);
        if (!state)
            break;
    }
    if (recorder->recorderState() != QMediaRecorder::RecordingState) {
        const QString error = m_error.isEmpty() ? QStringLiteral("the recorder did not start") : m_error;
        release();
        throw AudioRecorderError(error);
    }
}

QCoro::Task<std::optional<QString>> MediaAudioRecorder::stop()
{
    if (!m_recorder)
        co_return std::nullopt;
    QMediaRecorder *recorder = m_recorder.get();
    recorder->stop();
    while (recorder->recorderState() != QMediaRecorder::StoppedState) {
        const auto state = co_await qCoro(recorder, &QMediaRecorder::recorderStateChanged, m_timing.stop);
        if (!state)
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
