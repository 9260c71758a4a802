#pragma once

#include "models/note.h"
#include "models/text_merge.h"
#include "services/api_service.h"
#include "state/notes_controller.h"
#include "ui/editor/editor_images.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tavrix {

class AudioRecorder;
class EditorBackend;
class VoiceRecording;

// A one-shot or periodic timer the editor can be given (tests fire it by hand).
class EditorTimer
{
public:
    virtual ~EditorTimer() = default;
    virtual void start(std::chrono::milliseconds interval) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    std::function<void()> onTimeout;
};
using EditorTimerFactory = std::function<std::unique_ptr<EditorTimer>(bool singleShot)>;

// The editor's fields as one save sends them.
struct EditorDraft
{
    QString title;
    QString content;
    std::optional<QString> categoryId;
    std::optional<DateTime> dueDate;
    bool isVoiceNote = false;
    std::optional<QString> audioPath;
    QStringList imagePaths;
};

// The stored note of one editor and the saves that change it, one at a time. It outlives the editor while
// a save runs, so a save started on closing finishes and a new note is created only once.
class EditorSaveLine : public QObject
{
    Q_OBJECT

public:
    explicit EditorSaveLine(std::shared_ptr<EditorBackend> backend) : m_backend(std::move(backend)) {}

    EditorBackend *backend() const { return m_backend.get(); }
    const std::optional<Note> &note() const { return m_note; }
    void setNote(std::optional<Note> note) { m_note = std::move(note); }
    bool isRunning() const { return m_running; }

    // Whether the draft holds something the stored note (or, for a new note, nothing) does not.
    bool differs(const EditorDraft &draft) const;
    // The note a save of the draft sends: the stored one with the draft's fields, or a new one.
    static Note noteOf(const std::optional<Note> &stored, const EditorDraft &draft,
                       const std::function<DateTime()> &clock);
    // Waits for a running save, then creates or updates the note. The stored note, or none when the
    // controller answered nothing. With onlyIfChanged nothing is sent when the draft matches the note.
    static QCoro::Task<std::optional<Note>> save(std::shared_ptr<EditorSaveLine> line, EditorDraft draft,
                                                 std::function<DateTime()> clock, bool onlyIfChanged = false);

signals:
    void idle();

private:
    std::shared_ptr<EditorBackend> m_backend;
    std::optional<Note> m_note;
    bool m_running = false;
};

// The state and logic of the note editor: fields, counts, autosave, saving, the live session of an open
// note, the assistant tools, recording and images. The page binds to it; without a window it is driven by
// open() and the same operations.
class EditorSession : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // Set by the page before it is complete.
    Q_PROPERTY(tavrix::NotesController *notesController READ notesController WRITE setNotesController NOTIFY setupChanged)
    Q_PROPERTY(tavrix::ApiService *api READ api WRITE setApi NOTIFY setupChanged)
    Q_PROPERTY(QVariant noteId READ noteIdSetting WRITE setNoteIdSetting NOTIFY setupChanged)

    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QString content READ content WRITE setContent NOTIFY contentChanged)
    Q_PROPERTY(int cursorPosition READ cursorPosition WRITE setCursorPosition NOTIFY cursorPositionChanged)
    Q_PROPERTY(int wordCount READ wordCount NOTIFY contentChanged)
    Q_PROPERTY(int charCount READ charCount NOTIFY contentChanged)
    Q_PROPERTY(QString previewText READ previewText NOTIFY previewTextChanged)

    Q_PROPERTY(bool isNew READ isNew NOTIFY changed)
    Q_PROPERTY(QVariant currentNoteId READ currentNoteId NOTIFY changed)
    Q_PROPERTY(QString heroTag READ heroTag NOTIFY changed)
    Q_PROPERTY(QString categoryId READ categoryIdText NOTIFY changed)
    Q_PROPERTY(QString suggestedCategory READ suggestedCategoryText NOTIFY changed)
    Q_PROPERTY(bool isVoiceNote READ isVoiceNote NOTIFY changed)
    Q_PROPERTY(QString audioPath READ audioPathText NOTIFY changed)
    Q_PROPERTY(QStringList imagePaths READ imagePaths NOTIFY changed)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY changed)
    Q_PROPERTY(bool isAiLoading READ isAiLoading NOTIFY changed)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY changed)
    Q_PROPERTY(bool isPreview READ isPreview WRITE setPreview NOTIFY changed)
    Q_PROPERTY(QStringList activeUsers READ activeUsers NOTIFY changed)
    // The entries of activeUsers without this device's own (the hub lists every member of the note).
    Q_PROPERTY(int othersActive READ othersActive NOTIFY changed)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY changed)
    Q_PROPERTY(bool isClosed READ isClosed NOTIFY changed)

public:
    struct Timing
    {
        std::chrono::milliseconds autoSaveDelay{3000};
        std::chrono::milliseconds liveSyncInterval{2000};
        // The draft journal is written this long after a change (longer for texts over a megabyte).
        std::chrono::milliseconds draftDelay{400};
        std::chrono::milliseconds largeDraftDelay{2000};
    };

    explicit EditorSession(QObject *parent = nullptr);
    ~EditorSession() override;

    // Before open(): durations, timers, recorder, clocks and the folder of recordings.
    void setTiming(const Timing &timing) { m_timing = timing; }
    void setTimerFactory(EditorTimerFactory factory) { m_timerFactory = std::move(factory); }
    void setRecorder(std::unique_ptr<AudioRecorder> recorder);
    void setClock(std::function<DateTime()> clock) { m_clock = std::move(clock); }
    void setRecordingsDir(const QString &dir) { m_recordingsDir = dir; }

    // Starts editing: the note with this id held by the backend, or a new note.
    void open(std::shared_ptr<EditorBackend> backend, std::optional<qint64> noteId);

    // Setup from QML.
    NotesController *notesController() const { return m_notesController; }
    void setNotesController(NotesController *controller);
    ApiService *api() const { return m_api; }
    void setApi(ApiService *api);
    QVariant noteIdSetting() const { return m_noteIdSetting; }
    void setNoteIdSetting(const QVariant &id);
    void classBegin() override {}
    void componentComplete() override;

    const std::optional<Note> &note() const;
    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QString content() const { return m_content; }
    void setContent(const QString &content);
    int cursorPosition() const { return m_cursorPosition; }
    void setCursorPosition(int position);
    int wordCount() const { return m_wordCount; }
    int charCount() const { return m_charCount; }
    QString previewText() const;
    bool isNew() const { return !note(); }
    QVariant currentNoteId() const;
    QString heroTag() const;
    std::optional<QString> categoryId() const { return m_categoryId; }
    QString categoryIdText() const { return m_categoryId.value_or(QString()); }
    std::optional<QString> suggestedCategory() const { return m_suggestedCategory; }
    QString suggestedCategoryText() const { return m_suggestedCategory.value_or(QString()); }
    bool isVoiceNote() const { return m_isVoiceNote; }
    std::optional<QString> audioPath() const { return m_audioPath; }
    QString audioPathText() const { return m_audioPath.value_or(QString()); }
    QStringList imagePaths() const { return m_imagePaths; }
    bool isSaving() const { return m_isSaving; }
    bool isAiLoading() const { return m_aiLoading > 0; }
    bool isRecording() const;
    bool isPreview() const { return m_isPreview; }
    void setPreview(bool preview);
    QStringList activeUsers() const;
    int othersActive() const;
    bool isOpen() const { return m_opened; }
    bool isClosed() const { return m_closed; }
    bool isAutoSavePending() const;
    bool isLiveSyncRunning() const;
    bool isDraftPending() const;
    QString draftKey() const { return m_draftKey; }

    // Leaving the program or signing out: what the fields hold and no save has stored is kept on this
    // device and queued at once (nothing waits for the network). The editor stays open.
    void keepUnsaved();
    // The draft journal now (the timer does this shortly after each change).
    void writeDraftNow();

    // Words and characters of the content trimmed of surrounding white space.
    static std::pair<int, int> countsOf(const QString &content);
    // The summary, a rule line between blank lines, then the old content.
    static QString withSummary(const QString &summary, const QString &content);

    // A save that the user asked for: closes with the result true when it succeeds.
    Q_INVOKABLE void saveNote();
    QCoro::Task<> saveNote(bool isAutoSave);
    // "summarize", "improve", "translate" or "analyze".
    Q_INVOKABLE void runAiTool(const QString &action);
    QCoro::Task<> runAiToolTask(QString action);
    Q_INVOKABLE void insertSummary(const QString &summary);
    Q_INVOKABLE void applySuggestedCategory();
    Q_INVOKABLE void toggleRecording();
    QCoro::Task<> toggleRecordingTask();
    QCoro::Task<> transcribeAudio(QByteArray bytes, QString filename);
    // The audio file chosen in the file picker.
    Q_INVOKABLE void transcribeFile(const QUrl &file);
    QCoro::Task<> transcribeFileTask(QUrl file);
    // The images chosen in the file picker, uploaded one after another.
    Q_INVOKABLE void uploadImages(const QList<QUrl> &files);
    QCoro::Task<> uploadImagesTask(QList<QUrl> files);
    Q_INVOKABLE void removeImage(int index);
    // Leaving the editor: a change not yet saved is saved, the live session ends. Nothing is shown after.
    Q_INVOKABLE void close();

signals:
    void setupChanged();
    void changed();
    void titleChanged();
    void contentChanged();
    void previewTextChanged();
    void cursorPositionChanged();
    // About to read the content (a save, the draft journal, the live tick, a merge, leaving): a page that
    // hands a large text over only when typing pauses sets content now.
    void contentNeeded();
    // A remote update replaced the content; the cursor belongs at this position.
    void remoteContentApplied(int cursorPosition);
    void errorShown(const QString &text);
    void infoShown(const QString &text);
    void summaryReady(const QString &summary);
    // The editor wants to be closed; saved: after a save that the user asked for.
    void closeRequested(bool saved);

private:
    EditorDraft draft() const;
    void updateCounts();
    void onContentChanged();
    void scheduleAutoSave();
    void scheduleDraft();
    // The draft journal no longer needs this editor's entry when it holds what was just stored.
    void dropDraftIfHolds(const EditorDraft &stored);
    void startLiveSync();
    void onRemoteUpdate(qint64 noteId, const QString &content, const QVariant &title);
    // The open note as the controller holds it changed (a hub event, a refresh, a save's answer).
    void followNote();
    // live: from the other devices' live stream (the hub's content updates).
    void takeIncoming(const QString &content, bool live);
    void takeIncomingTitle(const QString &title);
    // The live tick: the content to the other devices (the controller sends it when it differs from its copy).
    void sendLive();
    void onNoteIdMoved(qint64 from, qint64 to);
    QCoro::Task<> autoCategorizeIfEmpty();
    void showError(const QString &text);
    void showInfo(const QString &text);
    void setAiLoading(bool on);
    bool onScreen() const { return !m_closed; }
    std::unique_ptr<EditorTimer> makeTimer(bool singleShot);
    void dispose();
    void openFromSettings();

    QPointer<NotesController> m_notesController;
    QPointer<ApiService> m_api;
    QVariant m_noteIdSetting;
    bool m_opened = false;

    std::shared_ptr<EditorSaveLine> m_line;
    Timing m_timing;
    EditorTimerFactory m_timerFactory;
    std::function<DateTime()> m_clock;
    QString m_recordingsDir;
    VoiceRecording *m_voice;
    std::unique_ptr<EditorTimer> m_autoSaveTimer;
    std::unique_ptr<EditorTimer> m_liveSyncTimer;
    std::unique_ptr<EditorTimer> m_draftTimer;
    QString m_draftKey;
    QMetaObject::Connection m_contentUpdates;

    QString m_title;
    QString m_content;
    int m_cursorPosition = 0;
    std::optional<QString> m_categoryId;
    std::optional<DateTime> m_dueDate;
    bool m_isVoiceNote = false;
    std::optional<QString> m_audioPath;
    QStringList m_imagePaths;
    EditorImages m_images;
    bool m_isSaving = false;
    int m_aiLoading = 0;
    bool m_isPreview = false;
    std::optional<QString> m_suggestedCategory;
    int m_wordCount = 0;
    int m_charCount = 0;
    QString m_counted;  // the text the counts are of (shared with m_content)
    bool m_liveSyncStarted = false;
    // The content texts shared with the other devices of the open note (the bases of live merges), and the
    // note's title and content as the controller held them when last looked at.
    SharedTexts m_shared;
    QString m_seenTitle;
    QString m_seenContent;
    NoteContent m_seenHeld;  // the held note's content when m_seenContent was last compared with it
    bool m_closed = false;
    bool m_destroying = false;
};

} // namespace tavrix
