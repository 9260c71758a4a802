/*
 * Lets code that uses AudioRecorder run without a microphone. A test sets the public fields before
 * the call they steer; start() only notes the path, and the file is written in stop().
 */
#pragma once

#include "platform/audio_recorder.h"

#include <QFile>
#include <QStringList>

namespace tavrix {

// Scripted recorder for unit tests: writes `recording` to the path it was started with and answers from
// its fields.
class FakeAudioRecorder : public AudioRecorder
{
public:
    QCoro::Task<bool> hasPermission() override
    {
        // The exception is kept in the coroutine's task and reaches the caller at co_await.
        if (failPermission)
            throw AudioRecorderError(QStringLiteral("no answer"));
        co_return permission;
    }
    QCoro::Task<> start(QString path) override
    {
        // Thrown before anything is noted, so a failed start leaves startedPaths and isRecording()
        // unchanged.
        if (failStart)
            throw AudioRecorderError(QStringLiteral("no input"));
        startedPaths << path;
        m_path = path;
        m_recording = true;
        co_return;
    }
    QCoro::Task<std::optional<QString>> stop() override
    {
        m_recording = false;
        // With returnPath false no file is written, yet isRecording() is already false.
        if (!returnPath)
            co_return std::nullopt;
        QFile file(m_path);
        if (file.open(QIODevice::WriteOnly))
            file.write(recording);
        QString path = m_path;  // co_return moves from an lvalue
        co_return path;
    }
    bool isRecording() const override { return m_recording; }
    QString fileExtension() const override { return QStringLiteral(".ogg"); }

    bool permission = true;
    bool failPermission = false;
    bool failStart = false;
    bool returnPath = true;
    QByteArray recording = "OggS fake audio";
    QStringList startedPaths;

private:
    QString m_path;
    bool m_recording = false;
};

} // namespace tavrix
