/*
 * Keeps earlier texts of notes as rows of note_versions and answers questions about them. Saves go
 * through record, which compares the text's digest with the note's newest row and then leaves,
 * folds into or adds a row. The reading methods unpack the bodies and work out what changed
 * between neighbours. Deleting a note only leaves a mark in note_versions_forgotten; its versions
 * stay until thin finds the mark old enough. Each change runs in historyStep, so it is applied
 * whole or not at all, and the database is initialised before the first query.
 */
#include "cache/note_history.h"

#include "cache/store.h"
#include "cache/store_bootstrap.h"

#include <QCryptographicHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QtEndian>

#include <algorithm>
#include <vector>

namespace tavrix {

namespace {

// One day in microseconds, the unit of every at_us and burst_us: 24 * 3600 * 1,000,000. The day
// buckets in the SQL of thin spell out the same number, so the two must agree.
constexpr qint64 kDay = 86'400'000'000LL;
// The longest firstChangedLine, in UTF-16 units, counted after the spaces around the line are
// trimmed.
constexpr int kLineShown = 120;

// The query comes back by reference and is not the caller's own. Callers copy the values they need
// out of it and call finish() on a SELECT, so that no read stays open once they are done.
QSqlQuery &run(const QString &sql, const QVariantList &values, const QString &what)
{
    return Store::instance().runPrepared(sql, values, u"NoteHistory", what);
}

// The first 8 bytes of SHA-1 over the title's length, the title and the content.
qint64 digestOf(const QByteArray &title, const QByteArray &content)
{
    // The length in front keeps the border between title and content in the hash: without it,
    // title "ab" with content "c" would give the same digest as "a" with "bc". The fixed byte
    // order, here and for the result, makes a stored digest mean the same on every machine.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    const quint64 length = qToLittleEndian(quint64(title.size()));
    hash.addData(QByteArrayView(reinterpret_cast<const char *>(&length), sizeof length));
    hash.addData(title);
    hash.addData(content);
    return qFromLittleEndian<qint64>(hash.resultView().data());
}

// Sources that turn an unchanged newest local save into a fixed point. Once record has given the
// row one of these sources, later local saves no longer fold into it, because folding needs a
// newest row whose source is localSave.
bool sealsLocalSave(VersionSource source)
{
    return source == VersionSource::beforeAssistant || source == VersionSource::mergeLocal
           || source == VersionSource::mergeRemote || source == VersionSource::restore;
}

// Scripts written without spaces between words: each character counts as a word.
bool unspaced(char32_t c)
{
    switch (QChar::script(c)) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Thai:
    case QChar::Script_Lao:
    case QChar::Script_Khmer:
    case QChar::Script_Myanmar:
        return true;
    default:
        return false;
    }
}

// ASCII is tested by hand to spare the common case the Unicode tables. wordHashes and mayBeInWord
// both use this test, and they have to agree on what a word is, or changeBetween would cut inside
// one.
bool asciiWordChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// A character that may belong to a word (surrogate halves too, so that a pair is never cut).
bool mayBeInWord(QChar c)
{
    return c.unicode() < 0x80 ? asciiWordChar(c.unicode()) : c.isSurrogate() || c.isLetterOrNumber() || c.isMark();
}

// The hashes of the text's words (runs of letters, digits and marks), sorted.
std::vector<size_t> wordHashes(QStringView text)
{
    std::vector<size_t> words;
    qsizetype start = -1;
    // Closes the open word, if there is one, just before position `at`; a start of -1 means that
    // no word is open. "it's 2" gives three words: "it", "s" and "2".
    const auto end = [&](qsizetype at) {
        if (start >= 0)
            words.push_back(qHash(text.mid(start, at - start)));
        start = -1;
    };
    for (qsizetype i = 0; i < text.size();) {
        char32_t c = text[i].unicode();
        qsizetype width = 1;
        if (c < 0x80) {
            if (!asciiWordChar(char16_t(c)))
                end(i);
            else if (start < 0)
                start = i;
            ++i;
            continue;
        }
        // A valid pair is read as one code point and stepped over as two units, so that its script
        // and category are those of the real character.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            width = 2;
        }
        // The word before such a character is closed first; the character is then hashed alone,
        // and the next one starts afresh.
        if (unspaced(c)) {
            end(i);
            words.push_back(qHash(text.mid(i, width)));
        } else if (QChar::isLetterOrNumber(c) || QChar::isMark(c)) {
            if (start < 0)
                start = i;
        } else {
            end(i);
        }
        i += width;
    }
    // A word that runs up to the end of the text has no separator after it to close it.
    end(text.size());
    // wordChange walks two lists side by side and depends on this order. The position of a word is
    // lost, so words that merely swap places count as no change.
    std::sort(words.begin(), words.end());
    return words;
}

// Words in `after` and not in `before` (counting repeats), and the other way round.
std::pair<int, int> wordChange(const std::vector<size_t> &before, const std::vector<size_t> &after)
{
    int added = 0, removed = 0;
    auto b = before.begin(), a = after.begin();
    // A merge of two sorted lists: the smaller hash has no partner on the other side. With before
    // {1, 3, 3} and after {3, 4}, 1 is removed, one 3 pairs off, the second 3 is removed and the
    // leftover 4 is added, which gives {1, 2}.
    while (b != before.end() && a != after.end()) {
        if (*b == *a) {
            ++b;
            ++a;
        } else if (*b < *a) {
            ++removed;
            ++b;
        } else {
            ++added;
            ++a;
        }
    }
    removed += int(before.end() - b);
    added += int(after.end() - a);
    return {added, removed};
}

// The result of changeBetween: word counts, and the first differing line of the newer text. The
// line stays empty when the newer text has none to show, as when only its last lines were cut off.
struct Change
{
    int added = 0;
    int removed = 0;
    QString line;
};

// What changed from `before` to `after`. Only the part between their common start and end is split into
// words: both ends are first moved to a character no word contains, so the words outside are the same.
Change changeBetween(QStringView before, QStringView after)
{
    // Example: "red cat sat" becomes "red car sat". The common start is 6 long and head goes back
    // to 4, before the word; the common end is " sat", so tail is 4. Only "cat" and "car" are
    // split and compared: one word added, one removed.
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype same = 0;
    while (same < shorter && before[same] == after[same])
        ++same;
    qsizetype head = same;
    while (head > 0 && mayBeInWord(after[head - 1]))
        --head;
    qsizetype tail = 0;
    // The bound counts from head, so the common end can't reach back over the common start in the
    // shorter text. Otherwise the two mid() calls below could be given negative lengths.
    while (tail < shorter - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    while (tail > 0 && mayBeInWord(after[after.size() - tail]))
        --tail;
    Change change;
    std::tie(change.added, change.removed) = wordChange(wordHashes(before.mid(head, before.size() - tail - head)),
                                                        wordHashes(after.mid(head, after.size() - tail - head)));

    // The first line of `after` that is not the line of `before` at the same place: the one where they part,
    // or, when that line is whole in both (one text ends where the other has a newline), the next.
    const auto lineEnd = [](QStringView text, qsizetype from) {
        const qsizetype nl = text.indexOf(u'\n', from);
        return nl < 0 ? text.size() : nl;
    };
    // The line start lies within the common start, so the same offset is valid in both texts.
    const qsizetype start = same == 0 ? 0 : after.left(same).lastIndexOf(u'\n') + 1;
    qsizetype end = lineEnd(after, start);
    QStringView line = after.mid(start, end - start);
    // Example: "a\nb" becomes "a\nb\nc". The texts part after "b", whose line is whole in both, so
    // the line after it, "c", is shown. If `after` ends here, text was only taken away and there
    // is no line to show.
    if (line == before.mid(start, lineEnd(before, start) - start)) {
        if (end >= after.size())
            return change;
        line = after.mid(end + 1, lineEnd(after, end + 1) - end - 1);
    }
    change.line = line.trimmed().left(kLineShown).toString();
    return change;
}

// Unpacks a stored body. No value means that the body can't be read, which callers must keep apart
// from an empty string, the valid content of an empty note.
std::optional<QString> contentOf(const QByteArray &body)
{
    if (body.isEmpty())
        return std::nullopt;
    const QByteArray utf8 = qUncompress(body);
    // qCompress of an empty text gives 4 zero bytes, which qUncompress reads as empty.
    if (utf8.isEmpty() && body != qCompress(QByteArray()))
        return std::nullopt;
    return QString::fromUtf8(utf8);
}

// Runs `body` under a savepoint of the caller's transaction (or of one of its own): a failure undoes only
// the history's part, so a caller may catch it and still commit its change.
template<typename F>
void historyStep(F &&body)
{
    // A `return` inside `body` leaves only that lambda, so the RELEASE below still runs and work
    // done up to then is kept.
    Store::instance().queueTransaction([&] {
        run(QStringLiteral("SAVEPOINT note_history"), {}, QStringLiteral("savepoint"));
        try {
            body();
        } catch (...) {
            // ROLLBACK TO undoes the changes but leaves the savepoint open, so it has to be
            // released as well. exec() reports a failure by its return value, which is ignored
            // here, so the caller gets the error that started the undo.
            QSqlQuery &undo = Store::instance().prepared(QStringLiteral("ROLLBACK TO note_history"));
            undo.exec();
            Store::instance().prepared(QStringLiteral("RELEASE note_history")).exec();
            throw;
        }
        run(QStringLiteral("RELEASE note_history"), {}, QStringLiteral("release"));
    });
}

} // namespace

NoteHistory::NoteHistory() : m_limits() {}

NoteHistory::NoteHistory(const Limits &limits) : m_limits(limits) {}

// Outcome tells what happened to the table, and the id is that of the row now holding this text,
// be it old or new. The row is read and written in one transaction, so the decision rests on the
// newest row as it is when the change is made.
NoteHistory::Recorded NoteHistory::record(qint64 noteId, const QString &title, const QString &content,
                                          VersionSource source, const QString &device, const DateTime &at)
{
    StoreBootstrap::ensureInitialized();
    // Empty, not null: a null text would be bound as NULL.
    const QString titleText = title.isNull() ? QStringLiteral("") : title;
    const QString deviceText = device.isNull() ? QStringLiteral("") : device;
    const QByteArray titleUtf8 = title.toUtf8();
    const QByteArray contentUtf8 = content.toUtf8();
    const qint64 digest = digestOf(titleUtf8, contentUtf8);
    qint64 atUs = at.microsecondsSinceEpoch();
    Recorded result;
    historyStep([&] {
        QSqlQuery &newest = run(QStringLiteral("SELECT id, at_us, burst_us, source, device, digest FROM note_versions"
                                               " WHERE note_id = ? ORDER BY at_us DESC, id DESC LIMIT 1"),
                                {noteId}, QStringLiteral("read newest version"));
        const bool hasNewest = newest.next();
        const qint64 newestId = hasNewest ? newest.value(0).toLongLong() : 0;
        const qint64 newestAt = hasNewest ? newest.value(1).toLongLong() : 0;
        const qint64 burstAt = hasNewest ? newest.value(2).toLongLong() : 0;
        const auto newestSource = VersionSource(hasNewest ? newest.value(3).toInt() : 0);
        const QString newestDevice = hasNewest ? newest.value(4).toString() : QString();
        const qint64 newestDigest = hasNewest ? newest.value(5).toLongLong() : 0;
        // All six values are copied out before this; the query is not read again.
        newest.finish();
        // When the clock was set back, the version takes the newest one's time, so that it doesn't
        // sort before it. With the newest at 1000 and a save at 900, both rows say 1000 and the id
        // decides the order.
        if (hasNewest && atUs < newestAt)
            atUs = newestAt;

        // Only the newest row is compared: going back to an older text is a change and gets a
        // version of its own. The text is not stored twice, but its source may still be raised
        // from localSave to one that stops folding.
        if (hasNewest && newestDigest == digest) {
            if (newestSource == VersionSource::localSave && sealsLocalSave(source))
                run(QStringLiteral("UPDATE note_versions SET source = ? WHERE id = ?"), {int(source), newestId},
                    QStringLiteral("mark version"));
            result = {Outcome::unchanged, newestId};
            return;
        }
        const QByteArray body = qCompress(contentUtf8);
        const qint64 size = titleUtf8.size() + contentUtf8.size();
        const qint64 stored = titleUtf8.size() + body.size();
        // The window is measured from burst_us, the time of the burst's first save, which folding
        // leaves alone. Steady typing therefore can't stretch a burst for ever: with a window of
        // 600 seconds, saves at 0, 300 and 599 seconds share one row and a save at 600 starts the
        // next. The earlier texts of the burst are overwritten.
        if (hasNewest && source == VersionSource::localSave && newestSource == VersionSource::localSave
            && newestDevice == deviceText && atUs - burstAt < m_limits.foldWindowUs) {
            run(QStringLiteral("UPDATE note_versions SET at_us = ?, digest = ?, size = ?, stored = ?, title = ?, body = ?"
                               " WHERE id = ?"),
                {atUs, digest, size, stored, titleText, body, newestId}, QStringLiteral("fold version"));
            result = {Outcome::folded, newestId};
        } else {
            QSqlQuery &insert = run(
                QStringLiteral("INSERT INTO note_versions (note_id, at_us, burst_us, source, device, digest, size, stored,"
                               " title, body) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {noteId, atUs, atUs, int(source), deviceText, digest, size, stored, titleText, body},
                QStringLiteral("add version"));
            result = {Outcome::added, insert.lastInsertId().toLongLong()};
        }
        // A note that gets a new text is in use again, so its deletion mark goes; otherwise thin
        // would later remove the whole history, this version included.
        run(QStringLiteral("DELETE FROM note_versions_forgotten WHERE note_id = ?"), {noteId},
            QStringLiteral("keep note"));
    });
    return result;
}

// A note without a device id is recorded under an empty one, so its local saves can still fold
// into each other.
NoteHistory::Recorded NoteHistory::record(const Note &note, VersionSource source, const DateTime &at)
{
    return record(note.id, note.title, note.content, source, note.deviceId.value_or(QString()), at);
}

// Returns the newest first, but reads the oldest first, since each version is described by its
// difference from the one before. The oldest is compared with an empty text, so all its words
// count as added. Where thin has removed versions, the difference spans the gap.
QList<NoteVersion> NoteHistory::versions(qint64 noteId) const
{
    StoreBootstrap::ensureInitialized();
    QSqlQuery &q = run(QStringLiteral("SELECT id, at_us, source, device, title, size, stored, body FROM note_versions"
                                      " WHERE note_id = ? ORDER BY at_us, id"),
                       {noteId}, QStringLiteral("read versions"));
    QList<NoteVersion> list;
    QString previousTitle, previousContent;
    while (q.next()) {
        NoteVersion v;
        v.id = q.value(0).toLongLong();
        v.noteId = noteId;
        v.at = DateTime::fromMicrosecondsSinceEpoch(q.value(1).toLongLong(), true);
        v.source = VersionSource(q.value(2).toInt());
        v.device = q.value(3).toString();
        v.title = q.value(4).toString();
        v.size = q.value(5).toLongLong();
        v.storedBytes = q.value(6).toLongLong();
        v.titleChanged = v.title != previousTitle;
        std::optional<QString> content = contentOf(q.value(7).toByteArray());
        // An unreadable version stays in the list with its title and sizes but without counts.
        // previousContent is left as it was, so the next readable version is compared with the
        // last readable one.
        if (content) {
            Change change = changeBetween(previousContent, *content);
            v.wordsAdded = change.added;
            v.wordsRemoved = change.removed;
            v.firstChangedLine = std::move(change.line);
            previousContent = std::move(*content);
        } else {
            v.readable = false;
        }
        previousTitle = v.title;
        list.append(std::move(v));
    }
    q.finish();
    std::reverse(list.begin(), list.end());
    return list;
}

// An unknown id gives no value, while a row whose body can't be unpacked throws StoreError, so a
// caller can tell a version that is gone from one that is damaged.
std::optional<NoteVersionText> NoteHistory::text(qint64 versionId) const
{
    StoreBootstrap::ensureInitialized();
    QSqlQuery &q = run(QStringLiteral("SELECT title, body FROM note_versions WHERE id = ?"), {versionId},
                       QStringLiteral("read version"));
    if (!q.next()) {
        q.finish();
        return std::nullopt;
    }
    const QString title = q.value(0).toString();
    const std::optional<QString> content = contentOf(q.value(1).toByteArray());
    q.finish();
    if (!content)
        throw StoreError(QStringLiteral("[NoteHistory] The stored text of version %1 is damaged.").arg(versionId));
    return NoteVersionText{title, *content};
}

// If toId already has versions, the two histories become one, ordered by time. A deletion mark of
// fromId moves along and takes the place of one that toId has.
void NoteHistory::moveNote(qint64 fromId, qint64 toId)
{
    if (fromId == toId)
        return;
    StoreBootstrap::ensureInitialized();
    historyStep([&] {
        run(QStringLiteral("UPDATE note_versions SET note_id = ? WHERE note_id = ?"), {toId, fromId},
            QStringLiteral("move versions"));
        run(QStringLiteral("UPDATE OR REPLACE note_versions_forgotten SET note_id = ? WHERE note_id = ?"),
            {toId, fromId}, QStringLiteral("move versions"));
    });
}

// Deletes no version: it only notes the time from which deletedDays is counted. Until thin acts on
// the mark, the note can be listed by notesDeletedWithHistory and its texts can be read.
void NoteHistory::forgetNote(qint64 noteId, const DateTime &at)
{
    StoreBootstrap::ensureInitialized();
    historyStep([&] {
        run(QStringLiteral("INSERT OR REPLACE INTO note_versions_forgotten (note_id, at_us) VALUES (?, ?)"),
            {noteId, at.microsecondsSinceEpoch()}, QStringLiteral("forget note"));
    });
}

// The join takes the newest version of each marked note, the one with the highest time and then
// the highest id. A mark whose note has no versions finds no partner and is left out.
QList<DeletedNoteHistory> NoteHistory::notesDeletedWithHistory() const
{
    StoreBootstrap::ensureInitialized();
    QSqlQuery &q = run(
        QStringLiteral("SELECT f.note_id, f.at_us, v.id, v.title,"
                       " (SELECT count(*) FROM note_versions c WHERE c.note_id = f.note_id)"
                       " FROM note_versions_forgotten f JOIN note_versions v ON v.id ="
                       " (SELECT w.id FROM note_versions w WHERE w.note_id = f.note_id ORDER BY w.at_us DESC, w.id DESC LIMIT 1)"
                       " ORDER BY f.at_us DESC, f.note_id"),
        {}, QStringLiteral("read deleted notes"));
    QList<DeletedNoteHistory> list;
    while (q.next()) {
        DeletedNoteHistory d;
        d.noteId = q.value(0).toLongLong();
        d.deletedAt = DateTime::fromMicrosecondsSinceEpoch(q.value(1).toLongLong(), true);
        // The same sum as in thin, which removes the versions at its first run after this time;
        // the two must change together.
        d.keptUntil = d.deletedAt.addMicroseconds(m_limits.deletedDays * kDay);
        d.newestVersionId = q.value(2).toLongLong();
        d.title = q.value(3).toString();
        d.versions = q.value(4).toInt();
        list.append(d);
    }
    q.finish();
    return list;
}

// Adds up the `stored` column, the title's bytes plus the packed body, as record wrote it; the
// bodies are not read. total() gives 0 for an empty table, where sum() would give NULL.
qint64 NoteHistory::storedBytes() const
{
    StoreBootstrap::ensureInitialized();
    QSqlQuery &q = run(QStringLiteral("SELECT total(stored) FROM note_versions"), {}, QStringLiteral("read size"));
    const qint64 bytes = q.next() ? qint64(q.value(0).toDouble()) : 0;
    q.finish();
    return bytes;
}

// The limit grows with the notes themselves but doesn't fall below capFloorBytes, so a small
// collection still has room for a history. With a share of 0.5 and a floor of 100, notes of 1000
// give 500 and notes of 60 give 100.
qint64 NoteHistory::cap() const
{
    StoreBootstrap::ensureInitialized();
    QSqlQuery &q = run(QStringLiteral("SELECT total(length(body)) FROM note_rows"), {}, QStringLiteral("read notes size"));
    const double notes = q.next() ? q.value(0).toDouble() : 0;
    q.finish();
    return std::max(m_limits.capFloorBytes, qint64(notes * m_limits.capShareOfNotes));
}

// Works in three steps: deleted notes whose time is up, then versions too close together for their
// age, then the oldest ones while the total is over the cap. The order matters, because the cap is
// checked against what the first two steps have left.
NoteHistory::Thinned NoteHistory::thin(const DateTime &now)
{
    StoreBootstrap::ensureInitialized();
    const qint64 nowUs = now.microsecondsSinceEpoch();
    Thinned result;
    historyStep([&] {
        const qint64 forgottenBefore = nowUs - m_limits.deletedDays * kDay;
        // The versions go before the marks, since the marks are what selects them.
        QSqlQuery &gone = run(QStringLiteral("DELETE FROM note_versions WHERE note_id IN"
                                             " (SELECT note_id FROM note_versions_forgotten WHERE at_us < ?)"),
                              {forgottenBefore}, QStringLiteral("remove deleted notes"));
        result.removed += gone.numRowsAffected();
        run(QStringLiteral("DELETE FROM note_versions_forgotten WHERE at_us < ?"), {forgottenBefore},
            QStringLiteral("remove deleted notes"));

        // The newest of each (note, UTC day) past keepAllDays, of each (note, UTC month) past dailyDays: a
        // note's versions of one such bucket follow each other in time, so a version goes when the next one
        // of its note lies in the same bucket. Read in the order of the (note_id, at_us) index: no sort.
        const qint64 dailyFrom = nowUs - m_limits.dailyDays * kDay;
        const qint64 keepAllFrom = nowUs - m_limits.keepAllDays * kDay;
        // A note's newest version has no next_at; comparisons with NULL are not true, so it stays.
        // Of versions at 09:00, 12:00 and 18:00 on one UTC day in the daily range, the first two
        // go. Both times must lie before the same limit, so a version is not dropped in favour of
        // one that falls under a finer rule.
        QSqlQuery &thinned = run(
            QStringLiteral("DELETE FROM note_versions WHERE id IN (SELECT id FROM (SELECT id, at_us, lead(at_us) OVER"
                           " (PARTITION BY note_id ORDER BY at_us, id) AS next_at FROM note_versions)"
                           " WHERE at_us < ? AND next_at < ? AND CASE WHEN at_us >= ?"
                           " THEN next_at / 86400000000 = at_us / 86400000000"
                           " ELSE next_at < ? AND strftime('%Y-%m', next_at / 1000000, 'unixepoch')"
                           " = strftime('%Y-%m', at_us / 1000000, 'unixepoch') END)"),
            {keepAllFrom, keepAllFrom, dailyFrom, dailyFrom}, QStringLiteral("thin versions"));
        result.removed += thinned.numRowsAffected();

        result.cap = cap();
        result.storedBytes = storedBytes();
        if (result.storedBytes <= result.cap)
            return;
        // Over the cap: the oldest first, each note's newest kept. The index in time order is read up to the
        // time that frees enough, then everything up to that time goes in one statement.
        const QString older = QStringLiteral(
            "EXISTS (SELECT 1 FROM note_versions w WHERE w.note_id = v.note_id"
            " AND (w.at_us > v.at_us OR (w.at_us = v.at_us AND w.id > v.id)))");
        QSqlQuery &oldest = run(QStringLiteral("SELECT v.at_us, v.stored FROM note_versions v WHERE %1 ORDER BY v.at_us")
                                    .arg(older),
                                {}, QStringLiteral("read oldest versions"));
        qint64 freed = 0;
        std::optional<qint64> until;
        // Example: 150 stored, a cap of 100 and removable versions of 30, 15 and 10. After two,
        // 105 would be left, so the third is taken too and its time becomes `until`.
        while (result.storedBytes - freed > result.cap && oldest.next()) {
            until = oldest.value(0).toLongLong();
            freed += oldest.value(1).toLongLong();
        }
        oldest.finish();
        // Only newest versions are left, and these are kept even though the total is over the cap.
        if (!until)
            return;
        // The same condition as in the SELECT, so each note's newest row survives even when it is
        // older than `until`. Versions that share the time `until` go as well, which may free more
        // than was counted; hence the size is read again below.
        QSqlQuery &removed = run(QStringLiteral("DELETE FROM note_versions AS v WHERE v.at_us <= ? AND %1").arg(older),
                                 {*until}, QStringLiteral("remove oldest versions"));
        result.removed += removed.numRowsAffected();
        result.storedBytes = storedBytes();
    });
    return result;
}

// Empties both tables in one step. A mark left without versions would have nothing more to keep or
// remove.
void NoteHistory::clear()
{
    StoreBootstrap::ensureInitialized();
    historyStep([&] {
        run(QStringLiteral("DELETE FROM note_versions"), {}, QStringLiteral("clear"));
        run(QStringLiteral("DELETE FROM note_versions_forgotten"), {}, QStringLiteral("clear"));
    });
}

bool NoteHistory::hasVersions(qint64 noteId) const
{
    StoreBootstrap::ensureInitialized();
    QSqlQuery &q = run(QStringLiteral("SELECT 1 FROM note_versions WHERE note_id = ? LIMIT 1"), {noteId},
                       QStringLiteral("look for versions"));
    const bool found = q.next();
    q.finish();
    return found;
}

} // namespace tavrix
