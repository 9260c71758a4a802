// The note editor's logic without a window: counts, autosave, saving, the live session, the assistant
// tools, recording and images, with timers fired by hand and a scripted controller and server.
#include "ui/editor/editor_backend.h"
#include "ui/editor/editor_session.h"
#include "l10n/app_strings.h"
#include "platform/audio_recorder_fake.h"
#include "services/api_exception.h"

#include "test_support.h"

#include <QCoroSignal>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tavrix;
using namespace std::chrono_literals;

namespace {

// The session's timers in the tests' hands: no time passes, and a timeout happens only when a test
// calls fire(). The callback then runs on the test's own stack, so with a backend that answers at
// once a test can check the outcome on the next line.
class ManualTimer : public EditorTimer
{
public:
    // Starting a running timer counts again and takes the new interval, as a restart would. So
    // starts tells how often the session armed the timer, not how often it fired.
    void start(std::chrono::milliseconds interval) override
    {
        m_active = true;
        lastInterval = interval;
        ++starts;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }
    void setSingleShot(bool s) { m_singleShot = s; }
    // Fires as the real timer would; false when it was not running.
    bool fire()
    {
        // A stopped or already spent timer does nothing, so the result of fire() also proves
        // whether the session had armed it.
        if (!m_active)
            return false;
        // Cleared before the callback, not after it: a callback that starts the timer again would
        // otherwise have its new start wiped out.
        if (m_singleShot)
            m_active = false;
        onTimeout();
        return true;
    }

    std::chrono::milliseconds lastInterval{0};
    int starts = 0;

private:
    // Kept apart from m_singleShot because a repeating timer stays active through fire(), while a
    // single-shot one has to be started again.
    bool m_active = false;
    bool m_singleShot = true;
};

// Builds the failure thrown by the fake server calls. The operation name and "boom" come back in
// the texts the session shows, such as "ApiException(addNote): boom", so tests can tell which call
// failed.
ApiException serverError(const QString &operation)
{
    return ApiException(operation, QStringLiteral("boom"), 500, nullptr, ApiFailureKind::badResponse);
}

// The notes controller and the server as the editor sees them. Calls are recorded; answers come from the
// fields. With holdSaves set, saves wait until release() is called.
class FakeBackend : public EditorBackend
{
    Q_OBJECT

public:
    // Answers with a copy from notes at the time of the call. A test can therefore edit notes
    // directly to play a change made elsewhere, and the next lookup sees it.
    std::optional<Note> noteById(qint64 id) const override
    {
        for (const Note &n : notes)
            if (n.id == id)
                return n;
        return std::nullopt;
    }
    // The call is recorded before any waiting or failing, so added counts the attempts, not the
    // successes. The note is taken by value because the coroutine may be suspended on released()
    // long after the caller's own note is gone.
    QCoro::Task<std::optional<Note>> addNote(Note note) override
    {
        added << note;
        if (holdSaves)
            co_await qCoro(this, &FakeBackend::released);
        // Read after the wait, so a test can still decide the outcome of a save while it is being
        // held.
        if (saveThrows)
            throw serverError(QStringLiteral("addNote"));
        if (!saveAnswers)
            co_return std::nullopt;
        // The note arrives with id 0 and leaves with a fresh one: the first gets 100, the next
        // 101. Storing it in notes lets later lookups by that id succeed.
        note.id = nextId++;
        notes << note;
        co_return note;
    }
    // Answers with the note it was given but leaves notes as it was. A test that wants the stored
    // note to differ has to change notes itself and emit changed().
    QCoro::Task<std::optional<Note>> updateNote(Note note) override
    {
        updated << note;
        if (holdSaves)
            co_await qCoro(this, &FakeBackend::released);
        if (saveThrows)
            throw serverError(QStringLiteral("updateNote"));
        if (!saveAnswers)
            co_return std::nullopt;
        co_return note;
    }
    void joinNoteSession(qint64 noteId) override { joined << noteId; }
    void leaveNoteSession(qint64 noteId) override { left << noteId; }
    void sendLiveUpdate(qint64 noteId, const QString &content) override { liveSent << qMakePair(noteId, content); }
    QList<NoteCategory> categories() const override { return categoryList; }
    QStringList activeUsers() const override { return users; }
    // Recorded even when the store refuses, so a test can see that keeping was tried. A note
    // without an id gets a negative one from the shared counter, for example -100 when nothing was
    // added before, which cannot collide with the positive ids of addNote().
    std::optional<Note> keepLocally(const Note &note) override
    {
        kept << note;
        if (!keepWorks)
            return std::nullopt;
        Note stored = note;
        if (stored.id == 0)
            stored.id = -(nextId++);
        return stored;
    }
    // One record for each key: a later draft replaces the earlier one.
    void writeDraft(const EditorDraftRecord &draft) override { drafts.insert(draft.key, draft); }
    // Flattened to one string, for example "5:T:some text", so that a test compares id, title and
    // content at once. Title and content go in through a single arg() call, so a percent sign
    // followed by a digit in the title is not taken for a placeholder.
    void keepBeforeAssistant(qint64 noteId, const QString &title, const QString &content) override
    {
        beforeAssistant << QStringLiteral("%1:%2:%3").arg(noteId).arg(title, content);
    }
    void removeDraft(const QString &key, const std::optional<std::pair<QString, QString>> &ifHolds) override
    {
        // Without this check the subscript below would insert an empty record for an unknown key.
        if (!drafts.contains(key))
            return;
        const EditorDraftRecord &d = drafts[key];
        // With ifHolds given, the draft goes only if both title and content still match. A draft
        // written while a save was running differs from the saved text and so survives that save;
        // without ifHolds it goes whatever it holds.
        if (!ifHolds || (d.title == ifHolds->first && d.content == ifHolds->second))
            drafts.remove(key);
    }

    QCoro::Task<std::optional<QString>> categorizeNote(QString, QStringList names) override
    {
        // Noted before the possible failure, so an empty list after a run with categories present
        // means that the call was not made.
        categorizeNames = names;
        if (categorizeThrows)
            throw serverError(QStringLiteral("categorizeNote"));
        auto answer = categorizeAnswer;  // co_return moves from an lvalue
        co_return answer;
    }
    QCoro::Task<QString> summarizeNote(QString content) override
    {
        // The tool's name is put before the text, so one list shows which tools ran, in which
        // order and on what. The entry is made before a scripted failure.
        toolCalls << QStringLiteral("summarize:") + content;
        if (toolThrows)
            throw serverError(QStringLiteral("summarizeNote"));
        auto answer = summary;  // co_return moves from an lvalue
        co_return answer;
    }
    QCoro::Task<QCborMap> analyzeNote(QString content) override
    {
        toolCalls << QStringLiteral("analyze:") + content;
        if (toolThrows)
            throw serverError(QStringLiteral("analyzeNote"));
        auto answer = analysis;  // co_return moves from an lvalue
        co_return answer;
    }
    QCoro::Task<QString> rewriteNote(QString content, QString mode) override
    {
        // Rewrites are listed under their mode, for example "improve:some text", while a failure
        // names rewriteNote whatever the mode was.
        toolCalls << mode + QLatin1Char(':') + content;
        if (toolThrows)
            throw serverError(QStringLiteral("rewriteNote"));
        auto answer = rewritten;  // co_return moves from an lvalue
        co_return answer;
    }
    QCoro::Task<QString> transcribeAudio(QByteArray bytes, QString filename) override
    {
        transcribed << qMakePair(bytes, filename);
        if (toolThrows)
            throw serverError(QStringLiteral("transcribeAudio"));
        auto answer = transcription;  // co_return moves from an lvalue
        co_return answer;
    }
    // Three outcomes, picked by the file itself: a name equal to uploadThrowsOn fails, the bytes
    // "nothing" give no address, and anything else answers with an address ending in the file
    // name. The name is recorded first in all three cases.
    QCoro::Task<std::optional<QString>> uploadFile(QByteArray bytes, QString filename) override
    {
        uploaded << filename;
        if (uploadThrowsOn == filename)
            throw serverError(QStringLiteral("uploadFile"));
        if (bytes == "nothing")
            co_return std::nullopt;
        co_return QStringLiteral("http://files/") + filename;
    }

    // Lets the held saves go on. Clear holdSaves first, as the tests do: a save that begins
    // afterwards would otherwise wait for another release.
    void release() { emit released(); }
    // Plays an edit arriving from another device. Leaving out the title passes an invalid
    // QVariant, which stands for an update that carries text only.
    void remote(qint64 id, const QString &content, const QVariant &title = QVariant())
    {
        emit contentUpdate(id, content, title);
    }

    // What the fake controller holds. Tests change it in place, and the session hears of it only
    // if the test also emits changed().
    QList<Note> notes;
    // Shared by addNote() and keepLocally(), so a number is not given out twice, whatever its
    // sign.
    qint64 nextId = 100;
    // The script for saves: holdSaves delays them, saveThrows makes them fail with an exception,
    // and saveAnswers set to false makes them end without a note. When both of the last two apply,
    // the exception wins.
    bool holdSaves = false, saveThrows = false, saveAnswers = true;
    QList<Note> added, updated;
    QList<Note> kept;
    bool keepWorks = true;
    QHash<QString, EditorDraftRecord> drafts;
    QStringList beforeAssistant;  // noteId:title:content kept before an assistant result replaced it
    QList<qint64> joined, left;
    QList<QPair<qint64, QString>> liveSent;
    QList<NoteCategory> categoryList;
    QStringList users;
    std::optional<QString> categorizeAnswer;
    bool categorizeThrows = false;
    QStringList categorizeNames;
    bool toolThrows = false;
    QStringList toolCalls;
    QString summary = QStringLiteral("Short.");
    QCborMap analysis;
    QString rewritten = QStringLiteral("Better text.");
    QString transcription;
    QList<QPair<QByteArray, QString>> transcribed;
    QStringList uploaded;
    QString uploadThrowsOn;

signals:
    void released();
};

NoteCategory category(const QString &id, const QString &name)
{
    NoteCategory c;
    c.id = id;
    c.name = name;
    return c;
}

Note storedNote(qint64 id, const QString &title, const QString &content)
{
    Note n;
    n.id = id;
    n.title = title;
    n.content = content;
    n.createdAt = DateTime::fromMicrosecondsSinceEpoch(1'700'000'000'000'000, true);
    return n;
}

// One editor on a fake backend, with its two timers in hand.
struct Editor
{
    // Shared, so that a test can keep its own handle and look at the recorded calls after the
    // editor has been destroyed.
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    EditorSession session;
    // These point to timers owned by the session, which receives them as unique pointers from the
    // factory below. They are for use only while the session keeps its timers.
    ManualTimer *autoSave = nullptr;
    ManualTimer *liveSync = nullptr;
    ManualTimer *draft = nullptr;
    FakeAudioRecorder *recorder = nullptr;
    QTemporaryDir dir;
    // Declared after the session because the spies connect to it while being constructed; members
    // are destroyed in reverse order, so they also go before it.
    QSignalSpy errors{&session, &EditorSession::errorShown};
    QSignalSpy infos{&session, &EditorSession::infoShown};
    QSignalSpy closes{&session, &EditorSession::closeRequested};

    // The factory, recorder, directory and clock are put in place before the session opens, so it
    // never opens with the real ones. Pass openNow as false to swap the backend first and then
    // call open().
    explicit Editor(std::optional<Note> existing = std::nullopt, bool openNow = true)
    {
        session.setTimerFactory([this](bool singleShot) -> std::unique_ptr<EditorTimer> {
            auto t = std::make_unique<ManualTimer>();
            // A timer can be recognised only by its repeat flag and its turn. The repeating one is
            // found at any point, but if the session asked for its two single-shot timers in the
            // other order, autoSave and draft would be exchanged and tests would fire the wrong
            // one.
            t->setSingleShot(singleShot);
            // Made in this order: the autosave, the live tick, the draft journal's.
            (!singleShot ? liveSync : !autoSave ? autoSave : draft) = t.get();
            return t;
        });
        auto rec = std::make_unique<FakeAudioRecorder>();
        // Taken before the move below, which leaves rec empty. The session owns the recorder from
        // then on.
        recorder = rec.get();
        session.setRecorder(std::move(rec));
        session.setRecordingsDir(dir.path());
        // A fixed time makes names derived from it predictable: 1'765'000'000'123'000 microseconds
        // are 1765000000123 milliseconds, the number expected in the recording's file name.
        session.setClock([] { return DateTime::fromMicrosecondsSinceEpoch(1'765'000'000'123'000, false); });
        // The note has to be in the backend before opening, since the session is given only its id
        // and has to look the rest up.
        if (existing)
            backend->notes << *existing;
        if (openNow)
            open(existing ? std::optional(existing->id) : std::nullopt);
    }
    void open(std::optional<qint64> id) { session.open(backend, id); }
    // Writes a file into the temporary directory and returns its path. The QFile is closed when
    // the function ends, so the bytes are on disk before a test hands the path to the session.
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
};

} // namespace

// Each test builds its own Editor, so no state passes from one to the next. The usual pattern is
// to type through the session, fire a timer or run a task, and then compare what the fake backend
// recorded with what the session shows.
class TestEditorSession : public QObject
{
    Q_OBJECT

private slots:
    // The messages are compared word for word in English, so the language must not depend on the
    // machine.
    void initTestCase() { S::setLanguage(QStringLiteral("en")); }

    void counts_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("words");
        QTest::addColumn<int>("chars");
        // Blanks at the ends count for nothing, those inside do: after trimming, 5 letters, 3
        // blanks and 5 letters make 13.
        QTest::newRow("two words, runs of blanks") << "  hello   world  " << 2 << 13;
        QTest::newRow("empty") << "" << 0 << 0;
        QTest::newRow("only white space") << " \n\t " << 0 << 0;
        QTest::newRow("one word") << "word" << 1 << 4;
        // Two line breaks in a row separate only once, giving 3 words, but both count as
        // characters: 3 letters, 1 tab and 2 breaks make 6.
        QTest::newRow("tabs and new lines") << "a\tb\n\nc" << 3 << 6;
        QTest::newRow("wide space splits") << QStringLiteral("a\u2003b") << 2 << 3;
        // The rule is a split at runs of \s (Unicode): the edges of what QChar calls a space.
        QTest::newRow("next line, line and paragraph separators") << QStringLiteral("a\u0085b\u2028c\u2029d") << 4 << 7;
        // The zero width space stays inside the second word, so the words are "a" and the three
        // characters after the no-break space.
        QTest::newRow("no-break space splits, zero width space does not") << QStringLiteral("a\u00a0b\u200bc") << 2 << 5;
        // Trimming leaves this separator at both ends while the split still cuts there. The pieces
        // are an empty one, "a", "b" and another empty one, hence 4 words for two letters.
        QTest::newRow("Mongolian vowel separator: a split, not trimmed") << QStringLiteral("\u180ea b\u180e") << 4 << 5;
        QTest::newRow("information separator joins") << QStringLiteral("a\u001fb") << 1 << 3;
        // Characters are UTF-16 units, not visible signs: each emoji takes 2, so 2 + 1 + 2 + 1
        // gives 6.
        QTest::newRow("surrogate pairs") << QStringLiteral("\U0001F600 \U0001F600x") << 2 << 6;
    }
    // Checks the numbers three ways: through the session, against a plain regular expression, and
    // through the static countsOf(). A faster counting loop therefore has to keep agreeing with
    // the simple rule.
    void counts()
    {
        QFETCH(QString, content);
        QFETCH(int, words);
        QFETCH(int, chars);
        Editor e;
        e.session.setContent(content);
        QCOMPARE(e.session.wordCount(), words);
        QCOMPARE(e.session.charCount(), chars);
        // The same as the regular expression's split.
        static const QRegularExpression whiteSpace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
        const QString trimmed = content.trimmed();
        // Splitting an empty string gives one empty piece, so a blank text needs its own branch to
        // count as 0 words.
        QCOMPARE(words, trimmed.isEmpty() ? 0 : int(trimmed.split(whiteSpace).size()));
        QCOMPARE(EditorSession::countsOf(content), std::make_pair(words, chars));
    }

    void openingFillsFieldsAndPreview()
    {
        Note n = storedNote(7, QStringLiteral("Plan"), QStringLiteral("one two"));
        n.categoryId = QStringLiteral("work");
        n.imagePaths = QStringList{QStringLiteral("http://files/a.png")};
        Editor e(n);
        QCOMPARE(e.session.title(), QStringLiteral("Plan"));
        QCOMPARE(e.session.wordCount(), 2);
        // The preview puts the title in front as a top-level heading, with a blank line before the
        // content.
        QCOMPARE(e.session.previewText(), QStringLiteral("# Plan\n\none two"));
        QCOMPARE(e.session.heroTag(), QStringLiteral("note-hero-7"));
        QCOMPARE(e.session.imagePaths(), n.imagePaths.value());
        QVERIFY(!e.session.isNew());
        QVERIFY(!e.session.isAutoSavePending());  // opening is no change

        // Without an id there is nothing to join on the hub, so the live exchange has to stay off
        // until the first save supplies one.
        Editor fresh;
        QVERIFY(fresh.session.isNew());
        QCOMPARE(fresh.session.heroTag(), QStringLiteral("new-note-hero"));
        QVERIFY(fresh.backend->joined.isEmpty());
        QVERIFY(!fresh.session.isLiveSyncRunning());
    }

    // Typing without a 3-second pause and then stopping saves once, with the last text.
    void oneAutosaveAfterABurst()
    {
        Editor e;
        QString text;
        for (int i = 0; i < 40; ++i) {
            text += QLatin1Char('a' + i % 26);
            e.session.setContent(text);
        }
        // One start for each change: every keystroke pushes the save back by the full 3 seconds,
        // so nothing goes out while the typing lasts.
        QCOMPARE(e.autoSave->starts, 40);
        QCOMPARE(e.autoSave->lastInterval, 3000ms);
        QVERIFY(e.backend->added.isEmpty());
        // A title change alone schedules nothing.
        e.autoSave->stop();
        e.session.setTitle(QStringLiteral("Title"));
        QVERIFY(!e.session.isAutoSavePending());
        // The title typed before did not arm the timer, but it travels with the save that this
        // content change causes.
        e.session.setContent(text + QStringLiteral("!"));
        QVERIFY(e.autoSave->fire());
        QCOMPARE(e.backend->added.size(), 1);
        QCOMPARE(e.backend->added.first().content, text + QStringLiteral("!"));
        QCOMPARE(e.backend->added.first().title, QStringLiteral("Title"));
        QCOMPARE(e.backend->added.first().deviceName, QStringLiteral("Current Device"));
        // The single-shot timer is spent and the save did not arm it again, so one burst gives one
        // save.
        QVERIFY(!e.autoSave->fire());
        QVERIFY(e.errors.isEmpty());
        QVERIFY(e.closes.isEmpty());  // an autosave never closes the editor
    }

    void emptyNoteIsNeverSaved()
    {
        Editor e;
        e.session.setContent(QStringLiteral("x"));
        // Emptying the text again leaves the timer running. The check for an empty note therefore
        // has to sit in the save itself, which ends without an error and without closing the
        // editor.
        e.session.setContent(QString());
        QVERIFY(e.autoSave->fire());
        test::run(e.session.saveNote(false));
        QVERIFY(e.backend->added.isEmpty());
        QVERIFY(e.errors.isEmpty());
        QVERIFY(e.closes.isEmpty());
        QVERIFY(!e.session.isSaving());
        // Blanks are content.
        e.session.setTitle(QStringLiteral(" "));
        test::run(e.session.saveNote(false));
        QCOMPARE(e.backend->added.size(), 1);
    }

    // Follows a new note through its first save: the answer's id turns the editor from creating to
    // updating, and the same moment starts the live session that an unsaved note cannot have.
    void firstAutosaveCreatesThenUpdatesAndGoesLive()
    {
        Editor e;
        e.session.setContent(QStringLiteral("draft"));
        QVERIFY(e.autoSave->fire());
        QCOMPARE(e.backend->added.size(), 1);
        // Id 0 marks a note not stored yet; the backend hands out the real one.
        QCOMPARE(e.backend->added.first().id, 0);
        QVERIFY(!e.session.isNew());
        QCOMPARE(e.session.heroTag(), QStringLiteral("note-hero-100"));
        QCOMPARE(e.backend->joined, QList<qint64>{100});
        QVERIFY(e.session.isLiveSyncRunning());
        QCOMPARE(e.liveSync->lastInterval, 2000ms);

        e.session.setContent(QStringLiteral("draft, longer"));
        // The live tick sends the current text without waiting for the autosave, and as a
        // repeating timer it stays active after firing.
        QVERIFY(e.liveSync->fire());
        QCOMPARE(e.backend->liveSent.last(), qMakePair(qint64(100), QStringLiteral("draft, longer")));
        QVERIFY(e.autoSave->fire());
        // Still one: the second save has to use the id learned from the first, or each autosave
        // would leave another copy of the note.
        QCOMPARE(e.backend->added.size(), 1);
        QCOMPARE(e.backend->updated.size(), 1);
        QCOMPARE(e.backend->updated.first().id, 100);
        QCOMPARE(e.backend->updated.first().content, QStringLiteral("draft, longer"));
        QCOMPARE(e.backend->joined.size(), 1);  // joined once
    }

    void draftJournalFollowsTypingUntilStored()
    {
        Editor e(storedNote(5, QStringLiteral("T"), QStringLiteral("c")));
        const QString key = e.session.draftKey();
        QVERIFY(!key.isEmpty());
        // Written shortly after the first change of a burst, however fast the keys come.
        for (int i = 0; i < 10; ++i)
            e.session.setContent(QStringLiteral("c") + QString(i + 1, u'x'));
        // Ten changes, one start. Unlike the autosave, a running draft timer is not restarted, so
        // steady typing cannot put the journal off.
        QCOMPARE(e.draft->starts, 1);
        QCOMPARE(e.draft->lastInterval, 400ms);
        QVERIFY(e.backend->drafts.isEmpty());
        QVERIFY(e.draft->fire());
        QCOMPARE(e.backend->drafts.value(key).content, QStringLiteral("cxxxxxxxxxx"));
        QCOMPARE(e.backend->drafts.value(key).noteId, std::optional<qint64>(5));
        // Typed on during the save: the journal keeps the newer text, then drops it once that is stored.
        e.backend->holdSaves = true;
        // The save is now held inside updateNote() with the old text, which leaves room to type
        // and to write a newer draft before it ends.
        QVERIFY(e.autoSave->fire());
        e.session.setContent(QStringLiteral("newer"));
        QVERIFY(e.draft->fire());
        e.backend->holdSaves = false;
        e.backend->release();
        QTRY_COMPARE(e.backend->updated.size(), 1);
        // The finished save stored the text with the x's, the journal holds "newer". Dropping the
        // draft without comparing would lose the only stored copy of the newer text.
        QCOMPARE(e.backend->drafts.value(key).content, QStringLiteral("newer"));
        // Typing during the held save armed the autosave again; this second save stores "newer",
        // so the draft has done its work.
        QVERIFY(e.autoSave->fire());
        QTRY_VERIFY(!e.backend->drafts.contains(key));
        // A text over a megabyte is written less often.
        e.session.setContent(QString(1 << 21, u'a'));
        // The text has 1 << 21 = 2097152 characters, and the delay grows from 400 to 2000 ms.
        QCOMPARE(e.draft->lastInterval, 2000ms);
    }

    void leavingKeepsWhatNoSaveStored_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<bool>("keepWorks");
        QTest::newRow("existing note") << true << true;
        QTest::newRow("new note") << false << true;
        QTest::newRow("store refuses: the journal has it") << true << false;
    }
    // keepRequested() is the controller's last call before leaving. The session has to hand its
    // unsaved text to keepLocally() at once, and what happens to the journal then depends on
    // whether the store took it.
    void leavingKeepsWhatNoSaveStored()
    {
        QFETCH(bool, existing);
        QFETCH(bool, keepWorks);
        Editor e(existing ? std::optional(storedNote(5, QStringLiteral("T"), QStringLiteral("c"))) : std::nullopt);
        e.backend->keepWorks = keepWorks;
        // Nothing typed: nothing kept.
        emit e.backend->keepRequested();
        QVERIFY(e.backend->kept.isEmpty());

        e.session.setContent(QStringLiteral("typed a second ago"));
        emit e.backend->keepRequested();
        QCOMPARE(e.backend->kept.size(), 1);
        QCOMPARE(e.backend->kept.first().content, QStringLiteral("typed a second ago"));
        // A new note is handed over with id 0, which asks the store to give it one of its own.
        QCOMPARE(e.backend->kept.first().id, qint64(existing ? 5 : 0));
        QVERIFY(e.backend->added.isEmpty() && e.backend->updated.isEmpty());  // nothing waits for the network
        if (keepWorks) {
            // With the text stored, neither a pending save nor a draft may remain, or the same
            // change would be written a second time.
            QVERIFY(!e.session.isAutoSavePending());
            QVERIFY(!e.backend->drafts.contains(e.session.draftKey()));
            // Kept once: closing afterwards sends nothing more.
            e.session.close();
            test::run([]() -> QCoro::Task<> { co_return; }());
            QVERIFY(e.backend->added.isEmpty() && e.backend->updated.isEmpty());
        } else {
            // The store refused, so the journal is the only place left that holds the text; the
            // draft must be written now even though its timer has not fired.
            QCOMPARE(e.backend->drafts.value(e.session.draftKey()).content, QStringLiteral("typed a second ago"));
        }
    }

    void existingNoteGoesLiveAtOnceAndLeavesOnClose()
    {
        Editor e(storedNote(5, QStringLiteral("T"), QStringLiteral("c")));
        QCOMPARE(e.backend->joined, QList<qint64>{5});
        QVERIFY(e.session.isLiveSyncRunning());
        e.backend->users = QStringList{QStringLiteral("Laptop"), QStringLiteral("Phone")};
        QCOMPARE(e.session.activeUsers().size(), 2);
        // Neither name is this device's label, so both count as others.
        QCOMPARE(e.session.othersActive(), 2);
        // The hub lists this device too, under the label every device joins with: alone is no one else.
        e.backend->users = QStringList{QStringLiteral("Current Device")};
        QCOMPARE(e.session.othersActive(), 0);
        e.backend->users = QStringList{QStringLiteral("Current Device"), QStringLiteral("Current Device")};
        // Only one entry with the shared label is taken off as this device: 2 - 1 leaves 1 other.
        QCOMPARE(e.session.othersActive(), 1);
        e.session.close();
        QCOMPARE(e.backend->left, QList<qint64>{5});
        QVERIFY(!e.session.isLiveSyncRunning());
        QVERIFY(e.backend->updated.isEmpty());  // nothing changed, nothing saved
        // The backend lives on after close() and may still emit; a closed session must not change
        // its text any more.
        e.backend->remote(5, QStringLiteral("late"));
        QCOMPARE(e.session.content(), QStringLiteral("c"));
    }

    // Covers which updates are taken: one for another note is ignored, one equal to the present
    // text neither signals nor schedules a save, and a real change is applied with the cursor kept
    // in range.
    void remoteUpdates()
    {
        Editor e(storedNote(5, QStringLiteral("Title"), QStringLiteral("0123456789")));
        QSignalSpy applied(&e.session, &EditorSession::remoteContentApplied);

        e.backend->remote(6, QStringLiteral("another note"), QStringLiteral("Other"));
        QCOMPARE(e.session.content(), QStringLiteral("0123456789"));
        QCOMPARE(e.session.title(), QStringLiteral("Title"));
        e.backend->remote(5, QStringLiteral("0123456789"));
        QVERIFY(!e.session.isAutoSavePending());
        QVERIFY(applied.isEmpty());

        // The cursor keeps its place, clamped to the new text.
        e.session.setCursorPosition(8);
        // The cursor at 8 lies beyond the new text of 3 characters, so it moves to 3; the signal
        // carries that position for the view to use.
        e.backend->remote(5, QStringLiteral("abc"), QStringLiteral("New title"));
        QCOMPARE(e.session.content(), QStringLiteral("abc"));
        QCOMPARE(e.session.title(), QStringLiteral("New title"));
        QCOMPARE(e.session.cursorPosition(), 3);
        QCOMPARE(applied.last().first().toInt(), 3);
        QCOMPARE(e.session.wordCount(), 1);
        QVERIFY(e.session.isAutoSavePending());  // a remote change is saved like any other

        e.session.setCursorPosition(2);
        e.backend->remote(5, QStringLiteral("abcdef"));
        QCOMPARE(e.session.cursorPosition(), 2);
        QCOMPARE(applied.last().first().toInt(), 2);
    }

    // The merge works from three texts: the one last shared, the one here and the one arriving.
    // The first is "one two three", so " four" is seen as added here and "zero " as added there.
    void remoteUpdateMergesTextNotSentYet()
    {
        Editor e(storedNote(5, QStringLiteral("Title"), QStringLiteral("one two three")));
        // Typed here, not sent yet; the other device typed elsewhere in the paragraph meanwhile.
        e.session.setContent(QStringLiteral("one two three four"));
        // 18 is the end of the text typed here. The 5 characters of "zero " go in before it, so
        // the cursor must end at 23 to stay behind the same word.
        e.session.setCursorPosition(18);
        e.backend->remote(5, QStringLiteral("zero one two three"));
        QCOMPARE(e.session.content(), QStringLiteral("zero one two three four"));
        QCOMPARE(e.session.cursorPosition(), 23);

        // The tick sends the merged text; the other device's next text, made from it, merges against it, so
        // a word deleted there stays deleted while the word typed here since stays.
        e.liveSync->fire();
        QCOMPARE(e.backend->liveSent.last().second, QStringLiteral("zero one two three four"));
        e.session.setContent(QStringLiteral("zero one two three four five"));
        e.backend->remote(5, QStringLiteral("zero one three four"));
        QCOMPARE(e.session.content(), QStringLiteral("zero one three four five"));

        // Both typed at one place: both words stay, in the same order on either device.
        e.liveSync->fire();
        e.session.setContent(QStringLiteral("zero one three four five mine"));
        e.backend->remote(5, QStringLiteral("zero one three four five theirs"));
        QCOMPARE(e.session.content(), QStringLiteral("zero one three four five mine theirs"));
    }

    // Here the change comes through the controller's held note, not as a live update. The session
    // compares that note with what it last knew, so it can tell a new text from an old one and a
    // local title from a remote one.
    void openEditorFollowsTheNote()
    {
        Editor e(storedNote(5, QStringLiteral("Title"), QStringLiteral("alpha")));
        QSignalSpy applied(&e.session, &EditorSession::remoteContentApplied);
        // Saved on another device (a hub event or a refresh changed the held note): nothing typed here, so
        // the new text is taken as it is, the title too.
        e.backend->notes[0].content = QStringLiteral("alpha beta");
        e.backend->notes[0].title = QStringLiteral("Renamed");
        emit e.backend->changed();
        QCOMPARE(e.session.content(), QStringLiteral("alpha beta"));
        QCOMPARE(e.session.title(), QStringLiteral("Renamed"));
        QCOMPARE(applied.size(), 1);

        // Typed here: the next change made elsewhere is merged in.
        e.session.setContent(QStringLiteral("alpha beta gamma"));
        e.session.setTitle(QStringLiteral("Renamed here"));
        // The last known text is "alpha beta": "delta " was added before it there and " gamma"
        // after it here, and the result holds both.
        e.backend->notes[0].content = QStringLiteral("delta alpha beta");
        e.backend->notes[0].title = QStringLiteral("Renamed");
        emit e.backend->changed();
        QCOMPARE(e.session.content(), QStringLiteral("delta alpha beta gamma"));
        // The held title is the one already known, so only this side changed it and the local
        // title stays.
        QCOMPARE(e.session.title(), QStringLiteral("Renamed here"));

        // An older text shared before comes back (a listing older than the live exchange): nothing is lost.
        e.backend->notes[0].content = QStringLiteral("alpha beta");
        emit e.backend->changed();
        QCOMPARE(e.session.content(), QStringLiteral("delta alpha beta gamma"));
        // Changes of other notes, or none, leave the editor alone.
        e.backend->notes << storedNote(6, QStringLiteral("Other"), QStringLiteral("other"));
        emit e.backend->changed();
        QCOMPARE(e.session.content(), QStringLiteral("delta alpha beta gamma"));
        // One signal for the first change and one for the merge; the older text and the other
        // note's arrival gave none, so the view is not disturbed for nothing.
        QCOMPARE(applied.size(), 2);
    }

    void saveAskedForPicksCategory_data()
    {
        QTest::addColumn<QList<NoteCategory>>("categories");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("throws");
        QTest::addColumn<QString>("expected");
        const QList<NoteCategory> two{category(QStringLiteral("c1"), QStringLiteral("Home")),
                                      category(QStringLiteral("c2"), QStringLiteral("Work"))};
        QTest::newRow("name in another case") << two << "work" << false << "c2";
        // A name that matches no category does not leave the note without one: the first in the
        // list is used.
        QTest::newRow("unknown name: first") << two << "Garden" << false << "c1";
        QTest::newRow("no answer") << two << "" << false << "";
        // Categorising is an extra. When it fails, the note is saved without a category and no
        // error is shown.
        QTest::newRow("categorising fails") << two << "Work" << true << "";
        QTest::newRow("no categories at all") << QList<NoteCategory>{} << "Work" << false << "";
    }
    void saveAskedForPicksCategory()
    {
        QFETCH(QList<NoteCategory>, categories);
        QFETCH(QString, answer);
        QFETCH(bool, throws);
        QFETCH(QString, expected);
        Editor e;
        e.backend->categoryList = categories;
        // The column holds a plain string, so the empty one stands in the table for no answer at
        // all.
        e.backend->categorizeAnswer = answer.isEmpty() ? std::nullopt : std::optional(answer);
        e.backend->categorizeThrows = throws;
        e.session.setContent(QStringLiteral("meeting notes"));
        test::run(e.session.saveNote(false));
        QCOMPARE(e.backend->added.size(), 1);
        QCOMPARE(e.backend->added.first().categoryId.value_or(QString()), expected);
        // Unlike an autosave, a save that was asked for closes the editor, and the signal's
        // argument true reports success.
        QCOMPARE(e.closes.size(), 1);
        QCOMPARE(e.closes.first().first().toBool(), true);
        QVERIFY(!e.session.isSaving());
        QVERIFY(e.errors.isEmpty());
    }

    void autosaveNeverCategorises()
    {
        Editor e;
        e.backend->categoryList = {category(QStringLiteral("c1"), QStringLiteral("Home"))};
        e.backend->categorizeAnswer = QStringLiteral("Home");
        e.session.setContent(QStringLiteral("x"));
        QVERIFY(e.autoSave->fire());
        // A category is on offer, so any call would have filled this list. Autosaves run often and
        // must not ask the assistant each time.
        QVERIFY(e.backend->categorizeNames.isEmpty());
        QVERIFY(!e.backend->added.first().categoryId);
    }

    // A save can fail in two ways, by ending without a note or by throwing. Either way the user is
    // told, the editor stays usable and the typed text is kept.
    void saveFailures()
    {
        Editor nothing;
        nothing.backend->saveAnswers = false;
        nothing.session.setContent(QStringLiteral("x"));
        test::run(nothing.session.saveNote(false));
        QCOMPARE(nothing.errors.size(), 1);
        QCOMPARE(nothing.errors.first().first().toString(), QStringLiteral("Note could not be saved"));
        // Closing here would take away the only place where the unsaved text still is.
        QVERIFY(nothing.closes.isEmpty());
        QVERIFY(nothing.session.isNew());
        QCOMPARE(nothing.session.content(), QStringLiteral("x"));

        Editor raised;
        raised.backend->saveThrows = true;
        raised.session.setContent(QStringLiteral("x"));
        test::run(raised.session.saveNote(false));
        QCOMPARE(raised.errors.first().first().toString(),
                 QStringLiteral("An error occurred: ApiException(addNote): boom"));
        // The flag has to be reset on the failing path too, or the editor would look busy for
        // good.
        QVERIFY(!raised.session.isSaving());
        // A failed autosave says so (what was typed is not stored) and the next change schedules another.
        raised.session.setContent(QStringLiteral("xy"));
        QVERIFY(raised.autoSave->fire());
        QCOMPARE(raised.errors.size(), 2);
        QCOMPARE(raised.errors.last().first().toString(),
                 QStringLiteral("An error occurred: ApiException(addNote): boom"));
        raised.session.setContent(QStringLiteral("xyz"));
        QVERIFY(raised.session.isAutoSavePending());
    }

    // Leaving the editor with a change not saved yet saves it.
    void closingSavesPendingChange()
    {
        Editor fresh;
        fresh.session.setContent(QStringLiteral("typed just now"));
        fresh.session.close();
        // The close takes over the pending save, so the timer must be off; a later timeout would
        // save a second time.
        QVERIFY(!fresh.session.isAutoSavePending());
        QCOMPARE(fresh.backend->added.size(), 1);
        QCOMPARE(fresh.backend->added.first().content, QStringLiteral("typed just now"));
        QVERIFY(fresh.backend->joined.isEmpty());  // nothing starts after leaving

        Editor existing(storedNote(5, QStringLiteral("T"), QStringLiteral("c")));
        existing.session.setTitle(QStringLiteral("Renamed"));  // a title change alone is kept too
        existing.session.close();
        QCOMPARE(existing.backend->updated.size(), 1);
        QCOMPARE(existing.backend->updated.first().title, QStringLiteral("Renamed"));

        // Destroying the editor without close() does the same.
        auto backend = std::make_shared<FakeBackend>();
        {
            // A bare session, not an Editor, with the backend held outside this block, so the
            // calls made by the destructor can still be counted afterwards.
            EditorSession s;
            s.open(backend, std::nullopt);
            s.setContent(QStringLiteral("kept"));
        }
        QCOMPARE(backend->added.size(), 1);
    }

    // A reminder set while the editor is open (its menu, another screen) is not undone by the next save.
    void saveKeepsReminderSetMeanwhile()
    {
        Editor e(storedNote(5, QStringLiteral("T"), QStringLiteral("c")));
        const DateTime due = *DateTime::parse(u"2030-04-02T09:30:00Z");
        // Changed in the backend without emitting changed(), so the session gets no hint. The save
        // has to read the held note again instead of sending the copy it opened with.
        e.backend->notes.first().dueDate = due;
        e.backend->notes.first().isReminderSet = true;
        e.session.setContent(QStringLiteral("c, edited"));
        e.session.close();
        QCOMPARE(e.backend->updated.size(), 1);
        QCOMPARE(e.backend->updated.first().content, QStringLiteral("c, edited"));
        QCOMPARE(e.backend->updated.first().dueDate, std::optional<DateTime>(due));
        QVERIFY(e.backend->updated.first().isReminderSet);

        // Removed meanwhile: the save does not bring it back.
        Note withReminder = storedNote(6, QStringLiteral("R"), QStringLiteral("r"));
        withReminder.dueDate = due;
        withReminder.isReminderSet = true;
        Editor r(withReminder);
        // The opposite case: the session opened with a reminder in its copy, and sending that copy
        // back would restore what was removed.
        r.backend->notes.first().dueDate.reset();
        r.backend->notes.first().isReminderSet = false;
        r.session.setTitle(QStringLiteral("R2"));
        r.session.close();
        QCOMPARE(r.backend->updated.size(), 1);
        QVERIFY(!r.backend->updated.first().dueDate);
        QVERIFY(!r.backend->updated.first().isReminderSet);
    }

    // Saves run one after another: a new note is created once however the saves overlap, and a change made
    // while the first save runs still reaches the note after the editor is gone.
    void overlappingSavesCreateOnce()
    {
        auto backend = std::make_shared<FakeBackend>();
        backend->holdSaves = true;
        {
            // Opened later so that the shared backend can be put in first; it has to outlive the
            // editor to finish the held saves.
            Editor e(std::nullopt, false);
            e.backend = backend;
            e.open(std::nullopt);
            e.session.setContent(QStringLiteral("first"));
            // This save stops inside addNote(), before an id exists. The autosave fired next has
            // to wait for it, because on its own it would create a second note.
            e.session.saveNote();
            QVERIFY(e.autoSave->fire());
            QCOMPARE(backend->added.size(), 1);
            e.session.setContent(QStringLiteral("first and more"));
            e.session.close();
        }
        backend->holdSaves = false;
        backend->release();
        // Three saves were asked for. The first creates the note, and the autosave and the one
        // from close() become updates to id 100, which they learn only when the first has
        // finished.
        QTRY_COMPARE(backend->updated.size(), 2);
        QCOMPARE(backend->added.size(), 1);
        QCOMPARE(backend->updated.last().id, 100);
        QCOMPARE(backend->updated.last().content, QStringLiteral("first and more"));
    }

    void analyze_data()
    {
        QTest::addColumn<QCborMap>("answer");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("suggested");
        QTest::newRow("title and category") << QCborMap{{QStringLiteral("title"), QStringLiteral("Suggested")},
                                                       {QStringLiteral("category"), QStringLiteral("Work")}}
                                            << "Suggested" << "Work";
        // The answer may leave parts out: without a title the user's own stays, and the category
        // is still suggested.
        QTest::newRow("no title") << QCborMap{{QStringLiteral("category"), QStringLiteral("Work")}} << "Mine" << "Work";
        // A title that is present but null is treated like a missing one and must not blank the
        // field.
        QTest::newRow("null title, no category") << QCborMap{{QStringLiteral("title"), QCborValue(nullptr)}} << "Mine" << "";
    }
    void analyze()
    {
        QFETCH(QCborMap, answer);
        QFETCH(QString, title);
        QFETCH(QString, suggested);
        Editor e;
        e.session.setTitle(QStringLiteral("Mine"));
        e.session.setContent(QStringLiteral("text"));
        e.backend->analysis = answer;
        test::run(e.session.runAiToolTask(QStringLiteral("analyze")));
        QCOMPARE(e.session.title(), title);
        QCOMPARE(e.session.suggestedCategoryText(), suggested);
        QCOMPARE(e.infos.first().first().toString(), QStringLiteral("AI: Title and category suggested."));
        QVERIFY(!e.session.isAiLoading());
    }

    void applySuggestion_data()
    {
        QTest::addColumn<QString>("suggestion");
        QTest::addColumn<QString>("expected");
        // With "work" as the first category and "Work" as the second, ignoring case would pick c1;
        // the exact match picks c2.
        QTest::newRow("exact name") << "Work" << "c2";
        // No name equals "WORK", so the first category is taken. The choice made while saving
        // differs: there "work" finds "Work".
        QTest::newRow("case counts: first") << "WORK" << "c1";
    }
    void applySuggestion()
    {
        QFETCH(QString, suggestion);
        QFETCH(QString, expected);
        Editor e;
        e.backend->categoryList = {category(QStringLiteral("c1"), QStringLiteral("work")),
                                   category(QStringLiteral("c2"), QStringLiteral("Work"))};
        e.backend->analysis = QCborMap{{QStringLiteral("category"), suggestion}};
        e.session.setContent(QStringLiteral("text"));
        test::run(e.session.runAiToolTask(QStringLiteral("analyze")));
        e.session.applySuggestedCategory();
        QCOMPARE(e.session.categoryIdText(), expected);
        // Applying uses the suggestion up, so it cannot be offered or applied twice.
        QVERIFY(!e.session.suggestedCategory());
    }

    void toolsOnText()
    {
        Editor e;
        // Nothing has been typed yet: the tool reports it and makes no server call.
        test::run(e.session.runAiToolTask(QStringLiteral("summarize")));
        QCOMPARE(e.errors.first().first().toString(), QStringLiteral("You must write a title or content to save."));
        QVERIFY(e.backend->toolCalls.isEmpty());

        e.session.setContent(QStringLiteral("Old text."));
        QSignalSpy summaries(&e.session, &EditorSession::summaryReady);
        test::run(e.session.runAiToolTask(QStringLiteral("summarize")));
        // A summary is only announced; the text stays as it is until insertSummary() puts it in
        // front, set off by a rule.
        QCOMPARE(summaries.size(), 1);
        e.session.insertSummary(summaries.first().first().toString());
        QCOMPARE(e.session.content(), QStringLiteral("Short.\n\n---\n\nOld text."));

        for (const QString &mode : {QStringLiteral("improve"), QStringLiteral("translate")}) {
            e.session.setContent(QStringLiteral("some text"));
            // setContent() has just armed the autosave. Stopping it here makes the check at the
            // end of the loop prove that the rewrite armed it.
            e.autoSave->stop();
            test::run(e.session.runAiToolTask(mode));
            QCOMPARE(e.backend->toolCalls.last(), mode + QStringLiteral(":some text"));
            QCOMPARE(e.session.content(), QStringLiteral("Better text."));
            QCOMPARE(e.infos.last().first().toString(), QStringLiteral("AI: Content optimized."));
            QVERIFY(e.session.isAutoSavePending());
        }

        e.backend->toolThrows = true;
        test::run(e.session.runAiToolTask(QStringLiteral("improve")));
        QCOMPARE(e.errors.last().first().toString(), QStringLiteral("AI Protocol Error: ApiException(rewriteNote): boom"));
        // The rewrite failed, so the text from the last successful one must still be there.
        QCOMPARE(e.session.content(), QStringLiteral("Better text."));
        QVERIFY(!e.session.isAiLoading());
    }

    // What an assistant result replaces (a rewrite, a summary put in front, a suggested title) is kept in
    // the note's history first; a note never stored has none.
    void assistantResultsKeepTheTextBefore()
    {
        Editor e(storedNote(5, QStringLiteral("T"), QStringLiteral("some text")));
        test::run(e.session.runAiToolTask(QStringLiteral("improve")));
        QCOMPARE(e.backend->beforeAssistant, QStringList{QStringLiteral("5:T:some text")});
        e.session.insertSummary(QStringLiteral("Short."));
        // The text kept is the one in place right before the summary, which is already the
        // rewritten one, so each step can be undone by itself.
        QCOMPARE(e.backend->beforeAssistant.last(), QStringLiteral("5:T:Better text."));
        Editor fresh;
        fresh.session.setContent(QStringLiteral("new"));
        test::run(fresh.session.runAiToolTask(QStringLiteral("improve")));
        QVERIFY(fresh.backend->beforeAssistant.isEmpty());
    }

    // The transcript is added to the text and never replaces it, and each way it can go wrong
    // leaves the content alone: silence in the recording, a file that cannot be read, a failing
    // server.
    void transcription()
    {
        Editor e;
        e.session.setContent(QStringLiteral("Before"));
        e.backend->transcription = QString();
        test::run(e.session.transcribeAudio("audio", QStringLiteral("a.ogg")));
        QCOMPARE(e.session.content(), QStringLiteral("Before"));
        QVERIFY(e.infos.isEmpty());
        QVERIFY(e.errors.isEmpty());

        e.backend->transcription = QStringLiteral("spoken words  ");
        test::run(e.session.transcribeFileTask(QUrl::fromLocalFile(e.file(QStringLiteral("memo.wav"), "RIFF"))));
        QCOMPARE(e.backend->transcribed.last(), qMakePair(QByteArray("RIFF"), QStringLiteral("memo.wav")));
        // The blanks at the end of the transcript are cut off and a blank line separates it from
        // the text before.
        QCOMPARE(e.session.content(), QStringLiteral("Before\n\nspoken words"));
        QCOMPARE(e.infos.last().first().toString(), QStringLiteral("Audio transcribed to text"));

        test::run(e.session.transcribeFileTask(QUrl::fromLocalFile(e.dir.filePath(QStringLiteral("gone.wav")))));
        // Only the start is compared, because the rest is the reason given for the unreadable file
        // and may vary by system.
        QVERIFY(e.errors.last().first().toString().startsWith(QStringLiteral("Transcription failed: gone.wav")));
        e.backend->toolThrows = true;
        test::run(e.session.transcribeAudio("audio", QStringLiteral("a.ogg")));
        QCOMPARE(e.errors.last().first().toString(),
                 QStringLiteral("Transcription failed: ApiException(transcribeAudio): boom"));
        QVERIFY(!e.session.isAiLoading());
    }

    // Walks one recorder through its failures in the order they can occur, permission, start and
    // stop, and then through a good recording. Using the same editor throughout shows that no
    // failure leaves it stuck.
    void recording()
    {
        Editor e;
        e.recorder->permission = false;
        test::run(e.session.toggleRecordingTask());
        QCOMPARE(e.errors.last().first().toString(), QStringLiteral("Microphone permission denied"));
        QVERIFY(!e.session.isRecording());

        // A permission query that fails leaves the button usable.
        e.recorder->failPermission = true;
        // This failure passes through to the caller instead of being shown, and the toggles below
        // prove that the session can still record afterwards.
        QVERIFY_THROWS_EXCEPTION(AudioRecorderError, test::run(e.session.toggleRecordingTask()));
        e.recorder->failPermission = false;

        e.recorder->permission = true;
        e.recorder->failStart = true;
        test::run(e.session.toggleRecordingTask());
        QVERIFY(!e.session.isRecording());
        QVERIFY(e.errors.last().first().toString().startsWith(QStringLiteral("An error occurred: ")));

        // A recorder that gives back no path changes nothing.
        e.recorder->failStart = false;
        e.recorder->returnPath = false;
        test::run(e.session.toggleRecordingTask());
        QVERIFY(e.session.isRecording());
        test::run(e.session.toggleRecordingTask());
        QVERIFY(!e.session.isRecording());
        QVERIFY(!e.session.audioPath());
        QVERIFY(!e.session.isVoiceNote());
        QVERIFY(e.backend->transcribed.isEmpty());

        e.recorder->returnPath = true;
        e.backend->transcription = QStringLiteral("hello");
        test::run(e.session.toggleRecordingTask());
        // The first toggle starts the recording, this one stops it and sends the audio for
        // transcription.
        test::run(e.session.toggleRecordingTask());
        const QString expectedPath = e.dir.filePath(QStringLiteral("rec_1765000000123.ogg"));
        QCOMPARE(e.recorder->startedPaths.last(), expectedPath);
        QCOMPARE(e.session.audioPath().value_or(QString()), expectedPath);
        QVERIFY(e.session.isVoiceNote());
        // The upload carries a fixed name, while the file on disk is named after the clock.
        QCOMPARE(e.backend->transcribed.last(), qMakePair(e.recorder->recording, QStringLiteral("recording.ogg")));
        QCOMPARE(e.session.content(), QStringLiteral("hello"));

        // A new note keeps the recording's path and the voice flag.
        test::run(e.session.saveNote(false));
        QCOMPARE(e.backend->added.last().audioPath.value_or(QString()), expectedPath);
        QVERIFY(e.backend->added.last().isVoiceNote);
    }

    // Uploads go one file after another, and each outcome of the fake appears: an address, no
    // answer, an unreadable file and an exception.
    void images()
    {
        Editor e;
        const QList<QUrl> three{QUrl::fromLocalFile(e.file(QStringLiteral("one.png"), "png1")),
                                QUrl::fromLocalFile(e.file(QStringLiteral("two.png"), "nothing")),
                                QUrl::fromLocalFile(e.file(QStringLiteral("three.png"), "png3"))};
        test::run(e.session.uploadImagesTask(three));
        // The bytes of two.png make the server answer without an address; that file is left out
        // quietly and the loop goes on.
        QCOMPARE(e.session.imagePaths(),
                 (QStringList{QStringLiteral("http://files/one.png"), QStringLiteral("http://files/three.png")}));
        QVERIFY(e.errors.isEmpty());
        QVERIFY(!e.session.isAiLoading());

        // An unreadable file is skipped; a failing upload ends the loop and keeps what was added.
        e.backend->uploadThrowsOn = QStringLiteral("five.png");
        test::run(e.session.uploadImagesTask({QUrl::fromLocalFile(e.dir.filePath(QStringLiteral("missing.png"))),
                                              QUrl::fromLocalFile(e.file(QStringLiteral("four.png"), "png4")),
                                              QUrl::fromLocalFile(e.file(QStringLiteral("five.png"), "png5")),
                                              QUrl::fromLocalFile(e.file(QStringLiteral("six.png"), "png6"))}));
        // The first three entries belong to the first batch. missing.png never got as far as an
        // upload, and six.png was not tried after five.png failed.
        QCOMPARE(e.backend->uploaded.mid(3), (QStringList{QStringLiteral("four.png"), QStringLiteral("five.png")}));
        QCOMPARE(e.session.imagePaths().size(), 3);
        QCOMPARE(e.errors.last().first().toString(), QStringLiteral("Upload failed: ApiException(uploadFile): boom"));

        e.session.removeImage(0);
        // Only two images are left, so index 7 is out of range and must be ignored.
        e.session.removeImage(7);
        QCOMPARE(e.session.imagePaths(),
                 (QStringList{QStringLiteral("http://files/three.png"), QStringLiteral("http://files/four.png")}));
        e.session.setContent(QStringLiteral("with pictures"));
        QVERIFY(e.autoSave->fire());
        QCOMPARE(e.backend->added.last().imagePaths.value(), e.session.imagePaths());
    }
};

// No window is needed, so the tests run on a QCoreApplication without a display; it still provides
// the event loop that the waiting checks rely on.
QTEST_GUILESS_MAIN(TestEditorSession)
#include "test_editor_session.moc"
