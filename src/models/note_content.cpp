#include "models/note_content.h"

#include <QHashFunctions>
#include <QStringDecoder>

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace tavrix {

namespace {

bool isTagChar(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// What \s matches in QRegularExpression without Unicode properties.
bool isAsciiSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// A high surrogate not followed by a low one, or a low one not after a high one: UTF-8 has no form for it
// (QString::toUtf8 writes a replacement character instead).
bool hasLoneSurrogate(QStringView text)
{
    const char16_t *s = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if ((s[i] & 0xF800) != 0xD800)
            continue;
        if (s[i] >= 0xDC00 || i + 1 == n || (s[i + 1] & 0xFC00) != 0xDC00)
            return true;
        ++i;
    }
    return false;
}

// zlib at its fastest: every held text goes through here when the cache is read.
QByteArray deflated(const QByteArray &plain)
{
    uLongf size = compressBound(uLong(plain.size()));
    QByteArray buffer(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef *>(buffer.data()), &size, reinterpret_cast<const Bytef *>(plain.constData()),
                  uLong(plain.size()), Z_BEST_SPEED)
        != Z_OK)
        return {};
    return QByteArray(buffer.constData(), qsizetype(size));  // exactly its size, not compressBound's
}

// The first `atMost` bytes of what `packed` was deflated from (fewer when it is shorter).
QByteArray inflated(const QByteArray &packed, qsizetype atMost)
{
    QByteArray out(atMost, Qt::Uninitialized);
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        qFatal("NoteContent: inflateInit failed");
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.constData()));
    z.avail_in = uInt(packed.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(atMost);
    int rc = Z_OK;
    while (rc == Z_OK && z.avail_out > 0)
        rc = inflate(&z, Z_NO_FLUSH);
    const qsizetype got = atMost - qsizetype(z.avail_out);
    inflateEnd(&z);
    // A held text is never given back cut: a stream that does not decode is memory gone bad.
    if (rc != Z_STREAM_END && !(rc == Z_OK && z.avail_out == 0))
        qFatal("NoteContent: a held text does not inflate (%d)", rc);
    out.truncate(got);
    return out;
}

// UTF-8 to UTF-16 keeping a byte order mark in front (QString::fromUtf8 drops it).
QString fromUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    return decoder(bytes);
}

} // namespace

NoteContent::NoteContent(const QString &text)
{
    if (text.isEmpty())
        return;
    auto *x = new Data;
    x->length = text.size();
    x->hash = qHash(QStringView(text), 0);
    x->words = wordCountOf(text);
    x->minutes = readingMinutesOf(text);
    tagsOf(text, heldTags, &x->tagsEnd);
    const bool utf16 = hasLoneSurrogate(text);
    QByteArray plain = utf16 ? QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2) : text.toUtf8();
    x->plainSize = plain.size();
    x->form = utf16 ? Form::Utf16 : Form::Utf8;
    if (plain.size() >= deflateFrom) {
        QByteArray packed = deflated(plain);
        if (!packed.isEmpty() && packed.size() < plain.size() - plain.size() / 8) {
            plain = std::move(packed);
            x->form = utf16 ? Form::Utf16Deflated : Form::Utf8Deflated;
        }
    }
    plain.squeeze();  // toUtf8 reserves three bytes a character
    x->bytes = std::move(plain);
    d = x;
}

QByteArray NoteContent::plainBytes(qsizetype atMost) const
{
    if (!d)
        return {};
    atMost = std::min(atMost, d->plainSize);
    if (d->form == Form::Utf8Deflated || d->form == Form::Utf16Deflated)
        return inflated(d->bytes, atMost);
    return atMost == d->bytes.size() ? d->bytes : d->bytes.first(atMost);
}

QString NoteContent::toString() const
{
    if (!d)
        return {};
    const QByteArray plain = plainBytes(d->plainSize);
    if (d->form == Form::Utf16 || d->form == Form::Utf16Deflated)
        return QString(reinterpret_cast<const QChar *>(plain.constData()), plain.size() / 2);
    return fromUtf8(plain);
}

QString NoteContent::leading(qsizetype units) const
{
    if (!d || units <= 0)
        return {};
    if (units >= d->length)
        return toString();
    if (d->form == Form::Utf16 || d->form == Form::Utf16Deflated) {
        const QByteArray plain = plainBytes(units * 2);
        return QString(reinterpret_cast<const QChar *>(plain.constData()), plain.size() / 2);
    }
    // A code unit takes at most 3 bytes; 4 more finish a pair whose first half is the last unit kept. Bytes
    // past those decode to whatever they decode to and are cut off.
    return fromUtf8(plainBytes(units * 3 + 4)).left(units);
}

QStringList NoteContent::tags(int max) const
{
    if (!d || max == 0)
        return {};
    if (max < 0 || max > heldTags)
        return tagsOf(toString(), max);
    return d->tagsEnd == 0 ? QStringList() : tagsOf(leading(d->tagsEnd), max);
}

qsizetype NoteContent::heldBytes() const
{
    // The record, the byte array's header and its bytes (allocation overhead not counted).
    return d ? qsizetype(sizeof(Data)) + 16 + d->bytes.capacity() + 1 : 0;
}

bool operator==(const NoteContent &a, const NoteContent &b)
{
    if (a.d == b.d)
        return true;
    if (!a.d || !b.d || a.d->length != b.d->length || a.d->hash != b.d->hash)
        return false;
    if (a.d->form == b.d->form && a.d->bytes == b.d->bytes)
        return true;
    return a.toString() == b.toString();
}

bool operator==(const NoteContent &a, const QString &b)
{
    if (a.utf16Length() != b.size())
        return false;
    if (!a.d)
        return true;
    if (a.d->hash != qHash(QStringView(b), 0))
        return false;
    return a.toString() == b;
}

int NoteContent::wordCountOf(QStringView text)
{
    int words = 0;
    bool inWord = false;
    for (const QChar c : text) {
        const bool space = c.isSpace();
        if (!space && !inWord)
            ++words;
        inWord = !space;
    }
    return words;
}

int NoteContent::readingMinutesOf(QStringView content)
{
    // The trimmed range, then one piece plus one more after every run of white space inside it.
    qsizetype first = 0, last = content.size();
    while (first < last && content.at(first).isSpace())
        ++first;
    while (last > first && content.at(last - 1).isSpace())
        --last;
    // The range starts with no white space: count the characters of white space that follow another
    // character. Each step stands alone, so the compiler vectorises the loop (a note may hold megabytes).
    const char16_t *s = content.utf16();
    qsizetype pieces = 1;  // an empty text is one piece
    for (qsizetype i = first + 1; i < last; ++i)
        pieces += qsizetype(isAsciiSpace(s[i]) & !isAsciiSpace(s[i - 1]));
    return std::max<int>(1, int((pieces + 199) / 200));
}

QStringList NoteContent::tagsOf(QStringView text, int max, qsizetype *end)
{
    QStringList out;
    qsizetype lastEnd = 0;
    const char16_t *s = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n && (max < 0 || out.size() < max);) {
        i = text.indexOf(u'#', i);  // vectorised search: a long text without tags is read fast
        if (i < 0)
            break;
        qsizetype stop = i + 1;
        while (stop < n && isTagChar(s[stop]))
            ++stop;
        if (stop > i + 1) {
            out.append(text.sliced(i + 1, stop - i - 1).toString());
            lastEnd = stop;
            i = stop;
        } else {
            ++i;
        }
    }
    if (end)
        *end = lastEnd;
    return out;
}

} // namespace tavrix
