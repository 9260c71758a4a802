/*
 * Turns JSON text into QCborValue trees and back, and reads typed fields out of maps. Parsing is
 * one recursive-descent pass with a single cursor over the caller's bytes; the first error throws
 * a RecordError carrying the offset. Writing appends to one byte array, recursing through arrays
 * and maps. For fields, a lookup result goes to a typed reader, which treats an absent key and a
 * null alike; optText, boolOr and optInteger reject other types through typeError, while optDate
 * gives none for text it cannot parse.
 */
#include "models/json_read.h"

#include <QLocale>
#include <QStringDecoder>

#include <cmath>
#include <cstring>

namespace tavrix::json {

namespace {

// A strict JSON reader (RFC 8259) that builds QCborValue: objects keep their key order (a repeated key keeps
// its first place and takes the last value), numbers without fraction or exponent that fit 64 bits are
// integers, all other numbers reals.
class Reader
{
public:
    explicit Reader(const QByteArray &text) : m_p(text.constData()), m_begin(m_p), m_end(m_p + text.size()) {}

    // Requires exactly one value with nothing but white space around it: "1 2" fails at offset 2,
    // and empty text fails in value().
    QCborValue document()
    {
        skipSpace();
        QCborValue v = value(0);
        skipSpace();
        if (m_p != m_end)
            fail(QStringLiteral("unexpected text after the value"));
        return v;
    }

private:
    // Nested values recurse, so the limit keeps deep input from exhausting the stack: 512 nested
    // '[' pass, the 513th fails.
    static constexpr int kMaxDepth = 512;

    // The offset is the cursor at the time of the call, so callers leave m_p on the offending
    // byte.
    [[noreturn]] void fail(const QString &what) const
    {
        throw RecordError(RecordError::Kind::Format,
                          QStringLiteral("Malformed JSON at offset %1: %2").arg(m_p - m_begin).arg(what));
    }

    void skipSpace()
    {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r'))
            ++m_p;
    }

    // Moves the cursor only on a full match, so after a mismatch value() reports the word's first
    // letter. What follows the word is left to the caller: "truex" fails there.
    bool literal(const char *word)
    {
        const qsizetype n = qsizetype(std::strlen(word));
        if (m_end - m_p < n || std::memcmp(m_p, word, size_t(n)) != 0)
            return false;
        m_p += n;
        return true;
    }

    // Expects white space to be skipped already. depth counts the containers open around this
    // value.
    QCborValue value(int depth)
    {
        if (m_p == m_end)
            fail(QStringLiteral("unexpected end of text"));
        switch (*m_p) {
        case '{': return object(depth + 1);
        case '[': return array(depth + 1);
        case '"': return QCborValue(string());
        case 't':
            if (literal("true"))
                return QCborValue(true);
            break;
        case 'f':
            if (literal("false"))
                return QCborValue(false);
            break;
        case 'n':
            if (literal("null"))
                return QCborValue(nullptr);
            break;
        default:
            if (*m_p == '-' || (*m_p >= '0' && *m_p <= '9'))
                return number();
            break;
        }
        fail(QStringLiteral("unexpected character '%1'").arg(QLatin1Char(*m_p)));
    }

    QCborValue object(int depth)
    {
        if (depth > kMaxDepth)
            fail(QStringLiteral("nested too deeply"));
        ++m_p;  // '{'
        QCborMap map;
        skipSpace();
        // The empty object is settled before the loop; inside it a key must follow, so {"a":1,}
        // fails on the '}'.
        if (m_p != m_end && *m_p == '}') {
            ++m_p;
            return map;
        }
        for (;;) {
            skipSpace();
            if (m_p == m_end || *m_p != '"')
                fail(QStringLiteral("expected a key in quotes"));
            const QString key = string();
            skipSpace();
            if (m_p == m_end || *m_p != ':')
                fail(QStringLiteral("expected ':' after a key"));
            ++m_p;
            skipSpace();
            // Indexing finds an existing key or appends a new one: {"a":1,"b":2,"a":3} gives a =
            // 3, then b = 2.
            map[key] = value(depth);
            skipSpace();
            if (m_p != m_end && *m_p == ',') {
                ++m_p;
                continue;
            }
            if (m_p != m_end && *m_p == '}') {
                ++m_p;
                return map;
            }
            fail(QStringLiteral("expected ',' or '}' in an object"));
        }
    }

    QCborValue array(int depth)
    {
        if (depth > kMaxDepth)
            fail(QStringLiteral("nested too deeply"));
        ++m_p;  // '['
        QCborArray list;
        skipSpace();
        if (m_p != m_end && *m_p == ']') {
            ++m_p;
            return list;
        }
        for (;;) {
            skipSpace();
            list.append(value(depth));
            skipSpace();
            if (m_p != m_end && *m_p == ',') {
                ++m_p;
                continue;
            }
            if (m_p != m_end && *m_p == ']') {
                ++m_p;
                return list;
            }
            fail(QStringLiteral("expected ',' or ']' in an array"));
        }
    }

    int hex4()
    {
        // Checked once here, so the loop needs no end test; m_p moves with i, which leaves it on a
        // bad digit for fail().
        if (m_end - m_p < 4)
            fail(QStringLiteral("incomplete \\u escape"));
        int code = 0;
        for (int i = 0; i < 4; ++i, ++m_p) {
            const char c = *m_p;
            code <<= 4;
            if (c >= '0' && c <= '9')
                code |= c - '0';
            else if (c >= 'a' && c <= 'f')
                code |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                code |= c - 'A' + 10;
            else
                fail(QStringLiteral("bad hex digit in a \\u escape"));
        }
        return code;
    }

    // After "\u": one code unit, or a surrogate pair written as two escapes. A lone surrogate becomes U+FFFD,
    // as invalid UTF-8 would: no writer (UTF-8 JSON, CBOR) can give it back, so it would not read back equal.
    QString escapedCharacter()
    {
        const char16_t code = char16_t(hex4());
        if (QChar::isHighSurrogate(code) && m_end - m_p >= 6 && m_p[0] == '\\' && m_p[1] == 'u') {
            const char *second = m_p;
            m_p += 2;
            const char16_t low = char16_t(hex4());
            if (QChar::isLowSurrogate(low)) {
                const QChar pair[] = {QChar(code), QChar(low)};
                return QString(pair, 2);
            }
            m_p = second;  // read again as an escape of its own
        }
        if (QChar::isSurrogate(code))
            return QString(QChar::ReplacementCharacter);
        return QString(QChar(code));
    }

    // Starts on the opening quote and ends just past the closing one.
    QString string()
    {
        ++m_p;  // '"'
        QString out;
        const char *run = m_p;  // bytes without escapes are decoded in runs
        auto flush = [&] {
            if (m_p > run) {
                // A run ends only at a quote or a backslash, bytes that never occur inside a
                // multi-byte UTF-8 sequence, so no character is cut in two. Stateless makes a
                // sequence left incomplete at the end of a run an error.
                QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
                const QString part = utf8.decode(QByteArrayView(run, m_p - run));
                if (utf8.hasError())
                    fail(QStringLiteral("invalid UTF-8 in a string"));
                out += part;
            }
        };
        for (;;) {
            if (m_p == m_end)
                fail(QStringLiteral("unterminated string"));
            // Where char is signed, bytes from 0x80 up would be negative and fail the control
            // character test below.
            const auto c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                flush();
                ++m_p;
                return out;
            }
            if (c < 0x20)
                fail(QStringLiteral("control character in a string"));
            if (c != '\\') {
                ++m_p;
                continue;
            }
            flush();
            ++m_p;
            if (m_p == m_end)
                fail(QStringLiteral("unterminated string"));
            // Steps past the escape letter; the default branch steps back so that the error offset
            // names it.
            const char e = *m_p++;
            switch (e) {
            case '"': out += QLatin1Char('"'); break;
            case '\\': out += QLatin1Char('\\'); break;
            case '/': out += QLatin1Char('/'); break;
            case 'b': out += QLatin1Char('\b'); break;
            case 'f': out += QLatin1Char('\f'); break;
            case 'n': out += QLatin1Char('\n'); break;
            case 'r': out += QLatin1Char('\r'); break;
            case 't': out += QLatin1Char('\t'); break;
            case 'u': out += escapedCharacter(); break;
            default: --m_p; fail(QStringLiteral("unknown escape '\\%1'").arg(QLatin1Char(e)));
            }
            run = m_p;
        }
    }

    // Checks the grammar by hand because Qt's conversions accept more than JSON does, such as a
    // leading '+' or "inf". The conversion is then done once on the whole text.
    QCborValue number()
    {
        const char *start = m_p;
        auto digits = [&] {
            const char *from = m_p;
            while (m_p != m_end && *m_p >= '0' && *m_p <= '9')
                ++m_p;
            return m_p - from;
        };
        if (*m_p == '-')
            ++m_p;
        // A leading zero must stand alone: 0 and -0.5 pass, 007 fails at its second digit.
        if (m_p != m_end && *m_p == '0') {
            ++m_p;
            if (m_p != m_end && *m_p >= '0' && *m_p <= '9')
                fail(QStringLiteral("leading zero in a number"));
        } else if (digits() == 0) {
            fail(QStringLiteral("expected a digit"));
        }
        bool real = false;
        if (m_p != m_end && *m_p == '.') {
            ++m_p;
            real = true;
            if (digits() == 0)
                fail(QStringLiteral("expected a digit after '.'"));
        }
        if (m_p != m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            real = true;
            if (m_p != m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (digits() == 0)
                fail(QStringLiteral("expected a digit in the exponent"));
        }
        const QByteArray text(start, m_p - start);
        bool ok = false;
        // 9223372036854775807 stays an integer; 9223372036854775808 overflows toLongLong, leaves
        // ok false and falls through to a real. 3.0 skips this step and stays a real though it is
        // whole.
        if (!real) {
            const qlonglong i = text.toLongLong(&ok);
            if (ok)
                return QCborValue(qint64(i));
        }
        // The syntax is checked above; out of range gives infinity or zero.
        return QCborValue(text.toDouble());  // integers beyond 64 bits become reals, as large reals do
    }

    // Invariant: m_begin <= m_p <= m_end. m_p is declared first because the constructor
    // initialises m_begin from it, and members are initialised in declaration order.
    const char *m_p;
    const char *m_begin;
    const char *m_end;
};

} // namespace

// The reader points into text without copying it, so it must not outlive this call.
QCborValue parse(const QByteArray &text)
{
    return Reader(text).document();
}

namespace {

void writeString(QByteArray &out, const QString &s)
{
    out += '"';
    qsizetype runStart = 0;  // characters that need no escape are converted in runs (surrogate pairs intact)
    auto flush = [&](qsizetype end) {
        if (end > runStart)
            out += QStringView(s).mid(runStart, end - runStart).toUtf8();
    };
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t u = s.at(i).unicode();
        const char *escape = nullptr;
        switch (u) {
        case '"': escape = "\\\""; break;
        case '\\': escape = "\\\\"; break;
        case '\b': escape = "\\b"; break;
        case '\f': escape = "\\f"; break;
        case '\n': escape = "\\n"; break;
        case '\r': escape = "\\r"; break;
        case '\t': escape = "\\t"; break;
        default: break;
        }
        if (!escape && u >= 0x20)
            continue;
        // Writes the run before this character and starts the next one after it, or the character
        // would also be copied raw.
        flush(i);
        runStart = i + 1;
        if (escape) {
            out += escape;
        } else {
            out += "\\u";
            out += QByteArray::number(u, 16).rightJustified(4, '0');
        }
    }
    flush(s.size());
    out += '"';
}

// depth is the level on which v starts; children go one level deeper and the closing bracket
// returns to depth. With indent 2, a child at depth 3 gets 6 spaces.
void writeValue(QByteArray &out, const QCborValue &v, int indent, int depth)
{
    auto newline = [&](int d) {
        if (indent > 0) {
            out += '\n';
            out += QByteArray(indent * d, ' ');
        }
    };
    switch (v.type()) {
    case QCborValue::Integer: out += QByteArray::number(v.toInteger()); break;
    case QCborValue::Double: {
        const double d = v.toDouble();
        // JSON has no infinity or NaN, so 1e999, read as infinity, is written as null. Whole reals
        // below 1e15 go through qint64 without loss, as doubles hold every whole number up to 2^53
        // (about 9.007e15): 42.0 gives "42" and ".0".
        if (!std::isfinite(d))
            out += "null";
        else if (d == std::trunc(d) && std::fabs(d) < 1e15)
            out += QByteArray::number(qint64(d)) + ".0";
        else {
            const QByteArray shortest = QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
            out += shortest;
            // A large whole real can come out as plain digits, which would read back as an integer.
            if (!shortest.contains('.') && !shortest.contains('e'))
                out += ".0";
        }
        break;
    }
    case QCborValue::True: out += "true"; break;
    case QCborValue::False: out += "false"; break;
    case QCborValue::String: writeString(out, v.toString()); break;
    case QCborValue::Array: {
        const QCborArray a = v.toArray();
        out += '[';
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (i)
                out += ',';
            newline(depth + 1);
            writeValue(out, a.at(i), indent, depth + 1);
        }
        if (!a.isEmpty())
            newline(depth);
        out += ']';
        break;
    }
    case QCborValue::Map: {
        const QCborMap m = v.toMap();
        out += '{';
        bool first = true;
        for (auto it = m.constBegin(); it != m.constEnd(); ++it) {
            if (!first)
                out += ',';
            first = false;
            newline(depth + 1);
            // A list, map or tag as a key (CBOR only) is named by its type: its text form written as a key
            // would escape the quotes of every level inside it again, doubling per level.
            const QCborValue key = it.key();
            writeString(out, key.isString() ? key.toString()
                             : key.isContainer() || key.isTag() ? typeName(key) : textForm(key));
            out += indent > 0 ? ": " : ":";
            writeValue(out, it.value(), indent, depth + 1);
        }
        if (!m.isEmpty())
            newline(depth);
        out += '}';
        break;
    }
    case QCborValue::DateTime: writeString(out, v.toDateTime().toString(Qt::ISODateWithMs)); break;
    // Null and undefined land here, as do byte arrays and tags other than date-times.
    default: out += "null"; break;
    }
}

} // namespace

QByteArray write(const QCborValue &value, int indent)
{
    QByteArray out;
    writeValue(out, value, indent, 0);
    return out;
}

QString typeName(const QCborValue &v)
{
    switch (v.type()) {
    case QCborValue::Null:
    case QCborValue::Undefined: return QStringLiteral("Null");
    case QCborValue::True:
    case QCborValue::False: return QStringLiteral("bool");
    case QCborValue::Integer: return QStringLiteral("int");
    case QCborValue::Double: return QStringLiteral("double");
    case QCborValue::String: return QStringLiteral("String");
    case QCborValue::Array: return QStringLiteral("List<dynamic>");
    case QCborValue::Map: return QStringLiteral("Map<String, dynamic>");
    default: return QStringLiteral("Object");
    }
}

// A text has no quotes here, but inside a list it keeps them, since the list goes through write().
// writeValue() calls back into this function for map keys; that ends because it passes on only
// keys that are neither containers nor tags.
QString textForm(const QCborValue &v)
{
    switch (v.type()) {
    case QCborValue::String: return v.toString();
    case QCborValue::Null:
    case QCborValue::Undefined: return QStringLiteral("null");
    case QCborValue::DateTime: return v.toDateTime().toString(Qt::ISODateWithMs);
    default: return QString::fromUtf8(write(v));
    }
}

// One arg() call fills in all three parts, so a "%1" inside a field name is not taken for a
// placeholder.
void typeError(const QString &field, const QString &expected, const QCborValue &got)
{
    throw RecordError(RecordError::Kind::Type,
                      QStringLiteral("type '%1' is not a subtype of type '%2' in '%3'")
                          .arg(typeName(got), expected, field));
}

std::optional<QCborValue> lookup(const QCborMap &o, const QString &key)
{
    const auto it = o.constFind(key);
    if (it != o.constEnd())
        return it.value();
    return std::nullopt;
}

// Only the first letter changes: createdAt is tried, then CreatedAt.
std::optional<QCborValue> lookupBoth(const QCborMap &o, const QString &key)
{
    if (auto v = lookup(o, key))
        return v;
    QString capital = key;
    if (!capital.isEmpty())
        capital[0] = capital[0].toUpper();
    return lookup(o, capital);
}

namespace {
// Tests for an empty optional first, so the later tests may dereference it. Once this returns
// false, callers may do so too.
bool isNone(const std::optional<QCborValue> &v) { return !v || v->isNull() || v->isUndefined(); }
}

// Does not convert: 5 is a type error here, whereas textForm() would give "5".
std::optional<QString> optText(const std::optional<QCborValue> &v, const QString &field)
{
    if (isNone(v))
        return std::nullopt;
    if (!v->isString())
        typeError(field, QStringLiteral("String?"), *v);
    return v->toString();
}

bool boolOr(const std::optional<QCborValue> &v, const QString &field, bool dflt)
{
    if (isNone(v))
        return dflt;
    if (!v->isBool())
        typeError(field, QStringLiteral("bool?"), *v);
    return v->toBool();
}

std::optional<qint64> optInteger(const std::optional<QCborValue> &v, const QString &field)
{
    if (isNone(v))
        return std::nullopt;
    if (v->isInteger())
        return v->toInteger();
    if (!v->isDouble())
        typeError(field, QStringLiteral("num?"), *v);
    const double d = v->toDouble();
    // Converting NaN or a double outside qint64's range is undefined behaviour. The bound lies
    // just below 2^63 (about 9.223e18), so what passes fits.
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
        typeError(field, QStringLiteral("int"), *v);
    // 2.7 gives 2 and -2.7 gives -2.
    return qint64(std::trunc(d));
}

// Goes through the text form, so a value of another type is no type error: an integer is parsed as
// its digits. Callers cannot tell an unparsable value from an absent one.
std::optional<DateTime> optDate(const std::optional<QCborValue> &v)
{
    if (isNone(v))
        return std::nullopt;
    return DateTime::parse(textForm(*v));
}

} // namespace tavrix::json
