#pragma once

#include <QExplicitlySharedDataPointer>
#include <QSharedData>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace tavrix {

// A note's whole text held compactly: UTF-8 (deflated when long), or UTF-16 bytes when the text holds a lone
// surrogate, which UTF-8 cannot carry. Never cut: toString() gives back exactly the text it was made from.
// Immutable and implicitly shared (one pointer); what the views show of every note (length, word count,
// reading time, where the first tags end, a hash for comparisons) is worked out once, when it is made.
// There is no size(): the held bytes are not the text's length (utf16Length()).
class NoteContent
{
public:
    NoteContent() noexcept = default;
    NoteContent(const QString &text);  // NOLINT(google-explicit-constructor): assigning a QString is the usual way

    QString toString() const;
    operator QString() const { return toString(); }  // NOLINT(google-explicit-constructor)

    bool isEmpty() const { return !d; }
    // QString::size() of the text.
    qsizetype utf16Length() const { return d ? d->length : 0; }
    // The first `units` UTF-16 code units of the text (all of it when shorter), exactly as toString().left()
    // would give them; decodes only what it returns (plus a little of a deflated text).
    QString leading(qsizetype units) const;
    // Pieces between runs of white space (QChar::isSpace), as wordCountOf.
    int wordCount() const { return d ? d->words : 0; }
    // As readingMinutesOf: 1 for an empty text.
    int readingMinutes() const { return d ? d->minutes : 1; }
    // The first `max` (at most heldTags) tags, as tagsOf(toString(), max); decodes only up to the last of them.
    QStringList tags(int max) const;
    static constexpr int heldTags = 3;

    // Texts shared with each other (a copy of one NoteContent): equal without a look at them.
    bool isSharedWith(const NoteContent &other) const { return d == other.d; }
    // Stands for the held text as a pointer does for a QString's data: equal while shared.
    const void *identity() const { return d.constData(); }
    // Memory held for the text (its bytes and the record around them).
    qsizetype heldBytes() const;
    // How it is held, for tests and benchmarks.
    enum class Form : quint8 { Empty, Utf8, Utf8Deflated, Utf16, Utf16Deflated };
    Form form() const { return d ? d->form : Form::Empty; }

    // Compares held forms: no decoding unless two equal-looking texts are held differently.
    friend bool operator==(const NoteContent &a, const NoteContent &b);
    friend bool operator==(const NoteContent &a, const QString &b);

    // The rules the held figures follow, for texts given as QString.
    static int wordCountOf(QStringView text);
    static int readingMinutesOf(QStringView text);
    // The words after '#', in order; a tag is ASCII letters, digits and '_'. max < 0: all; with a max, the
    // scan stops at the last tag it needs. *end (when given): where the last tag returned ends (0 without).
    static QStringList tagsOf(QStringView text, int max = -1, qsizetype *end = nullptr);

    // Texts of at least this many UTF-8 bytes are deflated (when that makes them smaller).
    static constexpr qsizetype deflateFrom = 512;

private:
    struct Data : QSharedData
    {
        QByteArray bytes;
        qsizetype length = 0;
        qsizetype plainSize = 0;  // bytes before deflating
        size_t hash = 0;
        qsizetype tagsEnd = 0;
        int words = 0;
        int minutes = 1;
        Form form = Form::Empty;
    };
    QByteArray plainBytes(qsizetype atMost) const;
    QExplicitlySharedDataPointer<Data> d;
};

} // namespace tavrix

Q_DECLARE_TYPEINFO(tavrix::NoteContent, Q_RELOCATABLE_TYPE);
