#include "state/note_search.h"

#include <algorithm>
#include <cstring>

#include <string.h>

namespace tavrix {

namespace {

constexpr qsizetype kBlockBytes = 256 * 1024;

// Text that goes into the blocks: valid UTF-16 without U+0000 (the separator).
bool blockText(QStringView text)
{
    return text.isValidUtf16() && !text.contains(QChar(u'\0'));
}

} // namespace

void NoteSearch::clear()
{
    m_entries.clear();
    m_blocks.clear();
    m_resume = 0;
}

void NoteSearch::kill(const Entry &entry)
{
    if (entry.block < 0)
        return;
    Block &b = m_blocks[entry.block];
    const auto it = std::lower_bound(b.segments.begin(), b.segments.end(), entry.offset,
                                     [](const Segment &s, qsizetype offset) { return s.offset < offset; });
    if (it == b.segments.end() || it->offset != entry.offset || !it->live)
        return;
    it->live = false;
    b.dead += entry.length;
    std::memset(b.bytes.data() + entry.offset, 0, size_t(entry.length));  // never matched again
    if (b.dead * 2 > b.bytes.size() && entry.block + 1 < m_blocks.size())
        compact(entry.block);
}

void NoteSearch::compact(int block)
{
    Block &b = m_blocks[block];
    Block kept;
    kept.bytes.reserve(b.bytes.size() - b.dead);
    for (qsizetype i = 0; i < b.segments.size(); ++i) {
        const Segment &s = b.segments[i];
        if (!s.live)
            continue;
        const qsizetype end = i + 1 < b.segments.size() ? b.segments[i + 1].offset : b.bytes.size();
        const auto entry = m_entries.find(s.id);
        if (entry == m_entries.end())
            continue;
        entry->offset = kept.bytes.size();
        kept.segments.append({kept.bytes.size(), s.id, true});
        kept.bytes.append(b.bytes.constData() + s.offset, end - s.offset);
    }
    b = std::move(kept);
}

void NoteSearch::store(qint64 id, Entry &entry, const Note &note)
{
    kill(entry);
    entry.title = note.title;
    entry.content = note.content;
    entry.ready = true;
    const QString lowerTitle = note.title.toLower();
    const QString lowerContent = note.content.toLower();
    if (!blockText(lowerTitle) || !blockText(lowerContent)) {
        entry.block = -1;
        entry.lowerTitle = lowerTitle.isNull() ? QLatin1String("") : lowerTitle;
        entry.lowerContent = lowerContent;
        return;
    }
    entry.lowerTitle.clear();
    entry.lowerContent.clear();
    QByteArray bytes = lowerTitle.toUtf8();
    bytes += '\0';
    bytes += lowerContent.toUtf8();
    bytes += '\0';
    if (m_blocks.isEmpty() || (!m_blocks.last().bytes.isEmpty() && m_blocks.last().bytes.size() + bytes.size() > kBlockBytes))
        m_blocks.append(Block{});
    Block &b = m_blocks.last();
    entry.block = int(m_blocks.size() - 1);
    entry.offset = b.bytes.size();
    entry.length = bytes.size();
    b.segments.append({entry.offset, id, true});
    b.bytes += bytes;
}

bool NoteSearch::follow(const QList<Note> &notes, qsizetype budget)
{
    if (budget < 0 || m_resume > notes.size())
        m_resume = 0;  // a whole pass from the start: the list may have moved since a pass was cut short
    if (m_resume == 0)
        ++m_pass;
    qsizetype lowered = 0;
    for (qsizetype i = m_resume; i < notes.size(); ++i) {
        const Note &n = notes[i];
        Entry &e = m_entries[n.id];
        e.pass = m_pass;
        if (e.ready && e.title.isSharedWith(n.title) && e.content.isSharedWith(n.content))
            continue;
        if (e.ready && e.title == n.title && e.content == n.content) {
            // The same text in other data (read again): adopted, so the next look is the pointer check.
            e.title = n.title;
            e.content = n.content;
            continue;
        }
        if (budget >= 0 && lowered >= budget) {
            m_resume = i;
            return false;
        }
        store(n.id, e, n);
        ++lowered;
    }
    m_resume = 0;
    if (m_entries.size() > notes.size()) {
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            if (it->pass == m_pass) {
                ++it;
                continue;
            }
            const Entry gone = *it;
            it = m_entries.erase(it);
            kill(gone);
        }
    }
    return true;
}

QSet<qint64> NoteSearch::matching(const QString &lowerQuery) const
{
    QSet<qint64> ids;
    if (lowerQuery.isEmpty()) {
        for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
            ids.insert(it.key());
        return ids;
    }
    const bool inBlocks = blockText(lowerQuery);
    const QByteArray needle = lowerQuery.toUtf8();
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
                    || QString::fromUtf8(text.sliced(cut + 1)).contains(lowerQuery))
                    ids.insert(s.id);
            }
            continue;
        }
        qsizetype from = 0;
        while (from < size) {
            const void *hit = memmem(base + from, size_t(size - from), needle.constData(), size_t(needle.size()));
            if (!hit)
                break;
            const qsizetype at = static_cast<const char *>(hit) - base;
            auto it = std::upper_bound(b.segments.cbegin(), b.segments.cend(), at,
                                       [](qsizetype offset, const Segment &s) { return offset < s.offset; });
            --it;  // the segment holding the hit; the next search starts at the next segment
            if (it->live)
                ids.insert(it->id);
            from = it + 1 == b.segments.cend() ? size : (it + 1)->offset;
        }
    }
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        if (it->ready && it->block < 0 && (it->lowerTitle.contains(lowerQuery) || it->lowerContent.contains(lowerQuery)))
            ids.insert(it.key());
    return ids;
}

} // namespace tavrix
