/*
 * Stores keyed values in an append-only file of checksummed frames, where a frame holds a key with
 * a value, or a key alone for a deletion. Reading splits the bytes into frames and replays them in
 * file order, so the last frame of a key decides. BoxFile holds a lock for its lifetime and keeps
 * the live entries in memory beside their encoded frames. A change goes to the disk first and to
 * memory after it, and the file is rewritten from the live frames once enough of it is dead.
 * Broken framing ends the reading, while an undecodable key or value costs just its own frame.
 */
#include "cache/box_format.h"

#include "platform/private_files.h"

#include <QCborArray>
#include <QCborMap>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace tavrix::box {

namespace {

constexpr int kMaxDepth = 256;
constexpr qsizetype kMinFrame = 4 + 2 + 4;  // length, the shortest key (an empty text), checksum
// 2^63 is exact as a double, but the largest qint64 is not and rounds up to it. Range checks
// therefore use "less than" against this value.
constexpr double kTwo63 = 9223372036854775808.0;

// Puts the number together byte by byte, lowest first, so neither the host's byte order nor the
// alignment of p matters: 0D 00 00 00 gives 13. The unsigned view keeps bytes above 7F from being
// sign-extended.
quint32 readU32(const char *p)
{
    const auto *u = reinterpret_cast<const uchar *>(p);
    return quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24;
}

// The lowest byte comes first in the file, so the loop starts at the last byte and shifts each
// earlier one in below it.
double readDouble(const char *p)
{
    quint64 bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | uchar(p[i]);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

void putU32(QByteArray &out, quint32 v)
{
    const char b[4] = {char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24 & 0xFF)};
    out.append(b, 4);
}

void putDouble(QByteArray &out, double d)
{
    quint64 bits;
    std::memcpy(&bits, &d, sizeof d);
    char b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = char(bits >> (8 * i) & 0xFF);
    out.append(b, 8);
}

// Thrown for contents that cannot be decoded inside a frame with a good checksum. readFrames
// catches it, records an issue and goes on with the next frame.
struct DecodeError
{
    QString text;
};

// Reads typed values from the bytes of one frame (after its key, before its checksum).
class ValueReader
{
public:
    ValueReader(const char *p, qsizetype size, qsizetype fileOffset, QList<Issue> &issues)
        : m_p(p), m_end(p + size), m_fileOffset(fileOffset), m_issues(issues) {}

    bool atEnd() const { return m_p == m_end; }
    qsizetype left() const { return m_end - m_p; }

    // Reads one type byte and then that type's payload, calling itself for the members of lists
    // and maps. The outermost value has depth 0, so depth 256 is still read and 257 throws; the
    // limit keeps deeply nested data from using up the stack.
    QCborValue value(int depth = 0)
    {
        if (depth > kMaxDepth)
            throw DecodeError{QStringLiteral("values nested more than %1 deep").arg(kMaxDepth)};
        const quint8 type = quint8(take(1)[0]);
        switch (type) {
        case quint8(ValueType::null):
            return QCborValue(nullptr);
        case quint8(ValueType::integer):
            return integer();
        case quint8(ValueType::real):
            return QCborValue(readDouble(take(8)));
        case quint8(ValueType::boolean): {
            const quint8 b = quint8(take(1)[0]);
            if (b > 1)
                throw DecodeError{QStringLiteral("boolean byte %1").arg(b)};
            return QCborValue(b == 1);
        }
        case quint8(ValueType::text):
            return QCborValue(text());
        case quint8(ValueType::intList): {
            // Elements of the two typed lists carry no type byte of their own. An integer takes 8
            // bytes, and a text takes at least the 4 of its length.
            const quint32 n = count(8);
            QCborArray a;
            for (quint32 i = 0; i < n; ++i)
                a.append(integer());
            return a;
        }
        case quint8(ValueType::textList): {
            const quint32 n = count(4);
            QCborArray a;
            for (quint32 i = 0; i < n; ++i)
                a.append(text());
            return a;
        }
        case quint8(ValueType::list): {
            // The shortest value is a null, a single type byte; a map entry needs two such values,
            // hence the 2 used for maps.
            const quint32 n = count(1);
            QCborArray a;
            for (quint32 i = 0; i < n; ++i)
                a.append(value(depth + 1));
            return a;
        }
        case quint8(ValueType::map): {
            const quint32 n = count(2);
            QCborMap m;
            for (quint32 i = 0; i < n; ++i) {
                const QCborValue k = value(depth + 1);
                const QCborValue v = value(depth + 1);
                if (m.contains(k))
                    m_issues.append({offset(), QStringLiteral("map key %1 appears twice; the last one is kept")
                                                   .arg(k.isString() ? k.toString() : QString::number(k.toDouble()))});
                m.insert(k, v);
            }
            return m;
        }
        default:
            throw DecodeError{QStringLiteral("unknown value type %1").arg(type)};
        }
    }

    // For keys, whose length byte the caller has already read; text() is for values, which have a
    // 4-byte length in front.
    QString rawText(quint8 length) { return utf8(take(length), length); }

private:
    // The reader moves forward through this function alone, and the bounds check comes before the
    // move, so m_p cannot pass m_end.
    const char *take(qsizetype n)
    {
        if (left() < n)
            throw DecodeError{QStringLiteral("value runs past the end of its frame")};
        const char *p = m_p;
        m_p += n;
        return p;
    }
    // The start of the frame, not the current position: every issue found in one frame reports the
    // same offset.
    qsizetype offset() const { return m_fileOffset; }

    // A count, checked against the bytes left (each element takes at least minSize bytes).
    quint32 count(qsizetype minSize)
    {
        // Stops a huge count before the loops run. With 20 bytes left, an integer list may claim 2
        // elements (20 / 8), and a claim of 3 throws. Dividing the bytes left, instead of
        // multiplying the count, cannot overflow.
        const quint32 n = readU32(take(4));
        if (qsizetype(n) > left() / minSize)
            throw DecodeError{QStringLiteral("count %1 is larger than its frame can hold").arg(n)};
        return n;
    }

    QString utf8(const char *p, qsizetype n)
    {
        // Stateless makes a character cut off at the end of the bytes an error, where a stateful
        // decoder would wait for the rest in a next call.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString s = decoder.decode(QByteArrayView(p, n));
        if (decoder.hasError())
            throw DecodeError{QStringLiteral("text is not valid UTF-8")};
        return s;
    }

    QString text()
    {
        const quint32 n = readU32(take(4));
        if (qsizetype(n) > left())
            throw DecodeError{QStringLiteral("text of %1 bytes runs past the end of its frame").arg(n)};
        return utf8(take(n), n);
    }

    QCborValue integer()
    {
        // Integers are stored as doubles. A fraction is cut towards zero, so 2.9 gives 2 and -2.9
        // gives -2. NaN, infinities and values outside the qint64 range stay real numbers, since
        // converting them to qint64 is undefined.
        const double d = readDouble(take(8));
        if (std::isfinite(d) && d >= -kTwo63 && d < kTwo63)
            return QCborValue(qint64(std::trunc(d)));
        m_issues.append({offset(), QStringLiteral("integer %1 has no integer value; kept as a real number").arg(d)});
        return QCborValue(d);
    }

    const char *m_p;
    const char *m_end;
    qsizetype m_fileOffset;
    QList<Issue> &m_issues;
};

// The place of a value for reports: "notes[3].id".
QString child(const QString &where, const QCborValue &key)
{
    if (key.isString())
        return where + u'.' + key.toString();
    return where + u'[' + QString::number(key.toInteger()) + u']';
}

// The counterpart of ValueReader: a type byte, then the payload in the layout read there. Values
// that cannot be kept exactly are still written, and are reported when m_inexact is not null; the
// `where` path serves those reports alone.
class ValueWriter
{
public:
    explicit ValueWriter(QList<Issue> *inexact) : m_inexact(inexact) {}

    void value(QByteArray &out, const QCborValue &v, const QString &where, int depth = 0)
    {
        if (depth > kMaxDepth)
            throw std::invalid_argument("value nested too deep for a box");
        // Undefined has no type byte of its own and reads back as null.
        if (v.isNull() || v.isUndefined()) {
            out.append(char(ValueType::null));
        } else if (v.isInteger()) {
            out.append(char(ValueType::integer));
            integer(out, v.toInteger(), where);
        } else if (v.isDouble()) {
            // The payload has the same form as an integer's, so the type byte alone tells 5.0 from
            // 5 when the value is read back.
            out.append(char(ValueType::real));
            putDouble(out, v.toDouble());
        } else if (v.isBool()) {
            out.append(char(ValueType::boolean));
            out.append(char(v.toBool() ? 1 : 0));
        } else if (v.isString()) {
            out.append(char(ValueType::text));
            text(out, v.toString());
        } else if (v.isArray()) {
            const QCborArray a = v.toArray();
            // Both start false for an empty array, which is thus written as a general list. A
            // uniform array saves the type byte of each element: three integers take 1 + 4 + 3 * 8
            // = 29 bytes instead of 32. One element of another type makes the whole array a
            // general list.
            bool allInts = !a.isEmpty(), allTexts = !a.isEmpty();
            for (const QCborValue &e : a) {
                allInts = allInts && e.isInteger();
                allTexts = allTexts && e.isString();
            }
            out.append(char(allInts ? ValueType::intList : allTexts ? ValueType::textList : ValueType::list));
            putU32(out, quint32(a.size()));
            for (qsizetype i = 0; i < a.size(); ++i) {
                const QString at = where + u'[' + QString::number(i) + u']';
                if (allInts)
                    integer(out, a.at(i).toInteger(), at);
                else if (allTexts)
                    text(out, a.at(i).toString());
                else
                    value(out, a.at(i), at, depth + 1);
            }
        } else if (v.isMap()) {
            const QCborMap m = v.toMap();
            out.append(char(ValueType::map));
            putU32(out, quint32(m.size()));
            for (auto it = m.constBegin(); it != m.constEnd(); ++it) {
                // Keys are written as full values with a type byte, so integer and text keys of a
                // map stay distinct.
                value(out, it.key(), where + QStringLiteral(" (key)"), depth + 1);
                value(out, it.value(), child(where, it.key()), depth + 1);
            }
        } else {
            // Byte arrays, tags and other CBOR-only types have no box form: kept as their text.
            if (m_inexact)
                m_inexact->append({0, QStringLiteral("%1: a value of no box type, written as text").arg(where)});
            out.append(char(ValueType::text));
            text(out, v.toVariant().toString());
        }
    }

    static bool exactAsDouble(qint64 i)
    {
        // A double holds every integer up to 2^53 in size. Beyond that some still fit: 2^53 + 2
        // does, while 2^53 + 1 becomes 2^53.
        constexpr qint64 k53 = qint64(1) << 53;
        if (i >= -k53 && i <= k53)
            return true;
        const double d = double(i);
        // The range is tested before the conversion back, because the largest qint64 rounds up to
        // 2^63, which does not fit a qint64.
        return d < kTwo63 && qint64(d) == i;
    }

private:
    void integer(QByteArray &out, qint64 i, const QString &where)
    {
        if (!exactAsDouble(i) && m_inexact)
            m_inexact->append({0, QStringLiteral("%1: the integer %2 cannot be stored exactly; written as %3")
                                      .arg(where)
                                      .arg(i)
                                      .arg(double(i), 0, 'f', 0)});
        putDouble(out, double(i));
    }

    static void text(QByteArray &out, const QString &s)
    {
        const QByteArray utf8 = s.toUtf8();
        // Counts UTF-8 bytes, not characters: "é" is written with length 2.
        putU32(out, quint32(utf8.size()));
        out.append(utf8);
    }

    QList<Issue> *m_inexact;
};

// The lookup form of a key. The prefix keeps the two kinds apart: the number 7 becomes "#7", the
// text "7" becomes "$7" and the text "#7" becomes "$#7".
QString indexKey(const Key &key)
{
    if (const auto *n = std::get_if<quint32>(&key))
        return u'#' + QString::number(*n);
    return u'$' + std::get<QString>(key);
}

} // namespace

// For messages, not for lookups: the number 7 and the text "#7" give the same result here.
QString keyText(const Key &key)
{
    if (const auto *n = std::get_if<quint32>(&key))
        return u'#' + QString::number(*n);
    return std::get<QString>(key);
}

quint32 crc32(QByteArrayView data)
{
    return quint32(::crc32_z(0, reinterpret_cast<const Bytef *>(data.data()), size_t(data.size())));
}

// goodBytes moves on only past frames with a good length and checksum, so after a stop it is also
// the offset of the frame that caused it.
QString FrameRead::stopText() const
{
    switch (stop) {
    case Stop::end:
        return {};
    case Stop::length:
        return QStringLiteral("frame at byte %1 has an impossible length (damaged or cut off); the rest is ignored")
            .arg(goodBytes);
    case Stop::checksum:
        return QStringLiteral("frame at byte %1 fails its checksum; it and the rest are ignored").arg(goodBytes);
    }
    return {};
}

// Walks the frames from the start. A bad length or checksum ends the walk, since the place of the
// next frame can then no longer be relied on. A frame that passes both but cannot be decoded is
// reported and left out, yet still counts towards goodBytes.
FrameRead readFrames(QByteArrayView data)
{
    FrameRead read;
    const char *base = data.data();
    const qsizetype size = data.size();
    qsizetype pos = 0;
    while (pos < size) {
        if (size - pos < 4) {
            read.stop = Stop::length;
            break;
        }
        const quint32 length = readU32(base + pos);
        // The length covers the whole frame, its own 4 bytes and the checksum included. The lower
        // bound also guarantees that pos advances, and the upper one catches a frame whose end was
        // never written.
        if (qsizetype(length) < kMinFrame || qsizetype(length) > size - pos) {
            read.stop = Stop::length;
            break;
        }
        const char *frame = base + pos;
        // The checksum covers everything before it, the length too: in a 10-byte frame it is
        // computed over bytes 0 to 5 and stored in bytes 6 to 9.
        if (crc32(QByteArrayView(frame, length - 4)) != readU32(frame + length - 4)) {
            read.stop = Stop::checksum;
            break;
        }
        try {
            Frame f;
            f.offset = pos;
            const char *k = frame + 4;
            // kMinFrame makes this at least 2, so the key's type byte and a text key's length byte
            // can be read without a further check.
            const qsizetype body = length - 8;  // key and value
            qsizetype keySize = 0;
            if (uchar(k[0]) == 1) {
                // A text key takes a type byte, a length byte and its text: "ab" has keySize 4.
                keySize = body >= 2 ? 2 + uchar(k[1]) : body + 1;
                if (keySize > body)
                    throw DecodeError{QStringLiteral("key runs past the end of its frame")};
                ValueReader keyReader(k + 2, keySize - 2, pos, read.issues);
                f.key = keyReader.rawText(quint8(keySize - 2));
            } else if (uchar(k[0]) == 0) {
                keySize = 5;
                if (keySize > body)
                    throw DecodeError{QStringLiteral("key runs past the end of its frame")};
                f.key = readU32(k + 1);
            } else {
                throw DecodeError{QStringLiteral("unknown key type %1").arg(uchar(k[0]))};
            }
            ValueReader r(k + keySize, body - keySize, pos, read.issues);
            // Nothing after the key means a deletion, and f.value stays unset. A stored null is
            // different: it has a type byte and gives a value.
            if (!r.atEnd()) {
                f.value = r.value();
                if (!r.atEnd())
                    throw DecodeError{QStringLiteral("%1 bytes after the value").arg(r.left())};
            }
            read.frames.append(std::move(f));
        } catch (const DecodeError &e) {
            read.issues.append({pos, QStringLiteral("frame at byte %1 skipped: %2").arg(pos).arg(e.text)});
        }
        // Reached after a decode error as well, because the frame's length has been confirmed by
        // its checksum.
        pos += length;
        read.goodBytes = pos;
    }
    return read;
}

// Looks among text keys only: "7" does not find the integer key 7.
std::optional<QCborValue> Contents::value(const QString &key) const
{
    for (const auto &[k, v] : entries)
        if (const auto *text = std::get_if<QString>(&k); text && *text == key)
            return v;
    return std::nullopt;
}

// Replays the frames into entries and counts those a compaction could drop. Put a, put b, put a,
// remove b leaves one live entry and three dead frames: the first a, the b and the deletion
// itself.
Contents liveEntries(const QList<Frame> &frames)
{
    Contents c;
    QHash<QString, qsizetype> index;  // key -> position in entries
    QList<bool> removed;
    for (const Frame &f : frames) {
        const QString k = indexKey(f.key);
        const auto it = index.constFind(k);
        // A removed entry keeps its slot until the end, since the positions held in index would
        // shift if it were taken out at once.
        const bool had = it != index.constEnd() && !removed[*it];
        if (had)
            ++c.deadFrames;  // the older frame
        if (!f.value) {
            ++c.deadFrames;  // a deletion is never live
            if (had)
                removed[*it] = true;
            continue;
        }
        if (had) {
            // A new value takes the place of the old one, so the key keeps its position in the
            // order.
            c.entries[*it].second = *f.value;
        } else {
            // Also reached when a removed key comes back: it gets a new slot at the end, and the
            // index then points there. BoxFile's put and remove give the same order in memory.
            // `removed` grows together with entries, so one position serves both.
            index.insert(k, c.entries.size());
            c.entries.append({f.key, *f.value});
            removed.append(false);
        }
    }
    QList<QPair<Key, QCborValue>> live;
    live.reserve(c.entries.size());
    for (qsizetype i = 0; i < c.entries.size(); ++i)
        if (!removed[i])
            live.append(std::move(c.entries[i]));
    c.entries = std::move(live);
    return c;
}

// Builds a complete frame, or a deletion when value is empty. Key "a" with the value true takes 4
// + 3 + 2 + 4 = 13 bytes: length, key, value, checksum. Throws std::invalid_argument for a key
// over 255 bytes or a value nested too deep.
QByteArray encodeFrame(const Key &key, const std::optional<QCborValue> &value, QList<Issue> *inexact)
{
    // Holds the place of the length, which is known once the key and value are written.
    QByteArray out(4, '\0');
    if (const auto *n = std::get_if<quint32>(&key)) {
        out.append(char(0));
        putU32(out, *n);
    } else {
        const QByteArray utf8 = std::get<QString>(key).toUtf8();
        // The limit is on UTF-8 bytes, as the key's length has to fit in one byte.
        if (utf8.size() > 255)
            throw std::invalid_argument("box key longer than 255 bytes");
        out.append(char(1));
        out.append(char(utf8.size()));
        out.append(utf8);
    }
    if (value)
        ValueWriter(inexact).value(out, *value, keyText(key));
    const quint32 length = quint32(out.size() + 4);
    // Must be filled in before the checksum is computed, because the checksum covers these bytes
    // too.
    for (int i = 0; i < 4; ++i)
        out[i] = char(length >> (8 * i) & 0xFF);
    putU32(out, crc32(out));
    return out;
}

FileNames fileNames(const QString &folder, const QString &box)
{
    const QDir dir(folder);
    return {dir.filePath(box + QStringLiteral(".box")), dir.filePath(box + QStringLiteral(".lock")),
            dir.filePath(box + QStringLiteral(".boxc"))};
}

bool isLockedElsewhere(const QString &lockPath)
{
    const QByteArray path = QFile::encodeName(lockPath);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    // A lock file that is missing or cannot be opened counts as not locked.
    if (fd < 0)
        return false;
    bool locked = false;
    // Asking for a write lock finds read locks as well as write locks. The zeroed start and length
    // mean the whole file, and the zeroed l_pid is required for this kind of query. The kernel
    // sets l_type to F_UNLCK when nothing conflicts.
    struct flock query{};
    query.l_type = F_WRLCK;
    query.l_whence = SEEK_SET;
    // Open-file-description locks see both kinds of fcntl lock, also those of this process.
    if (::fcntl(fd, F_OFD_GETLK, &query) == 0 && query.l_type != F_UNLCK)
        locked = true;
    struct stat st{};
    // The inode number for the search below has to be taken while the file is still open.
    const bool known = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (locked || !known)
        return locked;
    // flock locks, without taking one (a probe could make the other program's own attempt fail): the
    // kernel's list names each lock's file as "major:minor:inode" (hex device numbers).
    QFile list(QStringLiteral("/proc/locks"));
    if (!list.open(QIODevice::ReadOnly))
        return false;
    const QByteArray file = QByteArray::number(quint64(st.st_ino));
    for (const QByteArray &line : list.readAll().split('\n')) {
        for (const QByteArray &field : line.simplified().split(' ')) {
            const QList<QByteArray> parts = field.split(':');
            // Three parts single out the field that names the file; the number that opens a line,
            // such as "1:", splits into two.
            if (parts.size() == 3 && parts[2] == file)
                return true;
        }
    }
    return false;
}

namespace {

// File problems surface as std::runtime_error, unlike the std::invalid_argument that encodeFrame
// throws for a key or value it cannot write.
[[noreturn]] void fail(const QString &text) { throw std::runtime_error(text.toStdString()); }

QByteArray readWhole(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Cannot read %1: %2").arg(path, f.errorString()));
    return f.readAll();
}

void syncFile(QFile &f)
{
    // Moves Qt's own buffer to the kernel first; fsync would not cover bytes still held in the
    // QFile.
    f.flush();
    ::fsync(f.handle());
}

} // namespace

// The order matters: the lock is taken before any data file is touched, then a compaction that was
// interrupted is settled, and only then is the file read and its damaged end cut off.
BoxFile::BoxFile(const QString &folder, const QString &box) : m_names(fileNames(folder, box))
{
    if (!PrivateFiles::makeDir(folder))
        fail(QStringLiteral("Cannot create the folder %1").arg(folder));
    const QByteArray lockPath = QFile::encodeName(m_names.lock);
    // O_CLOEXEC keeps the descriptor, and the lock with it, from passing to programs this one
    // starts.
    m_lockFd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_lockFd < 0)
        fail(QStringLiteral("Cannot create the lock file %1").arg(m_names.lock));
    struct flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // Both kinds of lock are taken, so a program that uses either fcntl or flock sees the box as
    // busy. Neither call waits. The locks belong to this open file, so a second BoxFile on the
    // same box in this process is refused too.
    if (::fcntl(m_lockFd, F_OFD_SETLK, &lock) != 0 || ::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
        fail(QStringLiteral("The box %1 is open in another program").arg(box));
    }

    const bool hasData = QFileInfo::exists(m_names.data);
    if (QFileInfo::exists(m_names.copy)) {
        if (hasData)
            QFile::remove(m_names.copy);  // an unfinished compaction: the data file is whole
        else if (!QFile::rename(m_names.copy, m_names.data))
            fail(QStringLiteral("Cannot put the compaction copy of %1 in place").arg(box));
    }
    // A box's files hold notes: only their owner may read them.
    if (!QFileInfo::exists(m_names.data) && !PrivateFiles::createFile(m_names.data))
        fail(QStringLiteral("Cannot create %1").arg(m_names.data));
    const QByteArray bytes = readWhole(m_names.data);
    m_opened = readFrames(bytes);
    // Without the cut, later frames would be appended behind the damaged one, where readFrames
    // never gets to them.
    if (m_opened.goodBytes < bytes.size() && !QFile::resize(m_names.data, m_opened.goodBytes))
        fail(QStringLiteral("Cannot cut the damaged end of %1").arg(m_names.data));
    const Contents c = liveEntries(m_opened.frames);
    // m_frames equals m_live.size() + m_dead from here on, and every completed put, remove, clear
    // and compaction keeps it so.
    m_frames = int(m_opened.frames.size());
    m_dead = c.deadFrames;
    // Encodes the live values again, so that a compaction can write the stored frames as they are.
    for (const auto &[key, value] : c.entries)
        m_live.append({key, value, encodeFrame(key, value)});
}

BoxFile::~BoxFile()
{
    if (m_lockFd >= 0) {
        // The name is removed while the lock is still held. After closing, another program could
        // already have locked this file, and its lock file would be deleted.
        QFile::remove(m_names.lock);
        ::close(m_lockFd);
    }
}

// Puts one frame at the end of the file and syncs it. A failure throws before m_frames changes,
// and callers update m_live after this call, so memory does not run ahead of the file.
void BoxFile::append(const QByteArray &frame)
{
    QFile f(m_names.data);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append) || f.write(frame) != frame.size())
        fail(QStringLiteral("Cannot write %1: %2").arg(m_names.data, f.errorString()));
    syncFile(f);
    ++m_frames;
}

void BoxFile::put(const Key &key, const QCborValue &value, QList<Issue> *inexact)
{
    // Encoding comes first: a key or value that is refused throws before anything is written.
    QByteArray frame = encodeFrame(key, value, inexact);
    append(frame);
    const QString k = indexKey(key);
    for (Live &live : m_live) {
        if (indexKey(live.key) == k) {
            live.value = value;
            live.frame = std::move(frame);
            // The older frame of this key is now dead. A new key, below, makes no frame dead and
            // needs no compaction check.
            ++m_dead;
            compactIfDue();
            return;
        }
    }
    m_live.append({key, value, std::move(frame)});
}

// An absent key writes nothing, so repeated removals do not make the file grow.
void BoxFile::remove(const Key &key)
{
    const QString k = indexKey(key);
    for (qsizetype i = 0; i < m_live.size(); ++i) {
        if (indexKey(m_live[i].key) == k) {
            append(encodeFrame(key, std::nullopt));
            m_live.removeAt(i);
            // Two frames die at once, the one that held the value and the deletion just written,
            // as liveEntries counts them.
            m_dead += 2;
            compactIfDue();
            return;
        }
    }
}

void BoxFile::clear()
{
    // A failure counts only if the file exists; a missing data file is as good as an empty one.
    if (!QFile::resize(m_names.data, 0) && QFileInfo::exists(m_names.data))
        fail(QStringLiteral("Cannot empty %1").arg(m_names.data));
    m_live.clear();
    m_frames = 0;
    m_dead = 0;
}

std::optional<QCborValue> BoxFile::get(const Key &key) const
{
    const QString k = indexKey(key);
    for (const Live &live : m_live)
        if (indexKey(live.key) == k)
            return live.value;
    return std::nullopt;
}

QList<QPair<Key, QCborValue>> BoxFile::entries() const
{
    QList<QPair<Key, QCborValue>> out;
    for (const Live &live : m_live)
        out.append({live.key, live.value});
    return out;
}

void BoxFile::compactIfDue()
{
    // Both limits must be exceeded: the count spares small files constant rewriting, and the share
    // spares large ones in which most frames are still live.
    if (m_dead <= kCompactAfterDead || m_dead <= kCompactDeadShare * m_frames)
        return;
    QFile::remove(m_names.copy);
    // Created through PrivateFiles before it is opened, as the data file is, since it takes that
    // file's place.
    PrivateFiles::createFile(m_names.copy);
    QFile copy(m_names.copy);
    if (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("Cannot write the compaction copy %1: %2").arg(m_names.copy, copy.errorString()));
    for (const Live &live : std::as_const(m_live))
        if (copy.write(live.frame) != live.frame.size())
            fail(QStringLiteral("Cannot write the compaction copy %1: %2").arg(m_names.copy, copy.errorString()));
    // The copy has to be on the disk before the rename; otherwise a crash could leave the data
    // file's name on incomplete contents.
    syncFile(copy);
    copy.close();
    // rename(2) replaces the data file in one step.
    if (::rename(QFile::encodeName(m_names.copy).constData(), QFile::encodeName(m_names.data).constData()) != 0)
        fail(QStringLiteral("Cannot replace %1 by its compaction copy").arg(m_names.data));
    // The new file holds the live frames alone, one for each entry.
    m_frames = int(m_live.size());
    m_dead = 0;
}

} // namespace tavrix::box
