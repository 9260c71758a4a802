/*
 * Pins down how dates, notes, categories, note colours and queued sync operations are read from
 * and written to text. Tables feed short JSON texts through obj() into the fromJson() functions
 * and compare either the fields or the kind of RecordError. The writing tests compare key order
 * through keysOf(), then send records through text and back to show that nothing is lost. The
 * tests share no state and can run in any order.
 */
#include "models/json_read.h"
#include "models/note.h"
#include "models/note_category.h"
#include "models/sync_op.h"

#include <QTest>

using namespace tavrix;

namespace {

// Gives an empty map when the text is valid JSON but not an object, so such a text would show up
// as missing keys rather than as a parse error.
QCborMap obj(const QByteArray &jsonText) { return json::parse(jsonText).toMap(); }

// JSON text written with single quotes, for readable tables.
QByteArray J(const char *text) { return QByteArray(text).replace('\'', '"'); }

// A QCborMap keeps its entries in insertion order, so this list shows the order in which toJson()
// wrote them.
QStringList keysOf(const QCborMap &m)
{
    QStringList keys;
    for (auto it = m.constBegin(); it != m.constEnd(); ++it)
        keys << it.key().toString();
    return keys;
}

// Fills every field that toJson() writes, so a field dropped on the way through text makes the
// comparison fail. The values are awkward on purpose: an id that is negative and too large for 32
// bits, quotes, a line break and letters outside ASCII.
Note fullNote()
{
    Note n;
    n.id = -1734000000123;
    n.title = QStringLiteral("Başlık \"quoted\"");
    n.content = QStringLiteral("# Markdown\nçok satır");
    n.createdAt = *DateTime::parse(u"2024-03-05T10:11:12.345678Z");
    n.color = QStringLiteral("blue");
    n.categoryId = QStringLiteral("work");
    n.isArchived = true;
    n.isTrashed = true;
    // Without a zone the value is local time, unlike createdAt, so the round trip covers both
    // kinds.
    n.trashedAt = *DateTime::parse(u"2024-03-06T08:00:00.001");
    n.dueDate = *DateTime::parse(u"-012345-01-02T03:04:05.000006Z");
    n.isReminderSet = true;
    n.isVoiceNote = true;
    n.audioPath = QStringLiteral("/uploads/a.ogg");
    n.aiSummary = QStringLiteral("summary");
    n.imagePaths = QStringList{QStringLiteral("x.png"), QStringLiteral("y.png")};
    n.deviceId = QStringLiteral("TN-ABCDEF-GHJKLM-NPQR");
    n.deviceName = QStringLiteral("Linux PC");
    return n;
}

} // namespace

class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    void dateParse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("utc");
        QTest::addColumn<QString>("written");  // toIso8601 of the parsed value

        QTest::newRow("utc millis") << "2024-03-05T10:11:12.345Z" << true << true << "2024-03-05T10:11:12.345Z";
        // The seventh digit is cut, not rounded: .1234569 becomes .123456 and not .123457. The
        // written form has three fraction digits when the microseconds are whole milliseconds, and
        // six otherwise.
        QTest::newRow("micros kept, extra digits dropped") << "2024-03-05T10:11:12.1234569Z" << true << true
                                                           << "2024-03-05T10:11:12.123456Z";
        QTest::newRow("comma fraction") << "2024-03-05T10:11:12,5Z" << true << true << "2024-03-05T10:11:12.500Z";
        // The offset is subtracted: 10:11:12 at +02:30 is 07:41:12 UTC. The two rows below do the
        // same with shorter spellings, where 01:00 at -0100 becomes 02:00.
        QTest::newRow("offset converts to utc") << "2024-03-05T10:11:12+02:30" << true << true
                                                << "2024-03-05T07:41:12.000Z";
        QTest::newRow("offset without colon") << "2024-03-05T01:00-0100" << true << true << "2024-03-05T02:00:00.000Z";
        QTest::newRow("hours-only offset, space") << "2024-03-05 23:00 +01" << true << true << "2024-03-05T22:00:00.000Z";
        QTest::newRow("lower-case z") << "20240305T101112z" << true << true << "2024-03-05T10:11:12.000Z";
        // Without a zone the value counts as local, and it is written without the Z, so reading it
        // again gives local time once more.
        QTest::newRow("date only is local") << "2024-03-05" << true << false << "2024-03-05T00:00:00.000";
        QTest::newRow("no zone is local") << "2024-03-05T10:11" << true << false << "2024-03-05T10:11:00.000";
        // Years of six digits carry a sign, both when read and when written.
        QTest::newRow("six digit year") << "+012024-01-01T00:00:00Z" << true << true << "+012024-01-01T00:00:00.000Z";
        QTest::newRow("negative year") << "-000001-12-31T23:59:59Z" << true << true << "-000001-12-31T23:59:59.000Z";
        QTest::newRow("year zero") << "0000-01-01T00:00:00Z" << true << true << "0000-01-01T00:00:00.000Z";
        // The range ends 100,000,000 days either side of 1970: beyond it a six-digit year is no date.
        QTest::newRow("latest instant") << "+275760-09-13T00:00:00Z" << true << true << "+275760-09-13T00:00:00.000Z";
        QTest::newRow("one microsecond past the latest") << "+275760-09-13T00:00:00.000001Z" << false << false << "";
        // The range is checked after the offset has been applied: 01:30 at +01:30 is exactly the
        // last instant. In the next row 23:30 at -01:00 is 00:30 on the following day, an hour and
        // a half behind it on the clock but already past the end.
        QTest::newRow("latest reached through an offset")
            << "+275760-09-13T01:30:00+01:30" << true << true << "+275760-09-13T00:00:00.000Z";
        QTest::newRow("past the latest through an offset") << "+275760-09-12T23:30:00-01:00" << false << false << "";
        QTest::newRow("earliest instant") << "-271821-04-20T00:00:00Z" << true << true << "-271821-04-20T00:00:00.000Z";
        QTest::newRow("one microsecond before the earliest")
            << "-271821-04-19T23:59:59.999999Z" << false << false << "";
        QTest::newRow("largest six-digit year") << "+999999-12-31T23:59:59.999999Z" << false << false << "";
        QTest::newRow("smallest six-digit year") << "-999999-01-01T00:00:00Z" << false << false << "";
        QTest::newRow("largest six-digit year, local") << "+999999-12-31T23:59:59" << false << false << "";
        QTest::newRow("smallest six-digit year, date only") << "-999999-01-01" << false << false << "";
        QTest::newRow("year 275760, local") << "+275760-01-01T00:00:00" << true << false << "+275760-01-01T00:00:00.000";
        QTest::newRow("zone needs a time") << "2024-03-05Z" << false << false << "";
        QTest::newRow("three digit year") << "202-03-05" << false << false << "";
        QTest::newRow("seven digit year") << "2024000-03-05" << false << false << "";
        QTest::newRow("trailing text") << "2024-03-05T10:11:12Zx" << false << false << "";
        // A month out of range is refused and not carried over into the next year.
        QTest::newRow("month 13") << "2024-13-05" << false << false << "";
        QTest::newRow("empty") << "" << false << false << "";
    }

    void dateParse()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(bool, utc);
        QFETCH(QString, written);
        const auto dt = DateTime::parse(text);
        QCOMPARE(dt.has_value(), valid);
        // An empty result has nothing to dereference, so the rows for refused texts end here.
        if (!valid)
            return;
        QCOMPARE(dt->isUtc(), utc);
        QCOMPARE(dt->toIso8601(), written);
        // What toIso8601() writes must read back as an equal value, for local times as well as
        // UTC.
        QCOMPARE(DateTime::parse(dt->toIso8601()), dt);
    }

    void noteReading_data()
    {
        QTest::addColumn<QByteArray>("json");
        // The words "type" and "date" stand for an error kind whose message is not compared. Other
        // text is the exact message of a Format error.
        QTest::addColumn<QString>("error");   // empty: reads
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("title");

        QTest::newRow("capital keys") << J("{'Id':5,'Title':'A','CreatedAt':'2024-01-01T00:00:00Z'}")
                                      << "" << qint64(5) << "A";
        // When both spellings of a key are present the lower-case one is used, so the id is 5 and
        // not 6. The missing title reads as empty text.
        QTest::newRow("lower form wins") << J("{'id':5,'Id':6,'createdAt':'2024-01-01'}") << "" << qint64(5) << "";
        // Presence decides, not the value: a null under "id" is taken as it is and the "Id" beside
        // it is not consulted.
        QTest::newRow("present null wins") << J("{'id':null,'Id':6,'createdAt':'2024-01-01'}")
                                           << "Note.id beklenmeyen tip: null" << qint64(0) << "";
        QTest::newRow("id truncated") << J("{'id':7.9,'createdAt':'2024-01-01'}") << "" << qint64(7) << "";
        // Fractions are cut towards zero, so -7.9 gives -7 where rounding down would give -8.
        QTest::newRow("negative id truncated") << J("{'id':-7.9,'createdAt':'2024-01-01'}") << "" << qint64(-7) << "";
        QTest::newRow("id as text") << J("{'id':'7','createdAt':'2024-01-01'}")
                                    << "Note.id beklenmeyen tip: 7" << qint64(0) << "";
        QTest::newRow("id missing") << J("{'createdAt':'2024-01-01'}")
                                    << "Note.id beklenmeyen tip: null" << qint64(0) << "";
        // The title accepts a number and turns it into text, while the colour further down refuses
        // the same 42 with a type error.
        QTest::newRow("numeric title") << J("{'id':1,'title':42,'createdAt':'2024-01-01'}") << "" << qint64(1) << "42";
        QTest::newRow("created missing") << J("{'id':1}") << "Note tarih null" << qint64(0) << "";
        QTest::newRow("created null") << J("{'id':1,'createdAt':null,'CreatedAt':'2024-01-01'}")
                                      << "Note tarih null" << qint64(0) << "";
        QTest::newRow("created not a date") << J("{'id':1,'createdAt':'yesterday'}") << "date" << qint64(0) << "";
        // The text has the shape of a date but lies beyond the supported range, and it is refused
        // with the same kind of error as "yesterday".
        QTest::newRow("created beyond the dates") << J("{'id':1,'createdAt':'+999999-12-31T23:59:59.999999Z'}")
                                                  << "date" << qint64(0) << "";
        QTest::newRow("numeric color") << J("{'id':1,'color':42,'createdAt':'2024-01-01'}") << "type" << qint64(0) << "";
        QTest::newRow("bool as int") << J("{'id':1,'isArchived':1,'createdAt':'2024-01-01'}") << "type" << qint64(0) << "";
        QTest::newRow("bool as text") << J("{'id':1,'isTrashed':'true','createdAt':'2024-01-01'}") << "type" << qint64(0) << "";
        QTest::newRow("images not a list") << J("{'id':1,'imagePaths':'a','createdAt':'2024-01-01'}") << "type" << qint64(0) << "";
    }

    void noteReading()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, error);
        QFETCH(qint64, id);
        QFETCH(QString, title);
        try {
            const Note n = Note::fromJson(obj(json));
            // Reaching this line means that nothing was thrown, so a row that names an error has
            // to fail here.
            QVERIFY2(error.isEmpty(), "expected an error");
            QCOMPARE(n.id, id);
            QCOMPARE(n.title, title);
        } catch (const RecordError &e) {
            // An error in a row that should read fails with the message of that error, which shows
            // the cause in the test output.
            QVERIFY2(!error.isEmpty(), qPrintable(e.message()));
            if (error == QLatin1String("type"))
                QCOMPARE(e.kind(), RecordError::Kind::Type);
            else if (error == QLatin1String("date"))
                QCOMPARE(e.kind(), RecordError::Kind::DateFormat);
            else {
                QCOMPARE(e.kind(), RecordError::Kind::Format);
                QCOMPARE(e.message(), error);
            }
        }
    }

    void noteDefaultsAndLenientFields()
    {
        // The optional dates are lenient where createdAt is strict: unreadable text or a number
        // leaves them unset instead of throwing. Entries of the image list are turned into text,
        // so 1 becomes "1".
        const Note n = Note::fromJson(obj(J("{'Id':5,'Title':'A','CreatedAt':'2024-01-01T10:00:00Z',"
            "            'dueDate':'not a date','trashedAt':12,'imagePaths':[1,'a']}")));
        QCOMPARE(n.content, QString());
        QVERIFY(n.createdAt.isUtc());
        QVERIFY(!n.categoryId && !n.color && !n.dueDate && !n.trashedAt);
        QVERIFY(!n.isArchived && !n.isTrashed && !n.isReminderSet && !n.isVoiceNote);
        QCOMPARE(*n.imagePaths, (QStringList{QStringLiteral("1"), QStringLiteral("a")}));
    }

    void noteWriting()
    {
        Note bare;
        bare.id = 3;
        bare.createdAt = *DateTime::parse(u"2024-01-01T00:00:00Z");
        // Optional fields that are unset leave no key behind, while the text fields and the four
        // flags are written even when empty or false.
        QCOMPARE(keysOf(bare.toJson()),
                 (QStringList{"id", "title", "content", "createdAt", "isArchived", "isTrashed", "isReminderSet",
                              "isVoiceNote"}));
        QCOMPARE(bare.toJson().value(QStringLiteral("createdAt")).toString(), QStringLiteral("2024-01-01T00:00:00.000Z"));

        const Note full = fullNote();
        QCOMPARE(keysOf(full.toJson()),
                 (QStringList{"id", "title", "content", "createdAt", "color", "categoryId", "isArchived", "isTrashed",
                              "trashedAt", "dueDate", "isReminderSet", "isVoiceNote", "audioPath", "aiSummary",
                              "imagePaths", "deviceId", "deviceName"}));
        // Through JSON text and back: equal field by field, UTC stays UTC, local stays local.
        const Note back = Note::fromJson(json::parse(json::write(full.toJson())).toMap());
        QCOMPARE(back, full);
        QVERIFY(back.createdAt.isUtc());
        // The local kind survives because it was written without a Z.
        QVERIFY(!back.trashedAt->isUtc());
        QCOMPARE(back.dueDate->toIso8601(), QStringLiteral("-012345-01-02T03:04:05.000006Z"));
    }

    void noteCopyWith()
    {
        const Note n = fullNote();
        // In the changes given to copyWith() an unset field means "keep", so removing a value
        // needs a flag of its own. The flag wins over a value passed along with it, here "ideas".
        const Note cleared = n.copyWith({.categoryId = QStringLiteral("ideas"), .clearCategory = true});
        QVERIFY(!cleared.categoryId);
        const Note untrashed = n.copyWith({.isTrashed = false, .trashedAt = DateTime::nowUtc(), .clearTrashedAt = true});
        QVERIFY(!untrashed.isTrashed && !untrashed.trashedAt);
        // Fields that are not named keep the values of the original.
        const Note renamed = n.copyWith({.id = 9, .title = QStringLiteral("T")});
        QCOMPARE(renamed.id, 9);
        QCOMPARE(renamed.title, QStringLiteral("T"));
        QCOMPARE(renamed.aiSummary, n.aiSummary);
        QCOMPARE(renamed.color, n.color);
        QCOMPARE(renamed.categoryId, n.categoryId);
        QCOMPARE(renamed.createdAt, n.createdAt);
    }

    void categoryReading_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<uint>("color");

        // With nothing but an id, the name falls back to the id, and the icon and colour to their
        // defaults.
        QTest::newRow("only id") << J("{'id':'x1'}") << "x1" << "category" << 0xFF22D3EEu;
        // Six digits get a full alpha, so "#ff8800" reads as 0xFFFF8800. Eight digits bring their
        // own alpha in front, as the next row shows.
        QTest::newRow("hash rgb") << J("{'id':'a','name':'N','color':'#ff8800'}") << "N" << "category" << 0xFFFF8800u;
        QTest::newRow("argb without hash") << J("{'id':'a','color':'80FF8800'}") << "a" << "category" << 0x80FF8800u;
        QTest::newRow("0x argb") << J("{'id':'a','color':'0x80112233'}") << "a" << "category" << 0x80112233u;
        // After 0x the digits are taken as the whole number, so six of them leave the alpha at
        // zero: 0x112233 is 0x00112233.
        QTest::newRow("0x rgb is transparent") << J("{'id':'a','color':'0x112233'}") << "a" << "category" << 0x00112233u;
        QTest::newRow("not hex") << J("{'id':'a','color':'orange'}") << "a" << "category" << 0xFF22D3EEu;
        // Icon names are compared without regard to case and kept in lower case. A name that is
        // not known gives "category".
        QTest::newRow("icon any case") << J("{'id':'a','icon':'Shopping_Cart'}") << "a" << "shopping_cart" << 0xFF22D3EEu;
        QTest::newRow("unknown icon") << J("{'id':'a','icon':'rocket'}") << "a" << "category" << 0xFF22D3EEu;
    }

    void categoryReading()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, name);
        QFETCH(QString, icon);
        QFETCH(uint, color);
        const NoteCategory c = NoteCategory::fromJson(obj(json));
        QCOMPARE(c.name, name);
        QCOMPARE(c.icon, icon);
        QCOMPARE(uint(c.color), color);
    }

    void categoryErrorsAndWriting()
    {
        // A category is strict about types: a number as id, name or colour throws, and so does a
        // missing id.
        for (const QByteArray &bad : {J("{'id':5}"), J("{'id':'a','name':3}"),
                                      J("{'id':'a','color':255}"), J("{'name':'x'}")}) {
            QVERIFY_THROWS_EXCEPTION(RecordError, NoteCategory::fromJson(obj(bad)));
        }
        const NoteCategory c{QStringLiteral("c1"), QStringLiteral("N"), QStringLiteral("star"), 0x80FF8800};
        const QCborMap j = c.toJson();
        QCOMPARE(keysOf(j), (QStringList{"id", "name", "icon", "color"}));
        // The alpha is not written: 0x80FF8800 becomes "#ff8800", which by the rule for six digits
        // reads back as 0xFFFF8800.
        QCOMPARE(j.value(QStringLiteral("color")).toString(), QStringLiteral("#ff8800"));
        QCOMPARE(NoteCategory::findById(QStringLiteral("work"))->color, QRgb(0xFF2563EB));
        // The lookup covers the built-in categories, so an id of another form gives an empty
        // result, as does no id at all.
        QVERIFY(!NoteCategory::findById(QStringLiteral("srv-123")));
        QVERIFY(!NoteCategory::findById(std::nullopt));
        QCOMPARE(NoteCategory::defaults().size(), 11);
        QCOMPARE(NoteCategory::defaults().last().id, QStringLiteral("history"));
    }

    void noteColors()
    {
        QCOMPARE(NoteColors::getColor(QStringLiteral("blue"), true), QRgb(0xFF1A3A5C));
        // An unknown name and no name both fall back to a default colour that depends on the flag:
        // white for false, 0xFF12121A for true.
        QCOMPARE(NoteColors::getColor(QStringLiteral("nope"), false), QRgb(0xFFFFFFFF));
        QCOMPARE(NoteColors::getColor(std::nullopt, true), QRgb(0xFF12121A));
        QCOMPARE(NoteColors::getColorOption(QStringLiteral("grey")).name, QStringLiteral("Gri"));
        QCOMPARE(NoteColors::options().size(), 10);
    }

    void syncOpJson()
    {
        SyncOp op;
        op.type = SyncOpType::update;
        op.localId = 4;
        op.enqueuedAt = *DateTime::parse(u"2024-01-01T10:01:00Z");
        const QCborMap j = op.toJson();
        // Unlike a note, a sync operation writes its unset fields too, as nulls, so the full list
        // of keys is there even for an operation with little in it.
        QCOMPARE(keysOf(j), (QStringList{"type", "localId", "serverId", "title", "content", "createdAt", "color",
                                         "categoryId", "isArchived", "isTrashed", "trashedAt", "dueDate",
                                         "isReminderSet", "attempts", "lastError", "lastAttemptAt", "enqueuedAt"}));
        QVERIFY(j.value(QStringLiteral("serverId")).isNull());
        QVERIFY(j.value(QStringLiteral("lastAttemptAt")).isNull());
        QCOMPARE(SyncOp::fromJson(j), op);

        SyncOp full = op;
        full.serverId = 40;
        full.title = QStringLiteral("t");
        // One local and one UTC time taken from the clock, so the comparison also covers whatever
        // microseconds they happen to carry.
        full.createdAt = DateTime::nowLocal();
        full.attempts = 3;
        full.lastError = QStringLiteral("boom");
        full.lastAttemptAt = DateTime::nowUtc();
        QCOMPARE(SyncOp::fromJson(json::parse(json::write(full.toJson())).toMap()), full);
    }

    void syncOpLenientReading()
    {
        // An unknown type is read as create, 2.7 is cut to 2, and an unreadable time of queueing
        // is replaced by the current time.
        const SyncOp unknownType = SyncOp::fromJson(obj(J("{'type':'merge','localId':2.7,'enqueuedAt':'bad'}")));
        QCOMPARE(unknownType.type, SyncOpType::create);
        QCOMPARE(unknownType.localId, 2);
        QVERIFY(!unknownType.enqueuedAt.isUtc());  // now, local time
        // The trailing underscore exists because delete is a C++ keyword; the stored text is plain
        // "delete".
        QCOMPARE(SyncOp::fromJson(obj(J("{'type':'delete'}"))).type, SyncOpType::delete_);
        QCOMPARE(SyncOp::fromJson(obj(J("{}"))).attempts, 0);
        // Leniency ends at the JSON type: text for a number, a number for text and text for a flag
        // all throw.
        for (const QByteArray &bad : {J("{'localId':'3'}"), J("{'type':1}"),
                                      J("{'isArchived':'yes'}"), J("{'title':5}")}) {
            QVERIFY_THROWS_EXCEPTION(RecordError, SyncOp::fromJson(obj(bad)));
        }
    }

    void jsonWriterKeepsOrderAndEscapes()
    {
        QCborMap m;
        // The keys are deliberately out of alphabetical order, so a writer that sorted them would
        // fail the comparison.
        m.insert(QStringLiteral("z"), 1);
        m.insert(QStringLiteral("a"), QStringLiteral("q\"\\\n\x01ü"));
        m.insert(QStringLiteral("r"), 2.5);
        m.insert(QStringLiteral("w"), 3.0);
        QCOMPARE(json::write(m), QByteArray("{\"z\":1,\"a\":\"q\\\"\\\\\\n\\u0001\xc3\xbc\",\"r\":2.5,\"w\":3.0}"));
        // Text that breaks off in the middle of an object is an error, not a partial result.
        QVERIFY_THROWS_EXCEPTION(RecordError, json::parse("{\"a\":"));
        // Characters outside the basic plane (surrogate pairs) survive the round trip.
        const QString text = QStringLiteral("note \U0001F600 \u4E2D\U00020000 end");
        QCOMPARE(json::write(QCborValue(text)), "\"" + text.toUtf8() + "\"");
        QCborMap withEmoji;
        withEmoji.insert(QStringLiteral("t"), text);
        QCOMPARE(json::parse(json::write(withEmoji)).toMap().value(QStringLiteral("t")).toString(), text);
    }
};

// The records are plain values, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestRecords)
#include "test_records.moc"
