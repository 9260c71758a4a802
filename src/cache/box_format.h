#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCborValue>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

// The box files of the earlier clients' key-value store: a data file of frames (length, key, typed value,
// CRC-32), the last frame of a key winning, a lock file and a compaction copy. Values are held as
// QCborValue: null, integer, real, boolean, text, list and map (with integer or text keys).
namespace tavrix::box {

// The value types of the file, by their type byte.
enum class ValueType : quint8 {
    null = 0,
    integer = 1,   // an 8-byte double, read back as an integer
    real = 2,
    boolean = 3,
    text = 4,
    intList = 6,   // count, then one double per element
    textList = 9,  // count, then per text its byte count and UTF-8
    list = 10,     // count, then one typed value per element
    map = 11,      // count, then alternately a typed key and a typed value
};

// A frame key: a text (at most 255 UTF-8 bytes) or an unsigned 32-bit integer.
using Key = std::variant<quint32, QString>;
QString keyText(const Key &key);  // for reports: the text, or "#<number>"

struct Frame
{
    Key key;
    std::optional<QCborValue> value;  // none: the frame deletes the key
    qsizetype offset = 0;             // where the frame starts in the file
};

// Something in a file that was not taken as it stands: a frame skipped for its content, a value changed.
struct Issue
{
    qsizetype offset = 0;
    QString text;
};

enum class Stop {
    end,          // every byte read
    length,       // a frame length too small for a frame, or larger than the bytes left
    checksum,     // a frame whose CRC-32 does not match
};

// What one data file holds, as read from its bytes.
struct FrameRead
{
    QList<Frame> frames;    // the good frames in file order
    qsizetype goodBytes = 0;  // the end of the last good frame: where the read stopped
    Stop stop = Stop::end;
    QList<Issue> issues;
    QString stopText() const;  // empty when every byte was read
};

// Reads the frames of one data file held in memory, up to the first frame that fails its length or
// checksum test. A frame whose checksum holds but whose key or value cannot be decoded (unknown type,
// lengths that do not add up, invalid UTF-8, nesting deeper than 256) is skipped and reported.
// This is the entry point for damaged and hostile input.
FrameRead readFrames(QByteArrayView data);

// The live entries of a box: the last frame of each key, deleted keys left out, in the order the keys
// were first written (a key written again after its deletion comes last).
struct Contents
{
    QList<QPair<Key, QCborValue>> entries;
    int deadFrames = 0;  // frames that are no longer live (rewritten, deleted, and the deletions)
    std::optional<QCborValue> value(const QString &key) const;
};
Contents liveEntries(const QList<Frame> &frames);

// The standard CRC-32 (reflected EDB88320, initial value and final inversion all ones).
quint32 crc32(QByteArrayView data);

// Encodes one frame. Integers are written as doubles: one that a double cannot hold exactly is written
// rounded and reported in `inexact` (with `where`, a path such as "notes[3].id"). Lists whose elements are
// all integers use type 6, all texts type 9, others (and empty lists) type 10. Throws std::invalid_argument
// for a text key longer than 255 UTF-8 bytes or a value nested deeper than the reader accepts.
QByteArray encodeFrame(const Key &key, const std::optional<QCborValue> &value, QList<Issue> *inexact = nullptr);

// The box files in a folder, named after the box with an extension of the store's own.
struct FileNames
{
    QString data, lock, copy;
};
FileNames fileNames(const QString &folder, const QString &box);

// One box kept in a folder, as the earlier clients keep it: opened with its lock file locked, the
// compaction copy taking the data file's place when it is the only file and deleted when both exist, the
// data file cut after its last good frame. Every write appends a frame; when more than 60 frames are dead
// and they are more than 15 % of all frames, the live frames are written to the copy, which then replaces
// the data file. Errors throw std::runtime_error with a readable text.
class BoxFile
{
public:
    static constexpr int kCompactAfterDead = 60;
    static constexpr double kCompactDeadShare = 0.15;

    BoxFile(const QString &folder, const QString &box);
    ~BoxFile();
    BoxFile(const BoxFile &) = delete;
    BoxFile &operator=(const BoxFile &) = delete;

    void put(const Key &key, const QCborValue &value, QList<Issue> *inexact = nullptr);
    void remove(const Key &key);
    void clear();
    std::optional<QCborValue> get(const Key &key) const;
    QList<QPair<Key, QCborValue>> entries() const;
    int deadFrames() const { return m_dead; }
    int frameCount() const { return m_frames; }
    // The frames read at opening, before the damaged tail was cut (for reports).
    const FrameRead &opened() const { return m_opened; }

private:
    void append(const QByteArray &frame);
    void compactIfDue();

    struct Live
    {
        Key key;
        QCborValue value;
        QByteArray frame;
    };

    FileNames m_names;
    int m_lockFd = -1;
    QList<Live> m_live;  // in the order the keys were first written
    int m_frames = 0;
    int m_dead = 0;
    FrameRead m_opened;
};

// Whether another program holds the lock of a box's lock file (an fcntl or flock lock).
bool isLockedElsewhere(const QString &lockPath);

} // namespace tavrix::box
