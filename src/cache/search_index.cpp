/*
 * Keeps a searchable copy of the notes' folded texts in an SQLite FTS5 trigram table, with a table
 * of digests beside it and the folding used as a flag in the store. Texts arrive either as notes,
 * which are folded here and get no digest, or as rows already folded that carry their digest. Each
 * writer makes sure the tables exist, then does its deletes and inserts in one queued transaction.
 * Only a full replacement or a reset records the folding, so smaller writes must use the folding
 * already recorded.
 */
#include "cache/search_index.h"

#include "cache/store.h"
#include "cache/store_bootstrap.h"
#include "state/note_search.h"

#include <QSqlError>
#include <QSqlQuery>

namespace tavrix {

namespace {

const QString kBox = QStringLiteral("search_index_v1");
const QString kFoldKey = QStringLiteral("fold");

QSqlQuery &run(const QString &sql, const QVariantList &values, const QString &what)
{
    return Store::instance().runPrepared(sql, values, u"SearchIndex", what);
}

// Text the trigram tokenizer reads as the search compares it: valid UTF-16 without U+0000.
bool indexable(QStringView text)
{
    return text.isValidUtf16() && !text.contains(QChar(u'\0'));
}

void ensureTable()
{
    StoreBootstrap::ensureInitialized();
    // The tokenizer compares case as it stands because the texts are folded before they get here.
    // The odd column is stored but takes no part in a match.
    run(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS search_text USING fts5(title, content, odd UNINDEXED,"
                       " tokenize = 'trigram case_sensitive 1')"),
        {}, QStringLiteral("create"));
    run(QStringLiteral("CREATE TABLE IF NOT EXISTS search_digest (id INTEGER PRIMARY KEY, digest INTEGER NOT NULL)"), {},
        QStringLiteral("create digests"));
}

// The one place a note's texts are read: folded, or empty and odd when the index cannot hold them.
void insert(const Note &note, bool turkic)
{
    const QString title = NoteSearch::fold(note.title, turkic);
    const QString content = NoteSearch::fold(note.content, turkic);
    // One unusable text empties both: a good title beside a content with U+0000 is stored as two
    // empty strings with odd 1, so no match finds it and oddIds has to report it.
    const bool odd = !indexable(title) || !indexable(content);
    // Empty, not null: a null text would be bound as NULL.
    run(QStringLiteral("INSERT INTO search_text (rowid, title, content, odd) VALUES (?, ?, ?, ?)"),
        {note.id, odd || title.isNull() ? QStringLiteral("") : title, odd || content.isNull() ? QStringLiteral("") : content,
         odd ? 1 : 0},
        QStringLiteral("insert"));
}

// Clears both tables, so no digest outlives the text it describes. An id without a row is no
// error.
void remove(qint64 id)
{
    run(QStringLiteral("DELETE FROM search_text WHERE rowid = ?"), {id}, QStringLiteral("delete"));
    run(QStringLiteral("DELETE FROM search_digest WHERE id = ?"), {id}, QStringLiteral("delete digest"));
}

void markFold(bool turkic)
{
    Store::instance().write(kBox, kFoldKey, QCborValue(turkic));
}

} // namespace

bool SearchIndex::available()
{
    StoreBootstrap::ensureInitialized();
    QSqlQuery &q = Store::instance().prepared(QStringLiteral("SELECT sqlite_compileoption_used('ENABLE_FTS5')"));
    const bool fts5 = q.exec() && q.next() && q.value(0).toInt() == 1;
    q.finish();
    if (!fts5)
        return false;
    try {
        ensureTable();  // the trigram tokenizer came with SQLite 3.34
    } catch (const StoreError &) {
        return false;
    }
    return true;
}

void SearchIndex::write(const QList<Note> &notes, const QList<qint64> &removed, bool turkic)
{
    ensureTable();
    Store::instance().queueTransaction([&] {
        for (qint64 id : removed)
            remove(id);
        for (const Note &n : notes) {
            // Frees the rowid first, as inserting one already taken fails. It also drops the
            // note's old digest, and lets the last of an id given twice win.
            remove(n.id);
            insert(n, turkic);
        }
    });
}

void SearchIndex::replaceAll(const QList<Note> &notes, bool turkic)
{
    ensureTable();
    Store::instance().queueTransaction([&] {
        run(QStringLiteral("DELETE FROM search_text"), {}, QStringLiteral("clear"));
        run(QStringLiteral("DELETE FROM search_digest"), {}, QStringLiteral("clear digests"));
        QSet<qint64> seen;
        for (const Note &n : notes) {
            if (seen.contains(n.id))
                continue;  // the first of an id twice, as the list's look-ups find it
            seen.insert(n.id);
            insert(n, turkic);
        }
        // Set along with the rows it describes, so the flag and the texts change together.
        markFold(turkic);
    });
}

qsizetype SearchIndex::count()
{
    ensureTable();
    QSqlQuery &q = run(QStringLiteral("SELECT count(*) FROM search_text"), {}, QStringLiteral("count"));
    const qsizetype n = q.next() ? q.value(0).toLongLong() : 0;
    q.finish();
    return n;
}

std::optional<bool> SearchIndex::turkic()
{
    StoreBootstrap::ensureInitialized();
    const QCborValue v = Store::instance().read(kBox, kFoldKey);
    // No flag is held after clear(), which reads as an unknown folding rather than false.
    if (!v.isBool())
        return std::nullopt;
    return v.toBool();
}

// A trigram needs three code points, not three UTF-16 units: two emoji are four units but two code
// points, so the answer is false.
bool SearchIndex::answers(const QString &lowerQuery)
{
    return indexable(lowerQuery) && QStringView(lowerQuery).toUcs4().size() >= 3;
}

QSet<qint64> SearchIndex::matching(const QString &lowerQuery)
{
    ensureTable();
    // One phrase: the query's trigrams one after the other, in one column.
    QString phrase = lowerQuery;
    // Doubled quotes keep the query one literal phrase: say "hi" becomes "say ""hi""", and words
    // such as OR are not read as operators.
    phrase.replace(u'"', QStringLiteral("\"\""));
    phrase = u'"' + phrase + u'"';
    QSqlQuery &q = run(QStringLiteral("SELECT rowid FROM search_text WHERE search_text MATCH ?"), {phrase},
                       QStringLiteral("match"));
    QSet<qint64> ids;
    while (q.next())
        ids.insert(q.value(0).toLongLong());
    q.finish();
    return ids;
}

QList<qint64> SearchIndex::oddIds()
{
    ensureTable();
    QSqlQuery &q = run(QStringLiteral("SELECT rowid FROM search_text WHERE odd = 1"), {}, QStringLiteral("odd"));
    QList<qint64> ids;
    while (q.next())
        ids.append(q.value(0).toLongLong());
    q.finish();
    return ids;
}

void SearchIndex::clear()
{
    StoreBootstrap::ensureInitialized();
    Store::instance().queueTransaction([&] {
        run(QStringLiteral("DROP TABLE IF EXISTS search_text"), {}, QStringLiteral("drop"));
        run(QStringLiteral("DROP TABLE IF EXISTS search_digest"), {}, QStringLiteral("drop digests"));
        Store::instance().remove(kBox, kFoldKey);
    });
}

quint64 SearchIndex::digest(QByteArrayView folded)
{
    // Digests are stored and compared later, so the seed is fixed; another one would make the
    // stored digests disagree with new ones.
    return quint64(qHashBits(folded.data(), size_t(folded.size()), 0x5eed));
}

// Rows are stored as not odd without a check, so callers must pass only texts that indexable()
// accepts.
void SearchIndex::writeRows(const QList<Row> &rows, const QList<qint64> &removed)
{
    ensureTable();
    Store::instance().queueTransaction([&] {
        for (qint64 id : removed)
            remove(id);
        for (const Row &r : rows) {
            remove(r.id);
            run(QStringLiteral("INSERT INTO search_text (rowid, title, content, odd) VALUES (?, ?, ?, 0)"),
                {r.id, r.title.isNull() ? QStringLiteral("") : r.title, r.content.isNull() ? QStringLiteral("") : r.content},
                QStringLiteral("insert"));
            // SQLite integers are signed: a digest of 2^64-1 is stored as -1, and digests() casts
            // it back.
            run(QStringLiteral("INSERT INTO search_digest (id, digest) VALUES (?, ?)"), {r.id, qint64(r.digest)},
                QStringLiteral("insert digest"));
        }
    });
}

QHash<qint64, quint64> SearchIndex::digests()
{
    ensureTable();
    QSqlQuery &q = run(QStringLiteral("SELECT id, digest FROM search_digest"), {}, QStringLiteral("digests"));
    QHash<qint64, quint64> out;
    while (q.next())
        out.insert(q.value(0).toLongLong(), quint64(q.value(1).toLongLong()));
    q.finish();
    return out;
}

// The flag goes last because clear() removes it with the tables.
void SearchIndex::reset(bool turkic)
{
    clear();
    ensureTable();
    markFold(turkic);
}

} // namespace tavrix
