#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace tavrix {

class AudioRecorder;

// The microphone of one screen (the editor's voice notes, the assistant's voice commands): its recorder
// (the media one unless given), one recording at a time, busy while the microphone is asked for, starts
// or stops (a press meanwhile is for the screen to ignore). Each step may outlive its screen: a step that
// resumes after this object went away touches nothing.
class VoiceRecording : public QObject
{
    Q_OBJECT

public:
    explicit VoiceRecording(QObject *parent = nullptr);
    ~VoiceRecording() override;

    void setRecorder(std::unique_ptr<AudioRecorder> recorder);
    AudioRecorder *recorder();
    bool isRecording() const { return m_recording; }
    bool isBusy() const { return m_busy; }
    // The file of the recording running or starting; empty when none.
    QString path() const { return m_path; }

    // Whether the microphone may be used now; throws what the recorder throws.
    QCoro::Task<bool> askPermission();
    // Records into path; throws what the recorder throws (AudioRecorderError), and then nothing runs.
    QCoro::Task<> start(QString path);
    // Ends the recording: the finished file, none when nothing was recorded; throws what the recorder throws
    // (the recording counts as ended all the same).
    QCoro::Task<std::optional<QString>> stop();
    // Releases the recorder, which ends a running recording or one still starting; false when none ran.
    bool discard();

private:
    std::unique_ptr<AudioRecorder> m_recorder;
    QString m_path;
    bool m_recording = false;
    bool m_busy = false;
};

} // namespace tavrix
