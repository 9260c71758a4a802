// The JSON reader: key order, integers apart from reals, strict syntax with a located error.
#include "models/json_read.h"

#include <QTest>

using namespace tavrix;

namespace {
// JSON text written with single quotes for readability.
QByteArray J(const char *text) { return QByteArray(text).replace('\'', '"'); }
} // namespace

// Accepted text is checked by parsing it and writing it back, refused text by the error's kind,
// offset and wording. Key order and number kinds are part of the contract, so the results are
// compared as exact bytes.
class TestJsonReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Parsed text written back: order, number kinds and escapes survive unchanged.
    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("written");
        // The keys are deliberately not in alphabetical order, so sorting them at either level
        // would show.
        QTest::newRow("keys in their order") << QByteArray(J("{'z':1,'a':2,'m':{'y':true,'b':null}}"))
                                             << QByteArray(J("{'z':1,'a':2,'m':{'y':true,'b':null}}"));
        // A fraction or an exponent makes a number a real, and a real with a whole value is
        // written with ".0". So 2e2 comes back as 200.0, while 3 stays an integer.
        QTest::newRow("whole real keeps its fraction") << QByteArray(J("[1.0,3,-0.5,2e2,1E-2,-7]"))
                                                       << QByteArray(J("[1.0,3,-0.5,200.0,0.01,-7]"));
        // The first number is 2^53 + 1, which a double cannot hold; passing through one would give
        // 9007199254740992. The second is the lowest signed 64-bit value.
        QTest::newRow("64-bit integers exact") << QByteArray("[9007199254740993,-9223372036854775808]")
                                               << QByteArray("[9007199254740993,-9223372036854775808]");
        QTest::newRow("repeated key: first place, last value") << QByteArray(J("{'a':1,'b':2,'a':3}"))
                                                              << QByteArray(J("{'a':3,'b':2}"));
        // The helper turns the escaped single quote into an escaped double quote as well. The
        // slash is written back without its backslash, and the surrogate pair becomes one
        // four-byte UTF-8 character.
        QTest::newRow("escapes and pairs") << QByteArray(J("['\\u00fc\\/\\'\\\\\\n','\\ud83d\\ude00']"))
                                           << QByteArray("[\"\xc3\xbc/\\\"\\\\\\n\",\"\xf0\x9f\x98\x80\"]");
        QTest::newRow("lone surrogates read as U+FFFD") << QByteArray(J("['\\ud800x','\\udc00','\\ud83dA','\\ud83d\\u0041']"))
                                                       << QByteArray("[\"\xef\xbf\xbdx\",\"\xef\xbf\xbd\",\"\xef\xbf\xbd" "A\",\"\xef\xbf\xbd" "A\"]");
        QTest::newRow("white space around") << QByteArray(" \r\n\t{ \"a\" : [ ] , \"b\" : { } } \n")
                                            << QByteArray(J("{'a':[],'b':{}}"));
        QTest::newRow("bare values") << QByteArray("\"text\"") << QByteArray("\"text\"");
    }
    void roundTrip()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, written);
        QCOMPARE(json::write(json::parse(text)), written);
    }

    void numberKindsAndTextForms()
    {
        const QCborMap m = json::parse(J("{'i':3,'r':3.0,'e':3e0,'n':null}")).toMap();
        QVERIFY(m.value(QStringLiteral("i")).isInteger());
        QVERIFY(m.value(QStringLiteral("r")).isDouble());
        // The exponent alone makes 3e0 a real, though its value is whole.
        QVERIFY(m.value(QStringLiteral("e")).isDouble());
        QCOMPARE(json::textForm(m.value(QStringLiteral("i"))), QStringLiteral("3"));
        QCOMPARE(json::textForm(m.value(QStringLiteral("r"))), QStringLiteral("3.0"));
        const QCborValue huge = json::parse("18446744073709551616");  // beyond 64 bits: a real, not an error
        QVERIFY(huge.isDouble());
        // The number is 2^64, a power of two, so the double holds it exactly.
        QCOMPARE(huge.toDouble(), 18446744073709551616.0);
        QVERIFY(json::parse("null").isNull());
        QCOMPARE(json::parse("false"), QCborValue(false));
    }

    // Offsets count bytes from 0 and point at the place where reading failed. Rows that expect
    // wording instead leave the offset unchecked.
    void malformedTextFailsWithItsOffset_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("where");
        QTest::newRow("empty") << QByteArray("") << QStringLiteral("offset 0:");
        // The text is five bytes long, so offset 5 is its end, where a value was expected.
        QTest::newRow("cut off object") << QByteArray(J("{'a':")) << QStringLiteral("offset 5:");
        // The error points at the closing bracket, where a value should start, and not at the
        // comma before it.
        QTest::newRow("trailing comma") << QByteArray(J("[1,]")) << QStringLiteral("offset 3:");
        QTest::newRow("unquoted key") << QByteArray(J("{a:1}")) << QStringLiteral("offset 1:");
        QTest::newRow("single quotes") << QByteArray("['a']") << QStringLiteral("offset 1:");
        // The 0 at offset 1 is already a complete number, so the digit after it is what fails.
        QTest::newRow("leading zero") << QByteArray("[01]") << QStringLiteral("offset 2:");
        QTest::newRow("bare fraction") << QByteArray("[1.]") << QStringLiteral("offset 3:");
        QTest::newRow("plus sign") << QByteArray("[+1]") << QStringLiteral("offset 1:");
        // White space after the first document is allowed, so the error lies at the second opening
        // brace.
        QTest::newRow("two documents") << QByteArray("{} {}") << QStringLiteral("offset 3:");
        QTest::newRow("raw line break in text") << QByteArray("[\"a\nb\"]") << QStringLiteral("offset 3:");
        QTest::newRow("bad escape") << QByteArray(J("['\\x']")) << QStringLiteral("offset 3:");
        QTest::newRow("short unicode escape") << QByteArray(J("['\\u12']")) << QStringLiteral("bad hex digit");
        QTest::newRow("invalid UTF-8") << QByteArray("[\"\xff\"]") << QStringLiteral("invalid UTF-8");
        QTest::newRow("unterminated text") << QByteArray("[\"abc") << QStringLiteral("unterminated");
        QTest::newRow("misspelt literal") << QByteArray("[nul]") << QStringLiteral("offset 1:");
        QTest::newRow("NaN") << QByteArray("[NaN]") << QStringLiteral("offset 1:");
        // A hundred thousand open brackets must end in an ordinary error from a depth limit, not
        // in an exhausted call stack.
        QTest::newRow("too deep") << QByteArray(100000, '[') << QStringLiteral("nested too deeply");
    }
    void malformedTextFailsWithItsOffset()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, where);
        try {
            json::parse(text);
            QFAIL("accepted malformed JSON");
        } catch (const RecordError &e) {
            QCOMPARE(e.kind(), RecordError::Kind::Format);
            QVERIFY2(e.message().startsWith(QStringLiteral("Malformed JSON at offset")), qPrintable(e.message()));
            // The colon in the expected text matters: without it, "offset 1" would also match
            // offset 12.
            QVERIFY2(e.message().contains(where), qPrintable(e.message()));
        }
    }
};

QTEST_GUILESS_MAIN(TestJsonReader)
#include "test_json_reader.moc"
