// The box file format: frames made by hand from the format's description (hex below, checksums from an
// independent CRC-32), read by the reader and written again by the writer; the rules of a box's files.
#include "cache/box_format.h"
#include "cache/box_import.h"

#include <QCborArray>
#include <QCborMap>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace tavrix;
using namespace tavrix::box;

// Lets a Stop travel through QVariant, which is how Qt Test stores the columns of a data table. It
// has to stand outside the namespaces and before the first use as a column.
Q_DECLARE_METATYPE(tavrix::box::Stop)

namespace {

QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

QCborMap map(std::initializer_list<QPair<QCborValue, QCborValue>> pairs)
{
    QCborMap m;
    for (const auto &[k, v] : pairs)
        m.insert(k, v);
    return m;
}

// Live entries as an ordered map of text keys (order checked through keys()).
QCborMap asMap(const Contents &c)
{
    // An integer key appears as its text form, "#258" for 258, so both key kinds can be compared
    // in one map.
    QCborMap m;
    for (const auto &[k, v] : c.entries)
        m.insert(keyText(k), v);
    return m;
}

// Keeps the order in which liveEntries() lists the keys, which frameRules() compares separately
// from the values.
QStringList keysOf(const Contents &c)
{
    QStringList out;
    for (const auto &[k, v] : c.entries)
        out << keyText(k);
    return out;
}

// Replaces what the file held before. The file is closed when the function returns, so the box
// code opened next sees all the bytes.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A file that cannot be opened gives an empty array, the same as an empty file; where the
// difference matters, the tests ask QFile::exists() as well.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Tests rely on the length as well as the content: 19 is the number of good bytes expected
// wherever this frame is followed by damage.
const char *kFrameA = "1300000001016104030000006f6e654c9c17d7";  // "a" = "one", 19 bytes

} // namespace

// The tests go from the inside out: checksum, single values, sequences of frames, damaged content,
// then whole files and folders on disk. Those that need files work in a temporary folder that is
// removed when the test ends.
class TestBoxFormat : public QObject
{
    Q_OBJECT

private slots:
    // 0xCBF43926 is the well-known check value of CRC-32 for these nine digits, so the function is
    // measured against the standard and not against itself.
    void checksumIsTheStandardCrc32() { QCOMPARE(crc32("123456789"), 0xCBF43926u); }

    // Every value type and both key kinds: read from hand-made bytes, and written back to the same bytes.
    void valueTypes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("key");  // "#n": the integer key n
        QTest::addColumn<QCborValue>("value");  // undefined: a deletion
        // A stored null is a value. It must stay apart from a deletion, the last row, which has no
        // value at all.
        QTest::newRow("null") << hex("0c00000001016b001875fa0d") << "k" << QCborValue(nullptr);
        // 4283215696 is too large for a signed 32-bit integer, so a reader that narrowed it would
        // return a wrong number.
        QTest::newRow("integer as double")
            << hex("1f000000010c616363656e745f636f6c6f7201000000ea95e9ef413fbe823a") << "accent_color"
            << QCborValue(qint64(4283215696));
        QTest::newRow("negative integer") << hex("1400000001016b0100b08756febc78c20e261816") << "k"
                                          << QCborValue(qint64(-1700000000123));
        QTest::newRow("real") << hex("1400000001016b02000000000000044076f9c791") << "k" << QCborValue(2.5);
        QTest::newRow("boolean") << hex("1a000000010e73796e635f776966695f6f6e6c79030014b75d15") << "sync_wifi_only"
                                 << QCborValue(false);
        QTest::newRow("text") << hex("1900000001086c616e67756167650402000000747205223da7") << "language"
                              << QCborValue(QStringLiteral("tr"));
        QTest::newRow("UTF-8 key and text")
            << hex("210000000103c3a769040f000000c39c6ec3af63c3b664c3a920e29c934962cd26") << QStringLiteral("çi")
            << QCborValue(QStringLiteral("Ünïcödé ✓"));
        // Lists come in several forms: integers only, texts only, and mixed. The test also writes
        // the value back to the same bytes, so the writer has to choose the same form from the
        // elements alone.
        QTest::newRow("integer list")
            << hex("31000000010a70696e6e65645f6964730603000000000000000000084000008056febc78c200000000000014409b5679eb")
            << "pinned_ids" << QCborValue(QCborArray{3, qint64(-1700000000000), 5});
        QTest::newRow("text list") << hex("1f00000001016b0903000000010000006102000000c3bc000000003da432d0") << "k"
                                   << QCborValue(QCborArray{QStringLiteral("a"), QStringLiteral("ü"), QString()});
        // One text, null, real or boolean among the integers is enough to need the general form,
        // in which the elements can differ in type.
        QTest::newRow("other list")
            << hex("2b00000001016b0a0500000001000000000000f03f0401000000780002000000000000f83f0301adc80d1e") << "k"
            << QCborValue(QCborArray{1, QStringLiteral("x"), nullptr, 1.5, true});
        // A list inside a map checks that the reader finds the end of an inner value and goes on
        // from there.
        QTest::newRow("map with text keys")
            << hex("4d00000001016b0b030000000402000000696401000000000000144004050000007469746c65040100000041040a000000"
                   "696d6167655061746873090100000005000000702e706e67803b093f")
            << "k"
            << QCborValue(map({{QStringLiteral("id"), 5},
                               {QStringLiteral("title"), QStringLiteral("A")},
                               {QStringLiteral("imagePaths"), QCborArray{QStringLiteral("p.png")}}}));
        // Map keys may be integers, negative ones included, and null is a permitted map value.
        QTest::newRow("map with integer keys")
            << hex("35000000010b6e6f74655f636f6c6f72730b02000000010000000000001c4004030000007265640100000000000008c0002407b447")
            << "note_colors" << QCborValue(map({{7, QStringLiteral("red")}, {-3, nullptr}}));
        // The second map is empty, the smallest case an element can have.
        QTest::newRow("list of maps")
            << hex("2e00000001056e6f7465730a020000000b010000000402000000696401000000000000f03f0b0000000031615dc3")
            << "notes" << QCborValue(QCborArray{map({{QStringLiteral("id"), 1}}), QCborMap()});
        // 258 is 1 * 256 + 2, so the key needs two bytes with different values and a wrong byte
        // order would show.
        QTest::newRow("integer key") << hex("130000000002010000040100000076008dd58e") << "#258"
                                     << QCborValue(QStringLiteral("v"));
        // A default QCborValue is undefined, which this table uses for "no value"; the test turns
        // it into an empty optional.
        QTest::newRow("deletion") << hex("0e0000000104676f6e65f9bd43e0") << "gone" << QCborValue();
    }

    void valueTypes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, key);
        QFETCH(QCborValue, value);

        const FrameRead read = readFrames(bytes);
        QCOMPARE(read.stop, Stop::end);
        // The good bytes reach the end, so nothing was left over or read twice.
        QCOMPARE(read.goodBytes, bytes.size());
        QVERIFY2(read.issues.isEmpty(), qPrintable(read.issues.value(0).text));
        QCOMPARE(read.frames.size(), 1);
        QCOMPARE(keyText(read.frames[0].key), key);
        // The text form alone could hide a text key that happens to look like "#258", so the type
        // held by the key is checked too.
        QCOMPARE(std::holds_alternative<quint32>(read.frames[0].key), key.startsWith(u'#'));
        QCOMPARE(read.frames[0].value.has_value(), !value.isUndefined());
        if (!value.isUndefined())
            QCOMPARE(*read.frames[0].value, value);

        // "#258" becomes the integer key 258; other texts are used as they are.
        const Key k = key.startsWith(u'#') ? Key(quint32(key.mid(1).toUInt())) : Key(key);
        QList<Issue> inexact;
        // An empty optional asks for a deletion frame. The list collects integers that a double
        // cannot hold, and it must stay empty for these rows.
        const QByteArray written =
            encodeFrame(k, value.isUndefined() ? std::nullopt : std::optional<QCborValue>(value), &inexact);
        // Compared as hex so that a failure prints something readable.
        QCOMPARE(written.toHex(), bytes.toHex());
        QVERIFY(inexact.isEmpty());
    }

    // The last frame of a key wins, a deletion removes it, and the read stops at the first frame that fails
    // its length or checksum test (a frame whose checksum holds but whose value is unknown is only skipped).
    void frameRules_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QCborMap>("live");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<int>("dead");
        QTest::addColumn<int>("goodBytes");  // -1: all
        QTest::addColumn<Stop>("stop");
        QTest::addColumn<int>("issues");

        // Small frames that the rows join in different orders; the comment behind each says what
        // it sets.
        const QByteArray a = hex("1400000001016101000000000000f03f6e1d020f");  // a = 1
        const QByteArray b = hex("140000000101620100000000000000407d2b3330");  // b = 2
        const QByteArray deleteA = hex("0b0000000101613c8107bd");
        const QByteArray a5 = hex("140000000101610100000000000014402b47aaf5");  // a = 5
        const QByteArray frameA = hex(kFrameA);
        const QByteArray frameB = hex("13000000010162040300000074776f1eac3c85");  // b = "two"
        const QByteArray frameC = hex("1500000001016304050000007468726565422b8e66");  // c = "three"
        const QCborMap one = map({{QStringLiteral("a"), QStringLiteral("one")}});

        // Three frames for one key: the last one lives, the two before it are dead.
        QTest::newRow("key written three times")
            << hex("1400000001016b01000000000000f03fa78d20181400000001016b010000000000000040b70026cc"
                   "1400000001016b010000000000000840bf8aff04")
            << map({{QStringLiteral("k"), 3}}) << QStringList{"k"} << 2 << -1 << Stop::end << 0;
        // The dead count includes the deletion itself: the first frame of "a" and the frame that
        // deletes it make 2.
        QTest::newRow("deleted key") << a + b + deleteA << map({{QStringLiteral("b"), 2}}) << QStringList{"b"} << 2
                                     << -1 << Stop::end << 0;
        // A key that was deleted loses its place. When it is written again it is listed after "b",
        // although it was there first.
        QTest::newRow("written again after its deletion")
            << a + b + deleteA + a5 << map({{QStringLiteral("b"), 2}, {QStringLiteral("a"), 5}})
            << QStringList{"b", "a"} << 2 << -1 << Stop::end << 0;
        // The length of the second frame promises 19 bytes but 16 are left. The read stops on the
        // length and the good part ends after the first frame, at 19.
        QTest::newRow("last frame cut off") << frameA + frameB.left(frameB.size() - 3) << one << QStringList{"a"} << 0
                                            << 19 << Stop::length << 0;
        QByteArray damaged = frameB;
        // Flips one bit, so the length still fits and just the checksum can notice.
        damaged[8] = char(damaged[8] ^ 0x01);
        QTest::newRow("bad checksum in the middle")
            << frameA + damaged + frameC << one << QStringList{"a"} << 0 << 19
            << Stop::checksum << 0;
        // A length of zero must end the read, since it would not move the reader forward.
        QTest::newRow("frame length zero") << frameA + QByteArray(12, '\0') << one << QStringList{"a"} << 0 << 19
                                           << Stop::length << 0;
        // Fewer bytes than the four of a length field, so there is not even a length to judge.
        QTest::newRow("three bytes left") << frameA + QByteArray(3, '\x13') << one << QStringList{"a"} << 0 << 19
                                          << Stop::length << 0;
        // The checksum holds, so the reader knows where the next frame starts. It reports one
        // issue, skips the frame and still counts its bytes as good.
        QTest::newRow("unknown value type, checksum right")
            << hex("0d000000010178050081700fb5") + frameA << one << QStringList{"a"} << 0 << -1 << Stop::end << 1;
        QTest::newRow("empty file") << QByteArray() << QCborMap() << QStringList{} << 0 << -1 << Stop::end << 0;
    }

    void frameRules()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QCborMap, live);
        QFETCH(QStringList, order);
        QFETCH(int, dead);
        QFETCH(int, goodBytes);
        QFETCH(Stop, stop);
        QFETCH(int, issues);

        const FrameRead read = readFrames(bytes);
        QCOMPARE(read.stop, stop);
        QCOMPARE(read.goodBytes, goodBytes < 0 ? bytes.size() : goodBytes);
        QCOMPARE(read.issues.size(), issues);
        // There is a text to show for each early stop in the table and none for a regular end.
        QCOMPARE(read.stopText().isEmpty(), stop == Stop::end);
        const Contents contents = liveEntries(read.frames);
        QCOMPARE(asMap(contents), live);
        QCOMPARE(keysOf(contents), order);
        QCOMPARE(contents.deadFrames, dead);
    }

    // Damaged frames whose checksum holds: each is skipped with a report, never read past its frame.
    void malformedContentIsSkipped_data()
    {
        QTest::addColumn<QByteArray>("body");  // key and value; the test adds length and checksum
        // The count claims far more elements than there are bytes. The reader has to compare it
        // with the rest of the frame before trusting it.
        QTest::newRow("count larger than the frame") << hex("01016b0affffff7f00");
        QTest::newRow("text longer than the frame") << hex("01016b04ff00000061");
        QTest::newRow("invalid UTF-8") << hex("01016b0402000000c328");
        QTest::newRow("boolean byte 2") << hex("01016b0302");
        // A complete value with a byte left over is an error as well: the value must fill the
        // frame exactly.
        QTest::newRow("bytes after the value") << hex("01016b0000");
        QTest::newRow("key longer than the frame") << hex("01ff6b");
        QTest::newRow("unknown key type") << hex("026b00");
        QByteArray deep = hex("01016b");
        // Each round adds one more level of nesting, 300 in the end. The frame is expected to be
        // reported and skipped like the others.
        for (int i = 0; i < 300; ++i)
            deep += hex("0a01000000");
        QTest::newRow("nested 300 deep") << deep + hex("00");
    }

    void malformedContentIsSkipped()
    {
        QFETCH(QByteArray, body);
        // Four bytes are reserved for the length, which is known once the body has been added.
        QByteArray frame(4, '\0');
        frame += body;
        // The length counts the whole frame: its own four bytes, the body and the four bytes of
        // the checksum still to come. A body of 5 bytes gives 4 + 5 + 4 = 13.
        const quint32 length = quint32(frame.size() + 4);
        // Writes the lowest byte first, as the checksum loop below does too.
        for (int i = 0; i < 4; ++i)
            frame[i] = char(length >> (8 * i));
        // Taken after the length is filled in, because the checksum covers the length as well as
        // the body.
        const quint32 crc = crc32(frame);
        for (int i = 0; i < 4; ++i)
            frame.append(char(crc >> (8 * i)));
        // A good frame follows the damaged one. Finding it proves that the reader went on at the
        // right place and that the damage did not reach further.
        const FrameRead read = readFrames(frame + hex(kFrameA));
        QCOMPARE(read.stop, Stop::end);
        QCOMPARE(read.issues.size(), 1);
        QCOMPARE(read.frames.size(), 1);
        QCOMPARE(keyText(read.frames[0].key), QStringLiteral("a"));
    }

    // Integers are doubles in a box: what a double cannot hold exactly is reported with its place.
    void inexactIntegersAreReported_data()
    {
        QTest::addColumn<QCborValue>("value");
        QTest::addColumn<QString>("reported");  // empty: exact
        // The first integer a double cannot hold: 9007199254740993 would be rounded to
        // 9007199254740992.
        const qint64 big = (qint64(1) << 53) + 1;
        QTest::newRow("2^53") << QCborValue(qint64(1) << 53) << QString();
        QTest::newRow("-2^53") << QCborValue(-(qint64(1) << 53)) << QString();
        // Size alone is not the test. A power of two needs a single significant bit, so 2^60 is
        // exact although it lies above 2^53.
        QTest::newRow("2^60, exact") << QCborValue(qint64(1) << 60) << QString();
        QTest::newRow("2^53 + 1") << QCborValue(big) << QStringLiteral("k: the integer 9007199254740993");
        // The nearest double is 2^63, which no longer fits into a signed 64-bit integer; a check
        // that simply converts back has to allow for that.
        QTest::newRow("largest 64-bit") << QCborValue(std::numeric_limits<qint64>::max())
                                        << QStringLiteral("k: the integer 9223372036854775807");
        // The place is given as a path from the box key: k[1] is the second element, k[1].id a
        // field inside it, and "(key)" marks a map key.
        QTest::newRow("in an id list") << QCborValue(QCborArray{1, big}) << QStringLiteral("k[1]: the integer");
        QTest::newRow("in a note") << QCborValue(QCborArray{QCborArray{}, map({{QStringLiteral("id"), big}})})
                                   << QStringLiteral("k[1].id: the integer");
        QTest::newRow("as a map key") << QCborValue(map({{big, QStringLiteral("red")}}))
                                      << QStringLiteral("k (key): the integer");
    }

    void inexactIntegersAreReported()
    {
        QFETCH(QCborValue, value);
        QFETCH(QString, reported);
        QList<Issue> inexact;
        const QByteArray frame = encodeFrame(QStringLiteral("k"), value, &inexact);
        QCOMPARE(inexact.size(), reported.isEmpty() ? 0 : 1);
        // Only the beginning of the text is compared, so the wording after the integer may change.
        if (!reported.isEmpty())
            QVERIFY2(inexact[0].text.startsWith(reported), qPrintable(inexact[0].text));
        else  // and an exact value reads back as it was
            QCOMPARE(*readFrames(frame).frames.value(0).value, value);
    }

    // Opening a box in a folder: the compaction copy takes the data file's place when alone and is deleted
    // when both exist; a damaged end is cut; the lock keeps a second opener out.
    void boxFileOpening()
    {
        QTemporaryDir dir;
        const FileNames names = fileNames(dir.path(), QStringLiteral("b"));
        const QByteArray frameA = hex(kFrameA);
        const QByteArray frameB = hex("13000000010162040300000074776f1eac3c85");

        // First case: the copy exists and the data file does not, as when a compaction stopped
        // between removing the one and renaming the other.
        writeFile(names.copy, frameA);
        {
            // The inner blocks matter: leaving one closes the box and releases its lock before the
            // files are looked at or opened again.
            BoxFile box(dir.path(), QStringLiteral("b"));
            QCOMPARE(box.get(QStringLiteral("a")).value_or(QCborValue()), QCborValue(QStringLiteral("one")));
        }
        QVERIFY(!QFile::exists(names.copy));
        // The data file holds the copy's bytes unchanged, so opening did not write them anew.
        QCOMPARE(readFile(names.data), frameA);

        writeFile(names.copy, frameB);  // both: the copy is an unfinished compaction
        {
            BoxFile box(dir.path(), QStringLiteral("b"));
            // The content of the copy is not merged in. The data file alone counts when both are
            // there.
            QCOMPARE(box.entries().size(), 1);
            QVERIFY(!box.get(QStringLiteral("b")));
        }
        QVERIFY(!QFile::exists(names.copy));

        // A whole frame of 19 bytes and the first 7 of another, like a write that was interrupted.
        writeFile(names.data, frameA + frameB.left(7));
        {
            BoxFile box(dir.path(), QStringLiteral("b"));
            QCOMPARE(box.opened().stop, Stop::length);
            // The cut is made on opening, before anything is added. A frame written behind the
            // damaged bytes would be lost, because reading stops at them.
            QCOMPARE(readFile(names.data), frameA);
            box.put(QStringLiteral("b"), QStringLiteral("two"));
            QVERIFY(QFile::exists(names.lock));
            QVERIFY(isLockedElsewhere(names.lock));
            // The first box is still open in this block, so the second opener must fail with an
            // exception and not wait.
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, BoxFile(dir.path(), QStringLiteral("b")));
        }
        // The lock is given up together with the box, even if the lock file itself remains.
        QVERIFY(!isLockedElsewhere(names.lock));
        QCOMPARE(readFile(names.data), frameA + frameB);  // the writer's frame is the hand-made one

        BoxFile fresh(dir.path(), QStringLiteral("new"));  // notes: nobody else may read them
        // Rights of the owner are not tested, just those of the group and of everybody else.
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                            | QFileDevice::WriteOther;
        QCOMPARE(QFile::permissions(fileNames(dir.path(), QStringLiteral("new")).data) & others,
                 QFileDevice::Permissions());
    }

    // Compaction happens when more than 60 frames are dead and they are more than 15 % of all frames.
    void compaction_data()
    {
        QTest::addColumn<int>("keys");
        QTest::addColumn<int>("rewrites");
        QTest::addColumn<bool>("compacted");
        // 60 of 61 frames are dead, far more than 15 %, but the number has to be above 60.
        QTest::newRow("60 dead") << 1 << 60 << false;
        QTest::newRow("61 dead") << 1 << 61 << true;
        // The number is high enough, the share is not: 61 / 461 is 13.2 %.
        QTest::newRow("61 dead of 461 frames (13 %)") << 400 << 61 << false;
        // The first count to pass with 400 keys: 70 / 470 is 14.9 %, 71 / 471 is 15.07 %.
        QTest::newRow("71 dead of 471 frames (15.07 %)") << 400 << 71 << true;
    }

    void compaction()
    {
        QFETCH(int, keys);
        QFETCH(int, rewrites);
        QFETCH(bool, compacted);
        QTemporaryDir dir;
        const FileNames names = fileNames(dir.path(), QStringLiteral("b"));
        {
            BoxFile box(dir.path(), QStringLiteral("b"));
            for (int i = 0; i < keys; ++i)
                box.put(QStringLiteral("key%1").arg(i), i);
            // Each rewrite of "key0" makes its previous frame dead, so the number of dead frames
            // equals the number of rewrites.
            for (int i = 1; i <= rewrites; ++i)
                box.put(QStringLiteral("key0"), QStringLiteral("v%1").arg(i));
            // In the compacted rows the limit is passed by the very last write, so one frame per
            // key is left and none has been added since.
            QCOMPARE(box.frameCount(), compacted ? keys : keys + rewrites);
        }
        QVERIFY(!QFile::exists(names.copy));
        const FrameRead read = readFrames(readFile(names.data));
        QCOMPARE(read.stop, Stop::end);
        // The same count is taken from the file itself, so the box's own figure and the bytes on
        // disk must agree.
        QCOMPARE(read.frames.size(), compacted ? keys : keys + rewrites);
        const Contents live = liveEntries(read.frames);
        QCOMPARE(live.entries.size(), keys);
        QCOMPARE(live.value(QStringLiteral("key0")).value_or(QCborValue()), QCborValue(QStringLiteral("v%1").arg(rewrites)));
        // Checks a key that was not rewritten. With a single key there is none, as "key0" now
        // holds a text.
        if (keys > 1)
            QCOMPARE(live.value(QStringLiteral("key%1").arg(keys - 1)).value_or(QCborValue()), QCborValue(keys - 1));
    }

    // A folder of another store's files, whatever their extensions: the file with the most good frames is
    // the data file, the copy stands in when alone, the empty lock file is passed over, nothing is changed.
    void folderSources()
    {
        QTemporaryDir dir;
        const QByteArray frameA = hex(kFrameA);
        const QByteArray frameB = hex("13000000010162040300000074776f1eac3c85");
        // The extension is an arbitrary one: files are told apart by their content, not by their
        // ending.
        const QString copy = dir.filePath(QStringLiteral("settings_v1.tmpcopy"));
        writeFile(copy, frameA);
        writeFile(dir.filePath(QStringLiteral("settings_v1.lk")), {});
        // This file and the next hold three good frames, more than the real ones. If either were
        // taken for part of the box, it would win the choice and the checks below would fail.
        writeFile(dir.filePath(QStringLiteral("settings_v1.x.bak")), frameA + frameB + frameB);  // not a box file
        writeFile(dir.filePath(QStringLiteral("settings_v10.db")), frameA + frameB + frameB);    // another box

        BoxSource only = readBoxSource(dir.path(), QStringLiteral("settings_v1"));
        QCOMPARE(only.dataPath, copy);
        // The copy's one entry, which confirms that neither of the larger files was read.
        QCOMPARE(only.contents.entries.size(), 1);
        QCOMPARE(only.otherFiles.size(), 1);
        QVERIFY(!only.lockedElsewhere);

        const QString data = dir.filePath(QStringLiteral("settings_v1.data"));
        // Two good frames against one in the copy, so this file is chosen despite its damaged end.
        writeFile(data, frameA + frameB + QByteArray("damaged"));
        const BoxSource both = readBoxSource(dir.path(), QStringLiteral("settings_v1"));
        QCOMPARE(both.dataPath, data);
        QCOMPARE(both.contents.entries.size(), 2);
        QCOMPARE(both.read.stop, Stop::length);
        // The size is that of the whole file, 2 * 19 + 7 = 45 bytes, with the damaged part
        // included.
        QCOMPARE(both.identity.size, qint64(2 * 19 + 7));
        QCOMPARE(readFile(data), frameA + frameB + QByteArray("damaged"));  // not cut on disk
        QVERIFY(QFile::exists(copy));

        // A lock held by another program (an open-file-description lock conflicts even within this one).
        const int fd = ::open(QFile::encodeName(dir.filePath(QStringLiteral("settings_v1.lk"))).constData(), O_RDWR);
        QVERIFY(fd >= 0);
        // The zeros matter: start and length 0 cover the whole file, and an open-file-description
        // lock requires the process id field to be 0.
        struct flock lock{};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        QCOMPARE(::fcntl(fd, F_OFD_SETLK, &lock), 0);
        QVERIFY(readBoxSource(dir.path(), QStringLiteral("settings_v1")).lockedElsewhere);
        ::close(fd);
        // Closing the descriptor released the lock, so a new reading must find the folder free
        // again.
        QVERIFY(!readBoxSource(dir.path(), QStringLiteral("settings_v1")).lockedElsewhere);
        // A flock lock, seen without a lock of our own that could get in the other program's way.
        const int other = ::open(QFile::encodeName(copy).constData(), O_RDONLY);
        // Asks for the lock without waiting; 0 means it was granted. A descriptor opened for
        // reading is enough for flock().
        QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), 0);
        QVERIFY(isLockedElsewhere(copy));
        ::close(other);
        QVERIFY(!isLockedElsewhere(copy));
    }
};

// No display is needed; the tests work on bytes and on files in temporary folders.
QTEST_GUILESS_MAIN(TestBoxFormat)
#include "test_box_format.moc"
