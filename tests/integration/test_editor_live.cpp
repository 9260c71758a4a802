// Two editors on two devices of one account, against the stand-in server and its hub over loopback: what
// one types reaches the other within the live tick, presence counts both, leaving is seen, and the text
// typed on leaving reaches the server.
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

    // An editor with a fast live tick; autosave far away so only the tick carries the text.
    std::unique_ptr<EditorSession> openEditor(std::optional<qint64> id)
    {
        auto editor = std::make_unique<EditorSession>();
        editor->setTiming({.autoSaveDelay = 60s, .liveSyncInterval = 50ms});
        editor->open(std::make_shared<ControllerBackend>(&notes, &api), id);
        return editor;
    }
};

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
};

QTEST_GUILESS_MAIN(TestEditorLive)
#include "test_editor_live.moc"
