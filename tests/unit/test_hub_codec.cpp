/*
 * Checks the text protocol spoken with the hub in both directions. Incoming text passes through a
 * RecordSplitter, which cuts it at the record separator and keeps an unfinished tail between
 * calls, and the records it yields go to parseMessage. The handshake answer has its own parser,
 * because it has a different shape from later messages. Outgoing records are compared with exact
 * text or fed back through the reading side. Parsing has three outcomes here: a Message, an empty
 * optional for a type that is ignored, and a ProtocolError for a malformed record.
 */
#include "models/json_read.h"
#include "services/hub_codec.h"

#include <QTest>

using namespace tavrix;
using namespace tavrix::hub;

namespace {

// "|" in a table row stands for the record separator.
QString frame(QString text)
{
    // The text is taken by value, so the replacement changes a private copy. Every bar is
    // replaced, so a row cannot hold a literal bar as content.
    return text.replace(u'|', QChar(kRecordSeparator));
}

// Flattens a parse result into one line, so a table row can state the whole expectation as text.
// Optional parts are printed only when present, so a stray id, result or error also fails the
// comparison. The order is fixed: id, target and args, result, error, reconnect.
QString describe(const std::optional<Message> &m)
{
    if (!m)
        return QStringLiteral("ignored");
    QString out;
    switch (m->type) {
    case MessageType::Invocation: out = QStringLiteral("invocation"); break;
    case MessageType::Completion: out = QStringLiteral("completion"); break;
    case MessageType::Ping: out = QStringLiteral("ping"); break;
    case MessageType::Close: out = QStringLiteral("close"); break;
    // A type without a name here still prints its number, for example "type 2", so a failed
    // comparison shows what was parsed.
    default: out = QStringLiteral("type %1").arg(int(m->type));
    }
    if (m->invocationId)
        out += QStringLiteral(" id=") + *m->invocationId;
    // Printed for an invocation even when the list is empty, which is how the "no arguments" row
    // can expect args=[].
    if (m->type == MessageType::Invocation)
        out += QStringLiteral(" target=%1 args=%2").arg(m->target, QString::fromUtf8(json::write(m->arguments)));
    // Undefined means the record had no result member. A JSON null is a value of its own and
    // prints as result=null, so the two cases stay apart.
    if (!m->result.isUndefined())
        out += QStringLiteral(" result=") + QString::fromUtf8(json::write(m->result));
    if (m->error)
        out += QStringLiteral(" error=") + *m->error;
    // A false flag and an absent one both print nothing, so the rows cannot tell them apart.
    if (m->allowReconnect)
        out += QStringLiteral(" reconnect");
    return out;
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot of the same name, which then runs once per row.
class TestHubCodec : public QObject
{
    Q_OBJECT

private slots:
    void splitsRecords_data()
    {
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<bool>("partialLeft");

        QTest::newRow("one record") << QStringList{"{\"type\":6}|"} << QStringList{"{\"type\":6}"} << false;
        QTest::newRow("two in one message")
            << QStringList{"{}|{\"type\":6}|"} << QStringList{"{}", "{\"type\":6}"} << false;
        // The first message yields nothing and is held. The second brings the rest and the
        // separator, so one joined record comes out.
        QTest::newRow("split over two messages")
            << QStringList{"{\"ty", "pe\":6}|"} << QStringList{"{\"type\":6}"} << false;
        // The cuts fall inside records: the first message completes a and starts b, the second
        // completes b and starts c, the third completes c. Each call must both finish the held
        // tail and keep a new one.
        QTest::newRow("three records over three messages")
            << QStringList{"{\"a\":1}|{\"b\"", ":2}|{\"c\":", "3}|"}
            << QStringList{"{\"a\":1}", "{\"b\":2}", "{\"c\":3}"} << false;
        QTest::newRow("unfinished tail waits")
            << QStringList{"{\"a\":1}|{\"b\""} << QStringList{"{\"a\":1}"} << true;
        // The separator has to finish the held text without adding an empty record of its own.
        QTest::newRow("separator arriving alone")
            << QStringList{"{\"a\":1}", "|"} << QStringList{"{\"a\":1}"} << false;
        QTest::newRow("empty message") << QStringList{""} << QStringList{} << false;
        QTest::newRow("non-ASCII split")
            << QStringList{"{\"c\":\"ğü", "漢\"}|"} << QStringList{"{\"c\":\"ğü漢\"}"} << false;
    }

    void splitsRecords()
    {
        QFETCH(QStringList, messages);
        QFETCH(QStringList, records);
        QFETCH(bool, partialLeft);
        // One splitter serves all messages of a row, since the tail held from one call is
        // completed by the next.
        RecordSplitter splitter;
        QStringList got;
        for (const QString &m : messages)
            got += splitter.feed(frame(m));
        QCOMPARE(got, records);
        QCOMPARE(splitter.hasPartial(), partialLeft);
    }

    void oversizedRecordIsDroppedUpToItsSeparator()
    {
        // With a limit of 10, the tail 0123456789ABC is 13 characters long and is dropped before
        // its separator has arrived. The record {"type":6} is exactly 10 characters, so the second
        // feed also shows that a record at the limit is accepted.
        RecordSplitter splitter(10);
        QString dropped;
        QCOMPARE(splitter.feed(frame("{}|0123456789ABC"), &dropped), QStringList{"{}"});
        QVERIFY(!dropped.isEmpty());
        // Cleared so that the next call shows the drop is reported once, by the call that exceeded
        // the limit, and not again while the rest is skipped.
        dropped.clear();
        // The rest of the oversized record is skipped, the next one comes through whole.
        QCOMPARE(splitter.feed(frame("DEF|{\"type\":6}|"), &dropped), QStringList{"{\"type\":6}"});
        QVERIFY(dropped.isEmpty());
        QVERIFY(!splitter.hasPartial());
    }

    void parsesMessages_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("expected");

        QTest::newRow("event") << "{\"type\":1,\"target\":\"NoteDeleted\",\"arguments\":[5]}"
                               << "invocation target=NoteDeleted args=[5]";
        QTest::newRow("invocation with id and extra fields")
            << "{\"type\":1,\"invocationId\":\"7\",\"target\":\"A\",\"arguments\":[\"x\",null],\"headers\":{}}"
            << "invocation id=7 target=A args=[\"x\",null]";
        QTest::newRow("no arguments") << "{\"type\":1,\"target\":\"A\"}" << "invocation target=A args=[]";
        // The JSON reader keeps 1.0 as a real, so the parser has to accept a real with a whole
        // value as a type. The fractional 1.5 is refused in the table of malformed records.
        QTest::newRow("type as 1.0") << "{\"type\":1.0,\"target\":\"A\",\"arguments\":[]}" << "invocation target=A args=[]";
        QTest::newRow("completion with result")
            << "{\"type\":3,\"invocationId\":\"2\",\"result\":{\"a\":1}}" << "completion id=2 result={\"a\":1}";
        QTest::newRow("completion with null result")
            << "{\"type\":3,\"invocationId\":\"2\",\"result\":null}" << "completion id=2 result=null";
        QTest::newRow("completion without result") << "{\"type\":3,\"invocationId\":\"2\"}" << "completion id=2";
        QTest::newRow("completion with error")
            << "{\"type\":3,\"invocationId\":\"2\",\"error\":\"boom\"}" << "completion id=2 error=boom";
        QTest::newRow("ping") << "{\"type\":6}" << "ping";
        QTest::newRow("close") << "{\"type\":7}" << "close";
        QTest::newRow("close with error")
            << "{\"type\":7,\"error\":\"bye\",\"allowReconnect\":true}" << "close error=bye reconnect";
        // This row and the four after it are well-formed records of types that are not delivered.
        // They give an empty optional instead of an error, even for the unknown number 99.
        QTest::newRow("stream item ignored") << "{\"type\":2,\"invocationId\":\"1\",\"item\":1}" << "ignored";
        QTest::newRow("stream invocation ignored") << "{\"type\":4,\"target\":\"A\"}" << "ignored";
        QTest::newRow("cancel ignored") << "{\"type\":5,\"invocationId\":\"1\"}" << "ignored";
        QTest::newRow("ack ignored") << "{\"type\":8,\"sequenceId\":1}" << "ignored";
        QTest::newRow("unknown type ignored") << "{\"type\":99}" << "ignored";
    }

    void parsesMessages()
    {
        QFETCH(QString, record);
        QFETCH(QString, expected);
        QCOMPARE(describe(parseMessage(record)), expected);
    }

    // An error carries the message type once a valid one has been read. Rows that fail before
    // that, or on the type itself, expect 0.
    void rejectsMalformedRecords_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<int>("claimedType");  // the type the error names; 0: none
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("not JSON") << "{\"type\":" << 0;
        QTest::newRow("array") << "[1,2]" << 0;
        QTest::newRow("no type") << "{}" << 0;
        QTest::newRow("type as text") << "{\"type\":\"1\"}" << 0;
        QTest::newRow("fractional type") << "{\"type\":1.5}" << 0;
        QTest::newRow("invocation without target") << "{\"type\":1,\"arguments\":[]}" << 1;
        QTest::newRow("target not text") << "{\"type\":1,\"target\":3,\"arguments\":[]}" << 1;
        QTest::newRow("arguments not array") << "{\"type\":1,\"target\":\"A\",\"arguments\":{}}" << 1;
        QTest::newRow("completion without id") << "{\"type\":3}" << 3;
        QTest::newRow("numeric invocation id") << "{\"type\":3,\"invocationId\":5}" << 3;
        QTest::newRow("result and error") << "{\"type\":3,\"invocationId\":\"1\",\"result\":1,\"error\":\"x\"}" << 3;
        // A null result still counts as a result, so it conflicts with an error just as the value
        // 1 does in the row above.
        QTest::newRow("null result and error")
            << "{\"type\":3,\"invocationId\":\"1\",\"result\":null,\"error\":\"x\"}" << 3;
        QTest::newRow("error a number") << "{\"type\":3,\"invocationId\":\"1\",\"error\":42}" << 3;
        QTest::newRow("error an object") << "{\"type\":3,\"invocationId\":\"1\",\"error\":{\"m\":\"x\"}}" << 3;
        QTest::newRow("allowReconnect not boolean") << "{\"type\":7,\"allowReconnect\":\"yes\"}" << 7;
    }

    void rejectsMalformedRecords()
    {
        QFETCH(QString, record);
        QFETCH(int, claimedType);
        // Caught by hand because the type inside the exception is checked too, not just the fact
        // that it was thrown.
        try {
            parseMessage(record);
            QFAIL("no ProtocolError");
        } catch (const ProtocolError &e) {
            // Presence is compared first. A mismatch ends the test here, so the optional is
            // dereferenced below only when it holds a value.
            QCOMPARE(e.messageType().has_value(), claimedType != 0);
            if (claimedType)
                QCOMPARE(int(*e.messageType()), claimedType);
        }
    }

    void writesRecords()
    {
        QCOMPARE(writeHandshakeRequest(), frame("{\"protocol\":\"json\",\"version\":1}|"));
        QCOMPARE(writePing(), frame("{\"type\":6}|"));
        // The comparison is on exact text, so it also fixes the key order, which is alphabetical,
        // and the closing separator.
        QCOMPARE(writeInvocation("0", "JoinNote", QCborArray{5, "Current Device"}),
                 frame("{\"arguments\":[5,\"Current Device\"],\"invocationId\":\"0\",\"target\":\"JoinNote\",\"type\":1}|"));

        Message completion;
        completion.type = MessageType::Completion;
        completion.invocationId = QStringLiteral("3");
        completion.error = QStringLiteral("nope");
        // The result was never set, so it must be left out and not written as null, which the
        // parser would refuse beside an error.
        QCOMPARE(writeMessage(completion), frame("{\"error\":\"nope\",\"invocationId\":\"3\",\"type\":3}|"));
        Message close;
        close.type = MessageType::Close;
        close.error = QStringLiteral("bye");
        close.allowReconnect = true;
        // parseMessage takes a bare record, as the splitter delivers it, so the trailing separator
        // is cut off first.
        QCOMPARE(describe(parseMessage(writeMessage(close).chopped(1))), QStringLiteral("close error=bye reconnect"));
    }

    void contentWithSeparatorsAndQuotesSurvivesFraming()
    {
        // A record separator or quote inside the text must not cut the record.
        const QString content = QStringLiteral("a\"b\\c\n") + QChar(kRecordSeparator) + QStringLiteral("ğ漢😀");
        const QString record = writeInvocation("9", "UpdateNoteContent", QCborArray{12, content});
        RecordSplitter splitter;
        // The cut after five characters makes the splitter join the record again, so escaping and
        // reassembly are tested together.
        QStringList records = splitter.feed(record.left(5));
        records += splitter.feed(record.mid(5));
        // A raw separator inside the content would give more than one record. The check also
        // guards the call to first() below, which needs a non-empty list.
        QCOMPARE(records.size(), 1);
        const std::optional<Message> m = parseMessage(records.first());
        QVERIFY(m);
        QCOMPARE(m->arguments.at(0).toInteger(), 12);
        QCOMPARE(m->arguments.at(1).toString(), content);
    }

    void readsHandshakeResponses()
    {
        // An empty object means the handshake was accepted and gives no error text. A refusal by
        // the server is returned as text, while an answer that is no handshake response throws.
        QCOMPARE(parseHandshakeResponse("{}"), std::nullopt);
        QCOMPARE(parseHandshakeResponse("{\"error\":\"Requested protocol 'xml' is not available.\"}"),
                 std::optional<QString>("Requested protocol 'xml' is not available."));
        QVERIFY_THROWS_EXCEPTION(ProtocolError, parseHandshakeResponse("{\"type\":6}"));
        QVERIFY_THROWS_EXCEPTION(ProtocolError, parseHandshakeResponse("HTTP/1.1 200"));
    }
};

QTEST_GUILESS_MAIN(TestHubCodec)
#include "test_hub_codec.moc"
