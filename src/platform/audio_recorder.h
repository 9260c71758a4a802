#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

namespace tavrix {

// A recorder could not start (no usable input, the encoder refused the settings, the file cannot be made).
class AudioRecorderError : public std::runtime_error
{
public:
    explicit AudioRecorderError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Records the microphone into a file. One recording at a time.
class AudioRecorder
{
public:
    virtual ~AudioRecorder() = default;

    // Whether the microphone may be used now.
    virtual QCoro::Task<bool> hasPermission() = 0;
    // Starts recording into path (which ends in fileExtension()); throws AudioRecorderError.
    virtual QCoro::Task<> start(QString path) = 0;
    // Stops; the path of the finished file, or none when nothing was recorded.
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
    virtual bool isRecording() const = 0;
    // What the files are, as a file name extension with its dot (".ogg").
    virtual QString fileExtension() const = 0;
};

} // namespace tavrix
