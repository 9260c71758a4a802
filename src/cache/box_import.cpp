/*
 * Carries notes, settings and queued changes between a profile's store and the box files of the
 * earlier clients, in both directions. An import reads each box, turns its live entries into a
 * Plan without touching the store, then writes that plan together with a record of the files'
 * hashes inside one transaction. That record lets a repeated import be recognised, and together
 * with the stored owner and any user data it keeps importAtFirstStart from running again. An
 * export collects everything from the store before it creates the first box file. Both report
 * through a struct whose `ok` is set only as the last step.
 */
#include "cache/box_import.h"

#include "cache/notes_cache.h"
#include "cache/settings_cache.h"
#include "cache/store.h"
#include "cache/store_bootstrap.h"
#include "cache/sync_queue.h"
#include "models/json_read.h"
#include "models/record_error.h"
#include "platform/private_files.h"

#include <QCborArray>
#include <QCborMap>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrix::box {

// importFolder hands a box that is neither the notes nor the settings box to planQueue, so a name
// added here needs its own branch there.
const QStringList kBoxNames = {QString::fromLatin1(NotesCache::kBox), QString::fromLatin1(SettingsCache::kBox),
                               QStringLiteral("sync_queue_v1")};

namespace {

const QString kNotesBox = QString::fromLatin1(NotesCache::kBox);
const QString kSettingsBox = QString::fromLatin1(SettingsCache::kBox);
const QString kQueueBox = QStringLiteral("sync_queue_v1");
// Lives in the settings box beside the ordinary settings but is planned and counted apart from
// them.
const QString kOwnerKey = QStringLiteral("data_owner");
// Holds a list with one record per import; new records are appended and the earlier ones kept.
const QString kImportsKey = QStringLiteral("imports");

// Empty means not set; documentsFolder then looks elsewhere.
QString g_documents;

// The owner of data brought in from another program is not known until the next sign-in.
QCborMap unclaimedOwner()
{
    // It has neither userNumber nor username, so planSettings would not take this map for an
    // account.
    QCborMap m;
    m.insert(QStringLiteral("imported"), true);
    return m;
}

// One candidate file's bytes, or why it was not read.
struct FileBytes
{
    QByteArray bytes;
    // Milliseconds since the epoch, as the file stood just before it was read.
    qint64 modifiedMs = 0;
    // Empty when the bytes were read; otherwise `bytes` holds nothing usable. Callers put the path
    // in front of this text.
    QString passedOver;
};

// Called only once S_ISREG has failed, so the last return covers whatever the tests above it do
// not name.
QString kindOf(mode_t mode)
{
    if (S_ISCHR(mode))
        return QStringLiteral("a character device");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    return QStringLiteral("not a regular file");
}

// Reads a regular file (a symbolic link is followed) of at most kLargestBoxFile bytes. The file is opened
// without waiting (a FIFO would block the opening until a writer comes) and looked at through the opened
// descriptor, so what is read is what was looked at.
FileBytes readRegular(const QString &path)
{
    FileBytes out;
    const QByteArray name = QFile::encodeName(path);
    // O_NOCTTY keeps a terminal device from becoming the controlling terminal of this process, and
    // O_CLOEXEC keeps the descriptor out of programs started meanwhile. O_NONBLOCK makes no
    // difference to the later reads of a regular file.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        out.passedOver = QStringLiteral("cannot be opened (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return out;
    }
    struct stat st{};
    // From here on no branch may return early: they all run on to the single close at the end.
    if (::fstat(fd, &st) != 0) {
        out.passedOver = QStringLiteral("cannot be examined (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    } else if (!S_ISREG(st.st_mode)) {
        out.passedOver = QStringLiteral("%1, not a file; not read").arg(kindOf(st.st_mode));
    } else if (st.st_size > kLargestBoxFile) {
        out.passedOver = QStringLiteral("%1 bytes, more than the %2 bytes a box file can hold; not read")
                             .arg(st.st_size)
                             .arg(kLargestBoxFile);
    } else {
        // For example 5 s and 250000000 ns give 5250.
        out.modifiedMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
        // One byte more than the limit, in case the file grows while it is read.
        out.bytes.resize(qsizetype(std::min<qint64>(st.st_size, kLargestBoxFile) + 1));
        qsizetype got = 0;
        // The spare byte lets an unchanged file end without growing the buffer: for 100 bytes the
        // buffer has 101, the first read may bring 100, and the next asks for 1 and gets 0, the
        // end of the file. The loop runs until `got` is one over the limit, which is enough to
        // know the file is too large.
        while (got <= kLargestBoxFile) {
            // The buffer starts with at least one byte and `got` is at most the limit here, so the
            // new size is larger than `got`. A read of length 0 would return 0 and be mistaken for
            // the end of the file.
            if (got == out.bytes.size())
                out.bytes.resize(qsizetype(std::min<qint64>(qint64(got) * 2, kLargestBoxFile + 1)));
            const ssize_t n = ::read(fd, out.bytes.data() + got, size_t(out.bytes.size() - got));
            // A signal came before any byte was delivered; `got` is unchanged, so the same read is
            // simply repeated.
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                out.passedOver = QStringLiteral("cannot be read (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
                break;
            }
            if (n == 0)
                break;
            got += n;
        }
        // A file already too large was turned away by its size above, so only growth since then
        // leads here.
        if (out.passedOver.isEmpty() && got > kLargestBoxFile)
            out.passedOver = QStringLiteral("grew over %1 bytes while it was read; not read").arg(kLargestBoxFile);
        // Cuts off the unused room, so that size and hash cover exactly the bytes read. After a
        // failure nothing is kept, so a half-read file cannot be taken for a whole one.
        out.bytes.resize(out.passedOver.isEmpty() ? got : 0);
    }
    ::close(fd);
    return out;
}

// The size is that of the bytes read, not the one the file system gave, so it agrees with the hash
// even if the file changed in between.
FileIdentity identify(const QString &path, const FileBytes &file)
{
    return {QFileInfo(path).absoluteFilePath(), file.bytes.size(), file.modifiedMs,
            QCryptographicHash::hash(file.bytes, QCryptographicHash::Sha256).toHex()};
}

// The files of a folder named after the box: the box name alone or with one extension. Devices, FIFOs,
// sockets and broken links are listed too, so that they can be reported.
QStringList candidateFiles(const QString &folder, const QString &box)
{
    QStringList out;
    const QDir dir(folder);
    // QDir::System brings in the FIFOs, sockets, devices and broken links. Sorting by name gives a
    // fixed order, which decides between equally good files in readBoxSource.
    const QFileInfoList entries = dir.entryInfoList({box, box + QStringLiteral(".*")},
                                                    QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    for (const QFileInfo &info : entries) {
        const QString rest = info.fileName().mid(box.size());
        // The pattern also matches longer names. For a box "b", the names "b" and "b.x" pass;
        // "b.x.old" has a second dot after position 0 and "b." has nothing after its dot, so both
        // are dropped.
        if (rest.isEmpty() || (rest.size() > 1 && rest.indexOf(u'.', 1) < 0))
            out.append(info.absoluteFilePath());
    }
    return out;
}

QString describe(const FileIdentity &f) { return QStringLiteral("%1 (%2 bytes)").arg(f.path).arg(f.size); }

// sameFiles reads back only "sha256"; it is stored as text because it is compared through
// toString(), which gives an empty string for a byte array. The other fields tell a person where
// the data came from.
QCborValue fileRecord(const FileIdentity &f)
{
    QCborMap m;
    m.insert(QStringLiteral("path"), f.path);
    m.insert(QStringLiteral("size"), f.size);
    m.insert(QStringLiteral("modifiedMs"), f.modifiedMs);
    m.insert(QStringLiteral("sha256"), QString::fromLatin1(f.sha256));
    return m;
}

// The same files: the same content of each box, wherever they were found.
bool sameFiles(const QCborArray &recorded, const QList<FileIdentity> &files)
{
    // Without the equal count, importing one box of a recorded set of three would pass as a
    // repetition. Order does not matter, and neither do paths: a folder that was moved or copied
    // is still recognised.
    if (recorded.size() != files.size())
        return false;
    for (const FileIdentity &f : files) {
        bool found = false;
        for (const QCborValue &r : recorded)
            found = found || r.toMap().value(QStringLiteral("sha256")).toString() == QString::fromLatin1(f.sha256);
        if (!found)
            return false;
    }
    return true;
}

// Converts map keys to their text form, as the record readers expect.
QCborMap textKeys(const QCborMap &m)
{
    // Only the outermost keys are converted; maps inside the values keep theirs. If two keys give
    // the same text, the later one replaces the earlier.
    QCborMap out;
    for (auto it = m.constBegin(); it != m.constEnd(); ++it)
        out.insert(it.key().isString() ? it.key().toString() : json::textForm(it.key()), it.value());
    return out;
}

// What one import writes, gathered before anything is stored.
struct Plan
{
    // None means the box had no such key and the stored notes are left alone; an empty list is
    // written as an empty list. The same holds for `ops`.
    std::optional<QList<Note>> notes;
    // Calls to the NotesCache writers, put off until the transaction. Each holds its own copy of
    // the ids or map it writes.
    QList<std::function<void()>> noteBoxWrites;
    QList<QPair<QString, QCborValue>> settings;
    // None when the settings box or a usable account is absent; importFolder then stores
    // unclaimedOwner() instead.
    std::optional<QCborValue> owner;
    std::optional<QList<SyncOp>> ops;
};

// Parses the notes box into the plan and stores nothing. Damage stays local: a bad note costs that
// note and a bad map costs that map, each with a line in the report's problems, while the other
// entries go on.
void planNotesBox(const Contents &contents, Plan &plan, ImportReport &report)
{
    using IdWriter = void (*)(const IdSet &);
    using MapWriter = void (*)(const IdTextMap &);
    // Pairs each key with the function that stores its ids. exportFolder names the same keys in
    // its own list, so a new set has to be added in both places.
    static const QList<QPair<QString, IdWriter>> idSets = {
        {QStringLiteral("pinned_ids"), &NotesCache::writePinnedIds},
        {QStringLiteral("favorite_ids"), &NotesCache::writeFavoriteIds},
        {QStringLiteral("archived_ids"), &NotesCache::writeArchivedIds},
        {QStringLiteral("trashed_ids"), &NotesCache::writeTrashedIds},
        {QStringLiteral("uncertain_creates"), &NotesCache::writeUncertainCreates},
    };
    static const QList<QPair<QString, MapWriter>> maps = {
        {QStringLiteral("note_colors"), &NotesCache::writeNoteColors},
        {QStringLiteral("note_categories"), &NotesCache::writeNoteCategories},
    };
    for (const auto &[key, value] : contents.entries) {
        const QString name = keyText(key);
        const QString where = kNotesBox + u'/' + name;
        // The known keys are texts. A number key such as 7 shows as "#7" and ends in the
        // unknown-key report.
        if (std::holds_alternative<QString>(key) && name == u"notes") {
            QList<Note> notes;
            // toArray() gives an empty list for a value of another type, so the loop is skipped,
            // but `plan.notes` is still set, to no notes.
            const QCborArray list = value.toArray();
            if (!value.isArray())
                report.problems.append(where + QStringLiteral(": not a list; no notes imported"));
            for (qsizetype i = 0; i < list.size(); ++i) {
                if (!list.at(i).isMap()) {
                    report.problems.append(QStringLiteral("%1[%2]: not a note, skipped").arg(where).arg(i));
                    continue;
                }
                // The index reported is the position in the box's list, counting skipped elements,
                // so it can be found again in the file.
                try {
                    notes.append(Note::fromJson(textKeys(list.at(i).toMap())));
                } catch (const RecordError &e) {
                    report.problems.append(QStringLiteral("%1[%2]: skipped: %3").arg(where).arg(i).arg(e.message()));
                }
            }
            report.notes = int(notes.size());
            plan.notes = std::move(notes);
            continue;
        }
        bool known = false;
        for (const auto &[setKey, write] : idSets) {
            if (std::holds_alternative<QString>(key) && name == setKey) {
                known = true;
                const IdSet ids = NotesCache::idSetFrom(value);
                // One sum over all the sets, uncertain_creates included; an id that is in two sets
                // counts twice.
                report.idSets += int(ids.size());
                // The init-capture copies the function pointer out of the structured binding. The
                // ids are copied as well, since the local set is gone by the time the plan runs.
                plan.noteBoxWrites.append([writeIds = write, ids] { writeIds(ids); });
            }
        }
        for (const auto &[mapKey, write] : maps) {
            if (std::holds_alternative<QString>(key) && name == mapKey) {
                known = true;
                // `known` is already set, so a map that fails here is reported once, as not
                // imported, and not again as an unknown key.
                try {
                    const IdTextMap map = NotesCache::idTextMapFrom(value);
                    report.noteMaps += int(map.size());
                    plan.noteBoxWrites.append([writeMap = write, map] { writeMap(map); });
                } catch (const RecordError &e) {
                    report.problems.append(where + QStringLiteral(": not imported: ") + e.message());
                }
            }
        }
        if (!known)
            report.problems.append(where + QStringLiteral(": unknown key, not imported"));
    }
}

// Lets through only the settings listed here whose value has the expected type, because
// store.writeMany later receives them as they are. The account is taken out into `plan.owner` and
// is not part of the settings count.
void planSettings(const Contents &contents, Plan &plan, ImportReport &report)
{
    // `any` switches the type check off for a key; null is still left out.
    enum class Kind { text, integer, flag, any };
    // exportFolder lists the same keys by hand; a setting missing here is reported as unknown when
    // an exported box is imported.
    static const QList<QPair<QString, Kind>> known = {
        {QStringLiteral("theme_mode"), Kind::text},          {QStringLiteral("accent_color"), Kind::integer},
        {QStringLiteral("language"), Kind::text},            {QStringLiteral("sync_wifi_only"), Kind::flag},
        {QStringLiteral("notifications_enabled"), Kind::flag}, {QStringLiteral("auto_sync_interval"), Kind::integer},
        {QStringLiteral("view_mode"), Kind::any},
    };
    for (const auto &[key, value] : contents.entries) {
        const QString name = keyText(key);
        const QString where = kSettingsBox + u'/' + name;
        if (std::holds_alternative<QString>(key) && name == kOwnerKey) {
            // Both fields must be texts. Anything else, the map from unclaimedOwner() included, is
            // reported, and the import then marks the data as unclaimed.
            const QCborMap m = value.toMap();
            if (value.isMap() && m.value(QStringLiteral("userNumber")).isString()
                && m.value(QStringLiteral("username")).isString())
                plan.owner = value;
            else
                report.problems.append(where + QStringLiteral(": not an account, not imported"));
            continue;
        }
        std::optional<Kind> kind;
        for (const auto &[k, type] : known)
            if (std::holds_alternative<QString>(key) && name == k)
                kind = type;
        if (!kind) {
            report.problems.append(where + QStringLiteral(": unknown key, not imported"));
            continue;
        }
        // Has to come before the type check: a null theme_mode would otherwise be reported as a
        // wrong type, and a null view_mode would be stored.
        if (value.isNull())
            continue;  // reads as if never written
        // isInteger() looks at the type, not the number: an accent_color read as the integer 15
        // passes, while 15.0 held as a real is reported.
        const bool fits = (*kind == Kind::text && value.isString()) || (*kind == Kind::integer && value.isInteger())
                          || (*kind == Kind::flag && value.isBool()) || *kind == Kind::any;
        if (!fits) {
            report.problems.append(where + QStringLiteral(": a value of the wrong type (%1), not imported")
                                               .arg(json::typeName(value)));
            continue;
        }
        plan.settings.append({name, value});
    }
    report.settings = int(plan.settings.size());
}

// Takes the single key "ops" and keeps the operations in their listed order. A value that is no
// list still plans an empty queue, as with the notes.
void planQueue(const Contents &contents, Plan &plan, ImportReport &report)
{
    for (const auto &[key, value] : contents.entries) {
        const QString name = keyText(key);
        const QString where = kQueueBox + u'/' + name;
        if (!std::holds_alternative<QString>(key) || name != u"ops") {
            report.problems.append(where + QStringLiteral(": unknown key, not imported"));
            continue;
        }
        QList<SyncOp> ops;
        if (!value.isArray())
            report.problems.append(where + QStringLiteral(": not a list; no queued changes imported"));
        const QCborArray list = value.toArray();
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (!list.at(i).isMap()) {
                report.problems.append(QStringLiteral("%1[%2]: not an operation, skipped").arg(where).arg(i));
                continue;
            }
            try {
                ops.append(SyncOp::fromJson(textKeys(list.at(i).toMap())));
            } catch (const RecordError &e) {
                report.problems.append(QStringLiteral("%1[%2]: skipped: %3").arg(where).arg(i).arg(e.message()));
            }
        }
        report.ops = int(ops.size());
        plan.ops = std::move(ops);
    }
}

// Settings alone do not count as user data. The queue is asked first, so the notes are read only
// when it is empty. Both callers run this inside a try, since reading the store can throw.
bool holdsUserData()
{
    return SyncQueue::count() > 0 || !NotesCache::readNotes().isEmpty();
}

// A profile without imports gives an undefined value, which toArray() turns into an empty list.
QCborArray importRecords()
{
    return Store::instance().read(QString::fromLatin1(kImportsBox), kImportsKey).toArray();
}

} // namespace

// Chooses the data file among all files named after the box by how much of each reads as good
// frames, not by extension. With good lengths of 400, 900 and 900 in name order, the second is
// chosen: a tie keeps the earlier file. Files without a frame, such as an empty lock file, land in
// `otherFiles`.
BoxSource readBoxSource(const QString &folder, const QString &box)
{
    BoxSource source;
    source.box = box;
    qsizetype best = -1;
    for (const QString &path : candidateFiles(folder, box)) {
        FileBytes file = readRegular(path);
        if (!file.passedOver.isEmpty()) {
            source.passedOver.append(path + QStringLiteral(": ") + file.passedOver);
            continue;
        }
        // Asked of each file that could be read, because any of them may be the lock file. The
        // result is only noted here; importFolder acts on it.
        if (isLockedElsewhere(path))  // a regular file, so the look does not wait either
            source.lockedElsewhere = true;
        FrameRead read = readFrames(file.bytes);
        if (read.frames.isEmpty() || read.goodBytes <= best) {
            source.otherFiles.append(path);
            continue;
        }
        // The file chosen so far has been beaten and joins the others.
        if (!source.dataPath.isEmpty())
            source.otherFiles.append(source.dataPath);
        best = read.goodBytes;
        source.dataPath = path;
        // The identity belongs to the same bytes the frames came from. `read` is moved only after
        // its goodBytes has been taken.
        source.identity = identify(path, file);
        source.read = std::move(read);
    }
    if (source.found())
        source.contents = liveEntries(source.read.frames);
    return source;
}

QString ImportReport::text() const
{
    QStringList lines;
    // `ok` is also true for a repeated import, so the three cases are told apart in this order.
    // The file and problem lines below follow in each case.
    if (!ok) {
        lines << QStringLiteral("Nothing imported: ") + error;
    } else if (alreadyImported) {
        lines << QStringLiteral("These box files were imported into this profile before; nothing was done.");
    } else {
        lines << QStringLiteral("Imported %1 notes, %2 ids of pinned, favourite, archived and trashed notes, %3 "
                                "colour and category choices, %4 settings and %5 unsent changes.")
                     .arg(notes)
                     .arg(idSets)
                     .arg(noteMaps)
                     .arg(settings)
                     .arg(ops);
    }
    for (const FileIdentity &f : files)
        lines << QStringLiteral("  from ") + describe(f);
    for (const QString &p : problems)
        lines << QStringLiteral("  note: ") + p;
    return lines.join(u'\n');
}

// Reads all boxes, then plans, then stores, so a wrong folder, a locked box or a folder without
// boxes ends the import before the store is touched. One or two of the boxes are enough; a missing
// one simply adds nothing to the plan.
ImportReport importFolder(const QString &folder)
{
    ImportReport report;
    if (!QFileInfo(folder).isDir()) {
        report.error = QStringLiteral("%1 is not a folder").arg(folder);
        return report;
    }
    QList<BoxSource> sources;
    for (const QString &box : kBoxNames) {
        BoxSource s = readBoxSource(folder, box);
        // One open box stops the whole import, even if the others could be read.
        if (s.lockedElsewhere) {
            report.error = QStringLiteral("the box %1 is open in another program; close it and try again").arg(box);
            return report;
        }
        for (const QString &p : std::as_const(s.passedOver))
            report.problems.append(box + QStringLiteral(": passed over ") + p);
        if (s.found()) {
            report.files.append(s.identity);
            // A damaged tail does not stop the import: the frames before it are used and the
            // report says where reading ended.
            if (s.read.stop != Stop::end)
                report.problems.append(box + QStringLiteral(": ") + s.read.stopText());
            for (const Issue &issue : std::as_const(s.read.issues))
                report.problems.append(box + QStringLiteral(": ") + issue.text);
        }
        sources.append(std::move(s));
    }
    if (report.files.isEmpty()) {
        report.error = QStringLiteral("%1 holds no box files (%2)").arg(folder, kBoxNames.join(QStringLiteral(", ")));
        return report;
    }

    Plan plan;
    for (const BoxSource &s : std::as_const(sources)) {
        if (!s.found())
            continue;
        if (s.box == kNotesBox)
            planNotesBox(s.contents, plan, report);
        else if (s.box == kSettingsBox)
            planSettings(s.contents, plan, report);
        else
            planQueue(s.contents, plan, report);
    }

    try {
        // Has to come before the first use of the store.
        StoreBootstrap::ensureInitialized();
        Store &store = Store::instance();
        // The body works on this function's locals by reference, so it must have finished when
        // queueTransaction returns.
        store.queueTransaction([&] {
            // Looked at inside the transaction: nobody else writes meanwhile.
            QCborArray records = importRecords();
            // Must come before the user data check: after a successful import the profile usually
            // holds notes, and a repetition would end in that error instead of "nothing was done".
            for (const QCborValue &r : std::as_const(records)) {
                if (sameFiles(r.toMap().value(QStringLiteral("files")).toArray(), report.files)) {
                    report.alreadyImported = true;
                    // Leaves only the transaction body; the function goes on and sets `ok`.
                    return;
                }
            }
            // Checked before the first write, so imported data is not mixed with what the user
            // already has here.
            if (holdsUserData())
                throw StoreError(QStringLiteral("this profile already holds notes or unsent changes; import into a "
                                                "new profile (--profile NAME)"));
            if (plan.notes)
                NotesCache::writeNotes(*plan.notes);
            for (const auto &write : std::as_const(plan.noteBoxWrites))
                write();
            QList<QPair<QString, QCborValue>> settings = plan.settings;
            // An owner is written even when the box had none, so importAtFirstStart finds one from
            // now on.
            settings.append({kOwnerKey, plan.owner.value_or(unclaimedOwner())});
            store.writeMany(kSettingsBox, settings);
            if (plan.ops)
                SyncQueue::writeAll(*plan.ops);
            QCborMap record;
            QCborArray files;
            for (const FileIdentity &f : std::as_const(report.files))
                files.append(fileRecord(f));
            record.insert(QStringLiteral("files"), files);
            record.insert(QStringLiteral("importedAt"), DateTime::nowUtc().toIso8601());
            record.insert(QStringLiteral("folder"), QFileInfo(folder).absoluteFilePath());
            // Added in the same transaction as the data it describes, so the next import sees
            // both.
            records.append(record);
            store.write(QString::fromLatin1(kImportsBox), kImportsKey, records);
        });
    } catch (const StoreError &e) {
        report.error = e.message();
        return report;
    } catch (const RecordError &e) {
        // The records of the box files were parsed during planning, so a RecordError here comes
        // from what the profile itself holds.
        report.error = QStringLiteral("the profile's store cannot be read: ") + e.message();
        return report;
    }
    report.ok = true;
    return report;
}

// The folder set by setDocumentsFolder wins over the environment variable, and that over the
// platform's folder. The result can be empty when the platform names none.
QString documentsFolder()
{
    if (!g_documents.isEmpty())
        return g_documents;
    const QString env = qEnvironmentVariable("TAVRIX_DOCUMENTS_DIR");
    if (!env.isEmpty())
        return env;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void setDocumentsFolder(const QString &folder) { g_documents = folder; }

// Returns nothing when no import was tried, and otherwise the report, failed or not. An import
// stopped by a locked box leaves no record behind, so the next start tries again.
std::optional<ImportReport> importAtFirstStart()
{
    try {
        StoreBootstrap::ensureInitialized();
        // The cheap looks first: a profile that was ever signed in to has an owner.
        if (!importRecords().isEmpty()
            || !Store::instance().read(kSettingsBox, kOwnerKey).isUndefined() || holdsUserData())
            return std::nullopt;
    } catch (const std::exception &) {
        return std::nullopt;  // the store's own notice tells about it
    }
    const QString folder = documentsFolder();
    // An empty path would make QDir look in the current directory.
    if (folder.isEmpty())
        return std::nullopt;
    // Only names are looked at, no file is opened. Without this step a user who never had an
    // earlier client would get importFolder's "holds no box files" error.
    bool any = false;
    for (const QString &box : kBoxNames)
        any = any || !candidateFiles(folder, box).isEmpty();
    if (!any)
        return std::nullopt;
    // importFolder repeats the checks on records and user data inside its transaction, so a change
    // since the look above is still noticed.
    return importFolder(folder);
}

QString ExportReport::text() const
{
    QStringList lines;
    if (!ok)
        lines << QStringLiteral("Nothing exported: ") + error;
    else
        lines << QStringLiteral("Exported %1 notes, %2 settings and %3 unsent changes.").arg(notes).arg(settings).arg(ops);
    for (const QString &f : files)
        lines << QStringLiteral("  to ") + f;
    for (const QString &p : inexact)
        lines << QStringLiteral("  changed: ") + p;
    return lines.join(u'\n');
}

// Collects everything first, so a store that cannot be read leaves no box files behind, though the
// folder may have been created.
ExportReport exportFolder(const QString &folder)
{
    ExportReport report;
    if (!PrivateFiles::makeDir(folder)) {
        report.error = QStringLiteral("cannot create the folder %1").arg(folder);
        return report;
    }
    for (const QString &box : kBoxNames) {
        // BoxFile opens existing files and appends to them, which would merge the export with
        // older entries. All boxes are checked before the first is written.
        if (!candidateFiles(folder, box).isEmpty()) {
            report.error = QStringLiteral("%1 already holds files of the box %2; choose an empty folder").arg(folder, box);
            return report;
        }
    }

    QList<QPair<QString, QCborValue>> notesBox, settingsBox;
    QCborArray ops;
    try {
        QCborArray notes;
        const QList<Note> held = NotesCache::readNotes();
        for (const Note &n : held)
            notes.append(n.toJson());
        report.notes = int(held.size());
        auto ids = [](const IdSet &set) {
            QCborArray a;
            for (qint64 id : set)
                a.append(id);
            return a;
        };
        auto map = [](const IdTextMap &m) {
            QList<qint64> keys = m.keys();
            // Gives the same map the same order of entries at each export.
            std::sort(keys.begin(), keys.end());
            QCborMap out;
            // An id without a text is written as null and so stays in the map: 7 with "red" and 9
            // with none become {7: "red", 9: null}.
            for (qint64 k : keys)
                out.insert(k, m.value(k) ? QCborValue(*m.value(k)) : QCborValue(nullptr));
            return out;
        };
        // These entries are written even when they are empty; uncertain_creates below only when it
        // holds ids.
        notesBox = {{QStringLiteral("notes"), notes},
                    {QStringLiteral("pinned_ids"), ids(NotesCache::readPinnedIds())},
                    {QStringLiteral("favorite_ids"), ids(NotesCache::readFavoriteIds())},
                    {QStringLiteral("archived_ids"), ids(NotesCache::readArchivedIds())},
                    {QStringLiteral("trashed_ids"), ids(NotesCache::readTrashedIds())},
                    {QStringLiteral("note_colors"), map(NotesCache::readNoteColors())},
                    {QStringLiteral("note_categories"), map(NotesCache::readNoteCategories())}};
        if (const IdSet uncertain = NotesCache::readUncertainCreates(); !uncertain.isEmpty())
            notesBox.append({QStringLiteral("uncertain_creates"), ids(uncertain)});
        for (const QString &key : {QStringLiteral("theme_mode"), QStringLiteral("accent_color"),
                                   QStringLiteral("language"), QStringLiteral("sync_wifi_only"),
                                   QStringLiteral("notifications_enabled"), QStringLiteral("auto_sync_interval"),
                                   QStringLiteral("view_mode"), kOwnerKey}) {
            const QCborValue v = Store::instance().read(kSettingsBox, key);
            // Undefined means never written and is left out; a stored null is exported.
            if (!v.isUndefined())
                settingsBox.append({key, v});
        }
        // The owner travels in the same list but is not a setting: five settings and an owner make
        // six entries and a count of 5.
        report.settings = int(settingsBox.size()) - (Store::instance().read(kSettingsBox, kOwnerKey).isUndefined() ? 0 : 1);
        const QList<SyncOp> queued = SyncQueue::readAll();
        for (const SyncOp &op : queued)
            ops.append(op.toJson());
        report.ops = int(queued.size());
    } catch (const StoreError &e) {
        report.error = e.message();
        return report;
    } catch (const RecordError &e) {
        report.error = QStringLiteral("the profile's store holds a record that cannot be read: ") + e.message();
        return report;
    }

    try {
        QList<Issue> inexact;
        auto write = [&](const QString &box, const QList<QPair<QString, QCborValue>> &entries) {
            // The BoxFile lives for this one call, so each box is closed before the next is
            // opened. The file is named in the report only after all its entries were put.
            BoxFile file(folder, box);
            for (const auto &[key, value] : entries)
                file.put(key, value, &inexact);
            report.files.append(fileNames(folder, box).data);
        };
        write(kNotesBox, notesBox);
        write(kSettingsBox, settingsBox);
        write(kQueueBox, {{QStringLiteral("ops"), ops}});
        for (const Issue &i : std::as_const(inexact))
            report.inexact.append(i.text);
    } catch (const std::exception &e) {
        report.error = QString::fromUtf8(e.what());
        return report;
    }
    report.ok = true;
    return report;
}

} // namespace tavrix::box
