// Note history on screen, over a real store and a notes controller on the stand-in server: the line
// comparison, the versions model (rows, summaries, texts, the comparison with the current text, restore
// sent or queued offline), the trash page's deleted notes restored as new ones, and the editor's sheet
// opened with Ctrl+H and restoring into the editor. With TAVRIX_HISTORY_SHOTS set to a folder the sheet
// is also saved there in light, dark and Arabic.
#include "notes_fixtures.h"
#include "screen_tests.h"

#include "app_fonts.h"
#include "cache/note_history.h"
#include "cache/sync_queue.h"
#include "l10n/app_strings.h"
#include "ui/collections/deleted_history_model.h"
#include "ui/editor/note_history_model.h"

#include <QAccessible>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Each test signs in as a new user on one server shared by the whole run and starts from a note
// with three seeded versions. The model tests feed m_notes straight to the history models. The
// screen tests call show(), which builds an engine and a window from the QML text below, and then
// reach items by object name through item(). Versions are addressed by row, newest first, so the
// expectations on rows 0 to 2 rest on what makeNote() recorded. QML and models hold plain pointers
// into the signed-in device, so cleanup() takes the window and the engine down before it.
Q_IMPORT_QML_PLUGIN(TavrixNotesPlugin)

using namespace tavrix;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(QList<tavrix::DiffLine>)

namespace {

// A loopback port where no server is expected, so requests fail without leaving the machine.
// Pointing the api here takes only the client offline: m_server keeps running and can still be
// asked what it holds.
const QString kOffline = QStringLiteral("http://127.0.0.1:9");
// Differs from the test device's own id, so a row that showed the wrong device would be noticed;
// DeviceRole is expected to hand it back unchanged.
const QString kPhone = QStringLiteral("TN-PHONE1-PHONE2-PHON");

// The Loader stays inactive until onCompleted has set the theme and the language, so the page is
// created with both already in place. Both pages carry the object name "page", which lets show()
// wait for either in the same way.
const char *kWindow = R"(
import QtQuick
import QtQuick.Controls
import TavrixNotes

ApplicationWindow {
    property QtObject controller
    property QtObject service
    property var shownNoteId
    property bool darkTheme: false
    property string language: "en"
    property string which: "editor"
    width: 1100
    height: 760
    visible: true
    color: Theme.background
    LayoutMirroring.enabled: S.rightToLeft
    LayoutMirroring.childrenInherit: true
    Component.onCompleted: {
        Theme.dark = darkTheme
        S.languageCode = language
        loader.active = true
    }
    Loader {
        id: loader
        active: false
        anchors.fill: parent
        sourceComponent: which === "trash" ? trash : editor
    }
    Component {
        id: editor
        NoteEditorPage { objectName: "page"; notesController: controller; api: service; noteId: shownNoteId }
    }
    Component {
        id: trash
        TrashPage { objectName: "page"; notesController: controller }
    }
}
)";

// Writes a comparison as one character per line, using the kind as an index into "=-+~". The
// string must therefore follow the order of the enum: unchanged, removed, added, gap. Changing b
// to B between a and c gives "=-+=".
QString kinds(const QList<DiffLine> &lines)
{
    QString out;
    for (const DiffLine &l : lines)
        out += QLatin1Char("=-+~"[l.kind]);
    return out;
}

} // namespace

// Members are destroyed from the bottom up, so even without cleanup() the window goes first, then
// the engine, the device and the server. Keep that order when adding fields.
class TestNoteHistoryQml : public QObject
{
    Q_OBJECT

    test::DevServer m_server;
    test::DevServer::Account m_account;
    std::unique_ptr<test::SignedInNotes> m_device;
    // Points into m_device and is not owned; it is valid only from init() until cleanup() resets
    // the device.
    NotesController *m_notes = nullptr;
    qint64 m_id = 0;
    DateTime m_t;  // the first recorded version's time
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;

    // A note on the server ("Plan": "one\ntwo\nthree\nfour") with three versions recorded after the
    // controller's own: a local save with the first line only, one received from the phone with four lines,
    // and the text before an assistant rewrite (other title, a line changed). Newest first they are
    // "before assistant", "received", "saved here".
    void makeNote()
    {
        const auto made = test::await(m_notes->addNote(test::draft(QStringLiteral("Plan"), QStringLiteral("one\ntwo\nthree\nfour"))));
        QVERIFY(made);
        m_id = made->id;
        NoteHistory history;
        // One hour ahead, 3600 × 1,000,000 microseconds, so the seeded versions are dated after
        // anything the controller stored while adding the note.
        m_t = DateTime::nowUtc().addMicroseconds(3600LL * 1'000'000);
        const QString self = *m_device->api.deviceId();
        // The 60LL makes the product 64-bit. Twenty minutes is 1,200,000,000 microseconds, which a
        // 32-bit int would still hold, but 36 minutes would overflow it.
        const auto at = [&](int minutes) { return m_t.addMicroseconds(minutes * 60LL * 1'000'000); };
        // Each outcome is checked because a version that was not stored as a row of its own would
        // shift the row numbers the tests use; the failure then shows here and not in a later
        // comparison.
        QCOMPARE(history.record(m_id, QStringLiteral("Plan"), QStringLiteral("one"), VersionSource::localSave, self, at(0)).outcome,
                 NoteHistory::Outcome::added);
        QCOMPARE(history.record(m_id, QStringLiteral("Plan"), QStringLiteral("one\ntwo\nthree\nfour"), VersionSource::received,
                                kPhone, at(10)).outcome,
                 NoteHistory::Outcome::added);
        QCOMPARE(history.record(m_id, QStringLiteral("Plan draft"), QStringLiteral("one\n2\nthree\nfour"),
                                VersionSource::beforeAssistant, self, at(20)).outcome,
                 NoteHistory::Outcome::added);
    }

    // Gives null while no such item is shown. Pages, list rows and comparison lines appear some
    // time after the action that causes them, so callers wait with QTRY_VERIFY before using the
    // pointer.
    QQuickItem *item(const QString &name) const { return test::findShown(test::windowRoot(m_window.get()), name); }
    // Scene coordinates are the window's own coordinates in a QQuickWindow, which is what
    // QTest::mouseClick expects. The item must not be null.
    QPoint centre(QQuickItem *it) const { return it->mapToScene(QPointF(it->width() / 2, it->height() / 2)).toPoint(); }
    void click(QQuickItem *it) { QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centre(it)); }

    // Replaces the window and the engine, so item pointers taken before a call are dead after it.
    // It returns once the page is shown, but the note may still be loading; openEditorSheet()
    // waits for that.
    void show(const QString &which, bool dark = false, const QString &language = QStringLiteral("en"))
    {
        // The old window goes before its engine is replaced, because its bindings run in that
        // engine.
        m_window.reset();
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(m_engine.get());
        // The QML comes from memory, so the URL names no real file; it serves as the base for
        // relative lookups and as the place shown in error messages.
        component.setData(kWindow, QUrl(QStringLiteral("qrc:/test/Window.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        // Initial properties are set before onCompleted runs, which is why the handler can already
        // read darkTheme and language. Properties assigned after creation would come too late for
        // the first load.
        QObject *root = component.createWithInitialProperties(
            {{QStringLiteral("controller"), QVariant::fromValue<QObject *>(m_notes)},
             {QStringLiteral("service"), QVariant::fromValue<QObject *>(&m_device->api)},
             {QStringLiteral("shownNoteId"), m_id},
             {QStringLiteral("darkTheme"), dark},
             {QStringLiteral("language"), language},
             {QStringLiteral("which"), which}});
        QVERIFY2(root, qPrintable(component.errorString()));
        m_window.reset(qobject_cast<QQuickWindow *>(root));
        // Key presses and active focus need an active window; without this the Ctrl+H and Escape
        // steps could go nowhere.
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QTRY_VERIFY(item(QStringLiteral("page")) != nullptr);
    }

    // Needs show() with the editor first. Returns the row of version 2, the seeded one with the
    // text "one", or null if it never appeared.
    QQuickItem *openEditorSheet()
    {
        QObject *session = qvariant_cast<QObject *>(item(QStringLiteral("page"))->property("session"));
        // The QtTest check macros leave with a plain return, which a function returning a pointer
        // cannot have, so each sits in a void lambda. A failed check is recorded but does not stop
        // this function, hence the extra null test on the sheet further down.
        [&] { QTRY_VERIFY(session->property("isOpen").toBool()); }();
        // The sheet compares versions with the editor's text, so the note must be loaded before
        // the shortcut is pressed.
        [&] { QTRY_COMPARE(session->property("content").toString(), u"one\ntwo\nthree\nfour"_qs); }();
        // Typing in the content, as the user would be.
        QQuickItem *content = item(QStringLiteral("contentArea"));
        content->forceActiveFocus();
        [&] { QTRY_VERIFY(content->hasActiveFocus()); }();
        QTest::keyClick(m_window.get(), Qt::Key_H, Qt::ControlModifier);
        QObject *sheet = m_window->findChild<QObject *>(QStringLiteral("historySheet"));
        [&] { QVERIFY(sheet); }();
        // Opened: the sheet has slid in.
        [&] { QTRY_VERIFY(sheet && sheet->property("opened").toBool()); }();
        QQuickItem *row = nullptr;
        [&] { QTRY_VERIFY((row = item(QStringLiteral("version_2"))) != nullptr); }();
        return row;
    }

    // Reads the name that assistive tools are given, not the visible text; empty when the item has
    // no accessible interface.
    static QString accessibleName(QQuickItem *it)
    {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(it);
        return iface ? iface->text(QAccessible::Name) : QString();
    }

    void saveShot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("TAVRIX_HISTORY_SHOTS");
        if (dir.isEmpty())
            return;
        QTest::qWait(400);  // the sheet's opening transition
        // The folder must already exist: saving does not create it, and a failed save fails the
        // test.
        QVERIFY(m_window->grabWindow().save(QDir(dir).filePath(name)));
    }

private slots:
    void initTestCase()
    {
        test::prepareScreenTests();
        loadAppFonts();
        S::setLanguage(QStringLiteral("en"));
        QVERIFY(m_server.start());
    }

    void init()
    {
        // Runs before each test and also before each row of a data table. The server is normally
        // still up from initTestCase() and is started again only if it has stopped.
        if (!m_server.isRunning())
            QVERIFY(m_server.start());
        // Static, so the count goes on across tests and gives history1, history2 and so on. A
        // separate user keeps notes from one test out of the next on the shared server.
        static int n = 0;
        m_account = m_server.createUser(QStringLiteral("history%1").arg(++n));
        QVERIFY(!m_account.token.isEmpty());
        m_device = std::make_unique<test::SignedInNotes>(m_server, m_account);
        m_notes = &m_device->notes;
        makeNote();
    }

    void cleanup()
    {
        m_window.reset();
        m_engine.reset();
        m_device.reset();
        // A failed check leaves a test at once, possibly while the language is Arabic, so English
        // is put back here as well as in the tests.
        S::setLanguage(QStringLiteral("en"));
    }

    // The expected kinds use the alphabet of kinds(). In the folded row, nine lines with the fifth
    // changed become eight entries: a gap for 1 and 2, then 3, 4, the old and new fifth line, 6,
    // 7, and a gap for 8 and 9. A gap has an empty text.
    void lineDiffMarksRemovedAndAddedLines_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("kinds");
        QTest::addColumn<QStringList>("texts");
        // Equal texts give no entries at all, not a list of unchanged lines, so an empty result
        // means "no difference".
        QTest::newRow("same") << "a\nb" << "a\nb" << "" << QStringList{};
        QTest::newRow("replaced") << "a\nb\nc" << "a\nB\nc" << "=-+=" << QStringList{"a", "b", "B", "c"};
        QTest::newRow("added at the end") << "a" << "a\nb" << "=+" << QStringList{"a", "b"};
        // An empty text counts as one empty line, so filling it shows that line removed and "x"
        // added.
        QTest::newRow("from empty") << "" << "x" << "-+" << QStringList{"", "x"};
        // Unchanged lines beyond two of a change fold into one gap on each side.
        QTest::newRow("folded") << "1\n2\n3\n4\n5\n6\n7\n8\n9" << "1\n2\n3\n4\nfive\n6\n7\n8\n9"
                                << "~==-+==~" << QStringList{"", "3", "4", "5", "five", "6", "7", ""};
    }

    void lineDiffMarksRemovedAndAddedLines()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, kinds);
        QFETCH(QStringList, texts);
        const QList<DiffLine> lines = lineDiff(before, after);
        // The global qualifier is needed because the fetched column named kinds hides the
        // function.
        QCOMPARE(::kinds(lines), kinds);
        QStringList got;
        for (const DiffLine &l : lines)
            got << l.text;
        QCOMPARE(got, texts);
    }

    // Rows newest first with their labels and summaries; texts and the comparison with the current text.
    void modelListsTheVersions()
    {
        NoteHistoryModel model;
        // Created before the controller and the note id are set, so that the change they cause is
        // counted.
        QSignalSpy counted(&model, &NoteHistoryModel::countChanged);
        model.setNotesController(m_notes);
        model.setNoteIdValue(QVariant(m_id));
        QVERIFY(counted.count() >= 1);
        QVERIFY(model.rowCount() >= 3);  // and whatever the controller kept of its own saves, older
        const auto at = [&](int row, NoteHistoryModel::Role role) { return model.data(model.index(row), role); };
        struct Row { QString source, device, summary, changedLine; };
        const QString self = *m_device->api.deviceId();
        // Word counts compare a version with the next older one: "two" became "2", giving +1 / −1,
        // and "one" grew by three words, giving +3 / −0. The title's extra word "draft" is not
        // counted. The changed line is the first that differs, "two" in the second row. The sign
        // is the true minus character, not a hyphen.
        const QList<Row> rows = {
            {u"Before the assistant"_qs, self, u"+1 / −1 words"_qs, u"2"_qs},
            {u"Received"_qs, kPhone, u"+3 / −0 words"_qs, u"two"_qs},
            {u"Saved on this device"_qs, self, {}, {}},
        };
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(at(i, NoteHistoryModel::SourceLabelRole).toString(), rows[i].source);
            QCOMPARE(at(i, NoteHistoryModel::DeviceRole).toString(), rows[i].device);
            // An empty expectation means "not checked": the third row is compared with whatever
            // the controller stored before it, which this test does not fix.
            if (!rows[i].summary.isEmpty())
                QCOMPARE(at(i, NoteHistoryModel::SummaryRole).toString(), rows[i].summary);
            if (!rows[i].changedLine.isEmpty())
                QCOMPARE(at(i, NoteHistoryModel::ChangedLineRole).toString(), rows[i].changedLine);
            QVERIFY(at(i, NoteHistoryModel::ReadableRole).toBool());
        }
        QCOMPARE(model.textOf(1), u"one\ntwo\nthree\nfour"_qs);
        QCOMPARE(model.titleOf(0), u"Plan draft"_qs);
        // Rows past the end or below zero answer with empty results, so a view holding an outdated
        // row number gets nothing rather than a wrong version.
        QVERIFY(model.textOf(99).isEmpty());
        QVERIFY(model.diffOf(-1, u"Plan"_qs, u"x"_qs).isEmpty());

        // The time in the locale's format, in the language's digits.
        const QString english = at(0, NoteHistoryModel::TimeTextRole).toString();
        QVERIFY2(english.contains(QString::number(m_t.toLocal().toQDateTime().date().year())), qPrintable(english));
        // The same model answers in the new language without being filled again, so labels and
        // times must be worked out when they are asked for.
        S::setLanguage(QStringLiteral("ar"));
        const QString arabic = at(0, NoteHistoryModel::TimeTextRole).toString();
        QVERIFY2(arabic.contains(QChar(0x0662)), qPrintable(arabic));  // Arabic-Indic 2 of the year
        QCOMPARE(at(1, NoteHistoryModel::SourceLabelRole).toString(), u"مستلمة"_qs);
        S::setLanguage(QStringLiteral("en"));

        // Against the current text: the title's change first, then the lines.
        const QVariantList diff = model.diffOf(0, u"Plan"_qs, u"one\ntwo\nthree\nfour"_qs);
        QStringList shown;
        for (const QVariant &v : diff) {
            const auto row = v.value<DiffRow>();
            shown << row.kind + u':' + row.text + (row.title ? u"(title)"_qs : QString());
        }
        QCOMPARE(shown, (QStringList{u"removed:Plan draft(title)"_qs, u"added:Plan(title)"_qs, u"same:one"_qs,
                                     u"removed:2"_qs, u"added:two"_qs, u"same:three"_qs, u"same:four"_qs}));
        // Version 1 equals the current title and text, so not even a title row is returned.
        QVERIFY(model.diffOf(1, u"Plan"_qs, u"one\ntwo\nthree\nfour"_qs).isEmpty());

        // A new note (no id) has none.
        model.setNoteIdValue(QVariant());
        QCOMPARE(model.rowCount(), 0);
    }

    // The cases fix an order of precedence: damage comes before everything, word counts come
    // before a title change, and the title is mentioned only when both counts are zero.
    void wordsSummaryOfAVersion_data()
    {
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("removed");
        QTest::addColumn<bool>("titleChanged");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("summary");
        QTest::newRow("words") << 12 << 3 << false << true << u"+12 / −3 words"_qs;
        QTest::newRow("words and title") << 0 << 1 << true << true << u"+0 / −1 words"_qs;
        QTest::newRow("title only") << 0 << 0 << true << true << u"Title changed"_qs;
        QTest::newRow("nothing") << 0 << 0 << false << true << u"No words changed"_qs;
        QTest::newRow("damaged") << 0 << 0 << false << false << u"This version's stored text is damaged"_qs;
    }

    void wordsSummaryOfAVersion()
    {
        QFETCH(int, added);
        QFETCH(int, removed);
        QFETCH(bool, titleChanged);
        QFETCH(bool, readable);
        QFETCH(QString, summary);
        NoteVersion v;
        v.wordsAdded = added;
        v.wordsRemoved = removed;
        v.titleChanged = titleChanged;
        v.readable = readable;
        QCOMPARE(NoteHistoryModel::summaryOf(v), summary);
    }

    // Offline the restore is queued as an update of the note, and the server gets it once back online.
    void restoreGoesThroughTheUpdateQueue()
    {
        // The note already exists on the server at this point; only what follows happens offline.
        m_device->api.setBaseUrl(kOffline);
        NoteHistoryModel model;
        model.setNotesController(m_notes);
        model.setNoteId(m_id);
        QSignalSpy restored(&model, &NoteHistoryModel::restored);
        QSignalSpy failed(&model, &NoteHistoryModel::restoreFailed);
        // The row number holds only for this call: the restore records a version of its own, which
        // moves the older ones down by one.
        model.restore(2);  // "one"
        QTRY_COMPARE(restored.count(), 1);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(restored.at(0).at(0).toString(), u"Plan"_qs);
        QCOMPARE(restored.at(0).at(1).toString(), u"one"_qs);
        QCOMPARE(m_notes->noteById(m_id)->content, u"one"_qs);
        // The restored text is the newest version, marked as a restore.
        QCOMPARE(model.data(model.index(0), NoteHistoryModel::SourceLabelRole).toString(), u"Restored from an earlier version"_qs);
        // The seeded versions are dated 60 to 80 minutes ahead of the clock, yet the restored text
        // is expected above them in row 0.
        QCOMPARE(model.textOf(0), u"one"_qs);
        const QList<SyncOp> queue = SyncQueue::readAll();
        // Looks for the matching update among all queued operations, without assuming that it is
        // the only one or where it stands.
        const bool queued = std::any_of(queue.cbegin(), queue.cend(), [&](const SyncOp &op) {
            return op.type == SyncOpType::update && op.targetId() == m_id && op.content == u"one"_qs;
        });
        QVERIFY(queued);
        // The server must still have the old text here; otherwise the later check for "one" would
        // not prove that the queue delivered it.
        QCOMPARE(test::serverNote(m_server, m_account, m_id).value(u"content"_qs).toString(), u"one\ntwo\nthree\nfour"_qs);

        m_device->api.setBaseUrl(m_server.baseUrl());
        test::await(m_notes->syncNow());
        QTRY_COMPARE(test::serverNote(m_server, m_account, m_id).value(u"content"_qs).toString(), u"one"_qs);

        // An unknown row restores nothing and says why.
        model.restore(42);
        // Checked without waiting, so the refusal has to be signalled before restore() returns.
        // The unchanged restored count shows that it was not also reported as a success.
        QCOMPARE(failed.count(), 1);
        QCOMPARE(restored.count(), 1);
    }

    // A note deleted for good whose versions are kept comes back as a new note with its last text.
    void deletedNoteComesBackAsANewNote()
    {
        NoteHistory().forgetNote(m_id, DateTime::nowUtc());
        QVERIFY(test::await(m_notes->permanentlyDelete(m_id)));
        DeletedHistoryModel model;
        model.setNotesController(m_notes);
        QTRY_COMPARE(model.rowCount(), 1);
        QCOMPARE(model.data(model.index(0), DeletedHistoryModel::NoteIdRole).toLongLong(), m_id);
        // The title is that of the newest version, "Plan draft", not "Plan" as the note was last
        // called. The restored text below follows the same version.
        QCOMPARE(model.data(model.index(0), DeletedHistoryModel::TitleRole).toString(), u"Plan draft"_qs);
        QVERIFY(model.data(model.index(0), DeletedHistoryModel::KeptUntilTextRole).toString().startsWith(u"Versions kept until "));

        QSignalSpy done(&model, &DeletedHistoryModel::restoredAsNew);
        model.restoreAsNew(0);
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(done.at(0).at(0).toBool(), true);
        const QList<Note> notes = m_notes->notes();
        // Finding it by title is enough, since the deleted note was called "Plan" and the user is
        // new to this test.
        const auto made = std::find_if(notes.cbegin(), notes.cend(), [](const Note &n) { return n.title == u"Plan draft"; });
        QVERIFY(made != notes.cend());
        QVERIFY(made->id != m_id);
        QCOMPARE(made->content, u"one\n2\nthree\nfour"_qs);
        QCOMPARE(test::serverNote(m_server, m_account, made->id).value(u"content"_qs).toString(), u"one\n2\nthree\nfour"_qs);
    }

    // The trash page lists it and its button restores it.
    void trashPageRestoresAsNewNote()
    {
        NoteHistory().forgetNote(m_id, DateTime::nowUtc());
        QVERIFY(test::await(m_notes->permanentlyDelete(m_id)));
        show(u"trash"_qs);
        QQuickItem *button = nullptr;
        QTRY_VERIFY((button = item(QStringLiteral("restoreAsNew_0"))) != nullptr);
        QCOMPARE(item(QStringLiteral("deletedWithHistoryTitle"))->property("text").toString(), u"Deleted notes with history"_qs);
        // The name includes the note's title, so that a screen reader user can tell the buttons of
        // several deleted notes apart.
        QCOMPARE(accessibleName(button), u"Restore as new note: Plan draft"_qs);
        // Taken before the click, because the new note may arrive at any moment afterwards.
        const int before = int(m_notes->notes().size());
        click(button);
        QTRY_COMPARE(int(m_notes->notes().size()), before + 1);
        QTRY_COMPARE(item(QStringLiteral("notice"))->property("text").toString(), u"Restored as a new note"_qs);
    }

    // Ctrl+H in the editor opens the sheet; a chosen version shows its lines against the editor's text, and
    // Restore closes the sheet and puts the text into the editor.
    void editorSheetRestoresIntoTheEditor()
    {
        show(u"editor"_qs);
        QQuickItem *oldest = openEditorSheet();
        QVERIFY(oldest);
        QObject *sheet = m_window->findChild<QObject *>(QStringLiteral("historySheet"));
        QVERIFY(sheet && sheet->property("visible").toBool());
        QVERIFY(item(QStringLiteral("historyButton")));
        QCOMPARE(accessibleName(item(QStringLiteral("historyButton"))), u"Note history"_qs);
        QCOMPARE(accessibleName(item(QStringLiteral("restoreVersionButton"))), u"Restore"_qs);
        saveShot(u"history_sheet_light.png"_qs);

        click(oldest);
        QTRY_VERIFY(item(QStringLiteral("diff_added")) != nullptr);
        QQuickItem *diffView = item(QStringLiteral("diffView"));
        QCOMPARE(diffView->property("count").toInt(), 4);  // "one" kept, "two" "three" "four" added since

        click(item(QStringLiteral("restoreVersionButton")));
        QTRY_VERIFY(!sheet->property("visible").toBool());
        // The text is followed through three places: the editor's field, then the controller's
        // note, then the server. The last two are polled because saving goes on after the sheet
        // has closed.
        QTRY_COMPARE(item(QStringLiteral("contentArea"))->property("text").toString(), u"one"_qs);
        QCOMPARE(item(QStringLiteral("titleField"))->property("text").toString(), u"Plan"_qs);
        QTRY_COMPARE(m_notes->noteById(m_id)->content, u"one"_qs);
        QTRY_COMPARE(test::serverNote(m_server, m_account, m_id).value(u"content"_qs).toString(), u"one"_qs);
    }

    // The sheet draws its own opaque panel over a dim of the whole window, Escape closes it and leaves the
    // editor open; it mirrors in Arabic and stacks in a narrow window. With TAVRIX_HISTORY_SHOTS set, the
    // dark and Arabic looks are saved for the docs.
    void sheetLooksAndLayout()
    {
        show(u"editor"_qs);
        // Taken before the sheet opens, as the reference for how much the dim darkens the window.
        const QImage closed = m_window->grabWindow();
        openEditorSheet();
        QTest::qWait(400);  // the dim's fade
        const QImage opened = m_window->grabWindow();
        QQuickItem *panel = item(QStringLiteral("sheetPanel"));
        QVERIFY(panel);
        // Six pixels above the bottom edge, halfway across, where only the panel's background is
        // drawn. The exact match with its colour fails if the panel lets the dimmed page show
        // through.
        const QPoint inMargin = panel->mapToScene({panel->width() / 2, panel->height() - 6}).toPoint();
        QCOMPARE(opened.pixelColor(inMargin), panel->property("color").value<QColor>());
        const QPoint corner(4, 4);  // the title bar, outside the sheet
        // Asks for a drop of more than 20 grey levels out of 255, so a slight rendering difference
        // does not pass for a dim.
        QVERIFY2(qGray(opened.pixel(corner)) < qGray(closed.pixel(corner)) - 20,
                 qPrintable(opened.pixelColor(corner).name() + u" over "_qs + closed.pixelColor(corner).name()));
        QObject *sheet = m_window->findChild<QObject *>(QStringLiteral("historySheet"));
        QTest::keyClick(m_window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!sheet->property("visible").toBool());
        QObject *session = qvariant_cast<QObject *>(item(QStringLiteral("page"))->property("session"));
        QVERIFY(!session->property("isClosed").toBool());

        // From here the earlier sheet, panel and session pointers belong to a destroyed window, so
        // everything is looked up again.
        show(u"editor"_qs, true);
        click(openEditorSheet());
        QTRY_VERIFY(item(QStringLiteral("diff_added")) != nullptr);
        saveShot(u"history_sheet_dark.png"_qs);

        // Positions are compared in scene coordinates because the two views need not share a
        // parent item.
        const auto x = [](QQuickItem *it) { return it->mapToScene({0, 0}).x(); };
        const auto y = [](QQuickItem *it) { return it->mapToScene({0, 0}).y(); };
        show(u"editor"_qs, false, u"ar"_qs);
        openEditorSheet();
        QCOMPARE(item(QStringLiteral("historyTitle"))->property("text").toString(), u"سجل الملاحظة"_qs);
        // Mirrored, the version list stands to the right of the comparison.
        QVERIFY(x(item(QStringLiteral("versionList"))) > x(item(QStringLiteral("diffView"))));
        saveShot(u"history_sheet_arabic.png"_qs);
        QTest::keyClick(m_window.get(), Qt::Key_Escape);

        show(u"editor"_qs);
        // Narrowed before the sheet opens; the stacked layout is then waited for, since it may
        // settle after the rows appear.
        m_window->resize(560, 760);
        openEditorSheet();
        QTRY_VERIFY(y(item(QStringLiteral("versionList"))) < y(item(QStringLiteral("diffView"))));
        // Stacked, the list begins exactly 12 pixels to the left of the comparison, so a change to
        // either one's margin has to be matched here.
        QCOMPARE(x(item(QStringLiteral("versionList"))), x(item(QStringLiteral("diffView"))) - 12);
    }
};

// Supplies main() with a GUI application object. The moc include after it is required because the
// Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestNoteHistoryQml)
#include "test_note_history_qml.moc"
