/*
 * Drives one recorder through coroutines that ask for permission, start and stop, and keeps the
 * busy, recording and path state beside it. start() must finish before isRecording() turns true,
 * and stop() or discard() sets it back. Each coroutine holds a QPointer to the object and checks
 * it after its wait before writing a member.
 */
#include "ui/common/voice_recording.h"

#include "platform/audio_recorder.h"
#include "platform/audio_recorder_media.h"

#include <QPointer>
#include <QScopeGuard>

namespace tavrix {

VoiceRecording::VoiceRecording(QObject *parent) : QObject(parent) {}

// Defined here, where AudioRecorder is a complete type, because the unique_ptr's deleter needs
// that.
VoiceRecording::~VoiceRecording() = default;

void VoiceRecording::setRecorder(std::unique_ptr<AudioRecorder> recorder)
{
    m_recorder = std::move(recorder);
}

AudioRecorder *VoiceRecording::recorder()
{
    if (!m_recorder)
        m_recorder = std::make_unique<MediaAudioRecorder>();
    return m_recorder.get();
}

QCoro::Task<bool> VoiceRecording::askPermission()
{
    QPointer<VoiceRecording> self(this);
    m_busy = true;
    const auto done = qScopeGuard([&] {
        if (self)
            m_busy = false;
    });
    co_return co_await recorder()->hasPermission();
}

QCoro::Task<> VoiceRecording::start(QString path)
{
    QPointer<VoiceRecording> self(this);
    m_busy = true;
    m_path = path;
    try {
        co_await recorder()->start(path);
    } catch (...) {
        if (self) {
            m_busy = false;
            m_path.clear();
        }
        throw;
    }
    if (!self)
        co_return;
    m_busy = false;
    m_recording = true;
}

QCoro::Task<std::optional<QString>> VoiceRecording::stop()
{
    QPointer<VoiceRecording> self(this);
    m_busy = true;
    const auto done = qScopeGuard([&] {
        if (!self)
            return;
        m_busy = false;
        m_recording = false;
        m_path.clear();
    });
    co_return co_await recorder()->stop();
}

bool VoiceRecording::discard()
{
    // Tests m_recorder first, so discarding never creates one; m_busy covers a start still being
    // awaited.
    const bool running = m_recorder && (m_recording || m_busy || m_recorder->isRecording());
    if (running)
        m_recorder.reset();
    m_recording = false;
    m_path.clear();
    return running;
}

} // namespace tavrix
