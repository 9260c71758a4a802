// The assistant studio in a window over the stand-in server: a typed question and its Markdown answer,
// copying it, saving it as a note, the quick prompts and clearing; and a spoken command recorded from a
// private PulseAudio server with a silent source, transcribed, sent, and its file deleted.
#include "notes_fixtures.h"
#include "pulse_fixture.h"
#include "screen_tests.h"
#include "ui/assistant/chat_session.h"
#include "l10n/app_strings.h"
#include "platform/run_config.h"

#include "dev_server.h"
#include "test_support.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QQuickWindow>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QUuid>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TavrixNotesPlugin)

using namespace tavrix;

namespace {

const char *kWindow = "import QtQuick\n"
                      "import QtQuick.Controls\n"
                      "import TavrixNotes\n"
                      "ApplicationWindow {\n"
                      "    id: w\n"
                      "    property QtObject apiObject\n"
                      "    property QtObject controller\n"
                      "    width: 1000; height: 900; visible: true\n"
                      "    AiStudioPage { objectName: \"page\"; anchors.fill: parent; api: w.apiObject; notesController: w.controller }\n"
                      "}\n";

} // namespace

class TestAssistantQml : public QObject
{
    Q_OBJECT

    test::PrivatePulse m_pulse;
    bool m_hasPulse = false;
    test::DevServer m_server;
    test::DevServer::Account m_account;
    std::unique_ptr<test::SignedInNotes> m_device;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    ChatSession *m_session = nullptr;

    QQuickItem *item(const QString &name) const { return test::findItem(m_window->contentItem(), name); }
    void click(QQuickItem *it)
    {
        QVERIFY(it);
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, it->mapToScene(QPointF(it->width() / 2, it->height() / 2)).toPoint());
    }
    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(m_window.get(), c.toLatin1());
    }
    int rows() const { return m_session->messages()->rowCount(); }
    QString content(int row) const { return m_session->messages()->messages().value(row).content; }
    static QTextDocument *documentOf(QQuickItem *edit)
    {
        auto *doc = edit ? edit->property("textDocument").value<QQuickTextDocument *>() : nullptr;
        return doc ? doc->textDocument() : nullptr;
    }

private slots:
    void initTestCase()
    {
        test::prepareScreenTests();
        // The sound server first: Qt Multimedia finds its devices once.
        if (test::PrivatePulse::installed()) {
            const QString problem = m_pulse.start();
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            m_hasPulse = true;
        }
        // A profile of this run's own, so its folder of voice commands is too.
        RunConfig::setProfile(QStringLiteral("assistant-") + QUuid::createUuid().toString(QUuid::Id128).left(12));
        QVERIFY(m_server.start());
    }

    void init()
    {
        static int n = 0;
        m_account = m_server.createUser(QStringLiteral("chat%1").arg(++n));
        QVERIFY(!m_account.token.isEmpty());
        m_device = std::make_unique<test::SignedInNotes>(m_server, m_account);
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(m_engine.get());
        component.setData(kWindow, QUrl(QStringLiteral("qrc:/assistant_test.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));  // creating from a broken one crashes
        m_window.reset(qobject_cast<QQuickWindow *>(component.createWithInitialProperties(
            {{QStringLiteral("apiObject"), QVariant::fromValue<QObject *>(&m_device->api)},
             {QStringLiteral("controller"), QVariant::fromValue<QObject *>(&m_device->notes)}})));
        QVERIFY2(m_window, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_session = qobject_cast<ChatSession *>(item(QStringLiteral("page"))->property("session").value<QObject *>());
        QVERIFY(m_session);
        QTRY_COMPARE(rows(), 1);  // the welcome message, after the first frame
        QCOMPARE(content(0), S::of().aiWelcomeMessage());
    }

    void cleanup()
    {
        m_window.reset();
        m_engine.reset();
        m_device.reset();
    }

    void chatWithMarkdownAnswers()
    {
        QQuickItem *input = item(QStringLiteral("chatInput"));
        input->forceActiveFocus();
        type(QStringLiteral("plan the meeting and the deadline"));
        QCOMPARE(m_session->input(), QStringLiteral("plan the meeting and the deadline"));
        QTest::keyClick(m_window.get(), Qt::Key_Return);
        QCOMPARE(rows(), 2);
        QCOMPARE(input->property("text").toString(), QString());
        QVERIFY(item(QStringLiteral("chatProgress"))->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(rows(), 3, 10000);
        QVERIFY(!item(QStringLiteral("chatProgress"))->isVisible());
        const QString answer = content(2);
        QVERIFY2(answer.startsWith(QStringLiteral("### plan the meeting and the deadline")), qPrintable(answer));

        // Rendered as Markdown: a heading, a list, inline code in the code style, the code block on its panel.
        QTRY_VERIFY(item(QStringLiteral("bubble2")));
        QQuickItem *bubble = item(QStringLiteral("bubble2"));
        QVERIFY(bubble->width() <= 500);
        QQuickItem *markdown = test::findItem(bubble, QStringLiteral("chatMarkdownText"));
        QTextDocument *doc = documentOf(markdown);
        QVERIFY(doc);
        QCOMPARE(doc->firstBlock().blockFormat().headingLevel(), 3);
        QCOMPARE(doc->firstBlock().text(), QStringLiteral("plan the meeting and the deadline"));
        bool hasList = false;
        for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next())
            hasList = hasList || b.textList();
        QVERIFY(hasList);
        QObject *codeStyle = markdown->findChild<QObject *>(QStringLiteral("inlineCodeStyle"));
        QVERIFY(codeStyle);
        QTRY_COMPARE(codeStyle->property("spanCount").toInt(), 3);
        QCOMPARE(test::findItem(bubble, QStringLiteral("chatCodeText"))->property("text").toString(),
                 QStringLiteral("Plan the meeting and the deadline."));
        QVERIFY(!doc->toPlainText().contains(QStringLiteral("```")));

        // Copy: the answer's own Markdown on the clipboard, the notice for one second.
        QGuiApplication::clipboard()->clear();
        click(item(QStringLiteral("copyAction2")));
        QCOMPARE(QGuiApplication::clipboard()->text(), answer);
        QQuickItem *notice = item(QStringLiteral("chatNotice"));
        QCOMPARE(notice->property("text").toString(), QStringLiteral("Copied to clipboard"));
        QVERIFY(notice->property("shown").toBool());
        QCOMPARE(notice->property("duration").toInt(), 1000);

        // Save as note: a new note through the controller, on the server as well.
        click(item(QStringLiteral("shareAction2")));
        QTRY_COMPARE(notice->property("text").toString(), S::of().answerSavedAsNote());
        const QList<Note> all = m_device->notes.allNotes();
        QCOMPARE(all.size(), 1);
        QCOMPARE(all.first().content, answer);
        QCOMPARE(all.first().title, QStringLiteral("plan the meeting and the deadline"));
        QCOMPARE(test::serverNote(m_server, m_account, all.first().id).value(QStringLiteral("content")).toString(), answer);

        // A quick prompt replaces the typed text and sends nothing; clear chat keeps the welcome message.
        input->forceActiveFocus();
        type(QStringLiteral("draft"));
        click(item(QStringLiteral("prompt_analyze")));
        QCOMPARE(input->property("text").toString(), QStringLiteral("Analyze the following text: "));
        QCOMPARE(rows(), 3);
        click(item(QStringLiteral("clearChat")));
        QCOMPARE(rows(), 1);
        QCOMPARE(content(0), S::of().aiWelcomeMessage());
    }

    void spokenCommand()
    {
        if (!m_hasPulse)
            TAVRIX_SKIP_MISSING("pulseaudio is not installed");
        const QString dir = m_session->recordingsDir();
        QQuickItem *input = item(QStringLiteral("chatInput"));
        click(item(QStringLiteral("micButton")));
        QTRY_VERIFY_WITH_TIMEOUT(m_session->isRecording(), 15000);
        QCOMPARE(input->property("placeholderText").toString(), S::of().aiListening());
        QCOMPARE(QFileInfo(dir).permissions() & 0x0077, 0);  // nobody else may list or read the folder
        QCOMPARE(QDir(dir).entryList(QDir::Files).size(), 1);

        click(item(QStringLiteral("micButton")));
        // The stand-in server describes what it received: the Ogg recording under the name cmd.ogg.
        QTRY_COMPARE_WITH_TIMEOUT(rows(), 3, 15000);
        QVERIFY2(content(1).startsWith(QStringLiteral("Transcription of cmd.ogg (")), qPrintable(content(1)));
        QVERIFY(!m_session->isRecording());
        QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList());
        QDir(dir).removeRecursively();
    }
};

QTEST_MAIN(TestAssistantQml)
#include "test_assistant_qml.moc"
