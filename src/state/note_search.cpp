/*
 * Answers which notes hold a typed text, from lowered copies of their titles and contents.
 * follow() brings the copies in line with the note list, through followChanges() when one short
 * stretch differs and through a pass that a budget can cut short otherwise; hits() then searches,
 * and matching() and matchingPositions() turn its slots into ids or positions. In indexed mode
 * writeIndex() moves copies into the search index, gram tables answer queries of one or two
 * characters, and longer ones ask the index and the copies still held. A note keeps its slot until
 * dropped, and m_generation counts the changes that make the remembered answer stale.
 */
#include "state/note_search.h"

#include "cache/search_index.h"
#include "cache/search_index_writer.h"
#include "cache/store.h"

#include <algorithm>
#include <cstring>

#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// The target attribute and the processor query used below are GNU extensions, so the wide filter
// needs such a compiler as well as an x86-64 target.
#define TAVRIX_SEARCH_AVX2 1
#endif

namespace tavrix {

namespace {

// A block takes notes until the next one would pass this size. A single longer note still goes
// whole into an empty block, so a block can be larger than this.
constexpr qsizetype kBlockBytes = 256 * 1024;
// Past this many notes changed at once, a whole pass is cheaper than following them one by one.
constexpr qsizetype kMaxFollowed = 512;
// Batches the writer thread holds at most: one written, one waiting.
constexpr qsizetype kWriterBatches = 2;

// Text that goes into the blocks: valid UTF-16 without U+0000 (the separator).
bool blockText(QStringView text)
{
    // An unpaired surrogate would not survive the way to UTF-8 and back, and a U+0000 inside a
    // title would be taken for the end of that title.
    return text.isValidUtf16() && !text.contains(QChar(u'\0'));
}

#if defined(TAVRIX_SEARCH_AVX2)
// The SSE2 filter of find() 32 places at a time, on processors that have AVX2 (asked once); advances `i`
// past what it looked at.
__attribute__((target("avx2"))) const char *findWide(const char *hay, qsizetype size, const char *needle,
                                                      qsizetype length, qsizetype &i)
{
    // Needs a length of at least 2. A null result only says that no match starts before `i`; the
    // caller goes on searching from there.
    const __m256i first = _mm256_set1_epi8(needle[0]);
    const __m256i last = _mm256_set1_epi8(needle[length - 1]);
    // The second load reads 32 bytes from i + length - 1, so this bound keeps it inside the text.
    // With size 100 and length 5 the rounds start at 0, 32 and 64, the last one reading up to byte
    // 99, and `i` ends at 96, past the last place a match could start (95).
    for (; i + length - 1 + 32 <= size; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(hay + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(hay + i + length - 1));
        unsigned mask = unsigned(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, last))));
        while (mask) {
            // The lowest bit is the earliest place, so the first match in the text is the one
            // returned.
            const int bit = __builtin_ctz(mask);
            if (std::memcmp(hay + i + bit + 1, needle + 1, size_t(length - 2)) == 0)
                return hay + i + bit;
            // Clears the lowest set bit, the candidate that just failed: 10100 becomes 10000.
            mask &= mask - 1;
        }
    }
    return nullptr;
}

const bool hasAvx2 = __builtin_cpu_supports("avx2");
#endif

} // namespace

// Gives the first occurrence or null; an empty needle is found at the start. The stages share `i`:
// the widest filter available goes first, each later one takes up where the one before stopped,
// and memmem looks at the tail that is too short for a full load.
const char *NoteSearch::find(const char *hay, qsizetype size, const char *needle, qsizetype length)
{
    if (length <= 0)
        return hay;
    if (length > size)
        return nullptr;
    // The filters compare length - 2 bytes between the first and the last, which would wrap to a
    // huge count for a needle of one byte.
    if (length == 1)
        return static_cast<const char *>(std::memchr(hay, needle[0], size_t(size)));
    qsizetype i = 0;
#if defined(TAVRIX_SEARCH_AVX2)
    if (hasAvx2)
        if (const char *found = findWide(hay, size, needle, length, i))
            return found;
#endif
#if defined(__SSE2__)
    // 16 places at a time: where the needle's first and last bytes both match, the bytes between are compared.
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i last = _mm_set1_epi8(needle[length - 1]);
    // After the 32-wide filter has run, at most one round is left here; without AVX2 this loop
    // does the bulk of the work.
    for (; i + length - 1 + 16 <= size; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(hay + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(hay + i + length - 1));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        while (mask) {
            const int bit = __builtin_ctz(mask);
            // For a needle of two bytes nothing lies between, and a comparison of zero bytes
            // counts as equal.
            if (std::memcmp(hay + i + bit + 1, needle + 1, size_t(length - 2)) == 0)
                return hay + i + bit;
            mask &= mask - 1;
        }
    }
#endif
    return static_cast<const char *>(memmem(hay + i, size_t(size - i), needle, size_t(length)));
}

// Texts and queries have to go through the same fold with the same flag, or they do not meet. With
// turkic set "ISPARTA" becomes "ısparta", otherwise "isparta".
QString NoteSearch::fold(const QString &text, bool turkic)
{
    constexpr QChar dotted(u'\u0130');
    if (!text.contains(dotted) && !(turkic && text.contains(u'I')))
        return text.toLower();
    // The standard lower case of U+0130 is an i followed by a combining dot, which would keep
    // "istanbul" from being found in "İstanbul". Both letters are therefore replaced before
    // toLower() sees them.
    QString out = text;
    out.replace(dotted, u'i');
    if (turkic)
        out.replace(u'I', u'\u0131');
    return out.toLower();
}

// Copies lowered in one fold cannot answer queries in the other, so all of them go and the next
// follow() lowers every note again. loadIndex() then finds the index in the other fold and resets
// it too.
void NoteSearch::setTurkic(bool turkic)
{
    if (turkic == m_turkic)
        return;
    m_turkic = turkic;
    clear();
}

NoteSearch::NoteSearch() = default;
NoteSearch::~NoteSearch() = default;  // the writer finishes what it was given

// Leaves no slot, block or digest behind, so the next follow() runs a whole pass and, in indexed
// mode, loads the index first. m_indexBroken is kept: only setIndexed() gives a broken index
// another chance.
void NoteSearch::clear()
{
    if (m_writer) {
        m_writer->waitIdle();  // no batch of the copies dropped here lands after the index is made anew
        // Takes the finished batches off the writer and discards them; their tickets are forgotten
        // right below, so takeWritten() must not meet them later.
        m_writer->done();
    }
    m_sent.clear();
    m_entries.clear();
    m_freeSlots.clear();
    m_slotOf.clear();
    m_blocks.clear();
    m_inStrings.clear();
    m_seen.clear();
    m_seenValid = false;
    m_resume = 0;
    // Counted on, not set back to zero: the remembered answer holds slot numbers of the entries
    // dropped here and must not look current again.
    ++m_generation;
    m_indexLoaded = false;
    m_indexDigests.clear();
    m_pending.clear();
    m_unindex.clear();
    m_asciiGrams.clear();
    m_otherGrams.clear();
}

// The gram tables are filled only while a note is stored in indexed mode, so a switch has to start
// from nothing. The writer goes after clear(), which still waits for it.
void NoteSearch::setIndexed(bool indexed)
{
    if (indexed == m_indexed)
        return;
    m_indexed = indexed;
    m_indexBroken = false;
    clear();
    if (!indexed)
        m_writer.reset();
}

// Runs once after each clear(), before the first note is stored, because store() compares each
// note's digest with those read here to see whether its row is still good.
void NoteSearch::loadIndex()
{
    // Set before the attempt, so a failing index is not tried again at every follow().
    m_indexLoaded = true;
    try {
        if (SearchIndex::turkic() != std::optional<bool>(m_turkic)) {
            SearchIndex::reset(m_turkic);  // never built, or in the other fold
            m_indexDigests.clear();
        } else {
            m_indexDigests = SearchIndex::digests();
        }
        const Store &store = Store::instance();
        // Without a writer writeIndex() writes the rows on the calling thread instead.
        if (!m_writer && store.status().mode == StoreStatus::Mode::normal && !store.pathToReadApart().isEmpty())
            m_writer = std::make_unique<SearchIndexWriter>(store.pathToReadApart(), store.options().busyTimeoutMs);
    } catch (const StoreError &e) {
        qCWarning(lcStore) << "[NoteSearch] the search index cannot be read, the copies stay:" << e.message();
        m_indexBroken = true;
        m_indexDigests.clear();
    }
}

// An id without a known digest has no row to remove, so the request is dropped.
void NoteSearch::unindex(qint64 id)
{
    if (m_indexDigests.contains(id))
        m_unindex.append(id);
}

// Counts the lowered copies only: live bytes in the blocks, and two bytes for each UTF-16 unit of
// those kept as strings.
qsizetype NoteSearch::copyBytes() const
{
    qsizetype bytes = 0;
    for (const Block &b : m_blocks)
        bytes += b.bytes.size() - b.dead;
    for (int slot : m_inStrings)
        bytes += (m_entries[slot].lowerTitle.size() + m_entries[slot].lowerContent.size()) * 2;
    return bytes;
}

namespace {

// Marks the key of a single character. A pair's key is first << 21 | second, and a code point
// needs at most 21 bits, so pairs stay below bit 42 and the two kinds cannot collide.
constexpr quint64 kUnigram = 1ULL << 62;

// The code points of valid UTF-16, one after the other.
template<typename F>
void forEachCodePoint(QStringView text, F &&use)
{
    const QChar *p = text.data();
    const QChar *end = p + text.size();
    while (p < end) {
        char32_t c = p->unicode();
        // A surrogate pair is taken as one code point, so a character outside the basic plane
        // counts once in the gram tables, as it does in a query.
        if (p->isHighSurrogate() && p + 1 < end) {
            c = QChar::surrogateToUcs4(*p, p[1]);
            ++p;
        }
        ++p;
        use(c);
    }
}

} // namespace

// Null means that no note holds the gram. ASCII grams lie in a flat table: 0 to 127 for single
// characters, then 128 places for each first character of a pair. "ab" is at 128 + 128 * 97 + 98 =
// 12642. All other grams are looked up by key.
const NoteSearch::Gram *NoteSearch::gramFor(quint64 key) const
{
    if (key < kUnigram && (key >> 21) < 128 && (key & 0x1FFFFF) < 128) {
        const size_t at = 128 + 128 * size_t(key >> 21) + size_t(key & 0x1FFFFF);
        // The table is empty until the first note has been added.
        return at < m_asciiGrams.size() ? &m_asciiGrams[at] : nullptr;
    }
    if (key >= kUnigram && (key & 0x1FFFFF) < 128) {
        const size_t at = size_t(key & 0x1FFFFF);
        return at < m_asciiGrams.size() ? &m_asciiGrams[at] : nullptr;
    }
    const auto it = m_otherGrams.constFind(key);
    return it == m_otherGrams.cend() ? nullptr : &*it;
}

// Every lowered character and pair of characters of the note's title and content, each once for the slot.
void NoteSearch::addGrams(int slot, const QString &lowerTitle, const QString &lowerContent)
{
    if (m_asciiGrams.empty())
        m_asciiGrams.resize(128 + 128 * 128);
    // `last` is the slot added most recently, so a character that comes a thousand times in one
    // note costs one insertion and 999 comparisons.
    const auto add = [&](Gram &g) {
        if (g.last == slot)
            return;
        g.last = slot;
        if (!g.bits.empty()) {
            const size_t word = size_t(slot) / 64;
            // Grown for all present slots at once, so that the next ones do not each resize the
            // bitmap.
            if (word >= g.bits.size())
                g.bits.resize(std::max(word + 1, size_t(m_entries.size() + 63) / 64), 0);
            // Slot 70 is bit 6 of word 1.
            g.bits[word] |= 1ULL << (slot % 64);
            return;
        }
        // New slots have rising numbers and go to the end. A reused slot can be lower and is put
        // in its place, because the list has to stay sorted for the binary searches here and in
        // removeGrams().
        if (g.holders.empty() || g.holders.back() < slot) {
            g.holders.push_back(slot);
        } else {
            const auto at = std::lower_bound(g.holders.begin(), g.holders.end(), slot);
            if (at == g.holders.end() || *at != slot)
                g.holders.insert(at, slot);
        }
        // Past one note in 32, a bitmap over the slots is smaller than their list.
        if (g.holders.size() > 64 && g.holders.size() * 32 > size_t(m_entries.size())) {
            // A list takes 32 bits per holder, a bitmap one bit per slot. With 10000 slots the
            // change comes at the 313th holder: 1252 bytes of list against 157 words, 1256 bytes,
            // of bitmap, which then stops growing with the holders.
            g.bits.assign(size_t(m_entries.size() + 63) / 64, 0);
            for (int s : g.holders)
                g.bits[size_t(s) / 64] |= 1ULL << (s % 64);
            // Swapping with an empty vector gives the memory back, which clear() would keep. From
            // here on only `bits` is used for this gram; removals do not turn it back into a list.
            std::vector<int>().swap(g.holders);
        }
    };
    // Title and content are walked separately, so the last character of a title and the first of
    // the content do not form a pair that no query should find.
    for (const QString *text : {&lowerTitle, &lowerContent}) {
        char32_t previous = 0;
        bool first = true;
        forEachCodePoint(*text, [&](char32_t c) {
            if (c < 128)
                add(m_asciiGrams[c]);
            else
                add(m_otherGrams[kUnigram | c]);
            if (!first) {
                if (previous < 128 && c < 128)
                    add(m_asciiGrams[128 + 128 * size_t(previous) + c]);
                else
                    add(m_otherGrams[quint64(previous) << 21 | c]);
            }
            first = false;
            previous = c;
        });
    }
    m_entries[slot].inGrams = true;
}

// Visits every gram of both tables, as the lowered text the slot was added with may be gone
// already. The cost therefore depends on the size of the tables and not on the note.
void NoteSearch::removeGrams(int slot)
{
    const auto remove = [slot](Gram &g) {
        // Otherwise addGrams() would take the slot for already added when the note is lowered
        // again or the slot goes to another note.
        if (g.last == slot)
            g.last = -1;
        if (!g.bits.empty()) {
            if (size_t(slot) / 64 < g.bits.size())
                g.bits[size_t(slot) / 64] &= ~(1ULL << (slot % 64));
            return;
        }
        const auto at = std::lower_bound(g.holders.begin(), g.holders.end(), slot);
        if (at != g.holders.end() && *at == slot)
            g.holders.erase(at);
    };
    for (Gram &g : m_asciiGrams)
        remove(g);
    for (Gram &g : m_otherGrams)
        remove(g);
    m_entries[slot].inGrams = false;
}

// While this holds, a call of writeIndex() with a budget cannot hand over another batch.
bool NoteSearch::indexWriterFull() const
{
    return m_writer && m_writer->outstanding() >= kWriterBatches;
}

// Settles the batches the writer has finished. Only a note whose text has not changed since it was
// sent gives up its copy; after an error no copy is given up, and the notes go on being answered
// from them.
void NoteSearch::takeWritten()
{
    for (const SearchIndexWriter::Done &d : m_writer->done()) {
        // Taken out even for a failed batch, so that m_sent runs empty and nothing waits for the
        // ticket any more.
        const QList<Sent> sent = m_sent.take(d.ticket);
        if (!d.error.isEmpty()) {
            if (!m_indexBroken)
                qCWarning(lcStore) << "[NoteSearch] the search index cannot be written, the copies stay:" << d.error;
            m_indexBroken = true;
            m_pending.clear();
            m_unindex.clear();
        }
        if (m_indexBroken)
            continue;
        for (const Sent &s : sent) {
            m_indexDigests.insert(s.id, s.digest);  // the row holds this text now
            const auto slot = m_slotOf.constFind(s.id);
            if (slot == m_slotOf.cend()) {
                m_unindex.append(s.id);  // gone while its row was written
                continue;
            }
            Entry &e = m_entries[*slot];
            // store() sets `sent` to 0 when the text changes, so a different ticket means that the
            // row just written is out of date.
            if (e.sent != d.ticket) {
                // Lowered again meanwhile: a later batch writes it over, or its row goes.
                if (!e.pending && e.sent == 0 && !e.inIndex)
                    m_unindex.append(s.id);
                continue;
            }
            // Not before this point: until the row is known to be written, the copy is the only
            // thing that can answer for the note.
            kill(e);
            e.block = -1;
            e.sent = 0;
            e.inIndex = true;
        }
        ++m_generation;
    }
}

// Collects waiting copies in order until the budget is spent; a negative budget takes all. The
// result counts the places of m_pending that were passed, skipped ones included, and the caller
// removes that many. With budget 100 and lengths 60, 30 and 20 the first two go, and the result is
// 2.
qsizetype NoteSearch::takePendingRows(qsizetype budget, QList<SearchIndex::Row> &rows, QList<int> &chosen) const
{
    qsizetype spent = 0, taken = 0;
    for (; taken < m_pending.size(); ++taken) {
        const int slot = m_pending[taken];
        const Entry &e = m_entries[slot];
        if (!e.pending)
            continue;  // lowered again or dropped since
        // The first row goes even when it is over the budget, or a long note would block the queue
        // for good.
        if (budget >= 0 && !rows.isEmpty() && spent + e.length > budget)
            break;
        // The stored form is title, zero byte, content, zero byte; the last byte is left off and
        // the first zero byte parts the two.
        const QByteArrayView text(m_blocks[e.block].bytes.constData() + e.offset, e.length - 1);
        const qsizetype cut = text.indexOf('\0');
        rows.append({e.id, QString::fromUtf8(text.first(cut)), QString::fromUtf8(text.sliced(cut + 1)), e.digest});
        chosen.append(slot);
        spent += e.length;
    }
    return taken;
}

// One round with the writer thread: settle what is finished, then hand over one batch if there is
// room. A negative budget waits and repeats until nothing is left or the index fails. True means
// that nothing is waiting or under way.
bool NoteSearch::writeIndexApart(qsizetype budget)
{
    if (budget < 0)
        m_writer->waitIdle();
    takeWritten();
    if (m_indexBroken)
        return true;
    if ((!m_pending.isEmpty() || !m_unindex.isEmpty()) && m_writer->outstanding() < kWriterBatches) {
        QList<SearchIndex::Row> rows;
        QList<int> chosen;
        const qsizetype taken = takePendingRows(budget, rows, chosen);
        QList<Sent> sent;
        for (int slot : std::as_const(chosen))
            sent.append({slot, m_entries[slot].id, m_entries[slot].digest});
        QList<qint64> removed;
        for (qint64 id : std::as_const(m_unindex)) {
            const auto slot = m_slotOf.constFind(id);
            // A note whose text matched its row again after the removal was asked for keeps the
            // row.
            if (slot == m_slotOf.cend() || !m_entries[*slot].inIndex) {
                removed.append(id);
                m_indexDigests.remove(id);  // from now on the row may be gone
            }
        }
        m_pending.remove(0, taken);
        m_unindex.clear();
        const quint64 ticket = m_writer->submit(std::move(rows), std::move(removed));
        for (const Sent &s : std::as_const(sent)) {
            // The entry leaves the queue but keeps its block, and the ticket ties it to the batch
            // whose success takeWritten() will look for.
            Entry &e = m_entries[s.slot];
            e.pending = false;
            e.sent = ticket;  // the copy stays until the row is written
        }
        m_sent.insert(ticket, sent);
    }
    const auto finished = [&] { return m_indexBroken || (m_pending.isEmpty() && m_unindex.isEmpty() && m_sent.isEmpty()); };
    // The next round waits for the batch just sent and picks up the removals that settling it may
    // add.
    if (budget < 0 && !finished())
        return writeIndexApart(budget);  // rows of notes gone while they were written are left to remove
    return finished();
}

// True when no work is left, which includes a search that is not indexed and an index that failed.
// Without a writer the rows are written here, at most one batch per call, so a negative budget
// finishes everything at once.
bool NoteSearch::writeIndex(qsizetype budget)
{
    if (!m_indexed || m_indexBroken)
        return true;
    if (m_writer)
        return writeIndexApart(budget);
    QList<SearchIndex::Row> rows;
    QList<int> written;
    const qsizetype taken = takePendingRows(budget, rows, written);
    QList<qint64> removed;
    for (qint64 id : std::as_const(m_unindex)) {
        const auto slot = m_slotOf.constFind(id);
        if (slot == m_slotOf.cend() || !m_entries[*slot].inIndex)
            removed.append(id);  // not a note that came back with the row's text meanwhile
    }
    // Nothing in the entries has changed up to here, so a failed write leaves every copy in place
    // and searchable.
    try {
        SearchIndex::writeRows(rows, removed);
    } catch (const StoreError &e) {
        qCWarning(lcStore) << "[NoteSearch] the search index cannot be written, the copies stay:" << e.message();
        m_indexBroken = true;
        m_pending.clear();
        m_unindex.clear();
        return true;
    }
    m_pending.remove(0, taken);
    m_unindex.clear();
    for (qint64 id : removed)
        m_indexDigests.remove(id);
    // The rows are stored now, so the copies can go and the index answers for these notes.
    for (int slot : written) {
        Entry &e = m_entries[slot];
        m_indexDigests.insert(e.id, e.digest);
        kill(e);
        e.block = -1;
        e.pending = false;
        e.inIndex = true;
    }
    ++m_generation;
    return m_pending.isEmpty() && m_unindex.isEmpty();
}

// Appending can move the entries in memory, so a reference to an Entry must be taken after this
// call and not held across it. Freed slots are used first, which keeps hit lists and bitmaps
// short.
int NoteSearch::slotFor(qint64 id)
{
    const auto it = m_slotOf.constFind(id);
    if (it != m_slotOf.cend())
        return *it;
    int slot;
    if (!m_freeSlots.isEmpty()) {
        slot = m_freeSlots.takeLast();
    } else {
        slot = int(m_entries.size());
        m_entries.append(Entry{});
    }
    m_entries[slot] = Entry{};
    m_entries[slot].id = id;
    m_slotOf.insert(id, slot);
    return slot;
}

// The block, the grams and the index are cleared by what the entry still says about itself, so it
// is emptied last, and only then is the slot free for another note.
void NoteSearch::drop(int slot)
{
    kill(m_entries[slot]);
    if (m_entries[slot].inGrams)
        removeGrams(slot);
    if (m_indexed)
        unindex(m_entries[slot].id);
    m_slotOf.remove(m_entries[slot].id);
    m_inStrings.remove(slot);
    m_entries[slot] = Entry{};
    m_freeSlots.append(slot);
    ++m_generation;
}

// Ends a note's text in its block, if it has one. The entry itself is not changed and its block
// and offset are stale afterwards, so the caller has to reset or overwrite them.
void NoteSearch::kill(const Entry &entry)
{
    if (entry.block < 0)
        return;
    Block &b = m_blocks[entry.block];
    // Segments are appended with rising offsets and compact() keeps their order, so a binary
    // search finds the one that starts here.
    const auto it = std::lower_bound(b.segments.begin(), b.segments.end(), entry.offset,
                                     [](const Segment &s, qsizetype offset) { return s.offset < offset; });
    if (it == b.segments.end() || it->offset != entry.offset || !it->live)
        return;
    it->live = false;
    b.dead += entry.length;
    // A needle holds no zero byte, so a match can neither lie in the cleared bytes nor reach
    // across them.
    std::memset(b.bytes.data() + entry.offset, 0, size_t(entry.length));  // never matched again
    // Shrinks a block once more than half of it is dead. The last block is left alone, as new
    // texts are still being added to it.
    if (b.dead * 2 > b.bytes.size() && entry.block + 1 < m_blocks.size())
        compact(entry.block);
}

// Moves the live texts together and tells their entries the new offsets. A block left empty stays
// in the list, because entries refer to blocks by number.
void NoteSearch::compact(int block)
{
    Block &b = m_blocks[block];
    Block kept;
    kept.bytes.reserve(b.bytes.size() - b.dead);
    for (qsizetype i = 0; i < b.segments.size(); ++i) {
        const Segment &s = b.segments[i];
        if (!s.live)
            continue;
        // Segments adjoin without gaps, so a text ends where the next segment begins, dead or not,
        // or at the end of the block.
        const qsizetype end = i + 1 < b.segments.size() ? b.segments[i + 1].offset : b.bytes.size();
        m_entries[s.slot].offset = kept.bytes.size();
        kept.segments.append({kept.bytes.size(), s.slot, true});
        kept.bytes.append(b.bytes.constData() + s.offset, end - s.offset);
    }
    b = std::move(kept);
}

// Replaces whatever is known of the note by a fresh lowered copy. The text ends up in one of three
// places: as strings, in the index's row when that is already equal, or in a block, where it may
// wait to be written.
void NoteSearch::store(Entry &entry, int slot, const Note &note)
{
    // The old copy goes first, since this needs the old block and offset, which are overwritten
    // below.
    kill(entry);
    if (entry.inGrams)
        removeGrams(slot);
    entry.inIndex = false;
    entry.pending = false;
    entry.sent = 0;
    ++m_generation;
    // Keeping the note's own strings lets update() see by shared data alone that nothing changed.
    entry.title = note.title;
    entry.content = note.content;
    entry.ready = true;
    const QString lowerTitle = fold(note.title, m_turkic);
    const QString lowerContent = fold(note.content, m_turkic);
    // Such a text is kept as strings and searched one by one. It gets no grams and no row, and a
    // row from an earlier text is removed.
    if (!blockText(lowerTitle) || !blockText(lowerContent)) {
        entry.block = -1;
        entry.lowerTitle = lowerTitle.isNull() ? QLatin1String("") : lowerTitle;
        entry.lowerContent = lowerContent;
        m_inStrings.insert(slot);
        if (m_indexed)
            unindex(entry.id);
        return;
    }
    m_inStrings.remove(slot);
    entry.lowerTitle.clear();
    entry.lowerContent.clear();
    // Title "Ab" with content "Cd" becomes ab, zero, cd, zero: 6 bytes. The zero bytes keep a
    // query from matching across title and content or into the next note.
    QByteArray bytes = lowerTitle.toUtf8();
    bytes += '\0';
    bytes += lowerContent.toUtf8();
    bytes += '\0';
    if (m_indexed) {
        addGrams(slot, lowerTitle, lowerContent);
        entry.digest = SearchIndex::digest(bytes);
        const bool fits = bytes.size() <= kIndexedBytes && !m_indexBroken;
        const auto row = m_indexDigests.constFind(entry.id);
        // The usual case after a start with an unchanged note: no copy is held and nothing is
        // written.
        if (fits && row != m_indexDigests.cend() && *row == entry.digest) {
            entry.block = -1;  // the index's row holds this text
            entry.inIndex = true;
            return;
        }
        // The old row, if there is one, needs no removal: it will be written over, and until then
        // indexedHits() ignores it because inIndex is false.
        if (fits) {
            entry.pending = true;
            m_pending.append(slot);
        } else {
            unindex(entry.id);
        }
    }
    // With 250 KiB in the last block, a text of 10 KiB opens a new one. An empty last block takes
    // a text of any length.
    if (m_blocks.isEmpty() || (!m_blocks.last().bytes.isEmpty() && m_blocks.last().bytes.size() + bytes.size() > kBlockBytes))
        m_blocks.append(Block{});
    Block &b = m_blocks.last();
    entry.block = int(m_blocks.size() - 1);
    entry.offset = b.bytes.size();
    entry.length = bytes.size();
    b.segments.append({entry.offset, slot, true});
    b.bytes += bytes;
}

// The copy of one note brought up to date: nothing when its text data is the one copied, adopted when
// the text is equal in other data (read again), lowered again otherwise.
void NoteSearch::update(int slot, const Note &note)
{
    Entry &e = m_entries[slot];
    if (e.ready && e.title.isSharedWith(note.title) && e.content.isSharedWith(note.content))
        return;
    if (e.ready && e.title == note.title && e.content == note.content) {
        // Adopting the new data lets the next comparison end at the shared pointers instead of
        // reading both texts through.
        e.title = note.title;
        e.content = note.content;
        return;
    }
    store(e, slot, note);
}

// Expects every listed note to have its slot already, as it has after a whole pass; for an unknown
// id the lookup would give slot 0.
void NoteSearch::rememberList(const QList<Note> &notes)
{
    m_seen.resize(notes.size());
    for (qsizetype i = 0; i < notes.size(); ++i) {
        const Note &n = notes[i];
        m_seen[i] = Seen{n.id, n.title.constData(), n.content.identity(), m_slotOf.value(n.id)};
    }
    // Positions answer for ids only when every id is once in the list.
    m_seenValid = m_slotOf.size() == notes.size();
}

// The list against the one last seen: the same notes before and after a changed stretch (same id, same
// text data, which the kept copy holds, so the pointers cannot have been reused), the stretch followed note by
// note. False when the stretch is too long or holds an id twice.
bool NoteSearch::followChanges(const QList<Note> &notes)
{
    const auto same = [](const Seen &s, const Note &n) {
        return s.id == n.id && s.title == n.title.constData() && s.content == n.content.identity();
    };
    const qsizetype oldCount = m_seen.size(), newCount = notes.size();
    qsizetype head = 0;
    while (head < oldCount && head < newCount && same(m_seen[head], notes[head]))
        ++head;
    // Bounded by what the head left over, so no note is counted in both. From A B C D to A X C D
    // the head is 1 and the tail 2, leaving one note on each side; from A B to A N B the old
    // stretch is empty and the new one is N.
    qsizetype tail = 0;
    while (tail < oldCount - head && tail < newCount - head && same(m_seen[oldCount - 1 - tail], notes[newCount - 1 - tail]))
        ++tail;
    const qsizetype oldMiddle = oldCount - head - tail, newMiddle = newCount - head - tail;
    if (oldMiddle == 0 && newMiddle == 0)
        return true;
    if (oldMiddle > kMaxFollowed || newMiddle > kMaxFollowed)
        return false;
    QSet<qint64> newIds;
    for (qsizetype i = head; i < head + newMiddle; ++i)
        newIds.insert(notes[i].id);
    // Decided before anything is changed, so that false leaves the state as it was for the whole
    // pass that follows.
    if (newIds.size() != newMiddle)
        return false;
    // Ids were once each in the list seen, so an id of its stretch that is not in the new stretch is gone.
    for (qsizetype i = head; i < head + oldMiddle; ++i)
        if (!newIds.contains(m_seen[i].id))
            drop(m_seen[i].slot);
    QList<Seen> middle;
    middle.reserve(newMiddle);
    for (qsizetype i = head; i < head + newMiddle; ++i) {
        const Note &n = notes[i];
        const int slot = slotFor(n.id);
        update(slot, n);
        m_entries[slot].pass = m_pass;
        middle.append(Seen{n.id, n.title.constData(), n.content.identity(), slot});
    }
    // With equal lengths the stretch is overwritten in place; otherwise the remembered tail has to
    // move first.
    if (oldMiddle == newMiddle) {
        std::copy(middle.cbegin(), middle.cend(), m_seen.begin() + head);
    } else {
        m_seen.remove(head, oldMiddle);
        m_seen.insert(head, newMiddle, Seen{});
        std::copy(middle.cbegin(), middle.cend(), m_seen.begin() + head);
    }
    // A new note's id can also stand in the unchanged head or tail. There are then fewer slots
    // than notes, and the next follow() makes a whole pass.
    m_seenValid = m_slotOf.size() == newCount;
    return true;
}

// False means that the budget ran out and the same list should be given again to go on at
// m_resume; a negative budget does everything in one call. The budget is counted in UTF-16 units
// of the texts that had to be looked at, and unchanged notes cost nothing.
bool NoteSearch::follow(const QList<Note> &notes, qsizetype budget)
{
    if (m_indexed && !m_indexLoaded)
        loadIndex();
    if (m_seenValid && m_resume == 0 && followChanges(notes))
        return true;
    // Positions are not to be trusted while a pass is under way; rememberList() makes them valid
    // again at its end.
    m_seenValid = false;
    if (budget < 0 || m_resume > notes.size())
        m_resume = 0;  // a whole pass from the start: the list may have moved since a pass was cut short
    // A resumed pass keeps its number, so the notes marked before the cut are not taken for gone
    // at the end.
    if (m_resume == 0)
        ++m_pass;
    qsizetype spent = 0;
    for (qsizetype i = m_resume; i < notes.size(); ++i) {
        const Note &n = notes[i];
        const int slot = slotFor(n.id);
        Entry &e = m_entries[slot];
        e.pass = m_pass;
        if (e.ready && e.title.isSharedWith(n.title) && e.content.isSharedWith(n.content))
            continue;
        // Comparing an equal text read again costs about what lowering it does: both count.
        const qsizetype cost = n.title.size() + n.content.utf16Length() + 1;
        // At least one changed note gets through in each call, however small the budget, so
        // repeated calls reach the end.
        if (budget >= 0 && spent > 0 && spent + cost > budget) {
            m_resume = i;
            return false;
        }
        update(slot, n);
        spent += cost;
    }
    m_resume = 0;
    if (m_slotOf.size() > notes.size()) {
        // Collected first, because drop() removes from the map being walked.
        QList<int> gone;
        for (auto it = m_slotOf.cbegin(); it != m_slotOf.cend(); ++it)
            if (m_entries[*it].pass != m_pass)
                gone.append(*it);
        for (int slot : gone)
            drop(slot);
    }
    // With 1000 rows in the index, the list has to bring at least 900 notes before rows without a
    // note are removed.
    if (m_indexed && m_slotOf.size() >= m_indexDigests.size() - m_indexDigests.size() / 10) {
        // Rows of notes this list no longer holds (removed while the program did not run). Not over a list
        // much shorter than the index (the first notes of a start, before the rest is read): a row nobody
        // holds only takes room, and a note that comes back is checked by its digest.
        for (auto it = m_indexDigests.cbegin(); it != m_indexDigests.cend(); ++it)
            if (!m_slotOf.contains(it.key()))
                m_unindex.append(it.key());
    }
    rememberList(notes);
    return true;
}

// One flag per slot, free slots included, which stay 0. An empty query matches every note. The
// function is const but rewrites the remembered answer, so two threads must not call it at once.
std::vector<char> NoteSearch::hits(const QString &lowerQuery) const
{
    std::vector<char> hit(size_t(m_entries.size()), 0);
    std::vector<int> found;
    if (lowerQuery.isEmpty()) {
        for (auto it = m_slotOf.cbegin(); it != m_slotOf.cend(); ++it)
            hit[size_t(*it)] = 1;
        return hit;
    }
    if (m_lastGeneration == m_generation && !m_lastQuery.isNull() && lowerQuery == m_lastQuery) {
        // Asked again (the list, its count and the pages read the same answer): nothing changed since.
        for (int slot : m_lastHits)
            hit[size_t(slot)] = 1;
        return hit;
    }
    if (m_indexed) {
        indexedHits(lowerQuery, hit, found);
        m_lastQuery = lowerQuery;
        m_lastGeneration = m_generation;
        m_lastHits = std::move(found);
        return hit;
    }
    const bool inBlocks = blockText(lowerQuery);
    const QByteArray needle = lowerQuery.toUtf8();
    const auto inStrings = [&](const Entry &e) {
        return e.lowerTitle.contains(lowerQuery) || e.lowerContent.contains(lowerQuery);
    };
    // A text with "abc" also has "ab" and "bc", so the longer query needs to look only at the
    // previous hits. The generation has to be the same, or those slots may hold other texts by
    // now.
    if (inBlocks && !m_lastQuery.isNull() && m_lastGeneration == m_generation && lowerQuery.contains(m_lastQuery)) {
        // Typed further: only the previous matches can match.
        for (int slot : m_lastHits) {
            const Entry &e = m_entries[slot];
            bool match;
            if (e.block < 0) {
                match = inStrings(e);
            } else {
                const char *text = m_blocks[e.block].bytes.constData() + e.offset;
                match = find(text, e.length, needle.constData(), needle.size()) != nullptr;
            }
            if (match) {
                hit[size_t(slot)] = 1;
                found.push_back(slot);
            }
        }
    } else {
        for (const Block &b : m_blocks) {
            const char *base = b.bytes.constData();
            const qsizetype size = b.bytes.size();
            if (!inBlocks) {
                // A query the blocks cannot answer: each text decoded back (exactly: it was valid UTF-16).
                for (qsizetype i = 0; i < b.segments.size(); ++i) {
                    const Segment &s = b.segments[i];
                    if (!s.live)
                        continue;
                    const qsizetype end = i + 1 < b.segments.size() ? b.segments[i + 1].offset : size;
                    const QByteArrayView text(base + s.offset, end - s.offset - 1);
                    const qsizetype cut = text.indexOf('\0');
                    if (QString::fromUtf8(text.first(cut)).contains(lowerQuery)
                        || QString::fromUtf8(text.sliced(cut + 1)).contains(lowerQuery)) {
                        hit[size_t(s.slot)] = 1;
                        found.push_back(s.slot);
                    }
                }
                continue;
            }
            // One hit is enough for a note, so the search jumps to the next segment after it and a
            // frequent word does not slow it down.
            qsizetype from = 0;
            while (from < size) {
                const char *at = find(base + from, size - from, needle.constData(), needle.size());
                if (!at)
                    break;
                const qsizetype offset = at - base;
                // With segments at 0, 6 and 20, a hit at 9 finds the one at 20, and one step back
                // gives the one at 6. The step is always possible, as the first segment starts at
                // 0.
                auto it = std::upper_bound(b.segments.cbegin(), b.segments.cend(), offset,
                                           [](qsizetype o, const Segment &s) { return o < s.offset; });
                --it;  // the segment holding the hit; the next search starts at the next segment
                if (it->live) {
                    hit[size_t(it->slot)] = 1;
                    found.push_back(it->slot);
                }
                from = it + 1 == b.segments.cend() ? size : (it + 1)->offset;
            }
        }
        for (int slot : m_inStrings) {
            if (inStrings(m_entries[slot])) {
                hit[size_t(slot)] = 1;
                found.push_back(slot);
            }
        }
    }
    m_lastQuery = lowerQuery;
    m_lastGeneration = m_generation;
    m_lastHits = std::move(found);
    return hit;
}

// Puts the answer together from several sources: the texts kept as strings, the gram tables or the
// index, and the blocks. A slot can come up more than once, and mark() lets it into `found` only
// the first time.
void NoteSearch::indexedHits(const QString &lowerQuery, std::vector<char> &hit, std::vector<int> &found) const
{
    const auto mark = [&](int slot) {
        if (!hit[size_t(slot)]) {
            hit[size_t(slot)] = 1;
            found.push_back(slot);
        }
    };
    // Lowers the note's own text on the spot, so it works without copy or row but costs a full
    // fold for each note.
    const auto plain = [&](const Entry &e) {
        return fold(e.title, m_turkic).contains(lowerQuery) || fold(e.content, m_turkic).contains(lowerQuery);
    };
    for (int slot : m_inStrings) {
        const Entry &e = m_entries[slot];
        if (e.lowerTitle.contains(lowerQuery) || e.lowerContent.contains(lowerQuery))
            mark(slot);
    }
    if (!blockText(lowerQuery)) {
        // A query no table holds: every other note lowered again (its text is the note's own).
        for (auto it = m_slotOf.cbegin(); it != m_slotOf.cend(); ++it)
            if (!m_inStrings.contains(*it) && plain(m_entries[*it]))
                mark(*it);
        return;
    }
    // Counted in code points, so an emoji made of two UTF-16 units is a query of one character.
    const QList<uint> points = QStringView(lowerQuery).toUcs4();
    if (points.size() <= 2) {
        // The tables hold every single character and pair of the notes in blocks or index, so a
        // short query is answered completely from here, and a missing gram means no further hit.
        const quint64 key = points.size() == 1 ? (kUnigram | points[0]) : (quint64(points[0]) << 21 | points[1]);
        if (const Gram *g = gramFor(key)) {
            for (int slot : g->holders)
                mark(slot);
            // A gram has either holders or bits, so one of the two loops does nothing. Bit 6 of
            // word 1 marks slot 70.
            for (size_t w = 0; w < g->bits.size(); ++w)
                for (quint64 bits = g->bits[w]; bits; bits &= bits - 1)
                    mark(int(w * 64 + size_t(__builtin_ctzll(bits))));
        }
        return;
    }
    // Stays false when the index is broken or the question fails; the notes that have only a row
    // are then lowered again one by one, which is slower but gives an answer.
    bool asked = false;
    if (!m_indexBroken) {
        try {
            for (qint64 id : SearchIndex::matching(lowerQuery)) {
                const auto slot = m_slotOf.constFind(id);
                if (slot != m_slotOf.cend() && m_entries[*slot].inIndex)
                    mark(*slot);  // a row of a note lowered again since answers through its copy
            }
            asked = true;
        } catch (const StoreError &e) {
            qCWarning(lcStore) << "[NoteSearch] the search index cannot be asked:" << e.message();
        }
    }
    if (!asked)
        for (auto it = m_slotOf.cbegin(); it != m_slotOf.cend(); ++it)
            if (m_entries[*it].inIndex && plain(m_entries[*it]))
                mark(*it);
    // The copies: notes not written to the index yet, and long ones.
    const QByteArray needle = lowerQuery.toUtf8();
    for (const Block &b : m_blocks) {
        const char *base = b.bytes.constData();
        const qsizetype size = b.bytes.size();
        qsizetype from = 0;
        while (from < size) {
            const char *at = find(base + from, size - from, needle.constData(), needle.size());
            if (!at)
                break;
            auto it = std::upper_bound(b.segments.cbegin(), b.segments.cend(), qsizetype(at - base),
                                       [](qsizetype o, const Segment &s) { return o < s.offset; });
            --it;
            if (it->live)
                mark(it->slot);
            from = it + 1 == b.segments.cend() ? size : (it + 1)->offset;
        }
    }
}

// Walks the ids in use and not the flags, since a slot does not say whether it is free.
QSet<qint64> NoteSearch::matching(const QString &lowerQuery) const
{
    const std::vector<char> hit = hits(lowerQuery);
    QSet<qint64> ids;
    for (auto it = m_slotOf.cbegin(); it != m_slotOf.cend(); ++it)
        if (hit[size_t(*it)])
            ids.insert(it.key());
    return ids;
}

// The positions come in rising order. While the remembered list is valid only its length is
// compared, so `notes` has to be the list last given to follow().
QList<qsizetype> NoteSearch::matchingPositions(const QList<Note> &notes, const QString &lowerQuery) const
{
    const std::vector<char> hit = hits(lowerQuery);
    QList<qsizetype> at;
    if (m_seenValid && m_seen.size() == notes.size()) {
        for (qsizetype i = 0; i < m_seen.size(); ++i)
            if (hit[size_t(m_seen[i].slot)])
                at.append(i);
        return at;
    }
    // Without a valid remembered list each note is looked up by its id. One that has no slot yet
    // does not match, and an id listed twice gives both positions.
    for (qsizetype i = 0; i < notes.size(); ++i) {
        const auto slot = m_slotOf.constFind(notes[i].id);
        if (slot != m_slotOf.cend() && hit[size_t(*slot)])
            at.append(i);
    }
    return at;
}

} // namespace tavrix
