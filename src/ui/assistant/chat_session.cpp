/*
 * Turns typed or spoken input into chat messages, sends them through a ChatBackend and appends the
 * answers to the list model the view reads. A voice command goes through permission, recording and
 * transcription into the input, then takes the same sending path as typed text. The work runs in
 * coroutines that may outlast the session, so backend calls hold their own reference to the
 * backend, and a QPointer tells afterwards whether the session still exists. Sending, saving and
 * recording need open() first, and a later backend is ignored. Closing is final: answers still on
 * the way are dropped.
 */
#include "ui/assistant/chat_session.h"

#include "ui/assistant/chat_backend.h"
#include "l10n/app_strings.h"
#include "platform/audio_recorder.h"
#include "platform/private_files.h"
#include "platform/run_config.h"
#include "services/api_exception.h"
#include "services/api_service.h"
#include "ui/common/session_tasks.h"
#include "ui/common/voice_recording.h"
#include "state/notes_controller.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <unistd.h>

Q_LOGGING_CATEGORY(lcAssistant, "tavrix.ui.assistant")

namespace tavrix {

namespace {

const QString kUser = QStringLiteral("user");
const QString kAssistant = QStringLiteral("assistant");
// Recordings are named with this prefix and both cleanup functions match on it, so the naming and
// the deleting must keep using the same value.
const QString kRecordingPrefix = QStringLiteral("ai_cmd_");
constexpr int kCopiedNoticeMs = 1000;
constexpr int kNoticeMs = 3000;

void logVoiceError(const std::exception_ptr &error)
{
    qCWarning(lcAssistant).noquote() << "[Assistant] Voice input error:" << failureText(error);
}

// Runs a task nobody waits for; it reports its own failures.
void launch(QCoro::Task<> task)
{
    launchDetached(std::move(task), lcAssistant(), "[Assistant]");
}

// Deletes a voice command when the frame that holds it ends, however it ends (the page may be gone).
class RecordingFile
{
public:
    explicit RecordingFile(QString path) : m_path(std::move(path)) {}
    ~RecordingFile() { remove(); }
    // Not copyable, because two holders of one path would both try to delete the file.
    RecordingFile(const RecordingFile &) = delete;
    RecordingFile &operator=(const RecordingFile &) = delete;
    void remove()
    {
        if (m_path.isEmpty())
            return;
        if (QFileInfo::exists(m_path) && !QFile::remove(m_path))
            qCWarning(lcAssistant).noquote() << "[Assistant] Could not delete the voice command" << m_path;
        // Forgetting the path turns a second call into a no-op, so the destructor can follow an
        // explicit remove().
        m_path.clear();
    }

private:
    QString m_path;
};

} // namespace

// ---- ChatMessageModel

int ChatMessageModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_messages.size());
}

QVariant ChatMessageModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_messages.size())
        return {};
    const Message &m = m_messages.at(index.row());
    switch (role) {
    case RoleRole:
        return m.role;
    case ContentRole:
    case Qt::DisplayRole:
        return m.content;
    default:
        return {};
    }
}

QHash<int, QByteArray> ChatMessageModel::roleNames() const
{
    return {{RoleRole, "role"}, {ContentRole, "content"}};
}

void ChatMessageModel::append(const QString &role, const QString &content)
{
    // The new row's index is the size before the append, and the list may change only between the
    // begin and end calls. countChanged comes last, so whoever reads the count then sees the new
    // row.
    const int row = int(m_messages.size());
    beginInsertRows(QModelIndex(), row, row);
    m_messages.append({role, content});
    endInsertRows();
    emit countChanged();
}

void ChatMessageModel::keepFirst()
{
    if (m_messages.size() <= 1)
        return;
    // The range is inclusive: with four messages, rows 1 to 3 go and row 0 stays.
    beginRemoveRows(QModelIndex(), 1, int(m_messages.size()) - 1);
    m_messages.resize(1);
    endRemoveRows();
    emit countChanged();
}

// ---- ChatSession

ChatSession::ChatSession(QObject *parent)
    : QObject(parent), m_messages(new ChatMessageModel(this)),
      m_clock([] { return QDateTime::currentMSecsSinceEpoch(); }), m_recordingsDir(defaultRecordingsDir()),
      m_voice(new VoiceRecording(this))
{
}

ChatSession::~ChatSession()
{
    // The voice recording is a child object, so it still exists here; QObject's destructor deletes
    // it later.
    dispose();
}

void ChatSession::setRecorder(std::unique_ptr<AudioRecorder> recorder)
{
    m_voice->setRecorder(std::move(recorder));
}

bool ChatSession::isRecording() const
{
    return m_voice->isRecording();
}

void ChatSession::setApi(QObject *api)
{
    if (m_api == api)
        return;
    m_api = api;
    emit setupChanged();
}

void ChatSession::setNotesController(QObject *controller)
{
    if (m_notesController == controller)
        return;
    m_notesController = controller;
    emit setupChanged();
}

void ChatSession::componentComplete()
{
    // A page given its objects after creation (a Loader's onLoaded) opens once those assignments ran.
    if (m_api)
        openFromSettings();
    else
        QMetaObject::invokeMethod(this, &ChatSession::openFromSettings, Qt::QueuedConnection);
}

void ChatSession::openFromSettings()
{
    // A backend passed to open() before the queued call runs is kept, and a session closed in the
    // meantime stays without one.
    if (m_backend || m_closed)
        return;
    open(std::make_shared<ApiChatBackend>(qobject_cast<ApiService *>(m_api.data()),
                                          qobject_cast<NotesController *>(m_notesController.data())));
}

void ChatSession::open(std::shared_ptr<ChatBackend> backend)
{
    if (m_backend || m_closed)
        return;
    m_backend = std::move(backend);
    emit changed();
}

void ChatSession::setInput(const QString &text)
{
    if (m_input == text)
        return;
    m_input = text;
    emit inputChanged();
}

void ChatSession::setLoading(bool on)
{
    const bool was = isLoading();
    // A counter, not a flag, because tasks overlap. A voice command raises it to 1 and its nested
    // send to 2; the send's end brings it back to 1 and the command's end to 0. Only the steps 0
    // to 1 and 1 to 0 emit changed(), and every true needs a matching false.
    m_loading += on ? 1 : -1;
    if (was != isLoading())
        emit changed();
}

void ChatSession::append(const QString &role, const QString &content)
{
    m_messages->append(role, content);
}

void ChatSession::start()
{
    // Tests m_closed instead of onScreen(), so the welcome can appear before a backend is set.
    if (m_closed || m_messages->rowCount() > 0)
        return;
    append(kAssistant, S::of().aiWelcomeMessage());
}

// ---- Sending

void ChatSession::sendMessage()
{
    launch(sendMessageTask());
}

QCoro::Task<> ChatSession::sendMessageTask()
{
    if (!onScreen())
        co_return;
    const QString text = m_input.trimmed();
    if (text.isEmpty())
        co_return;
    QPointer<ChatSession> self(this);
    // Keeps the backend alive across the wait even if the session that owns it is destroyed
    // meanwhile.
    const std::shared_ptr<ChatBackend> backend = m_backend;
    append(kUser, text);
    // Cleared before the wait, so text typed while the answer is pending is not wiped when it
    // arrives.
    setInput(QString());
    setLoading(true);
    QString answer;
    bool answered = false;
    try {
        answer = co_await backend->chat(text);
        answered = true;
    } catch (...) {
        qCDebug(lcAssistant).noquote() << "[Assistant] Chat request failed:" << failureText(std::current_exception());
    }
    // Members may be used again only after this check, since the session can be deleted during the
    // wait.
    if (!self)
        co_return;
    if (onScreen())
        append(kAssistant, answered ? answer : S::of().aiProtocolBusy());
    setLoading(false);
}

void ChatSession::usePrompt(const QString &prompt)
{
    if (!m_closed)
        setInput(prompt);
}

void ChatSession::clearChat()
{
    if (!m_closed)
        m_messages->keepFirst();
}

// ---- Actions on a message

void ChatSession::copyMessage(int index)
{
    if (m_closed || index < 0 || index >= m_messages->rowCount())
        return;
    // The cast fails when the application object has no GUI; the clipboard step is then skipped,
    // but the notice is still emitted.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        app->clipboard()->setText(m_messages->messages().at(index).content);
    emit notice(S::of().copiedToClipboard(), kCopiedNoticeMs);
}

void ChatSession::saveAsNote(int index)
{
    launch(saveAsNoteTask(index));
}

QString ChatSession::noteTitleFor(const QString &content)
{
    // Strips stacked line marks, then the inline ones: "## 1. **Plan** for `today`" first becomes
    // "Plan** for `today`" and then "Plan for today". A line made only of marks, such as "---",
    // ends up empty and the search goes on.
    static const QRegularExpression leading(QStringLiteral("^(\\s*([#>*+-]|\\d+[.)])\\s*)+"));
    static const QRegularExpression marks(QStringLiteral("[*_`~]+"));
    QString title;
    bool inFence = false;
    for (const QString &raw : content.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        // Either kind of fence line toggles the state, so code never becomes the title. An answer
        // with nothing but code gets the fallback title below.
        if (line.startsWith(QLatin1String("```")) || line.startsWith(QLatin1String("~~~"))) {
            inFence = !inFence;
            continue;
        }
        if (inFence)
            continue;
        title = QString(line).remove(leading).remove(marks).simplified();
        if (!title.isEmpty())
            break;
    }
    // A longer title is cut to 60 characters, then back to the last space if that lies beyond
    // index 20. With the last space at 54, 54 characters remain; with it at 12, the cut stays at
    // 60 inside a word, so the title does not become too short. The ellipsis is added on top.
    if (title.size() > 60) {
        title.truncate(60);
        const qsizetype space = title.lastIndexOf(QLatin1Char(' '));
        if (space > 20)
            title.truncate(space);
        title = title.trimmed() + QStringLiteral("…");
    }
    return title.isEmpty() ? S::of().aiLab() : title;
}

QCoro::Task<> ChatSession::saveAsNoteTask(int index)
{
    if (!onScreen() || index < 0 || index >= m_messages->rowCount())
        co_return;
    // Copied before the wait, because the conversation may be cleared while the note is being
    // added.
    const QString content = m_messages->messages().at(index).content;
    QPointer<ChatSession> self(this);
    const std::shared_ptr<ChatBackend> backend = m_backend;
    Note note;
    note.title = noteTitleFor(content);
    note.content = content;
    note.createdAt = DateTime::nowLocal();
    note.deviceName = QStringLiteral("Current Device");
    try {
        co_await backend->addNote(note);
        if (self && onScreen())
            emit notice(S::of().answerSavedAsNote(), kNoticeMs);
    } catch (...) {
        if (self && onScreen())
            emit notice(withLeadIn(S::of().errorOccurred(), std::current_exception()), kNoticeMs);
    }
}

// ---- Voice commands

QString ChatSession::defaultRecordingsDir()
{
    // For user id 1000 and the profile "work" the name is "tavrix-notes-1000-work". Both values go
    // into one arg() call, so a percent sign in the profile is not taken for a placeholder.
    return QDir(QDir::tempPath())
        .filePath(QStringLiteral("tavrix-notes-%1-%2").arg(QString::number(::getuid()), RunConfig::profile()));
}

void ChatSession::prepareRecordingsDir(const QString &dir)
{
    // Tested before creating anything, so that a link at this path is refused, not followed.
    const QFileInfo before(dir);
    if (before.isSymLink())
        throw AudioRecorderError(QStringLiteral("%1 is a link, not a private folder").arg(dir));
    if (!PrivateFiles::makeDir(dir))
        throw AudioRecorderError(QStringLiteral("cannot create the folder %1").arg(dir));
    // A fresh QFileInfo, since the first may hold cached facts from before the folder was made.
    // The owner is compared before restrictDir runs, so permissions are changed only on a folder
    // of this user.
    const QFileInfo info(dir);
    // A folder someone else made in the shared temporary folder is not used.
    if (info.isSymLink() || !info.isDir() || info.ownerId() != ::getuid() || !PrivateFiles::restrictDir(dir))
        throw AudioRecorderError(QStringLiteral("%1 is not a private folder of this user").arg(dir));
}

int ChatSession::removeLeftoverRecordings(const QString &dir)
{
    const QFileInfo info(dir);
    if (!info.isDir() || info.isSymLink() || info.ownerId() != ::getuid())
        return 0;
    int removed = 0;
    const QDir folder(dir);
    // Matches by prefix alone and cannot tell a finished recording from a running one, so call it
    // before a session records into this folder.
    for (const QString &name : folder.entryList({kRecordingPrefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System))
        removed += QFile::remove(folder.filePath(name)) ? 1 : 0;
    return removed;
}

void ChatSession::removeRecording(const QString &path) const
{
    // Only this session's own recordings: the stem and anything the backend wrote beside it (".ogv").
    const QFileInfo file(path);
    if (!file.fileName().startsWith(kRecordingPrefix) || QFileInfo(file.path()).canonicalFilePath() != QFileInfo(m_recordingsDir).canonicalFilePath())
        return;
    // The complete base name drops only the last suffix, so "ai_cmd_5.ogg" also removes
    // "ai_cmd_5.ogv".
    const QDir folder(file.path());
    for (const QString &name : folder.entryList({file.completeBaseName() + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(folder.filePath(name));
}

void ChatSession::toggleVoiceInput()
{
    launch(toggleVoiceInputTask());
}

QCoro::Task<> ChatSession::toggleVoiceInputTask()
{
    if (!onScreen() || m_voice->isBusy())
        co_return;
    QPointer<ChatSession> self(this);
    if (!m_voice->isRecording()) {
        // Stays false when asking throws, so a failed request ends the same way as a refusal.
        bool granted = false;
        try {
            granted = co_await m_voice->askPermission();
        } catch (...) {
            if (self)
                logVoiceError(std::current_exception());
        }
        if (!self || !granted || !onScreen())
            co_return;
        QString path;
        try {
            prepareRecordingsDir(m_recordingsDir);
            path = QDir(m_recordingsDir).filePath(kRecordingPrefix + QString::number(m_clock()) + m_voice->recorder()->fileExtension());
            co_await m_voice->start(path);
        } catch (...) {
            if (self) {
                logVoiceError(std::current_exception());
                // The path is still empty if preparing the folder failed; removeRecording then
                // returns at its prefix test.
                removeRecording(path);
            }
            co_return;
        }
        if (self)
            emit changed();
        co_return;
    }

    // Remembered before stopping, so the files can still be found when stop() throws or gives no
    // path.
    const QString started = m_voice->path();
    std::optional<QString> path;
    try {
        path = co_await m_voice->stop();
    } catch (...) {
        if (self)
            logVoiceError(std::current_exception());
    }
    if (!self)
        co_return;
    emit changed();
    if (!path) {
        removeRecording(started);
        co_return;
    }
    PrivateFiles::restrictFile(*path);
    co_await processVoice(*path);
}

QCoro::Task<> ChatSession::processVoice(QString path)
{
    // Deleted when this ends, whether the transcription finished, failed or the page went away.
    RecordingFile file(path);
    if (!onScreen())
        co_return;
    QPointer<ChatSession> self(this);
    const std::shared_ptr<ChatBackend> backend = m_backend;
    const QString filename = QStringLiteral("cmd") + m_voice->recorder()->fileExtension();
    setLoading(true);
    try {
        const QByteArray bytes = readWholeFile(path);
        const QString text = co_await backend->transcribeAudio(bytes, filename);
        // Deleted as soon as the text is there, so the recording does not stay on disk while the
        // chat answer is awaited.
        file.remove();
        if (self && onScreen() && !text.isEmpty()) {
            setInput(text);
            co_await sendMessageTask();
        }
    } catch (...) {
        file.remove();
        if (self && onScreen())
            emit notice(withLeadIn(S::of().voiceNotUnderstood(), std::current_exception()), kNoticeMs);
    }
    if (self)
        setLoading(false);
}

// ---- Leaving

void ChatSession::close()
{
    if (m_closed)
        return;
    dispose();
    emit changed();
}

void ChatSession::dispose()
{
    if (m_closed)
        return;
    // Set before the recorder is discarded, so a task that resumes because of it already finds the
    // session closed.
    m_closed = true;
    // Releasing the recorder ends a running recording, or one still starting; it is not kept.
    const QString running = m_voice->path();
    if (m_voice->discard())
        removeRecording(running);
}

} // namespace tavrix
