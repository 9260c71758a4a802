// The assistant chat's logic without a window: sending, answers in any order, quick prompts, clearing,
// voice commands and their files, saving an answer as a note, and a page that goes away meanwhile.
#include "ui/assistant/chat_backend.h"
#include "ui/assistant/chat_markdown.h"
#include "ui/assistant/chat_session.h"
#include "l10n/app_strings.h"
#include "platform/audio_recorder_fake.h"
#include "services/api_exception.h"

#include "test_support.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tavrix;

namespace {

using Message = ChatMessageModel::Message;

// A one-shot latch for a coroutine: it awaits the signal and goes on when a test emits it. It has
// to be a QObject because a Qt signal is what gets awaited.
class Gate : public QObject
{
    Q_OBJECT

signals:
    void opened();
};

// The server and the notes controller as the chat sees them. Chat answers are "Answer to <message>";
// with hold set, each waits until answer(i) is called for it.
class ScriptedBackend : public ChatBackend
{
    Q_OBJECT

public:
    // The message is taken by value, so it lives in the coroutine frame and can still be used for
    // the answer after the caller has returned. Without hold there is nothing to wait for, and the
    // answer is ready before the call returns.
    QCoro::Task<QString> chat(QString message) override
    {
        sent << message;
        if (hold) {
            auto gate = std::make_shared<Gate>();
            gates << gate;
            // The gate's position in the list is the request's number, counted from 0 in sending
            // order. It is fixed before the wait, since later requests lengthen the list.
            const qsizetype index = gates.size() - 1;
            co_await qCoro(gate.get(), &Gate::opened);
            // Counted before the possible throw, so failed answers are included;
            // pageGoneBeforeTheAnswer() waits for 2 with one of each kind.
            ++resumed;
            if (failing.contains(index))
                throw ApiException(QStringLiteral("rewriteNote"), QStringLiteral("busy"), 503, nullptr, ApiFailureKind::badResponse);
        } else if (failAll) {
            throw ApiException(QStringLiteral("rewriteNote"), QStringLiteral("busy"), 503, nullptr, ApiFailureKind::badResponse);
        }
        co_return QStringLiteral("Answer to ") + message;
    }
    // Has no await in it, so the whole transcription finishes within the call. That is why
    // voiceCommand() can check results straight after the second toggle.
    QCoro::Task<QString> transcribeAudio(QByteArray bytes, QString filename) override
    {
        transcribed << qMakePair(bytes, filename);
        // Runs while the request is still in progress, which lets a test look at the recording
        // file before the session removes it.
        if (onTranscribe)
            onTranscribe();
        if (transcribeThrows)
            throw ApiException(QStringLiteral("transcribeAudio"), QStringLiteral("no speech"), 422, nullptr, ApiFailureKind::badResponse);
        QString text = transcription;  // co_return moves from an lvalue
        co_return text;
    }
    // The note is recorded as it came in, before the id is set and before a possible failure, so
    // the test sees exactly what the session handed over.
    QCoro::Task<Note> addNote(Note note) override
    {
        added << note;
        // A plain standard exception rather than an ApiException: its text must reach the notice,
        // as saveAnswerAsNote() checks.
        if (addThrows)
            throw std::runtime_error("disk full");
        note.id = 5;
        co_return note;
    }

    // Releases the held request with this number. The request must already have been made with
    // hold set, as at() accepts only existing positions.
    void answer(int index, bool fail = false)
    {
        // Must come before the signal, because the coroutine looks itself up in this list once it
        // resumes.
        if (fail)
            failing << index;
        emit gates.at(index)->opened();
    }

    bool hold = false;
    bool failAll = false;
    // Entries are never removed, so the numbers stay valid after an answer. Shared ownership keeps
    // the gate alive both for the waiting coroutine and for the test.
    QList<std::shared_ptr<Gate>> gates;
    QList<qsizetype> failing;
    int resumed = 0;  // held requests answered so far
    QStringList sent;
    QString transcription;
    bool transcribeThrows = false;
    std::function<void()> onTranscribe;
    QList<QPair<QByteArray, QString>> transcribed;
    bool addThrows = false;
    QList<Note> added;
};

// One chat session on a scripted backend and a fake recorder, its welcome message shown.
struct Chat
{
    // Recorder, folder and clock are put in place before open() and start(), so the session never
    // works with real ones. start() adds the welcome message, hence a count of 1 before anything
    // is sent.
    Chat()
    {
        auto rec = std::make_unique<FakeAudioRecorder>();
        // The plain pointer is taken before ownership moves to the session; it is valid only as
        // long as the session exists.
        recorder = rec.get();
        session = std::make_unique<ChatSession>();
        session->setRecorder(std::move(rec));
        session->setRecordingsDir(tmp.filePath(QStringLiteral("voice")));
        // A fixed time makes the recording's file name predictable: ai_cmd_1700000000123.ogg.
        session->setClock([] { return qint64(1700000000123); });
        session->open(backend);
        session->start();
    }
    QList<Message> messages() const { return session->messages()->messages(); }
    // Goes through the input field as a user would, so trimming and clearing of the input are
    // exercised too. It does not wait for the answer.
    void send(const QString &text)
    {
        session->setInput(text);
        session->sendMessage();
    }
    QStringList recordingsLeft() const { return QDir(session->recordingsDir()).entryList(QDir::Files); }

    // Members are destroyed in reverse order, so the session goes first and the folder that it
    // writes to goes last. Keep this one at the top.
    QTemporaryDir tmp;
    // Shared with the session, so requests still held can be answered after the session has been
    // closed or destroyed.
    std::shared_ptr<ScriptedBackend> backend = std::make_shared<ScriptedBackend>();
    FakeAudioRecorder *recorder = nullptr;
    std::unique_ptr<ChatSession> session;
};

// Reads the current language on each call, so the expected text follows whatever initTestCase()
// has set.
Message welcome() { return {QStringLiteral("assistant"), S::of().aiWelcomeMessage()}; }
Message user(const QString &text) { return {QStringLiteral("user"), text}; }
Message assistant(const QString &text) { return {QStringLiteral("assistant"), text}; }

} // namespace

// These specialise a Qt template and must stand at global scope, outside the anonymous namespace.
// The list types serve as table columns below.
Q_DECLARE_METATYPE(QList<Message>)
Q_DECLARE_METATYPE(QList<ChatMarkdown::Part>)

class TestChatSession : public QObject
{
    Q_OBJECT

private slots:
    // Runs before the first _data slot, which matters because rows store texts from S::of() and
    // one test compares an English prompt literally.
    void initTestCase() { S::setLanguage(QStringLiteral("en")); }

    void sending_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QList<Message>>("expected");
        QTest::addColumn<QString>("inputAfter");

        // Outer white space is removed both from the request and from the question shown.
        QTest::newRow("answer") << QStringLiteral("  hello there \n") << false << QStringList{QStringLiteral("hello there")}
                                << QList<Message>{welcome(), user(QStringLiteral("hello there")), assistant(QStringLiteral("Answer to hello there"))}
                                << QString();
        // Nothing is left after trimming, so no request goes out, and the input stays as typed
        // instead of being cleared.
        QTest::newRow("spaces only") << QStringLiteral(" \t \n ") << false << QStringList{} << QList<Message>{welcome()}
                                     << QStringLiteral(" \t \n ");
        // A 503 from the backend ends up as an assistant message in the conversation, so the
        // question is not left without a reply.
        QTest::newRow("error answer") << QStringLiteral("hi") << true << QStringList{QStringLiteral("hi")}
                                      << QList<Message>{welcome(), user(QStringLiteral("hi")), assistant(S::of().aiProtocolBusy())}
                                      << QString();
    }
    void sending()
    {
        QFETCH(QString, input);
        QFETCH(bool, fails);
        Chat chat;
        // Holding the answer back opens a stable moment between question and reply in which the
        // loading state can be checked.
        chat.backend->hold = true;
        chat.send(input);
        QTEST(chat.backend->sent, "requests");
        QTEST(chat.session->input(), "inputAfter");
        // The row with spaces only has made no request, so there is no gate that could be opened.
        if (!chat.backend->sent.isEmpty()) {
            // Before the answer: the question is shown, the input cleared, the progress running.
            QCOMPARE(chat.messages().size(), 2);
            QCOMPARE(chat.messages().last(), user(input.trimmed()));
            QVERIFY(chat.session->isLoading());
            chat.backend->answer(0, fails);
        }
        // Keeps the event loop running until the reply has been handled, so the test does not
        // depend on when exactly the coroutine resumes.
        QTRY_VERIFY(!chat.session->isLoading());
        QTEST(chat.messages(), "expected");
    }

    void answersAppendedAsTheyArrive()
    {
        Chat chat;
        chat.backend->hold = true;
        chat.send(QStringLiteral("one"));
        chat.send(QStringLiteral("two"));
        // The second question is answered first: its reply becomes the fourth message, after the
        // welcome text and both questions.
        chat.backend->answer(1);
        QTRY_COMPARE(chat.messages().size(), 4);
        // Loading has to cover all open requests; a simple flag cleared by the first reply would
        // already be false at this point.
        QVERIFY(chat.session->isLoading());  // "one" still runs
        chat.backend->answer(0, true);
        QTRY_VERIFY(!chat.session->isLoading());
        // Replies stand in order of arrival, not beside their questions, and the failure of "one"
        // does not disturb the reply to "two".
        QCOMPARE(chat.messages(), (QList<Message>{welcome(), user(QStringLiteral("one")), user(QStringLiteral("two")),
                                                  assistant(QStringLiteral("Answer to two")), assistant(S::of().aiProtocolBusy())}));
    }

    void quickPromptAndClear()
    {
        Chat chat;
        // Watches the model itself: removing the welcome message and adding it back would leave
        // the same content but would be counted here.
        QSignalSpy removed(chat.session->messages(), &QAbstractItemModel::rowsRemoved);
        chat.session->clearChat();  // only the welcome message: nothing changes
        QCOMPARE(chat.messages(), QList<Message>{welcome()});
        QCOMPARE(removed.count(), 0);

        chat.session->setInput(QStringLiteral("half typed"));
        // The prompt replaces the half-typed text and waits there to be completed; it is not sent
        // by itself.
        chat.session->usePrompt(S::of().summarizePrompt());
        QCOMPARE(chat.session->input(), QStringLiteral("Summarize the following text: "));
        QVERIFY(chat.backend->sent.isEmpty());

        chat.session->sendMessage();
        chat.send(QStringLiteral("more"));
        // The welcome message plus two questions with their answers. No event loop is needed, as
        // the backend replies within the call when hold is off.
        QCOMPARE(chat.messages().size(), 5);
        chat.session->clearChat();
        QCOMPARE(chat.messages(), QList<Message>{welcome()});
        chat.session->start();  // the welcome message is added once only
        QCOMPARE(chat.messages(), QList<Message>{welcome()});
    }

    void pageGoneBeforeTheAnswer_data()
    {
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("closed") << false;
        QTest::newRow("destroyed") << true;
    }
    // Two requests are left open, then the session is closed or destroyed, and only then do the
    // answers come, one good and one failed. Both the normal and the error path of the session's
    // coroutine thus run after the page has gone.
    void pageGoneBeforeTheAnswer()
    {
        QFETCH(bool, destroyed);
        Chat chat;
        chat.backend->hold = true;
        chat.backend->transcription = QStringLiteral("spoken");
        chat.send(QStringLiteral("question"));
        chat.send(QStringLiteral("second"));
        QSignalSpy notices(chat.session.get(), &ChatSession::notice);
        if (destroyed)
            chat.session.reset();  // ASan reports any touch of the freed session
        else
            chat.session->close();
        chat.backend->answer(0);
        chat.backend->answer(1, true);
        // Waits on the backend's own counter, because the session may no longer exist to be asked.
        QTRY_COMPARE(chat.backend->resumed, 2);
        if (!destroyed) {
            // The welcome message and the two questions: neither the late reply nor the late error
            // was appended.
            QCOMPARE(chat.messages().size(), 3);
            QCOMPARE(notices.count(), 0);
            chat.send(QStringLiteral("after"));
            // Still the two earlier requests; a closed session ignores further sending.
            QCOMPARE(chat.backend->sent.size(), 2);
        }
    }

    void voiceCommand_data()
    {
        QTest::addColumn<QString>("transcription");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QList<Message>>("expected");
        QTest::addColumn<QString>("inputAfter");
        QTest::addColumn<QString>("notice");

        // Spoken text takes the usual route of a question and gets an answer; the input ends up
        // empty even though "typed" stood there before.
        QTest::newRow("sent") << QStringLiteral("what is due today") << false
                              << QList<Message>{welcome(), user(QStringLiteral("what is due today")),
                                                assistant(QStringLiteral("Answer to what is due today"))}
                              << QString() << QString();
        // Silence is not an error: no question, no notice, and the typed text survives.
        QTest::newRow("empty transcription") << QString() << false << QList<Message>{welcome()} << QStringLiteral("typed")
                                             << QString();
        // Only the start of the notice is given, because the failure's own details follow it.
        QTest::newRow("transcription fails") << QString() << true << QList<Message>{welcome()} << QStringLiteral("typed")
                                             << QStringLiteral("Voice not understood: ");
    }
    void voiceCommand()
    {
        QFETCH(QString, transcription);
        QFETCH(bool, fails);
        QFETCH(QString, notice);
        Chat chat;
        chat.backend->transcription = transcription;
        chat.backend->transcribeThrows = fails;
        chat.session->setInput(QStringLiteral("typed"));
        QSignalSpy notices(chat.session.get(), &ChatSession::notice);
        // The recording while it is transcribed: whether it exists, and its group and other permission bits.
        bool existed = false;
        // Starts at a value that cannot pass: if the callback never runs, the comparison with 0
        // fails instead of passing unnoticed.
        int sharedBits = -1;
        chat.backend->onTranscribe = [&] {
            // value(0) yields an empty path when nothing was recorded, so the checks fail in the
            // ordinary way instead of stopping the program.
            const QFileInfo file(chat.recorder->startedPaths.value(0));
            existed = file.exists();
            // In Qt's permission flags 0x0070 covers the group and 0x0007 everyone else, so a file
            // with mode 644 would give 0x0044 and fail the later check.
            sharedBits = int(file.permissions() & 0x0077);
        };

        // The first toggle starts a recording, the second stops it, transcribes it and sends the
        // text.
        chat.session->toggleVoiceInput();
        QVERIFY(chat.session->isRecording());
        const QString dir = chat.session->recordingsDir();
        QCOMPARE(chat.recorder->startedPaths, QStringList{dir + QStringLiteral("/ai_cmd_1700000000123.ogg")});
        QCOMPARE(QFileInfo(dir).permissions() & 0x0077, 0);  // no group or other bits: the folder is private
        chat.session->toggleVoiceInput();
        QVERIFY(!chat.session->isRecording());

        QCOMPARE(chat.backend->transcribed.size(), 1);
        // The upload carries the recorder's bytes under the fixed name "cmd.ogg"; the local name
        // with its time stamp is not passed on.
        QCOMPARE(chat.backend->transcribed.first(), qMakePair(QByteArray("OggS fake audio"), QStringLiteral("cmd.ogg")));
        QVERIFY(existed);
        // Checked on the file as well as on its folder, so the recording is private in its own
        // right.
        QCOMPARE(sharedBits, 0);
        QCOMPARE(chat.recordingsLeft(), QStringList());  // deleted once transcribed or failed
        QTEST(chat.messages(), "expected");
        QTEST(chat.session->input(), "inputAfter");
        QVERIFY(!chat.session->isLoading());
        if (notice.isEmpty()) {
            QCOMPARE(notices.count(), 0);
        } else {
            QCOMPARE(notices.count(), 1);
            QVERIFY2(notices.first().first().toString().startsWith(notice), qPrintable(notices.first().first().toString()));
        }
    }

    void voiceWithoutRecording()
    {
        {  // microphone refused: nothing at all
            Chat chat;
            chat.recorder->permission = false;
            QSignalSpy notices(chat.session.get(), &ChatSession::notice);
            chat.session->toggleVoiceInput();
            QVERIFY(!chat.session->isRecording());
            QVERIFY(chat.recorder->startedPaths.isEmpty());
            QCOMPARE(notices.count(), 0);
        }
        {  // the recorder fails: a log line, nothing shown
            Chat chat;
            chat.recorder->failStart = true;
            QSignalSpy notices(chat.session.get(), &ChatSession::notice);
            // Must be registered before the call that logs. QTest also fails the test if the
            // message never appears, so this line checks that the failure is logged.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[Assistant\\] Voice input error: no input$")));
            chat.session->toggleVoiceInput();
            QVERIFY(!chat.session->isRecording());
            QCOMPARE(notices.count(), 0);
        }
        {  // a stop that gives back no file sends nothing
            Chat chat;
            // The recorder starts as usual but hands back no path on stopping, so there is nothing
            // to read or to transcribe.
            chat.recorder->returnPath = false;
            chat.session->toggleVoiceInput();
            chat.session->toggleVoiceInput();
            QVERIFY(!chat.session->isRecording());
            QVERIFY(chat.backend->transcribed.isEmpty());
            QCOMPARE(chat.messages(), QList<Message>{welcome()});
        }
    }

    // Covers what is left behind when an earlier run ended before it could delete its recordings.
    void recordingsFolder()
    {
        QTemporaryDir tmp;
        const QString dir = tmp.filePath(QStringLiteral("voice"));
        ChatSession::prepareRecordingsDir(dir);
        for (const char *name : {"ai_cmd_1.ogg", "ai_cmd_2.ogv", "keep.txt"}) {
            QFile f(QDir(dir).filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // Both files beginning with "ai_cmd_" go, whatever their ending, and the unrelated one
        // stays; the result is the number removed.
        QCOMPARE(ChatSession::removeLeftoverRecordings(dir), 2);
        QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("keep.txt")});

        // A link planted where the folder belongs is not followed.
        const QString link = tmp.filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(dir, link));
        // Preparation refuses with an exception, so no recording can start in a folder reached
        // through the link.
        QVERIFY_THROWS_EXCEPTION(AudioRecorderError, ChatSession::prepareRecordingsDir(link));
        QCOMPARE(ChatSession::removeLeftoverRecordings(link), 0);
    }

    // Answers are cut into Markdown text and fenced code blocks, each block drawn on its own panel.
    void markdownParts_data()
    {
        using Part = ChatMarkdown::Part;
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QList<Part>>("parts");
        // A part lists, in order, whether it is code, its text, and the language named on the
        // fence, empty if there is none.
        QTest::newRow("text only") << QStringLiteral("# Hi\n\n- `a`") << QList<Part>{{false, QStringLiteral("# Hi\n\n- `a`"), {}}};
        // Blank lines next to the fences are dropped from the surrounding text, while the blank
        // line inside the code is kept.
        QTest::newRow("block between text")
            << QStringLiteral("Before:\n\n```cpp\nint x;\n\nint y;\n```\n\nAfter")
            << QList<Part>{{false, QStringLiteral("Before:"), {}}, {true, QStringLiteral("int x;\n\nint y;"), QStringLiteral("cpp")},
                           {false, QStringLiteral("After"), {}}};
        // A block ends only at a fence of the same character that is at least as long as the
        // opening one. Here four backticks opened it, so three backticks and the tildes remain
        // code.
        QTest::newRow("shorter or other fence inside")
            << QStringLiteral("````\n```\n~~~\n````")
            << QList<Part>{{true, QStringLiteral("```\n~~~"), {}}};
        // Up to three leading spaces are accepted, and the closing fence may be longer than the
        // opening one.
        QTest::newRow("indented closing fence") << QStringLiteral("~~~\nx\n   ~~~~\ny")
                                                << QList<Part>{{true, QStringLiteral("x"), {}}, {false, QStringLiteral("y"), {}}};
        // With four spaces the line counts as code and keeps its indentation; the block ends at
        // the next fence.
        QTest::newRow("four spaces do not close") << QStringLiteral("```\nx\n    ```\n```")
                                                  << QList<Part>{{true, QStringLiteral("x\n    ```"), {}}};
        // An answer cut off inside a block still shows its code, and no text is lost.
        QTest::newRow("unclosed runs to the end") << QStringLiteral("a\n```sh\nls") << QList<Part>{{false, QStringLiteral("a"), {}},
                                                                                              {true, QStringLiteral("ls"), QStringLiteral("sh")}};
        // An opening line of backticks may not contain more of them, so this stays a line of text.
        QTest::newRow("inline backticks are text") << QStringLiteral("``` not a fence ``` here")
                                                   << QList<Part>{{false, QStringLiteral("``` not a fence ``` here"), {}}};
    }
    void markdownParts()
    {
        QFETCH(QString, markdown);
        QTEST(ChatMarkdown::split(markdown), "parts");
    }

    void saveAnswerAsNote_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("title");
        // Heading marks, bold marks and backticks are stripped, and only the first line with text
        // is used.
        QTest::newRow("heading") << QStringLiteral("## **Plan** for `today`\n\n- one") << QStringLiteral("Plan for today");
        // The code block is skipped as a whole, and the list number in front of the following line
        // is removed.
        QTest::newRow("code first") << QStringLiteral("```cpp\nint x;\n```\n1. Then this") << QStringLiteral("Then this");
        // The line has 100 characters; the title keeps twelve words, 59 characters, and the
        // ellipsis makes it 60.
        QTest::newRow("long line") << QStringLiteral("word ").repeated(20) << QStringLiteral("word ").repeated(12).trimmed() + QStringLiteral("…");
        // With nothing but an empty code block there is no line to take, so a fixed text serves as
        // the title.
        QTest::newRow("no text") << QStringLiteral("```\n```") << S::of().aiLab();
    }
    void saveAnswerAsNote()
    {
        QFETCH(QString, answer);
        QFETCH(QString, title);
        QCOMPARE(ChatSession::noteTitleFor(answer), title);

        Chat chat;
        QSignalSpy notices(chat.session.get(), &ChatSession::notice);
        // Row 0 is the welcome message, so an assistant message can be saved without asking a
        // question first. The row's answer text is used only for the title check above.
        chat.session->saveAsNote(0);
        QCOMPARE(chat.backend->added.size(), 1);
        QCOMPARE(chat.backend->added.first().content, S::of().aiWelcomeMessage());
        // takeFirst() also empties the spy, so the next check sees only the notice of the second
        // attempt.
        QCOMPARE(notices.takeFirst().first().toString(), S::of().answerSavedAsNote());
        chat.backend->addThrows = true;
        chat.session->saveAsNote(0);
        QCOMPARE(notices.takeFirst().first().toString(), S::of().errorOccurred() + QStringLiteral(": disk full"));
    }
};

// A core application is enough here: it supplies the event loop that the waiting checks need, and
// no window is opened.
QTEST_GUILESS_MAIN(TestChatSession)
#include "test_ui_chat_session.moc"
