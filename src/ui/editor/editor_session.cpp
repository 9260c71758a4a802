/*
 * Runs the open note editor: it holds the fields, saves them, keeps a crash draft, merges live
 * changes from other devices and runs the assistant, voice and image tools. open fills the fields
 * from the stored note and sets up three timers: autosave, live exchange and draft. Saves go
 * through EditorSaveLine, which runs them one at a time and remembers the note as last stored;
 * comparing the fields with it decides whether a draft or a save on leaving is needed. The line is
 * shared, so a save outlasts the session. After each wait a coroutine checks that the session
 * still exists before using it. Before the text is saved, merged or sent, contentNeeded asks the
 * page to hand over what it still holds.
 */
#include "ui/editor/editor_session.h"

#include "ui/editor/editor_backend.h"
#include "ui/editor/editor_images.h"
#include "l10n/app_strings.h"
#include "platform/audio_recorder.h"
#include "services/api_exception.h"
#include "services/api_service.h"
#include "ui/common/session_tasks.h"
#include "ui/common/voice_recording.h"
#include "services/sync_service.h"
#include "state/notes_controller.h"

#include <QCoroSignal>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>
#include <QUuid>

Q_LOGGING_CATEGORY(lcEditor, "tavrix.ui.editor.session")

namespace tavrix {

namespace {

// Puts a QTimer behind the EditorTimer interface. onTimeout is looked up when the timer fires, so
// it can be set after creation, and the lambda may hold this because the timer is a member and
// ends with the object.
class QtEditorTimer : public EditorTimer
{
public:
    explicit QtEditorTimer(bool singleShot)
    {
        m_timer.setSingleShot(singleShot);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (onTimeout)
                onTimeout();
        });
    }
    void start(std::chrono::milliseconds interval) override { m_timer.start(interval); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

QString localPath(const QUrl &url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.toString();
}

// Runs a task nobody waits for; it reports its own failures.
void launch(QCoro::Task<> task)
{
    launchDetached(std::move(task), lcEditor(), "[Editor]");
}

} // namespace

// ---- EditorSaveLine

bool EditorSaveLine::differs(const EditorDraft &draft) const
{
    // For a note not stored yet only the title and text count: a chosen category or an image alone
    // does not make it worth saving.
    if (!m_note)
        return !(draft.title.isEmpty() && draft.content.isEmpty());
    // A note without an image list counts as equal to an empty list. The due date is not compared.
    return draft.title != m_note->title || draft.content != m_note->content || draft.categoryId != m_note->categoryId
           || draft.imagePaths != m_note->imagePaths.value_or(QStringList());
}

Note EditorSaveLine::noteOf(const std::optional<Note> &stored, const EditorDraft &draft,
                           const std::function<DateTime()> &clock)
{
    Note n;
    if (stored) {
        n = *stored;
        // A stored note that had no image list keeps none while the draft has no images; once it
        // had a list, an emptied one is stored as empty.
        if (n.imagePaths || !draft.imagePaths.isEmpty())
            n.imagePaths = draft.imagePaths;
    } else {
        // Id 0 marks a note that has not been stored. The voice and audio fields are taken from
        // the draft in this branch, while a stored note keeps its own.
        n.id = 0;
        n.createdAt = clock();
        n.isReminderSet = false;
        n.isVoiceNote = draft.isVoiceNote;
        n.audioPath = draft.audioPath;
        n.imagePaths = draft.imagePaths;
        n.deviceName = QStringLiteral("Current Device");
    }
    n.title = draft.title;
    n.content = draft.content;
    n.categoryId = draft.categoryId;
    n.dueDate = draft.dueDate;
    return n;
}

QCoro::Task<std::optional<Note>> EditorSaveLine::save(std::shared_ptr<EditorSaveLine> line, EditorDraft draft,
                                                      std::function<DateTime()> clock, bool onlyIfChanged)
{
    // A loop, since several saves may wait for the same idle signal. With B and C waiting for A,
    // the first to wake sets m_running, and the other finds it set and waits again.
    while (line->m_running)
        co_await qCoro(line.get(), &EditorSaveLine::idle);
    // Compared after the wait, so against what the save before it stored. Returning the held note
    // tells the caller that this text is already stored.
    if (onlyIfChanged && !line->differs(draft)) {
        std::optional<Note> kept = line->m_note;  // co_return moves from an lvalue
        co_return kept;
    }

    line->m_running = true;
    std::optional<Note> stored;
    std::exception_ptr failure;
    try {
        Note n = noteOf(line->m_note, draft, clock);
        // Looked at when this save's turn comes: if the one before it created the note, this one
        // updates it instead of adding a second.
        if (!line->m_note) {
            stored = co_await line->backend()->addNote(n);
        } else {
            // The editor has no control for the reminder: one set meanwhile (its menu, another screen) is
            // the held note's, and stays.
            if (const auto held = line->backend()->noteById(n.id)) {
                n.dueDate = held->dueDate;
                n.isReminderSet = held->isReminderSet;
            }
            stored = co_await line->backend()->updateNote(n);
        }
    } catch (...) {
        // Held until the flag is cleared and idle is sent; thrown straight away, it would leave
        // the waiting saves waiting for good.
        failure = std::current_exception();
    }
    // After a failure the older note stays, so differs still finds the text unsaved.
    if (stored)
        line->m_note = stored;
    // Cleared before the signal, because the woken saves test this flag first.
    line->m_running = false;
    emit line->idle();
    if (failure)
        std::rethrow_exception(failure);
    co_return stored;
}

// ---- EditorSession

EditorSession::EditorSession(QObject *parent)
    : QObject(parent), m_clock([] { return DateTime::nowLocal(); }), m_recordingsDir(QDir::tempPath()),
      m_voice(new VoiceRecording(this)),
      m_images(m_imagePaths, [self = QPointer<EditorSession>(this)] { return self && self->onScreen(); },
               [this] { emit changed(); })
{
    // The default factory makes Qt timers; open asks it for its timers through makeTimer, so a
    // replacement must be in place before that.
    m_timerFactory = [](bool singleShot) -> std::unique_ptr<EditorTimer> {
        return std::make_unique<QtEditorTimer>(singleShot);
    };
}

EditorSession::~EditorSession()
{
    // Set first, so that dispose does not begin by asking the page for its text; the draft it
    // saves comes from the fields as last handed over.
    m_destroying = true;
    dispose();
}

void EditorSession::setRecorder(std::unique_ptr<AudioRecorder> recorder)
{
    m_voice->setRecorder(std::move(recorder));
}

bool EditorSession::isRecording() const
{
    return m_voice->isRecording();
}

std::unique_ptr<EditorTimer> EditorSession::makeTimer(bool singleShot)
{
    return m_timerFactory(singleShot);
}

void EditorSession::setNotesController(NotesController *controller)
{
    if (m_notesController == controller)
        return;
    m_notesController = controller;
    emit setupChanged();
}

void EditorSession::setApi(ApiService *api)
{
    if (m_api == api)
        return;
    m_api = api;
    emit setupChanged();
}

void EditorSession::setNoteIdSetting(const QVariant &id)
{
    if (m_noteIdSetting == id)
        return;
    m_noteIdSetting = id;
    emit setupChanged();
}

void EditorSession::componentComplete()
{
    // A page given its controller after creation (a Loader's onLoaded) opens once those assignments ran.
    if (m_notesController)
        openFromSettings();
    else
        QMetaObject::invokeMethod(this, &EditorSession::openFromSettings, Qt::QueuedConnection);
}

void EditorSession::openFromSettings()
{
    // The queued call may arrive after open has already run with a backend given directly; the
    // first one wins.
    if (m_opened)
        return;
    auto backend = std::make_shared<ControllerBackend>(m_notesController.data(), m_api.data());
    std::optional<qint64> id;
    bool ok = false;
    const qint64 value = m_noteIdSetting.toLongLong(&ok);
    // An unset, null or non-numeric id opens a new note, and "12" opens note 12.
    if (m_noteIdSetting.isValid() && !m_noteIdSetting.isNull() && ok)
        id = value;
    open(std::move(backend), id);
}

void EditorSession::open(std::shared_ptr<EditorBackend> backend, std::optional<qint64> noteId)
{
    if (m_opened)
        return;
    m_opened = true;
    m_line = std::make_shared<EditorSaveLine>(backend);
    // An id the backend does not know gives no note, and the editor then starts empty as for a new
    // one.
    if (noteId)
        m_line->setNote(backend->noteById(*noteId));
    // Written to the members directly: going through setContent would start the autosave and draft
    // timers for a text nobody has changed.
    if (const auto &n = m_line->note()) {
        m_title = n->title;
        m_content = n->content;
        m_categoryId = n->categoryId;
        m_dueDate = n->dueDate;
        m_isVoiceNote = n->isVoiceNote;
        m_audioPath = n->audioPath;
        m_imagePaths = n->imagePaths.value_or(QStringList());
    }
    // The autosave and draft timers fire once per start, the live timer keeps repeating. All are
    // made before the signals below are connected, since the handlers use them.
    m_autoSaveTimer = makeTimer(true);
    m_autoSaveTimer->onTimeout = [this] { launch(saveNote(true)); };
    m_liveSyncTimer = makeTimer(false);
    m_liveSyncTimer->onTimeout = [this] { sendLive(); };
    m_draftKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The key is marked as in use for as long as this session may write under it; dispose takes
    // the mark off when the last save is done.
    DraftJournal::setLive(m_draftKey, true);
    m_draftTimer = makeTimer(true);
    m_draftTimer->onTimeout = [this] { writeDraftNow(); };
    // Connected before the relay of changed: Qt calls direct connections in the order they were
    // made, so the page hears of the change after the merge.
    connect(backend.get(), &EditorBackend::changed, this, &EditorSession::followNote);
    connect(backend.get(), &EditorBackend::changed, this, &EditorSession::changed);
    connect(backend.get(), &EditorBackend::noteIdMoved, this, &EditorSession::onNoteIdMoved);
    connect(backend.get(), &EditorBackend::keepRequested, this, &EditorSession::keepUnsaved);
    updateCounts();
    qCDebug(lcEditor).noquote() << "[Editor] Opened" << (note() ? QStringLiteral("note %1").arg(note()->id) : QStringLiteral("a new note"));
    if (note())
        startLiveSync();
    emit titleChanged();
    emit contentChanged();
    emit previewTextChanged();
    emit changed();
}

const std::optional<Note> &EditorSession::note() const
{
    // The function returns a reference, so the empty case needs an object that outlives the call.
    static const std::optional<Note> none;
    return m_line ? m_line->note() : none;
}

QVariant EditorSession::currentNoteId() const
{
    // Passed as a double, the number type of QML's JavaScript, which is exact for whole numbers up
    // to 2^53; a new note gives an invalid QVariant.
    return note() ? QVariant(double(note()->id)) : QVariant();
}

QString EditorSession::heroTag() const
{
    return note() ? QStringLiteral("note-hero-") + QString::number(note()->id) : QStringLiteral("new-note-hero");
}

QString EditorSession::previewText() const
{
    return QStringLiteral("# ") + m_title + QStringLiteral("\n\n") + m_content;
}

QStringList EditorSession::activeUsers() const
{
    return m_line && note() ? m_line->backend()->activeUsers() : QStringList();
}

int EditorSession::othersActive() const
{
    // Every device joins under the same label, so one entry with it is this device's.
    QStringList users = activeUsers();
    // Takes out one entry at most: with two devices under the label, one is left and the result is
    // 1.
    users.removeOne(QLatin1String(SyncService::kDeviceLabel));
    return int(users.size());
}

bool EditorSession::isAutoSavePending() const
{
    return m_autoSaveTimer && m_autoSaveTimer->isActive();
}

bool EditorSession::isLiveSyncRunning() const
{
    return m_liveSyncTimer && m_liveSyncTimer->isActive();
}

bool EditorSession::isDraftPending() const
{
    return m_draftTimer && m_draftTimer->isActive();
}

void EditorSession::setTitle(const QString &title)
{
    // An equal title ends here, so a field that writes back the value it was just given starts
    // nothing. A real change starts the draft timer but not the autosave.
    if (m_title == title)
        return;
    m_title = title;
    emit titleChanged();
    emit previewTextChanged();
    scheduleDraft();
}

void EditorSession::setContent(const QString &content)
{
    if (m_content == content)
        return;
    m_content = content;
    // Counted before the signal so that its handlers read the new counts; the second call, in
    // onContentChanged, finds the text already counted.
    updateCounts();
    emit contentChanged();
    emit previewTextChanged();
    onContentChanged();
}

void EditorSession::setCursorPosition(int position)
{
    position = std::max(0, position);
    if (m_cursorPosition == position)
        return;
    m_cursorPosition = position;
    emit cursorPositionChanged();
}

void EditorSession::setPreview(bool preview)
{
    if (m_isPreview == preview)
        return;
    m_isPreview = preview;
    emit changed();
}

std::pair<int, int> EditorSession::countsOf(const QString &content)
{
    // The pieces of the trimmed text split at runs of Unicode white space (a regular expression's \s), in
    // one pass without copies: a 10 MB note is counted at every hand-over.
    const QChar *begin = content.constBegin(), *end = content.constEnd();
    // Trimmed first, so white space around the text adds neither words nor characters, and a text
    // of white space alone gives 0 and 0.
    while (begin < end && begin->isSpace())
        ++begin;
    while (end > begin && (end - 1)->isSpace())
        --end;
    if (begin == end)
        return {0, 0};
    // \s also holds U+180E, which QChar (and so the trimming) no longer counts as a space.
    const auto space = [](QChar c) {
        // The first branch settles ASCII by plain comparison: the space and 0x09 to 0x0d. Other
        // characters need the Unicode lookup.
        return c.unicode() < 0x80 ? (c.unicode() == u' ' || (c.unicode() >= 0x09 && c.unicode() <= 0x0d))
                                  : (c.isSpace() || c.unicode() == 0x180e);
    };
    int runs = 0;
    bool inRun = false;
    for (const QChar *c = begin; c < end; ++c) {
        const bool blank = space(*c);
        // A run is counted at its first blank. "a  b" followed by a tab and "c" has two runs, so
        // three words, and 6 characters; characters are UTF-16 units, so an emoji outside the
        // basic plane counts as two.
        runs += blank && !inRun;
        inRun = blank;
    }
    return {runs + 1, int(end - begin)};
}

QString EditorSession::withSummary(const QString &summary, const QString &content)
{
    return summary + QStringLiteral("\n\n---\n\n") + content;
}

void EditorSession::updateCounts()
{
    // Sharing one buffer at the same length means the same text, without comparing it. m_counted
    // holds a reference, so a later edit of m_content has to detach and the two no longer share.
    if (m_counted.isSharedWith(m_content) && m_counted.size() == m_content.size())
        return;  // counted already (a change counts once, not again when it is handed on)
    m_counted = m_content;
    const auto [words, chars] = countsOf(m_content);
    m_wordCount = words;
    m_charCount = chars;
}

void EditorSession::onContentChanged()
{
    updateCounts();
    scheduleAutoSave();
    scheduleDraft();
}

void EditorSession::scheduleDraft()
{
    // Written at most this long after the first change it holds, however fast the typing goes on.
    if (!m_draftTimer || m_closed || m_draftTimer->isActive())
        return;
    constexpr qsizetype kLarge = 1 << 20;
    // Above 1,048,576 UTF-16 units the draft gets a delay of its own, since each write takes in
    // the whole text.
    m_draftTimer->start(m_content.size() > kLarge ? m_timing.largeDraftDelay : m_timing.draftDelay);
}

void EditorSession::writeDraftNow()
{
    emit contentNeeded();
    if (!m_line)
        return;
    // The hand-over above may have started this timer through setContent; the write below already
    // covers that change.
    if (m_draftTimer)
        m_draftTimer->stop();
    const EditorDraft current = draft();
    // The fields are back at the stored state, perhaps because the user undid the typing, so a
    // draft under this key has nothing left to keep.
    if (!m_line->differs(current)) {
        m_line->backend()->removeDraft(m_draftKey, std::nullopt);
        return;
    }
    EditorDraftRecord record;
    record.key = m_draftKey;
    // A note never stored leaves noteId unset in the record.
    if (const auto &n = note())
        record.noteId = n->id;
    record.title = current.title;
    record.content = current.content;
    record.categoryId = current.categoryId;
    record.imagePaths = current.imagePaths;
    record.writtenAt = DateTime::nowUtc().toIso8601();
    m_line->backend()->writeDraft(record);
}

void EditorSession::dropDraftIfHolds(const EditorDraft &stored)
{
    // The stored title and text go along as the condition, since a later draft under the same key
    // may hold words typed after them.
    if (m_line)
        m_line->backend()->removeDraft(m_draftKey, std::pair{stored.title, stored.content});
}

void EditorSession::keepUnsaved()
{
    emit contentNeeded();
    if (!m_line || m_closed)
        return;
    const EditorDraft current = draft();
    if (!m_line->differs(current))
        return;
    // Built on the stored note where there is one, so fields the editor does not show are carried
    // over.
    if (const auto kept = m_line->backend()->keepLocally(EditorSaveLine::noteOf(note(), current, m_clock))) {
        qCInfo(lcEditor).noquote() << "[Editor] Kept the unsaved text of note" << kept->id << "on this device";
        // The kept note becomes the state to compare with, so the same text is not saved again on
        // leaving. Both timers can stop for the same reason.
        m_line->setNote(kept);
        if (m_autoSaveTimer)
            m_autoSaveTimer->stop();
        if (m_draftTimer)
            m_draftTimer->stop();
        dropDraftIfHolds(current);
        emit changed();
    } else {
        // Not stored as a change: the journal keeps it for the next start.
        writeDraftNow();
    }
}

void EditorSession::scheduleAutoSave()
{
    if (!m_autoSaveTimer || m_closed)
        return;
    // Started anew at each change, so the save waits for a pause in the typing, unlike the draft
    // timer, which runs on once started.
    m_autoSaveTimer->stop();
    m_autoSaveTimer->start(m_timing.autoSaveDelay);
}

EditorDraft EditorSession::draft() const
{
    // A snapshot by value: a save that is waiting keeps this state while the user types on.
    return {m_title, m_content, m_categoryId, m_dueDate, m_isVoiceNote, m_audioPath, m_imagePaths};
}

void EditorSession::startLiveSync()
{
    const auto &n = note();
    // Called from open and after each successful save; the flag lets the session be joined once,
    // as soon as a stored note exists.
    if (!n || m_liveSyncStarted || m_closed)
        return;
    m_liveSyncStarted = true;
    const QString text = n->content;  // decoded once
    // The stored text becomes the common base for merging. Words typed while the first save was
    // out differ from it and so count as typed here.
    m_shared.reset(text);
    m_seenTitle = n->title;
    m_seenContent = text;
    m_seenHeld = n->content;
    EditorBackend *backend = m_line->backend();
    backend->joinNoteSession(n->id);
    m_contentUpdates = connect(backend, &EditorBackend::contentUpdate, this, &EditorSession::onRemoteUpdate);
    m_liveSyncTimer->start(m_timing.liveSyncInterval);
    emit changed();
}

void EditorSession::onNoteIdMoved(qint64 from, qint64 to)
{
    // The open note was written offline and has reached the server: later saves and the live session go
    // to the server's note.
    const auto &n = note();
    if (!n || n->id != from)
        return;
    // A copy, because n refers to the note held by the line, which setNote replaces.
    Note moved = *n;
    moved.id = to;
    m_line->setNote(moved);
    if (m_liveSyncStarted && !m_closed) {
        m_line->backend()->leaveNoteSession(from);
        m_line->backend()->joinNoteSession(to);
    }
    emit changed();
}

void EditorSession::onRemoteUpdate(qint64 noteId, const QString &content, const QVariant &title)
{
    const auto &n = note();
    if (!n || n->id != noteId || m_closed)
        return;
    // The page hands over its latest typing before the merge; otherwise those words would be
    // missing from this side's text.
    emit contentNeeded();
    if (title.isValid() && !title.isNull())
        takeIncomingTitle(title.toString());
    m_seenContent = content;
    m_seenHeld = NoteContent();  // the held text is compared with this one again
    takeIncoming(content, true);
}

void EditorSession::followNote()
{
    const auto &n = note();
    if (!n || !m_liveSyncStarted || m_closed)
        return;
    // The controller reports changes of any kind, so the steps below go from cheap to costly: the
    // title, then whether the text shares its buffer, then the text itself.
    const auto held = m_line->backend()->noteById(n->id);
    if (!held)
        return;
    if (held->title != m_seenTitle)
        takeIncomingTitle(held->title);
    // The held text compared last time, unchanged: no decoding of it at every change of the notes.
    if (held->content.isSharedWith(m_seenHeld))
        return;
    // Remembered even when the text turns out equal, so that the next change of some other note
    // stops at the check above.
    m_seenHeld = held->content;
    if (held->content == m_seenContent)
        return;
    emit contentNeeded();
    m_seenContent = held->content;
    // A text shared before is an older state come back (this editor's own save, a listing older than the
    // live exchange): what the editor holds already has it.
    if (m_shared.knows(m_seenContent)) {
        qCDebug(lcEditor).noquote() << "[Editor] Open note changed to a text already shared";
        return;
    }
    takeIncoming(m_seenContent, false);
}

void EditorSession::takeIncoming(const QString &content, bool live)
{
    // Merged with what is typed here against the last text both sides had: with nothing typed here since,
    // that is the incoming text itself.
    const TextMerge merged = m_shared.merge(content, m_content, m_cursorPosition, live);
    if (merged.conflicted)
        qCDebug(lcEditor).noquote() << "[Editor] Both devices typed at one place; both kept";
    // Nothing new for this side, so the cursor stays and the page is not told.
    if (merged.text == m_content)
        return;
    // Goes through the setter, so a merged text also starts the autosave and the draft.
    setContent(merged.text);
    // Set after the text, since handlers of contentChanged may move the cursor, and signalled even
    // if the number is the same, because the page has to place it in a replaced text.
    m_cursorPosition = merged.cursor;
    emit cursorPositionChanged();
    emit remoteContentApplied(merged.cursor);
}

void EditorSession::sendLive()
{
    emit contentNeeded();
    // The other side's text is not sent again (each side's copy holds it): resting on different texts,
    // this side merges it once more.
    if (m_shared.isResting(m_content))
        takeIncoming(m_shared.lastIncoming(), true);
    // Read after the merge above, so what goes out is the merged text; it is then noted as shared.
    if (const auto &n = note()) {
        m_line->backend()->sendLiveUpdate(n->id, m_content);
        m_shared.sent(m_content);
    }
}

void EditorSession::takeIncomingTitle(const QString &title)
{
    // The title last seen is the base of a three-way merge with the one typed here and the one
    // coming in. It is replaced before setTitle, whose signals may lead back here.
    const QString seen = m_seenTitle;
    m_seenTitle = title;
    if (title != m_title)
        setTitle(text_merge::mergeLive(seen, m_title, title).text);
}

void EditorSession::showError(const QString &text)
{
    emit errorShown(text);
}

void EditorSession::showInfo(const QString &text)
{
    emit infoShown(text);
}

void EditorSession::setAiLoading(bool on)
{
    const bool before = isAiLoading();
    // A count rather than a flag, because tools may overlap: with an upload and a rewrite running
    // it is 2, and the page stays busy until both end. changed goes out when it leaves or reaches
    // 0.
    m_aiLoading = std::max(0, m_aiLoading + (on ? 1 : -1));
    if (before != isAiLoading())
        emit changed();
}

// ---- Saving

void EditorSession::saveNote()
{
    launch(saveNote(false));
}

QCoro::Task<> EditorSession::saveNote(bool isAutoSave)
{
    emit contentNeeded();
    // With both title and text empty nothing is saved, for a stored note as well.
    if (!m_line || m_closed || (m_title.isEmpty() && m_content.isEmpty()))
        co_return;
    QPointer<EditorSession> self(this);
    if (!isAutoSave) {
        m_isSaving = true;
        emit changed();
        // Done before the draft is taken, so the category found is part of what is saved.
        if (!m_categoryId) {
            co_await autoCategorizeIfEmpty();
            if (!self)
                co_return;
        }
    }

    // The line, the draft and the key are copied to locals because the session may be gone when
    // the save returns.
    const auto line = m_line;
    const EditorDraft sent = draft();
    const QString draftKey = m_draftKey;
    std::optional<Note> stored;
    std::exception_ptr failure;
    try {
        stored = co_await EditorSaveLine::save(line, sent, m_clock);
    } catch (...) {
        failure = std::current_exception();
    }
    // Before the check of self on purpose: the draft of a stored text has to go even when the
    // editor has closed meanwhile. Its title and text are the condition, as the user may have
    // typed on.
    if (stored)
        line->backend()->removeDraft(draftKey, std::pair{sent.title, sent.content});
    if (!self)
        co_return;
    if (stored) {
        // The first successful save makes the note an existing one.
        startLiveSync();
        emit changed();
    }
    if (isAutoSave) {
        // What was typed stays in the fields (and is saved again on leaving); the user is told it is not stored.
        if (failure) {
            qCDebug(lcEditor).noquote() << "[Editor] Autosave failed:" << failureText(failure);
            if (onScreen())
                showError(withLeadIn(S::of().errorOccurred(), failure));
        } else if (!stored && onScreen()) {
            showError(S::of().noteSaveFailed());
        }
        co_return;
    }
    if (onScreen()) {
        if (failure)
            showError(withLeadIn(S::of().errorOccurred(), failure));
        else if (!stored)
            showError(S::of().noteSaveFailed());
        m_isSaving = false;
        emit changed();
        // The page is asked to close only after a successful save; after a failure it stays open
        // with the text in it.
        if (stored)
            emit closeRequested(true);
    }
}

QCoro::Task<> EditorSession::autoCategorizeIfEmpty()
{
    const QList<NoteCategory> categories = m_line->backend()->categories();
    QStringList names;
    for (const NoteCategory &c : categories)
        names << c.name;
    QPointer<EditorSession> self(this);
    try {
        const auto answer = co_await m_line->backend()->categorizeNote(m_content, names);
        if (!self || !answer || categories.isEmpty())
            co_return;
        // Upper and lower case do not matter: the answer "work" finds "Work". An answer that
        // matches no category takes the first in the list.
        auto match = std::find_if(categories.cbegin(), categories.cend(), [&](const NoteCategory &c) {
            return c.name.compare(*answer, Qt::CaseInsensitive) == 0;
        });
        m_categoryId = (match != categories.cend() ? *match : categories.first()).id;
        emit changed();
    } catch (...) {
        // Not passed on: the save that asked for a category goes on without one.
        qCDebug(lcEditor).noquote() << "[Editor] Categorising failed:" << failureText(std::current_exception());
    }
}

void EditorSession::close()
{
    if (m_closed || !m_line)
        return;
    dispose();
    emit changed();
}

void EditorSession::dispose()
{
    // Asked before m_closed is set, while the session still takes the page's text.
    if (!m_destroying)
        emit contentNeeded();
    if (m_closed || !m_line)
        return;
    // From here on the timers are not started again and incoming updates are ignored; a second
    // call, as from the destructor after close, ends at the check above.
    m_closed = true;
    if (m_autoSaveTimer)
        m_autoSaveTimer->stop();
    if (m_liveSyncTimer)
        m_liveSyncTimer->stop();
    disconnect(m_contentUpdates);
    // Releasing the recorder ends a running recording, or one still starting.
    m_voice->discard();
    if (m_liveSyncStarted && note())
        m_line->backend()->leaveNoteSession(note()->id);
    if (m_draftTimer)
        m_draftTimer->stop();
    // Leaving keeps what was typed: a change not saved yet is saved now, after any save still running. Its
    // draft stays in the journal until the save has stored it.
    const EditorDraft current = draft();
    // A running save counts even when nothing differs, since it may still fail or store an older
    // state; the new save waits for it and then compares.
    if (m_line->isRunning() || m_line->differs(current)) {
        if (m_line->differs(current))
            writeDraftNow();
        // Everything is passed as a parameter and nothing is captured: parameters are moved into
        // the coroutine frame, whereas captures would end with this temporary lambda at the first
        // wait.
        launch([](std::shared_ptr<EditorSaveLine> line, EditorDraft d, std::function<DateTime()> clock,
                  QString key) -> QCoro::Task<> {
            try {
                // If the save before it stored this very text, nothing is sent, the held note
                // comes back and the draft is removed all the same.
                if (co_await EditorSaveLine::save(line, d, clock, true))
                    line->backend()->removeDraft(key, std::pair{d.title, d.content});
            } catch (...) {
                qCDebug(lcEditor).noquote() << "[Editor] Save on leaving failed:" << failureText(std::current_exception());
            }
            // Reached after success and failure alike; after a failure the draft is still in the
            // journal, no longer marked as in use.
            DraftJournal::setLive(key, false);
        }(m_line, current, m_clock, m_draftKey));
    } else {
        m_line->backend()->removeDraft(m_draftKey, std::nullopt);
        DraftJournal::setLive(m_draftKey, false);
    }
}

// ---- Assistant tools

void EditorSession::runAiTool(const QString &action)
{
    launch(runAiToolTask(action));
}

QCoro::Task<> EditorSession::runAiToolTask(QString action)
{
    if (!m_line || m_closed)
        co_return;
    if (m_content.isEmpty()) {
        showError(S::of().aiEmptyContentError());
        co_return;
    }
    QPointer<EditorSession> self(this);
    // Held here so that the line, and the backend reached through it, last until the answer is in,
    // even if the editor closes.
    const auto line = m_line;
    EditorBackend *backend = line->backend();
    setAiLoading(true);
    try {
        if (action == u"summarize") {
            // A summary does not touch the text; it is handed to the page, and insertSummary puts
            // it in if wanted.
            const QString summary = co_await backend->summarizeNote(m_content);
            if (self && onScreen())
                emit summaryReady(summary);
        } else if (action == u"analyze") {
            const QCborMap answer = co_await backend->analyzeNote(m_content);
            if (self && onScreen()) {
                const QCborValue title = answer.value(QStringLiteral("title"));
                if (title.isString()) {
                    // Recorded when the answer arrives, not when the question was sent, so words
                    // typed during the wait are in the history too. A note not stored yet has no
                    // id to record under.
                    if (const auto &n = note())
                        backend->keepBeforeAssistant(n->id, m_title, m_content);
                    setTitle(title.toString());
                }
                const QCborValue category = answer.value(QStringLiteral("category"));
                // Kept as a suggestion until applySuggestedCategory takes it; an answer without a
                // category clears an older one.
                m_suggestedCategory = category.isString() ? std::optional(category.toString()) : std::nullopt;
                emit changed();
                showInfo(S::of().aiTitleCategorySuggested());
            }
        } else {
            // Any other action is passed on as the rewrite mode.
            const QString rewritten = co_await backend->rewriteNote(m_content, action);
            if (self && onScreen()) {
                if (const auto &n = note())
                    backend->keepBeforeAssistant(n->id, m_title, m_content);
                setContent(rewritten);
                showInfo(S::of().aiContentOptimized());
            }
        }
    } catch (...) {
        if (self && onScreen())
            showError(withLeadIn(S::of().aiProtocolError(), std::current_exception()));
    }
    if (self)
        setAiLoading(false);
}

void EditorSession::insertSummary(const QString &summary)
{
    if (m_line && note())
        m_line->backend()->keepBeforeAssistant(note()->id, m_title, m_content);
    // Summary first, then a rule, then the old text: "S" and "T" become "S", a line of three
    // dashes and "T", with blank lines between.
    setContent(withSummary(summary, m_content));
}

void EditorSession::applySuggestedCategory()
{
    if (!m_line || !m_suggestedCategory)
        return;
    const QList<NoteCategory> categories = m_line->backend()->categories();
    // Compared exactly, unlike in autoCategorizeIfEmpty, with the same fallback to the first
    // category. With no categories the choice stays as it was and the suggestion is dropped.
    auto match = std::find_if(categories.cbegin(), categories.cend(),
                              [&](const NoteCategory &c) { return c.name == *m_suggestedCategory; });
    if (match != categories.cend())
        m_categoryId = match->id;
    else if (!categories.isEmpty())
        m_categoryId = categories.first().id;
    m_suggestedCategory.reset();
    emit changed();
}

// ---- Voice

void EditorSession::toggleRecording()
{
    launch(toggleRecordingTask());
}

QCoro::Task<> EditorSession::toggleRecordingTask()
{
    // A second tap while the recorder is busy does nothing.
    if (!m_line || m_closed || m_voice->isBusy())
        co_return;
    QPointer<EditorSession> self(this);
    if (!m_voice->isRecording()) {
        const bool granted = co_await m_voice->askPermission();
        // The permission question may stay open for long, so the editor can be gone or closed by
        // the time it is answered.
        if (!self || !onScreen())
            co_return;
        if (!granted) {
            showError(S::of().micPermissionDenied());
            co_return;
        }
        // The clock's milliseconds set recordings apart: at 1000 ms the name is "rec_1000" plus
        // the recorder's extension.
        const QString path = QDir(m_recordingsDir).filePath(QStringLiteral("rec_") + QString::number(m_clock().millisecondsSinceEpoch())
                                                            + m_voice->recorder()->fileExtension());
        try {
            co_await m_voice->start(path);
        } catch (...) {
            if (self && onScreen())
                showError(withLeadIn(S::of().errorOccurred(), std::current_exception()));
            co_return;
        }
        if (self)
            emit changed();
        co_return;
    }

    const std::optional<QString> path = co_await m_voice->stop();
    if (!self)
        co_return;
    // Sent before the path is looked at, because the recording has ended even when it left no
    // file.
    emit changed();
    if (!path || !onScreen())
        co_return;
    // Set before the transcription, so a failed one still leaves the recording in the editor's
    // fields.
    m_audioPath = *path;
    m_isVoiceNote = true;
    emit changed();
    QByteArray bytes;
    try {
        bytes = readWholeFile(*path);
    } catch (...) {
        showError(withLeadIn(S::of().transcriptionError(), std::current_exception()));
        co_return;
    }
    co_await transcribeAudio(bytes, QStringLiteral("recording") + m_voice->recorder()->fileExtension());
}

QCoro::Task<> EditorSession::transcribeAudio(QByteArray bytes, QString filename)
{
    if (!m_line || m_closed)
        co_return;
    QPointer<EditorSession> self(this);
    const auto line = m_line;
    setAiLoading(true);
    try {
        const QString text = co_await line->backend()->transcribeAudio(std::move(bytes), std::move(filename));
        if (self && onScreen() && !text.isEmpty()) {
            // Added to the text as it is now, typing during the wait included. Trimming drops the
            // two leading line breaks when the text was empty.
            setContent((m_content + QStringLiteral("\n\n") + text).trimmed());
            showInfo(S::of().transcriptionComplete());
        }
    } catch (...) {
        if (self && onScreen())
            showError(withLeadIn(S::of().transcriptionError(), std::current_exception()));
    }
    if (self)
        setAiLoading(false);
}

void EditorSession::transcribeFile(const QUrl &file)
{
    launch(transcribeFileTask(file));
}

QCoro::Task<> EditorSession::transcribeFileTask(QUrl file)
{
    if (file.isEmpty() || m_closed)
        co_return;
    const QString path = localPath(file);
    QByteArray bytes;
    try {
        // Read before the first wait, so the session is still there and can show the failure
        // without a check.
        bytes = readWholeFile(path);
    } catch (...) {
        showError(withLeadIn(S::of().transcriptionError(), std::current_exception()));
        co_return;
    }
    co_await transcribeAudio(bytes, QFileInfo(path).fileName());
}

// ---- Images

void EditorSession::uploadImages(const QList<QUrl> &files)
{
    launch(uploadImagesTask(files));
}

QCoro::Task<> EditorSession::uploadImagesTask(QList<QUrl> files)
{
    if (files.isEmpty() || !m_line || m_closed)
        co_return;
    QPointer<EditorSession> self(this);
    const auto line = m_line;
    // Holds the line by value, so the backend stays reachable while uploads are out, whatever
    // becomes of the session.
    const EditorImages::Upload send = [line](QByteArray bytes, QString filename) {
        return line->backend()->uploadFile(std::move(bytes), std::move(filename));
    };
    setAiLoading(true);
    try {
        auto uploading = m_images.upload(std::move(files), send);
        co_await std::move(uploading);
    } catch (...) {
        if (self && onScreen())
            showError(withLeadIn(S::of().uploadFailed(), std::current_exception()));
    }
    if (self)
        setAiLoading(false);
}

void EditorSession::removeImage(int index)
{
    // An index out of range is ignored; a removal reports the change itself through the callback
    // given in the constructor.
    m_images.remove(index);
}

} // namespace tavrix
