// Evernote's ENEX export: <en-export> of <note>s, each with its ENML content in a CDATA section and its
// resources as base64. Read with QXmlStreamReader, which resolves no external entity; documents that
// declare entities of their own are refused before anything is expanded.
#include "cache/note_import.h"

#include "cache/note_export.h"

#include <algorithm>

#include <QBuffer>
#include <QCryptographicHash>
#include <QHash>
#include <QIODevice>
#include <QLoggingCategory>
#include <QMimeDatabase>
#include <QSet>
#include <QXmlStreamReader>

// Turns an Evernote export into notes with Markdown content and attachments. readEnex checks the
// device and runs an EnexReader, which streams the file note by note into a shared ImportReport.
// For a note it first collects the fields and decoded resources, then passes the ENML to
// enmlToMarkdown, whose MarkdownWriter holds back line breaks, list markers and emphasis until
// text needs them. A callback links the two stages by turning a resource hash into an attachment
// name. A bad note or resource becomes a skipped entry and reading goes on, while damage to the
// outer XML ends the run and keeps the notes already read.
Q_LOGGING_CATEGORY(lcEnex, "tavrix.import.enex")

namespace tavrix {

namespace {

using namespace Qt::StringLiterals;

// Entities of HTML that Evernote writes in ENML (its DTD declares them; no DTD is read here).
QString htmlEntity(QStringView name)
{
    // Unknown names give an empty string, the same as "shy", so both vanish from the text. Lookup
    // is case-sensitive.
    static const QHash<QString, QString> table = {
        {u"nbsp"_s, QString(QChar(0x00A0))}, {u"ensp"_s, QString(QChar(0x2002))}, {u"emsp"_s, QString(QChar(0x2003))},
        {u"ndash"_s, QString(QChar(0x2013))}, {u"mdash"_s, QString(QChar(0x2014))}, {u"hellip"_s, QString(QChar(0x2026))},
        {u"lsquo"_s, QString(QChar(0x2018))}, {u"rsquo"_s, QString(QChar(0x2019))}, {u"ldquo"_s, QString(QChar(0x201C))},
        {u"rdquo"_s, QString(QChar(0x201D))}, {u"laquo"_s, QString(QChar(0x00AB))}, {u"raquo"_s, QString(QChar(0x00BB))},
        {u"bull"_s, QString(QChar(0x2022))}, {u"middot"_s, QString(QChar(0x00B7))}, {u"copy"_s, QString(QChar(0x00A9))},
        {u"reg"_s, QString(QChar(0x00AE))}, {u"trade"_s, QString(QChar(0x2122))}, {u"euro"_s, QString(QChar(0x20AC))},
        {u"times"_s, QString(QChar(0x00D7))}, {u"deg"_s, QString(QChar(0x00B0))}, {u"shy"_s, QString()},
        {u"zwj"_s, QString(QChar(0x200D))}, {u"zwnj"_s, QString(QChar(0x200C))},
    };
    return table.value(name.toString());
}

bool isImageMime(const QString &mime) { return mime.startsWith(u"image/"_s); }
bool isAudioMime(const QString &mime) { return mime.startsWith(u"audio/"_s); }

// Markdown that the text would otherwise start.
QString escapeText(QStringView text)
{
    // Escapes a character wherever it stands: "a*b" becomes "a\*b". Characters that matter only at
    // the start of a line, '#' and '>', are left to MarkdownWriter::text.
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\\': case '*': case '_': case '`': case '[': case ']': case '<':
            out += u'\\';
            break;
        default:
            break;
        }
        out += c;
    }
    return out;
}

// A link target Markdown keeps whole.
QString linkTarget(const QString &href)
{
    // Spaces and brackets would end the target early, so "a (1)" becomes "a%20%281%29". Control
    // characters below 0x20, such as a line break inside the address, are dropped.
    QString out;
    for (QChar c : href) {
        switch (c.unicode()) {
        case ' ': out += u"%20"_s; break;
        case '(': out += u"%28"_s; break;
        case ')': out += u"%29"_s; break;
        case '<': out += u"%3C"_s; break;
        case '>': out += u"%3E"_s; break;
        default:
            if (c.unicode() >= 0x20)
                out += c;
        }
    }
    return out;
}

// The schemes that may become a Markdown link or image. Anything else, relative addresses
// included, gives false: a link then keeps its text without a target, and an image is left out.
bool linkable(const QString &href)
{
    const QString h = href.trimmed().toLower();
    return h.startsWith(u"http://"_s) || h.startsWith(u"https://"_s) || h.startsWith(u"mailto:"_s)
           || h.startsWith(u"ftp://"_s);
}

// Builds the Markdown of one ENML document, element by element.
class MarkdownWriter
{
public:
    // Breaks still pending are not written, so trimming the spaces and line ends already in the
    // output is enough to end on the last text.
    QString finish()
    {
        while (!m_out.isEmpty() && (m_out.back() == u' ' || m_out.back() == u'\n'))
            m_out.chop(1);
        return m_out;
    }

    // Lines before the next text: 1 ends the line, 2 leaves an empty one. Inside a list at most 1.
    void blockBreak(int lines)
    {
        // The cap applies to this request only: a two-line break asked for before the list opened
        // stays pending, because the larger value wins below.
        if (m_listDepth > 0)
            lines = qMin(lines, 1);
        // Requests merge by maximum instead of adding up, so the end of one paragraph and the
        // start of the next give one empty line, not three.
        m_pendingLines = qMax(m_pendingLines, lines);
        // A block break replaces a hard break that is still waiting, so a <br> just before the end
        // of a paragraph leaves no stray backslash.
        m_hardBreak = false;
    }
    void lineBreak()
    {
        // After text, the break stays inside the paragraph and is written as a backslash and line
        // end once more text follows. On a line without text it becomes an empty line instead.
        if (lineHasText())
            m_hardBreak = true;
        else
            blockBreak(2);
    }

    // Appends text to the current line. Verbatim text, used in code blocks, skips both the white
    // space folding and the escaping, since Markdown shows backslashes in code as they are.
    void text(QStringView raw, bool verbatim)
    {
        if (verbatim) {
            materialize(true);
            m_out += raw;
            m_lineHasText = true;
            return;
        }
        // Runs of white space are one space, as HTML shows them.
        QString t;
        t.reserve(raw.size());
        bool space = false;
        for (QChar c : raw) {
            // A no-break space is not in this list, so it survives as a character of its own and
            // is not folded into its neighbours.
            if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f') {
                space = true;
                continue;
            }
            if (space)
                t += u' ';
            space = false;
            t += c;
        }
        if (space)
            t += u' ';
        // A leading space is written before any waiting mark opens: "a<b> b</b>" becomes "a
        // **b**", since "** b**" would not be emphasis. At the start of a line it is dropped.
        if (t.startsWith(u' ')) {
            t.remove(0, 1);
            if (lineHasText() && !m_hardBreak && !m_out.endsWith(u' ')) {
                materialize(false);
                m_out += u' ';
            }
        }
        // White space between block tags ends here. Returning before materialize keeps the pending
        // break and marks waiting for real text.
        if (t.isEmpty())
            return;
        // Must be read before materialize, which clears the pending state it depends on. A '#' or
        // '>' that opens a line would otherwise turn it into a heading or a quote.
        const bool startOfLine = !lineHasText() || m_hardBreak;
        t = escapeText(t);
        if (startOfLine && (t.startsWith(u'#') || t.startsWith(u'>')))
            t.prepend(u'\\');
        materialize(true);
        m_out += t;
        m_lineHasText = true;
    }
    // Markup written as it is (markers, task boxes, image links).
    void raw(const QString &markup)
    {
        // Opens waiting marks too, so an image inside bold text gets its "**" in front. The markup
        // itself is not escaped, so callers must pass finished Markdown.
        materialize();
        m_out += markup;
        m_lineHasText = true;
    }

    // Inline marks (bold, links): the opening is written with the first text inside, the closing only
    // when the opening was.
    void openMark(const QString &open) { m_pendingMarks.append(open); m_markOpened.append(false); }
    void closeMark(const QString &close)
    {
        if (m_markOpened.isEmpty())
            return;
        // Marks close in reverse order of opening, so the last entry of both lists belongs to this
        // one. An unopened mark, as in an empty <b></b>, leaves no trace in the output.
        const bool opened = m_markOpened.takeLast();
        if (!opened) {
            m_pendingMarks.removeLast();
            return;
        }
        m_pendingMarks.removeLast();
        // "**a **b" is no emphasis: the space goes after the mark.
        bool space = false;
        // For "<b>b </b>c" the output ends in "**b "; the space is taken off, the mark closed and
        // one space put back, giving "**b** c".
        while (m_out.endsWith(u' ')) {
            m_out.chop(1);
            space = true;
        }
        m_out += close;
        if (space)
            m_out += u' ';
    }

    void openList(bool ordered)
    {
        // Comes before the depth is raised, so the list starts on a new line without forcing an
        // empty one after the text of an outer item.
        blockBreak(1);
        m_lists.append({ordered, 0, 0});
        ++m_listDepth;
    }
    void closeList()
    {
        if (m_lists.isEmpty())
            return;
        m_lists.removeLast();
        --m_listDepth;
        // A nested list ends with a plain line end so that the outer list goes on; the outermost
        // one asks for an empty line, which separates it from the next paragraph.
        blockBreak(m_listDepth > 0 ? 1 : 2);
    }
    // Prepares the marker but does not write it: materialize puts it out with the item's first
    // text, which lets taskBox still add its box.
    void openItem()
    {
        blockBreak(1);
        if (m_lists.isEmpty()) {  // an item outside a list
            m_marker = u"- "_s;
            return;
        }
        List &l = m_lists.last();
        ++l.counter;
        m_marker = l.ordered ? QString::number(l.counter) + u". "_s : u"- "_s;
        // The width indents what follows inside the item: "3. " gives 3 and "10. " gives 4. It is
        // taken before any task box is added, so text under "- [ ] " is indented by 2.
        l.width = int(m_marker.size());
    }
    bool inItem() const { return !m_lists.isEmpty(); }
    // A task's box: after an item's marker, or starting an item of its own on a line without text.
    void taskBox(bool checked)
    {
        const QString box = checked ? u"[x] "_s : u"[ ] "_s;
        // With a marker waiting, the box joins it as "- [ ] ". Otherwise it is written at once,
        // with its own "- " only outside lists and on a line without text, because Markdown knows
        // task boxes only in list items.
        if (!m_marker.isEmpty())
            m_marker += box;
        else
            raw(inItem() || lineHasText() ? box : u"- "_s + box);
    }
    // A pending break means that the next text starts a new line, whatever the old line held. A
    // waiting marker counts as text, since it will stand on that line.
    bool lineHasText() const { return (m_lineHasText && m_pendingLines == 0) || !m_marker.isEmpty(); }
    void openQuote() { blockBreak(2); ++m_quotes; }
    // The level drops before the break is requested, so the empty line after an outermost quote
    // carries no ">". The lower bound keeps an unmatched close from going negative.
    void closeQuote() { m_quotes = qMax(0, m_quotes - 1); blockBreak(2); }

private:
    struct List { bool ordered; int counter; int width; };

    // Continuation indent: every enclosing item's marker width; the marker line leaves out the last.
    QString prefix(bool markerLine) const
    {
        // Quote signs come first, then the list indents. For a "- " item inside a "1. " item, the
        // marker line gets 3 spaces and later lines get 3 + 2 = 5.
        QString p;
        for (int i = 0; i < m_quotes; ++i)
            p += u"> "_s;
        const qsizetype n = markerLine ? m_lists.size() - 1 : m_lists.size();
        // A list whose first item has not opened yet has width 0, so it is counted as at least 2.
        for (qsizetype i = 0; i < n; ++i)
            p += QString(qMax(2, m_lists.at(i).width), u' ');
        return p;
    }

    // Writes whatever is waiting before new output: line ends, prefix and marker, then unopened
    // marks. With marks set to false the marks stay back, which text() needs to put a space in
    // front of them.
    void materialize(bool marks = true)
    {
        if (m_pendingLines > 0) {
            // At the very start no line ends are written, but the prefix and marker below still
            // are, so a document may begin with a quote or a list.
            if (!m_out.isEmpty()) {
                while (m_out.endsWith(u' '))
                    m_out.chop(1);
                m_out += QString(m_pendingLines, u'\n');
                // The empty line between two paragraphs of a quote needs its own ">", or the quote
                // would end there. It goes in before the last line end: "> a", ">", "> b".
                if (m_pendingLines > 1 && m_quotes > 0)
                    m_out.insert(m_out.size() - 1, prefix(false).trimmed());
            }
            m_pendingLines = 0;
            m_hardBreak = false;
            m_lineHasText = false;
            m_out += m_marker.isEmpty() ? prefix(false) : prefix(true) + m_marker;
            m_marker.clear();
        } else if (m_hardBreak) {
            // Trailing spaces go first so that the backslash directly follows the text. The prefix
            // then keeps the new line inside its quote or list item.
            while (m_out.endsWith(u' '))
                m_out.chop(1);
            m_out += u"\\\n"_s + prefix(false);
            m_hardBreak = false;
        } else if (!m_marker.isEmpty()) {
            m_out += prefix(true) + m_marker;
            m_marker.clear();
        }
        if (!marks)
            return;
        // Runs from the outermost mark inwards, so bold around italic opens as "**" and then "*".
        // The flag stops a mark from being written again with the next piece of text.
        for (qsizetype i = 0; i < m_pendingMarks.size(); ++i) {
            if (!m_markOpened.at(i)) {
                m_out += m_pendingMarks.at(i);
                m_markOpened[i] = true;
            }
        }
    }

    QString m_out;
    // Line ends asked for but not yet written; 0 means that the current line goes on.
    int m_pendingLines = 0;
    bool m_hardBreak = false;
    bool m_lineHasText = false;
    // The item marker, with its task box if there is one, until the item's first text is written.
    QString m_marker;
    QList<List> m_lists;
    // Equals the length of m_lists; openList and closeList change both together.
    int m_listDepth = 0;
    int m_quotes = 0;
    // One entry per open mark, outermost first, in step with m_markOpened. Entries stay after
    // being written, until closeMark removes them.
    QStringList m_pendingMarks;
    QList<bool> m_markOpened;
};

// Looks at the declarations of the document type just read, so it has to be called on the DTD
// token. A plain DOCTYPE that merely names an external DTD passes.
bool declaresEntities(const QXmlStreamReader &xml)
{
    return !xml.entityDeclarations().isEmpty();
}

QString xmlError(const QXmlStreamReader &xml)
{
    return u"line %1, column %2: %3"_s.arg(xml.lineNumber()).arg(xml.columnNumber()).arg(xml.errorString());
}

} // namespace

namespace NoteImport {

// Walks the ENML token by token and drives a MarkdownWriter. The result holds Markdown only when
// it is ok. `skipped` may be null and `mediaReference` empty: then omissions go unrecorded and
// media are left out. Entries added before a failure stay in `skipped`.
EnmlResult enmlToMarkdown(const QString &enml, const std::function<QString(const QString &)> &mediaReference,
                          QList<SkippedEntry> *skipped, const QString &what)
{
    QXmlStreamReader xml(enml);
    // With namespace processing on, an undeclared prefix in the content would be an XML error and
    // cost the whole note.
    xml.setNamespaceProcessing(false);
    MarkdownWriter w;
    // What each open element did, to undo at its end.
    enum class Close { Nothing, Block1, Block2, Mark, List, Item, Quote, Pre, Heading };
    struct Open { Close close; QString mark; };  // mark: what closes a Mark
    // Gets one entry for each start element whose end will be seen, including those that need no
    // closing. The balance must hold, or an end tag would close the wrong element.
    QList<Open> stack;
    // A depth rather than a flag, since code blocks can nest. While it is above 0, text is
    // verbatim and the block rules change.
    int pre = 0;
    int rootSeen = 0;
    auto problem = [&](SkipReason reason, const QString &detail) {
        if (skipped)
            skipped->append({what, reason, detail});
    };

    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        switch (token) {
        case QXmlStreamReader::DTD:
            if (declaresEntities(xml))
                return {QString(), false, true, u"the note's content declares entities of its own"_s};
            break;
        case QXmlStreamReader::StartElement: {
            ++rootSeen;
            const QString name = xml.name().toString().toLower();
            const auto attrs = xml.attributes();
            // Lower case without spaces, so that "font-weight: Bold" is found as
            // "font-weight:bold" by the plain substring tests below.
            const QString style = attrs.value(u"style"_s).toString().toLower().remove(u' ');
            Open o{Close::Nothing, {}};
            QString opening;  // what opens a Mark
            auto mark = [&](const QString &text) {
                o = {Close::Mark, text};
                opening = text;
            };
            // The order of this chain matters: the tests for code blocks come before the general
            // ones for <p>, <div> and <br>, which would put empty lines between the lines of code.
            // An unknown element matches nothing, but its text is still taken.
            if (name == u"en-note"_s) {
            } else if (name == u"div"_s && style.contains(u"-en-codeblock:true"_s) && pre == 0) {
                // Evernote's code block: its lines are the divs inside
                w.blockBreak(2);
                w.raw(u"```"_s);
                w.blockBreak(1);
                // Set after the opening fence is requested; the first <div> inside asks for one
                // line end, which merges with the one already pending, so no empty line follows
                // the fence.
                ++pre;
                o.close = Close::Pre;
            } else if (pre > 0 && (name == u"p"_s || name == u"div"_s)) {
                w.blockBreak(1);
                o.close = Close::Block1;
            } else if (pre > 0 && name == u"br"_s) {
                // Writing an empty string forces the pending line end out. Without it, the break
                // requested next would merge with the pending one and the empty line would be
                // lost.
                if (!w.lineHasText())
                    w.raw(QString());  // an empty line of the code
                w.blockBreak(1);
            } else if (name == u"p"_s || name == u"div"_s || name == u"section"_s || name == u"article"_s
                       || name == u"center"_s || name == u"address"_s || name == u"header"_s || name == u"footer"_s) {
                w.blockBreak(2);
                o.close = Close::Block2;
            } else if (name == u"tr"_s || name == u"dt"_s || name == u"dd"_s) {
                w.blockBreak(1);
                o.close = Close::Block1;
            } else if (name == u"td"_s || name == u"th"_s) {
                // Cells are joined on one line, so a row of a and b reads "a | b". The first cell
                // finds no text on its line and gets no separator.
                if (w.lineHasText())
                    w.raw(u" | "_s);
            } else if (name == u"br"_s) {
                w.lineBreak();
            } else if (name == u"hr"_s) {
                w.blockBreak(2);
                w.raw(u"---"_s);
                w.blockBreak(2);
            } else if (name.size() == 2 && name.at(0) == u'h' && name.at(1) >= u'1' && name.at(1) <= u'6') {
                w.blockBreak(2);
                // For <h3>, '3' - '0' = 3 gives "### ".
                w.raw(QString(name.at(1).unicode() - '0', u'#') + u' ');
                o.close = Close::Heading;
            } else if (name == u"b"_s || name == u"strong"_s) {
                mark(u"**"_s);
            } else if (name == u"i"_s || name == u"em"_s) {
                mark(u"*"_s);
            } else if (name == u"s"_s || name == u"strike"_s || name == u"del"_s) {
                mark(u"~~"_s);
            } else if (name == u"code"_s && pre == 0) {
                mark(u"`"_s);
            } else if ((name == u"span"_s || name == u"font"_s) && pre == 0) {
                // Evernote writes emphasis as styles too
                QString open;
                // The closing marks are built in front of each other so that they mirror the
                // opening: bold with line-through opens as "**~~" and closes as "~~**". Without a
                // matching style, the element adds no mark.
                QString close;
                static const QStringList bold = {u"font-weight:bold"_s, u"font-weight:bolder"_s, u"font-weight:600"_s,
                                                 u"font-weight:700"_s, u"font-weight:800"_s, u"font-weight:900"_s};
                if (std::any_of(bold.cbegin(), bold.cend(), [&](const QString &b) { return style.contains(b); })) {
                    open += u"**"_s;
                    close.prepend(u"**"_s);
                }
                if (style.contains(u"font-style:italic"_s)) {
                    open += u"*"_s;
                    close.prepend(u"*"_s);
                }
                if (style.contains(u"line-through"_s)) {
                    open += u"~~"_s;
                    close.prepend(u"~~"_s);
                }
                if (!open.isEmpty()) {
                    o = {Close::Mark, close};
                    opening = open;
                }
            } else if (name == u"a"_s) {
                const QString href = attrs.value(u"href"_s).toString().trimmed();
                // The target is kept for the closing mark, so "[" waits for the link's text. A
                // link without text writes nothing, since its mark was not opened.
                if (linkable(href)) {
                    o = {Close::Mark, u"]("_s + linkTarget(href) + u')'};
                    opening = u"["_s;
                }
            } else if (name == u"ul"_s || name == u"ol"_s) {
                w.openList(name == u"ol"_s);
                o.close = Close::List;
            } else if (name == u"li"_s) {
                // Must precede taskBox, which adds the box to the marker prepared here.
                w.openItem();
                // Evernote's checklists: <li style="--en-checked:true">
                if (style.contains(u"--en-checked:true"_s))
                    w.taskBox(true);
                else if (style.contains(u"--en-checked:false"_s))
                    w.taskBox(false);
                o.close = Close::Item;
            } else if (name == u"blockquote"_s) {
                w.openQuote();
                o.close = Close::Quote;
            } else if (name == u"pre"_s) {
                w.blockBreak(2);
                w.raw(u"```"_s);
                w.blockBreak(1);
                ++pre;
                o.close = Close::Pre;
            } else if (name == u"en-todo"_s) {
                // A missing attribute compares as empty and gives an unchecked box.
                w.taskBox(attrs.value(u"checked"_s).compare(u"true"_s, Qt::CaseInsensitive) == 0);
            } else if (name == u"en-media"_s) {
                // Lower case matches the hexadecimal form readResource produces. An empty
                // reference from the callback means that nothing is shown in the text here.
                const QString hash = attrs.value(u"hash"_s).toString().trimmed().toLower();
                const QString ref = mediaReference ? mediaReference(hash) : QString();
                if (!ref.isEmpty())
                    w.raw(u"![]("_s + NoteExport::linkTarget(ref) + u')');
            } else if (name == u"img"_s) {
                const QString src = attrs.value(u"src"_s).toString().trimmed();
                if (linkable(src))
                    w.raw(u"![]("_s + linkTarget(src) + u')');
            } else if (name == u"en-crypt"_s) {
                problem(SkipReason::Encrypted, u"encrypted text left out"_s);
                // This consumes the end tag as well, so `continue` must pass over the stack push
                // below; otherwise the stack would hold an entry that no end element removes.
                xml.skipCurrentElement();
                continue;
            } else if (name == u"script"_s || name == u"style"_s || name == u"object"_s) {
                xml.skipCurrentElement();
                continue;
            }
            // The opening is queued only once the chain has settled which mark applies; the
            // matching close travels on the stack in `o`.
            if (o.close == Close::Mark)
                w.openMark(opening);
            stack.append(o);
            break;
        }
        case QXmlStreamReader::EndElement: {
            if (stack.isEmpty())
                break;
            const Open o = stack.takeLast();
            switch (o.close) {
            case Close::Nothing: break;
            case Close::Block1: w.blockBreak(1); break;
            case Close::Block2: w.blockBreak(2); break;
            case Close::Heading: w.blockBreak(2); break;
            case Close::Mark: w.closeMark(o.mark); break;
            case Close::List: w.closeList(); break;
            case Close::Item: w.blockBreak(1); break;
            case Close::Quote: w.closeQuote(); break;
            case Close::Pre:
                --pre;
                // The closing fence must stand on a line of its own to end the block, and the
                // break after it separates the code from the next paragraph.
                w.blockBreak(1);
                w.raw(u"```"_s);
                w.blockBreak(2);
                break;
            }
            break;
        }
        case QXmlStreamReader::Characters:
            if (pre > 0) {
                // Lines of a code block as they are, each on its own line.
                const QStringList lines = xml.text().toString().split(u'\n');
                for (qsizetype i = 0; i < lines.size(); ++i) {
                    if (i > 0)
                        w.blockBreak(1);
                    if (!lines.at(i).isEmpty())
                        w.text(lines.at(i), true);
                }
            } else {
                w.text(xml.text(), false);
            }
            break;
        case QXmlStreamReader::EntityReference:
            // Named entities that the reader did not resolve come here, while "&amp;" and numeric
            // references arrive as ordinary characters. An unknown name gives an empty string, and
            // so no text.
            w.text(htmlEntity(xml.name()), false);
            break;
        default:
            break;
        }
    }
    // Markdown built before the error is dropped, so a caller does not get half a note as if it
    // were whole.
    if (xml.hasError())
        return {QString(), false, false, xmlError(xml)};
    if (rootSeen == 0)
        return {QString(), true, false, QString()};
    return {w.finish(), true, false, QString()};
}

} // namespace NoteImport

namespace {

// A resource that has passed the checks in readResource. The hash is that of the decoded bytes, in
// lower-case hexadecimal, and is the key by which <en-media> finds it.
struct Resource
{
    QByteArray data;
    QString mime;
    QString fileName;
    QByteArray hash;  // MD5, hex
    bool broken = false;
};

// Reads one ENEX document; `report` gets every note read and every entry left out.
class EnexReader
{
public:
    // The options, their limits and the report are kept by reference and must outlive the reader;
    // readEnex uses it within a single statement.
    EnexReader(QIODevice &device, const QString &sourceName, const ImportOptions &options, ImportReport &report)
        : m_xml(&device), m_source(sourceName), m_options(options), m_limits(options.limits), m_report(report)
    {
        m_xml.setNamespaceProcessing(false);
    }

    // Looks for the root element, leaves the notes to readExport and then settles the error text.
    // Notes already in the report stay there when an error is set.
    void read()
    {
        while (!m_xml.atEnd()) {
            const auto token = m_xml.readNext();
            if (token == QXmlStreamReader::DTD && declaresEntities(m_xml)) {
                m_report.error = u"%1: the file declares entities of its own, which an Evernote export never does"_s.arg(m_source);
                return;
            }
            if (token == QXmlStreamReader::StartElement) {
                if (m_xml.name() != u"en-export"_s) {
                    m_report.error = u"%1: not an Evernote export (the document is <%2>, not <en-export>)"_s
                                         .arg(m_source, m_xml.name().toString());
                    return;
                }
                readExport();
                break;
            }
        }
        // An error set earlier is not overwritten, and a cancelled run is not reported as damaged.
        // An XML error met inside a note surfaces here, because the inner methods just return.
        if (m_xml.hasError() && m_report.error.isEmpty() && !m_report.cancelled) {
            m_report.error = m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError
                                 ? u"%1: the file ends early (%2); the notes before it were read"_s.arg(m_source, xmlError(m_xml))
                                 : u"%1: the file is damaged (%2); the notes before it were read"_s.arg(m_source, xmlError(m_xml));
        } else if (m_report.error.isEmpty() && !m_report.cancelled && !m_sawExport) {
            m_report.error = u"%1: not an Evernote export (no <en-export> element)"_s.arg(m_source);
        }
    }

private:
    void readExport()
    {
        m_sawExport = true;
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() != u"note"_s) {
                m_xml.skipCurrentElement();
                continue;
            }
            // Checked between notes, so a note once begun is read to its end. The notes read
            // before the cancel stay in the report.
            if (m_options.cancel && m_options.cancel->load()) {
                m_report.cancelled = true;
                return;
            }
            // Counts the notes met, including those left out later, so the number in a message is
            // the note's position in the file.
            ++m_index;
            // The limit counts notes taken, not notes skipped. Reaching it adds one entry for the
            // whole rest and sets no error.
            if (int(m_report.notes.size()) >= m_limits.notes) {
                m_report.skipped.append({noteName(QString()), SkipReason::TooManyNotes,
                                         u"more than %1 notes in one import: the rest were not read"_s.arg(m_limits.notes)});
                return;
            }
            readNote();
            if (m_xml.hasError())
                return;
            if (m_options.progress)
                reportProgress();
        }
    }

    // Kilobytes read of the file's (the reader reads ahead, so this runs a little early); notes read, of
    // none, for a device without a size.
    void reportProgress()
    {
        QIODevice *d = m_xml.device();
        // A file under 1 KiB would give a total of 0, which the other branch uses for an unknown
        // size, so the total is at least 1.
        if (d && !d->isSequential() && d->size() > 0)
            m_options.progress(int(d->pos() / 1024), int(qMax<qint64>(1, d->size() / 1024)));
        else
            m_options.progress(m_index, 0);
    }

    QString noteName(const QString &title) const
    {
        return title.isEmpty() ? u"%1, note %2"_s.arg(m_source).arg(m_index)
                               : u"%1, note %2 (%3)"_s.arg(m_source).arg(m_index).arg(title.left(80));
    }

    // The element's text, kept up to `cap` UTF-8 bytes (about); `over` set when there was more.
    QString boundedText(qint64 cap, bool *over)
    {
        // Starts just after the element's start tag, hence depth 1, and reads through its end tag
        // even past the cap. That leaves the reader where the caller's readNextStartElement can go
        // on. Text of nested elements is joined in; unresolved entities add nothing.
        QString out;
        qint64 bytes = 0;
        *over = false;
        int depth = 1;
        while (depth > 0 && !m_xml.atEnd()) {
            const auto token = m_xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                ++depth;
            } else if (token == QXmlStreamReader::EndElement) {
                --depth;
            } else if (token == QXmlStreamReader::Characters || token == QXmlStreamReader::EntityReference) {
                const QStringView t = token == QXmlStreamReader::Characters ? m_xml.text() : QStringView();
                // A UTF-16 unit is at most 3 bytes of UTF-8.
                bytes += t.size();
                if (*over || bytes > cap) {
                    *over = true;
                    continue;
                }
                out += t;
            }
        }
        // The count above is in UTF-16 units and may be too low, so the real size is measured
        // here. With a cap of 10, six "é" count as 6 but take 12 bytes, and are over.
        if (!*over && out.toUtf8().size() > cap)
            *over = true;
        // Too long a text comes back empty, not cut, so a caller cannot take a part for the whole.
        if (*over)
            out.clear();
        return out;
    }

    // For short fields: more than 64 KiB gives an empty string, just like a missing value.
    QString shortText() { bool over = false; return boundedText(64 * 1024, &over).trimmed(); }

    // Reads one <resource> and appends it only if its data is complete, valid, within the limit
    // and of a supported type. Otherwise a skipped entry records the first check that failed, and
    // the note itself goes on.
    void readResource(QList<Resource> &resources, const QString &what)
    {
        Resource r;
        bool tooLarge = false;
        QByteArray base64;
        while (m_xml.readNextStartElement()) {
            const auto name = m_xml.name();
            if (name == u"data"_s) {
                // base64 is 4 characters for 3 bytes, with line breaks between
                bool over = false;
                // Room for the encoded form: for a limit of 3145728 bytes this is 4194304
                // characters, plus 98304 for line breaks, plus 8. It is only a first bound; the
                // decoded size is checked below.
                const QString text = boundedText(m_limits.attachmentBytes / 3 * 4 + m_limits.attachmentBytes / 32 + 8, &over);
                if (over)
                    tooLarge = true;
                else
                    base64 = text.toLatin1();
            } else if (name == u"mime"_s) {
                r.mime = shortText().toLower();
            } else if (name == u"resource-attributes"_s) {
                while (m_xml.readNextStartElement()) {
                    if (m_xml.name() == u"file-name"_s)
                        r.fileName = shortText();
                    else
                        m_xml.skipCurrentElement();
                }
            } else {
                m_xml.skipCurrentElement();
            }
        }
        if (m_xml.hasError())
            return;
        const QString label = what + u", resource "_s + (r.fileName.isEmpty() ? QString::number(resources.size() + 1) : r.fileName);
        if (tooLarge) {
            m_report.skipped.append({label, SkipReason::TooLarge,
                                     u"larger than %1 MiB"_s.arg(m_limits.attachmentBytes >> 20)});
            return;
        }
        // Line breaks and spaces are normal in the file, but the strict decoding below stops at
        // any character outside the alphabet, so they are removed first.
        QByteArray compact;
        compact.reserve(base64.size());
        for (char c : std::as_const(base64))
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
                compact += c;
        const auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
        // Empty input decodes without an error, so it needs a test of its own.
        if (!decoded || compact.isEmpty()) {
            m_report.skipped.append({label, SkipReason::BadBase64, u"its data is not valid base64"_s});
            return;
        }
        r.data = *decoded;
        if (r.data.size() > m_limits.attachmentBytes) {
            m_report.skipped.append({label, SkipReason::TooLarge, u"larger than %1 MiB"_s.arg(m_limits.attachmentBytes >> 20)});
            return;
        }
        // ENML names a resource by the MD5 of its data, so the hash is taken over the decoded
        // bytes and not the base64 text.
        r.hash = QCryptographicHash::hash(r.data, QCryptographicHash::Md5).toHex();
        if (!isImageMime(r.mime) && !isAudioMime(r.mime)) {
            m_report.skipped.append({label, SkipReason::UnsupportedType,
                                     u"a resource of type %1 (only images and recordings are taken)"_s
                                         .arg(r.mime.isEmpty() ? u"unknown"_s : r.mime)});
            return;
        }
        resources.append(r);
    }

    void readAttributes(Note &note)
    {
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == u"reminder-time"_s) {
                // A time that does not parse leaves both the due date and the reminder flag as
                // they were, so the flag is not set without a date.
                if (const auto at = DateTime::parse(shortText())) {
                    note.dueDate = *at;
                    note.isReminderSet = true;
                }
            } else {
                m_xml.skipCurrentElement();
            }
        }
    }

    // Collects all child elements first and builds the note afterwards, because a resource can
    // follow the content that shows it. An XML error while collecting drops the note, as does
    // content that is too large or unreadable; a rejected resource does not.
    void readNote()
    {
        Note note;
        QString enml;
        bool contentTooLarge = false;
        bool hadContent = false;
        QStringList tags;
        QList<Resource> resources;
        std::optional<DateTime> created;
        while (m_xml.readNextStartElement()) {
            const auto name = m_xml.name();
            if (name == u"title"_s) {
                note.title = shortText();
            } else if (name == u"content"_s) {
                hadContent = true;
                enml = boundedText(m_limits.contentBytes, &contentTooLarge);
            } else if (name == u"created"_s) {
                created = DateTime::parse(shortText());
            } else if (name == u"tag"_s) {
                const QString tag = shortText();
                if (!tag.isEmpty() && !tags.contains(tag))
                    tags.append(tag);
            } else if (name == u"note-attributes"_s) {
                readAttributes(note);
            } else if (name == u"resource"_s) {
                readResource(resources, noteName(note.title));
            } else {
                m_xml.skipCurrentElement();
            }
            if (m_xml.hasError())
                return;
        }
        if (m_xml.hasError())
            return;
        const QString what = noteName(note.title);
        if (contentTooLarge) {
            m_report.skipped.append({what, SkipReason::TooLarge,
                                     u"its content is larger than %1 MiB"_s.arg(m_limits.contentBytes >> 20)});
            return;
        }
        // Without a readable creation date, the time given in the options is used, and failing
        // that the current time.
        note.createdAt = created ? *created : m_options.now.value_or(DateTime::nowUtc());

        ImportedNote imported;
        imported.source = what;
        // Holds names in lower case, so that "Scan.png" and "scan.png" count as the same name and
        // do not collide where case makes no difference.
        QSet<QString> names;
        QHash<QString, QString> refByHash;
        QMimeDatabase mimes;
        bool recordingTaken = false;
        for (const Resource &r : std::as_const(resources)) {
            if (refByHash.contains(QString::fromLatin1(r.hash)))
                continue;  // the same data twice
            ImportAttachment a;
            a.kind = isImageMime(r.mime) ? ImportAttachment::Kind::Image : ImportAttachment::Kind::Recording;
            if (a.kind == ImportAttachment::Kind::Recording) {
                if (recordingTaken) {
                    m_report.skipped.append({what + u", resource "_s + (r.fileName.isEmpty() ? QString::fromLatin1(r.hash) : r.fileName),
                                             SkipReason::UnsupportedType, u"a note holds one recording; this is a second"_s});
                    continue;
                }
                recordingTaken = true;
            }
            // Keeps the last part of a path with either separator: both "a/b.png" and "a\b.png"
            // give "b.png".
            QString name = r.fileName.section(u'/', -1).section(u'\\', -1).trimmed();
            // The dot test also catches "." and "..". The replacement is the hash with the type's
            // usual suffix, such as ".png" for image/png, or no suffix when the type is unknown.
            if (name.isEmpty() || name.startsWith(u'.')) {
                const QString suffix = mimes.mimeTypeForName(r.mime).preferredSuffix();
                name = QString::fromLatin1(r.hash) + (suffix.isEmpty() ? QString() : u'.' + suffix);
            }
            // Two resources with one file name keep both: the second gets its hash in front.
            if (names.contains(name.toLower()))
                name = QString::fromLatin1(r.hash.left(8)) + u'-' + name;
            names.insert(name.toLower());
            // The same string goes into the content, imagePaths or audioPath, and is what ties
            // them to this attachment; changing it in one place breaks the link.
            a.reference = name;
            a.fileName = name;
            a.bytes = r.data;
            a.mime = r.mime;
            refByHash.insert(QString::fromLatin1(r.hash), name);
            imported.attachments.append(a);
        }

        // Holds the references of images only; the callback below uses it to keep recordings out
        // of the text.
        QSet<QString> kinds;
        for (const ImportAttachment &a : std::as_const(imported.attachments))
            if (a.kind == ImportAttachment::Kind::Image)
                kinds.insert(a.reference);
        // Filled by the callback during conversion. Images absent from it afterwards go into the
        // note's image list, so none is lost or listed twice.
        QSet<QString> shown;
        // Empty content is not parsed, since an empty document is an XML error and would drop the
        // note. Its title, tags and attachments are still taken.
        if (hadContent && !enml.trimmed().isEmpty()) {
            QStringList missing;
            const auto result = NoteImport::enmlToMarkdown(
                enml,
                [&](const QString &hash) {
                    const auto it = refByHash.constFind(hash);
                    if (it == refByHash.cend()) {
                        missing.append(hash);
                        return QString();
                    }
                    if (!kinds.contains(*it))
                        return QString();  // a recording is the note's, not inline
                    shown.insert(*it);
                    return *it;
                },
                &m_report.skipped, what);
            // Returning here drops the attachments together with the note, as nothing has been
            // added to the report's notes yet.
            if (!result.ok) {
                m_report.skipped.append({what, result.declaresEntities ? SkipReason::DeclaresEntities : SkipReason::MalformedXml,
                                         u"its content cannot be read: "_s + result.error});
                return;
            }
            note.content = result.markdown;
            for (const QString &hash : std::as_const(missing))
                m_report.skipped.append({what, SkipReason::MissingResource,
                                         u"its content shows resource %1, which the file does not hold"_s.arg(hash.left(64))});
        }
        // Images the content does not show are the note's attachments; a recording is its recording.
        for (const ImportAttachment &a : std::as_const(imported.attachments)) {
            if (a.kind == ImportAttachment::Kind::Recording) {
                note.audioPath = a.reference;
                note.isVoiceNote = true;
            } else if (!shown.contains(a.reference)) {
                // The list is created with the first image, so a note without such images keeps it
                // unset.
                if (!note.imagePaths)
                    note.imagePaths = QStringList();
                note.imagePaths->append(a.reference);
            }
        }
        if (!tags.isEmpty()) {
            // Tags become the content's #tags (letters, digits and '_'), on a last line.
            QStringList words;
            for (const QString &tag : std::as_const(tags)) {
                QString word;
                // "my tag" becomes "#my_tag", and letters outside ASCII become '_' as well.
                // Different tags can therefore end up alike, such as "a b" and "a-b", which is why
                // the finished word is tested for duplicates again.
                for (QChar c : tag)
                    word += (c.isLetterOrNumber() && c.unicode() < 128) || c == u'_' ? c : u'_';
                if (!word.isEmpty() && !words.contains(u'#' + word))
                    words.append(u'#' + word);
            }
            if (!words.isEmpty())
                note.content = note.content.toString() + (note.content.isEmpty() ? QString() : u"\n\n"_s) + words.join(u' ');
        }
        // Runs after the tags are added, so a note with nothing but tags takes that line as its
        // title. The text is used as Markdown, with its marks.
        if (note.title.isEmpty()) {
            const QString firstLine = note.content.toString().section(u'\n', 0, 0).trimmed();
            note.title = firstLine.left(100);
        }
        imported.note = note;
        m_report.notes.append(imported);
    }

    QXmlStreamReader m_xml;
    QString m_source;
    const ImportOptions &m_options;
    const ImportLimits &m_limits;
    ImportReport &m_report;
    // Raised before a note is read, so the first note has number 1.
    int m_index = 0;
    bool m_sawExport = false;
};

} // namespace

namespace NoteImport {

// Opens the device if needed and leaves it open. Failures come back in the report's error.
ImportReport readEnex(QIODevice &device, const QString &sourceName, const ImportOptions &options)
{
    ImportReport report;
    if (!device.isOpen() && !device.open(QIODevice::ReadOnly)) {
        report.error = u"%1: cannot be read (%2)"_s.arg(sourceName, device.errorString());
        return report;
    }
    // A sequential device has no known total size, so the limit on the whole file is applied only
    // to the others; the limits per note and resource hold for both.
    if (!device.isSequential() && device.size() > options.limits.enexBytes) {
        report.error = u"%1: larger than %2 MiB"_s.arg(sourceName).arg(options.limits.enexBytes >> 20);
        return report;
    }
    EnexReader(device, sourceName, options, report).read();
    qCDebug(lcEnex) << sourceName << "notes" << report.notes.size() << "skipped" << report.skipped.size();
    return report;
}

ImportReport readEnex(const QByteArray &bytes, const QString &sourceName, const ImportOptions &options)
{
    // QBuffer takes a pointer to a non-const array. The copy shares its data with the original, so
    // the bytes are not duplicated for reading.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return readEnex(buffer, sourceName, options);
}

} // namespace NoteImport

} // namespace tavrix
