#pragma once

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tavrix {

class AudioRecorder;
class ChatBackend;
class VoiceRecording;

// The conversation: one row per message, with the roles "role" ("user" or "assistant") and "content".
// Rows are only appended or dropped from the end, so a view keeps its place.
class ChatMessageModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    struct Message
    {
        QString role;
        QString content;
        bool operator==(const Message &) const = default;
    };
    enum Roles { RoleRole = Qt::UserRole + 1, ContentRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Message> &messages() const { return m_messages; }
    void append(const QString &role, const QString &content);
    // Drops every message after the first.
    void keepFirst();

signals:
    void countChanged();

private:
    QList<Message> m_messages;
};

// The assistant studio's state and logic: the conversation, the input, sending, voice commands and the
// actions on an answer. The page binds to it; without a window it is driven by open() and the same
// operations. Nothing changes after close() or destruction (the page is gone).
class ChatSession : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // Set by the page before it is complete.
    Q_PROPERTY(QObject *api READ api WRITE setApi NOTIFY setupChanged)
    Q_PROPERTY(QObject *notesController READ notesController WRITE setNotesController NOTIFY setupChanged)

    Q_PROPERTY(tavrix::ChatMessageModel *messages READ messages CONSTANT)
    Q_PROPERTY(QString input READ input WRITE setInput NOTIFY inputChanged)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY changed)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)

public:
    explicit ChatSession(QObject *parent = nullptr);
    ~ChatSession() override;

    // Before open(): recorder, clock (milliseconds since the epoch) and the folder of voice commands.
    void setRecorder(std::unique_ptr<AudioRecorder> recorder);
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    void setRecordingsDir(const QString &dir) { m_recordingsDir = dir; }
    QString recordingsDir() const { return m_recordingsDir; }

    void open(std::shared_ptr<ChatBackend> backend);

    QObject *api() const { return m_api; }
    void setApi(QObject *api);
    QObject *notesController() const { return m_notesController; }
    void setNotesController(QObject *controller);
    void classBegin() override {}
    void componentComplete() override;

    ChatMessageModel *messages() const { return m_messages; }
    QString input() const { return m_input; }
    void setInput(const QString &text);
    bool isRecording() const;
    bool isLoading() const { return m_loading > 0; }
    bool isClosed() const { return m_closed; }

    // The welcome message, once, when the conversation is empty (the page calls it after its first frame).
    Q_INVOKABLE void start();
    // Sends the trimmed input; an empty one does nothing.
    Q_INVOKABLE void sendMessage();
    QCoro::Task<> sendMessageTask();
    // A quick prompt replaces the input; nothing is sent.
    Q_INVOKABLE void usePrompt(const QString &prompt);
    // Keeps only the first (welcome) message.
    Q_INVOKABLE void clearChat();
    // Copies a message's content to the clipboard.
    Q_INVOKABLE void copyMessage(int index);
    // Saves an answer as a new note through the notes controller.
    Q_INVOKABLE void saveAsNote(int index);
    QCoro::Task<> saveAsNoteTask(int index);
    // The microphone button: starts recording, or stops and sends what was said.
    Q_INVOKABLE void toggleVoiceInput();
    QCoro::Task<> toggleVoiceInputTask();
    // Transcribes a finished recording of this session, puts the text into the input and sends it. The
    // file is deleted when the transcription has finished or failed.
    QCoro::Task<> processVoice(QString path);
    // The page is gone: nothing is appended or shown after this; a running recording is discarded.
    Q_INVOKABLE void close();

    // A note title for an answer: its first line of text without Markdown marks, at most 60 characters.
    static QString noteTitleFor(const QString &content);
    // The folder of this profile's voice commands in the temporary folder (only the user may read it).
    static QString defaultRecordingsDir();
    // Creates the folder 0700, or checks that an existing one is the user's own and makes it 0700;
    // throws AudioRecorderError when it cannot be made private.
    static void prepareRecordingsDir(const QString &dir);
    // Deletes voice commands left in the folder by an earlier run; how many were deleted.
    static int removeLeftoverRecordings(const QString &dir);

signals:
    void setupChanged();
    void changed();
    void inputChanged();
    // A notice at the bottom of the page, shown for durationMs.
    void notice(const QString &text, int durationMs);

private:
    void setLoading(bool on);
    void append(const QString &role, const QString &content);
    bool onScreen() const { return !m_closed && m_backend != nullptr; }
    void removeRecording(const QString &path) const;
    void dispose();
    void openFromSettings();

    QPointer<QObject> m_api;
    QPointer<QObject> m_notesController;
    std::shared_ptr<ChatBackend> m_backend;
    ChatMessageModel *m_messages;
    std::function<qint64()> m_clock;
    QString m_recordingsDir;
    VoiceRecording *m_voice;
    QString m_input;
    int m_loading = 0;
    bool m_closed = false;
};

} // namespace tavrix
