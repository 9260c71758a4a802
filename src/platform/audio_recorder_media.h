#pragma once

#include "platform/audio_recorder.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <memory>

class QAudioInput;
class QMediaCaptureSession;
class QMediaRecorder;

namespace tavrix {

// The default microphone through Qt Multimedia. Recordings are Opus in an Ogg file, 128 kbit/s, stereo:
// what the GStreamer backend of this platform really encodes (its MP4 container takes no AAC encoder).
class MediaAudioRecorder : public QObject, public AudioRecorder
{
    Q_OBJECT

public:
    struct Timing
    {
        std::chrono::milliseconds start{5000};  // until the recorder reports that it records
        std::chrono::milliseconds stop{5000};   // until the file is finished
        std::chrono::milliseconds firstSound{2000};  // until recorded time advances
        int attempts = 3;                             // starts tried before giving up
    };

    explicit MediaAudioRecorder(QObject *parent = nullptr);
    ~MediaAudioRecorder() override;
    void setTiming(const Timing &timing) { m_timing = timing; }

    // Desktop systems ask no permission: the microphone may be used when an audio input exists.
    QCoro::Task<bool> hasPermission() override;
    QCoro::Task<> start(QString path) override;
    QCoro::Task<std::optional<QString>> stop() override;
    bool isRecording() const override;
    // Milliseconds recorded so far.
    qint64 duration() const;
    QString fileExtension() const override { return QStringLiteral(".ogg"); }

    static constexpr int bitRate = 128000;
    static constexpr int sampleRate = 48000;  // Opus encodes at 48 kHz
    static constexpr int channelCount = 2;

private:
    QCoro::Task<bool> startOnce();
    QCoro::Task<> discard();
    void release();

    Timing m_timing;
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QAudioInput> m_input;
    std::unique_ptr<QMediaRecorder> m_recorder;
    QString m_path;
    QString m_error;
};

} // namespace tavrix
