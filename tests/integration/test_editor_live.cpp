// Two editors on two devices of one account, against the stand-in server and its hub over loopback: what
// one types reaches the other within the live tick, presence counts both, leaving is seen, the text typed
// on leaving reaches the server, and two people typing into one paragraph at once both keep every word.
#include "notes_fixtures.h"
#include "ui/editor/editor_backend.h"
#include "ui/editor/editor_session.h"
#include "platform/desktop_notifier.h"
#include "services/api_service.h"
#include "services/notification_service.h"
#include "services/sync_service.h"
#include "state/notes_controller.h"

#include "dev_server.h"
#include "test_support.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

using namespace tavrix;
using namespace std::chrono_literals;

namespace {


// A base, so the hub exists before the controller that uses it.
struct HubConnection
{
    explicit HubConnection(const QString &baseUrl) : hub(baseUrl) {}
    SyncService hub;
};

// One signed-in device with its hub connection and notes controller.
struct Device : HubConnection, test::SignedInNotes
{
    Device(test::DevServer &server, const test::DevServer::Account &account)
        : HubConnection(server.baseUrl()), SignedInNotes(server, account, &hub)
    {
        notes.setupSync(account.token);
    }
    ~Device() { notes.stopSync(); }

    // An editor with a fast live tick; by default autosave far away so only the tick carries the text.
    std::unique_ptr<EditorSession> openEditor(std::optional<qint64> id, std::chrono::milliseconds autoSave = 60s,
                                              std::chrono::milliseconds tick = 50ms)
    {
        auto editor = std::make_unique<EditorSession>();
        editor->setTiming({.autoSaveDelay = autoSave, .liveSyncInterval = tick});
        editor->open(std::make_shared<ControllerBackend>(&notes, &api), id);
        return editor;
    }
};

// Someone typing words one key at a time where the editor's cursor is.
struct Typist
{
    EditorSession *editor;
    QStringList words;
    qsizetype word = 0, key = 0;

    bool done() const { return word == words.size(); }
    void typeKey()
    {
        const QString piece = QLatin1Char(' ') + words[word];
        const int at = std::clamp(editor->cursorPosition(), 0, int(editor->content().size()));
        QString text = editor->content();
        text.insert(at, piece[key]);
        editor->setContent(text);
        editor->setCursorPosition(at + 1);
        if (++key == piece.size()) {
            key = 0;
            ++word;
        }
    }
};

QStringList wordsOf(const QString &text)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return text.split(space, Qt::SkipEmptyParts);
}

} // namespace

class TestEditorLive : public QObject
{
    Q_OBJECT

    test::DevServer m_server;

private slots:
    void initTestCase() { QVERIFY(m_server.start()); }

    void twoEditorsSeeEachOther()
    {
        test::TempProfile profile;
        const auto first = m_server.createUser(QStringLiteral("editor-live"));
        QVERIFY(!first.token.isEmpty());
        const auto second = m_server.signIn(first.username, first.password, QStringLiteral("TN-EDITOR-DEVICE-0002"),
                                            QStringLiteral("Second PC"));
        QVERIFY(!second.token.isEmpty());
        Device a(m_server, first);
        Device b(m_server, second);
        QTRY_VERIFY_WITH_TIMEOUT(a.hub.isConnected() && b.hub.isConnected(), 5000);

        // A writes a new note; its first save creates it and opens the live session.
        auto editorA = a.openEditor(std::nullopt);
        editorA->setTitle(QStringLiteral("Shared plan"));
        editorA->setContent(QStringLiteral("v1"));
        test::run(editorA->saveNote(true));
        QVERIFY(!editorA->isNew());
        const qint64 id = editorA->note()->id;
        QVERIFY(id > 0);

        test::run(b.notes.refresh());
        QVERIFY(b.notes.noteById(id));
        auto editorB = b.openEditor(id);
        QCOMPARE(editorB->content(), QStringLiteral("v1"));

        // Presence: each editor sees both devices in the note.
        QTRY_COMPARE_WITH_TIMEOUT(editorA->activeUsers().size(), 2, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(editorB->activeUsers().size(), 2, 5000);

        // Typing on A appears on B at the next tick, and the other way round.
        editorB->setCursorPosition(2);
        editorA->setContent(QStringLiteral("v1, typed on A"));
        QTRY_COMPARE_WITH_TIMEOUT(editorB->content(), QStringLiteral("v1, typed on A"), 5000);
        QCOMPARE(editorB->cursorPosition(), 2);
        editorB->setContent(QStringLiteral("v1, typed on A, answered on B"));
        QTRY_COMPARE_WITH_TIMEOUT(editorA->content(), QStringLiteral("v1, typed on A, answered on B"), 5000);

        // B leaves with its text unsaved: it is saved, and A sees one device fewer.
        editorB->setTitle(QStringLiteral("Shared plan, renamed on B"));
        editorB->close();
        QTRY_COMPARE_WITH_TIMEOUT(editorA->activeUsers().size(), 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(a.notes.noteById(id)->title, QStringLiteral("Shared plan, renamed on B"), 5000);
        const auto stored = m_server.request("GET", QStringLiteral("/notes?limit=200"), {}, test::DevServer::auth(first));
        bool found = false;
        for (const QCborValue &v : stored.json.toArray()) {
            const QCborMap n = v.toMap();
            if (n.value(QStringLiteral("id")).toInteger() == id) {
                found = true;
                QCOMPARE(n.value(QStringLiteral("content")).toString(), QStringLiteral("v1, typed on A, answered on B"));
            }
        }
        QVERIFY(found);
        editorA->close();
    }

    void typingAtOnceKeepsEveryWord_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<bool>("samePlace");
        QTest::addColumn<int>("tickMs");
        QTest::addColumn<int>("autoSaveMs");
        QTest::newRow("at one place") << 7u << true << 50 << 400;
        QTest::newRow("at two places of one paragraph") << 11u << false << 50 << 400;
        QTest::newRow("at one place, other timing") << 23u << true << 50 << 400;
    }

    void typingAtOnceKeepsEveryWord()
    {
        QFETCH(quint32, seed);
        QFETCH(bool, samePlace);
        QFETCH(int, tickMs);
        QFETCH(int, autoSaveMs);
        const std::chrono::milliseconds tick(tickMs), autoSave(autoSaveMs);
        test::TempProfile profile;
        const auto first = m_server.createUser(QStringLiteral("editor-typing-%1-%2").arg(seed).arg(tickMs));
        QVERIFY(!first.token.isEmpty());
        const auto second = m_server.signIn(first.username, first.password, QStringLiteral("TN-TYPING-DEVICE-0002"),
                                            QStringLiteral("Second PC"));
        QVERIFY(!second.token.isEmpty());
        Device a(m_server, first);
        Device b(m_server, second);
        QTRY_VERIFY_WITH_TIMEOUT(a.hub.isConnected() && b.hub.isConnected(), 5000);

        // Autosaves too, so saved notes reach the other device (and its open editor) while both type.
        auto editorA = a.openEditor(std::nullopt, autoSave, tick);
        editorA->setTitle(QStringLiteral("Minutes"));
        const QString start = QStringLiteral("We met and agreed. Then we left.");
        editorA->setContent(start);
        test::run(editorA->saveNote(true));
        const qint64 id = editorA->note()->id;
        test::run(b.notes.refresh());
        auto editorB = b.openEditor(id, autoSave, tick);
        QTRY_COMPARE_WITH_TIMEOUT(editorB->activeUsers().size(), 2, 5000);

        // Both type into the one paragraph: at its end, or one of them after its first sentence.
        editorA->setCursorPosition(int(start.size()));
        editorB->setCursorPosition(samePlace ? int(start.size()) : int(start.indexOf(u'.') + 1));
        Typist typists[] = {{editorA.get(), {}}, {editorB.get(), {}}};
        for (int i = 0; i < 25; ++i) {
            typists[0].words << QStringLiteral("alpha%1").arg(i);
            typists[1].words << QStringLiteral("bravo%1").arg(i);
        }
        QRandomGenerator rng(seed);
        while (!typists[0].done() || !typists[1].done()) {
            Typist &t = typists[0].done() ? typists[1] : typists[1].done() ? typists[0] : typists[rng.bounded(2)];
            t.typeKey();
            // Mostly quick keys, now and then a pause long enough for an autosave.
            QTest::qWait(rng.bounded(100) < 3 ? 450 : int(rng.bounded(1, 30)));
        }

        // Within 3 s (and two ticks) after typing stops both editors hold the same text, with every word
        // typed on either.
        QTRY_VERIFY2_WITH_TIMEOUT(editorA->content() == editorB->content(),
                                  qPrintable(editorA->content() + QStringLiteral("\n  differs from\n") + editorB->content()),
                                  3000 + 2 * tickMs);
        const QStringList merged = wordsOf(editorA->content());
        for (const QString &w : wordsOf(start) + typists[0].words + typists[1].words)
            QVERIFY2(merged.contains(w), qPrintable(w + QStringLiteral(" lost: ") + editorA->content()));
        // The autosaves leave the same text on the server.
        QTRY_COMPARE_WITH_TIMEOUT(test::serverNote(m_server, first, id).value(QStringLiteral("content")).toString(),
                                  editorA->content(), 5000 + autoSaveMs);
        QCOMPARE(editorB->content(), editorA->content());
        editorA->close();
        editorB->close();
    }
};

QTEST_GUILESS_MAIN(TestEditorLive)
#include "test_editor_live.moc"
