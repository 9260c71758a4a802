/*
 * Answers the note assistant's requests with fixed rules: word lists, regular expressions and word
 * counts, so the same input gives the same answer. Text is first cut by words() or sentences(),
 * and the lower-case words are then looked up in the tables or counted. rewrite() picks improve(),
 * translate() or chat() by mode, and chat() in turn picks its answer by the words of the message
 * and may call the other two or summarize(). analyze() builds its map from its own title and
 * keyword steps plus categorize() and summarize(). The only state kept between calls is the lookup
 * tables and some compiled patterns, built on first use.
 */
#include "assistant.h"

#include "models/note_category.h"

#include <QCborArray>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QStringDecoder>

namespace devserver::assistant {

namespace {

// Everything except letters and digits separates words, so "to-do" gives "to" and "do". The lower
// case matters: the tables and the checks in chat() hold lower-case words and compare exactly.
QStringList words(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("[\\p{L}\\p{N}]+"));
    QStringList out;
    auto it = re.globalMatch(text);
    while (it.hasNext())
        out.append(it.next().captured(0).toLower());
    return out;
}

// A piece ends after a run of . ! or ?, or at a line break. No space is needed after the mark, so
// "3.5 km" gives "3." and "5 km". Pieces without a letter or digit, such as a line of dashes, are
// dropped.
QStringList sentences(const QString &content)
{
    static const QRegularExpression re(QStringLiteral("[^.!?\\n]+[.!?]*"));
    QStringList out;
    auto it = re.globalMatch(content);
    while (it.hasNext()) {
        const QString s = it.next().captured(0).trimmed();
        if (!s.isEmpty() && s.contains(QRegularExpression(QStringLiteral("[\\p{L}\\p{N}]"))))
            out.append(s);
    }
    return out;
}

// Words that point to a built-in category, in English and Turkish; the built-in's names count too.
const QHash<QString, QStringList> &keywords()
{
    // The keys are category ids, as wordsForName() looks them up. The entries must be single
    // lower-case words, because they are compared with the output of words().
    static const QHash<QString, QStringList> table = {
        {QStringLiteral("personal"), {"personal", "family", "home", "birthday", "friend", "kişisel", "aile", "ev", "doğum", "arkadaş"}},
        {QStringLiteral("work"), {"work", "meeting", "project", "deadline", "client", "report", "office", "iş", "toplantı", "proje", "müşteri", "rapor", "ofis"}},
        {QStringLiteral("ideas"), {"idea", "ideas", "maybe", "brainstorm", "concept", "fikir", "fikirler", "belki"}},
        {QStringLiteral("todo"), {"todo", "task", "tasks", "remember", "must", "yapılacak", "yapılacaklar", "görev", "unutma"}},
        {QStringLiteral("shopping"), {"shopping", "buy", "milk", "bread", "eggs", "market", "store", "alışveriş", "al", "süt", "ekmek", "yumurta"}},
        {QStringLiteral("travel"), {"travel", "trip", "flight", "hotel", "passport", "vacation", "seyahat", "uçuş", "otel", "pasaport", "tatil"}},
        {QStringLiteral("health"), {"health", "doctor", "medicine", "gym", "workout", "sleep", "sağlık", "doktor", "ilaç", "spor"}},
        {QStringLiteral("study"), {"study", "exam", "lesson", "homework", "course", "ders", "sınav", "ödev", "kurs", "çalış"}},
        {QStringLiteral("voice"), {"voice", "recording", "ses", "kayıt"}},
        {QStringLiteral("smart"), {"ai", "assistant", "yapay", "zeka"}},
        {QStringLiteral("history"), {"archive", "history", "arşiv", "geçmiş"}},
    };
    return table;
}

// English names of the built-ins, so "Work" and "İş" both find the work words.
const QHash<QString, QString> &englishNames()
{
    // The values are compared with a whole lower-case name, so they may hold spaces and signs,
    // unlike the keywords.
    static const QHash<QString, QString> table = {
        {QStringLiteral("personal"), QStringLiteral("personal")}, {QStringLiteral("work"), QStringLiteral("work")},
        {QStringLiteral("ideas"), QStringLiteral("ideas")}, {QStringLiteral("todo"), QStringLiteral("to-do")},
        {QStringLiteral("shopping"), QStringLiteral("shopping")}, {QStringLiteral("travel"), QStringLiteral("travel")},
        {QStringLiteral("health"), QStringLiteral("health")}, {QStringLiteral("study"), QStringLiteral("study")},
        {QStringLiteral("voice"), QStringLiteral("voice note")}, {QStringLiteral("smart"), QStringLiteral("smart (ai)")},
        {QStringLiteral("history"), QStringLiteral("archive")},
    };
    return table;
}

// A category always counts by the words of its own name. If the whole name is a built-in's id, its
// name or its English name, the keywords are added; "Work stuff" gets only "work" and "stuff". A
// word can appear twice in the result, which categorize() allows for.
QStringList wordsForName(const QString &name)
{
    QStringList out = words(name);
    const QString lower = name.trimmed().toLower();
    for (const tavrix::NoteCategory &c : tavrix::NoteCategory::defaults()) {
        if (lower == c.id || lower == c.name.toLower() || lower == englishNames().value(c.id))
            out += keywords().value(c.id);
    }
    return out;
}

// Keys and values are single lower-case words, because translate() looks up one word at a time.
// Each English value occurs once; a repeated one would overwrite an entry when the table is
// reversed.
const QHash<QString, QString> &dictionary()
{
    // Turkish to English; the reverse direction is built from it.
    static const QHash<QString, QString> table = {
        {"merhaba", "hello"}, {"toplantı", "meeting"}, {"yarın", "tomorrow"}, {"bugün", "today"},
        {"not", "note"}, {"notlar", "notes"}, {"iş", "work"}, {"ev", "home"}, {"alışveriş", "shopping"},
        {"süt", "milk"}, {"ekmek", "bread"}, {"ve", "and"}, {"ile", "with"}, {"için", "for"},
        {"proje", "project"}, {"fikir", "idea"}, {"saat", "hour"}, {"gün", "day"}, {"hafta", "week"},
        {"ay", "month"}, {"yıl", "year"}, {"doktor", "doctor"}, {"ders", "lesson"}, {"sınav", "exam"},
        {"seyahat", "travel"}, {"otel", "hotel"}, {"uçuş", "flight"}, {"teşekkürler", "thanks"},
        {"evet", "yes"}, {"hayır", "no"}, {"önemli", "important"}, {"liste", "list"}, {"görev", "task"},
        {"aile", "family"}, {"arkadaş", "friend"}, {"kitap", "book"}, {"su", "water"}, {"kahve", "coffee"},
    };
    return table;
}

// Only the first letter's case is carried over: "MILK" with "süt" gives "Süt".
QString matchCase(const QString &source, const QString &word)
{
    if (!source.isEmpty() && source.at(0).isUpper())
        return word.left(1).toUpper() + word.mid(1);
    return word;
}

// Replaces known words one by one and leaves unknown words, word order and endings as they are.
// The direction is that of the language with more known words: "Buy milk" has one English and no
// Turkish hit, so it becomes "Buy süt".
QString translate(const QString &content)
{
    static QHash<QString, QString> reverse;
    if (reverse.isEmpty())
        for (auto it = dictionary().cbegin(); it != dictionary().cend(); ++it)
            reverse.insert(it.value(), it.key());
    const QStringList all = words(content);
    int turkish = 0, english = 0;
    for (const QString &w : all) {
        turkish += dictionary().contains(w);
        english += reverse.contains(w);
    }
    // A tie, including a text with no known word, reads as Turkish.
    const QHash<QString, QString> &table = turkish >= english ? dictionary() : reverse;
    static const QRegularExpression re(QStringLiteral("[\\p{L}\\p{N}]+"));
    QString out;
    qsizetype last = 0;
    auto it = re.globalMatch(content);
    while (it.hasNext()) {
        const auto m = it.next();
        // The text between two words is copied unchanged, which keeps punctuation, Markdown and
        // line breaks.
        out += content.mid(last, m.capturedStart() - last);
        const QString w = m.captured(0);
        const auto found = table.constFind(w.toLower());
        out += found == table.cend() ? w : matchCase(w, found.value());
        last = m.capturedEnd();
    }
    // The rest after the last word; with no word at all, last is still 0 and this is the whole
    // text.
    out += content.mid(last);
    return out;
}

// Tidies each line by itself, so the line structure stays: "hello   world , ok" becomes "Hello
// world, ok."
QString improve(const QString &content)
{
    QStringList lines;
    for (QString line : content.split(QLatin1Char('\n'))) {
        // This also removes the indentation, so the list test below finds the marker as the first
        // character.
        line = line.simplified();
        line.replace(QRegularExpression(QStringLiteral("\\s+([,.!?;:])")), QStringLiteral("\\1"));
        // Capital letter at the start of each sentence.
        bool start = true;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar ch = line.at(i);
            if (start && ch.isLetter()) {
                line[i] = ch.toUpper();
                start = false;
            } else if (ch == QLatin1Char('.') || ch == QLatin1Char('!') || ch == QLatin1Char('?')) {
                // A digit after the mark clears the flag again, so in "3.5 km" the "km" stays in
                // lower case.
                start = true;
            } else if (!ch.isSpace() && ch != QLatin1Char('#') && ch != QLatin1Char('-') && ch != QLatin1Char('*')) {
                // Spaces and the markers # - * leave the flag set, so the first letter after "- "
                // or "## " is still raised.
                start = false;
            }
        }
        const bool listItem = line.startsWith(QLatin1Char('-')) || line.startsWith(QLatin1Char('*'))
                              || line.startsWith(QLatin1Char('#'));
        // The empty test must come first, since back() needs a character. Lines that end in a mark
        // or bracket get no full stop.
        if (!line.isEmpty() && !listItem && line.back().isLetterOrNumber())
            line += QLatin1Char('.');
        lines.append(line);
    }
    return lines.join(QLatin1Char('\n')).trimmed();
}

// The most frequent longer words of a text, at most `count`, in order of first use among equals.
QStringList keyWords(const QStringList &all, int count)
{
    QHash<QString, int> freq;
    QStringList order;
    for (const QString &w : all) {
        // Words of up to three characters are skipped, which leaves out many filler words.
        if (w.size() <= 3)
            continue;
        if (!freq.contains(w))
            order.append(w);
        freq[w] += 1;
    }
    // The hash has no order of its own, so order holds the first uses and the stable sort keeps
    // them among equals: "bread milk eggs milk" gives milk, bread, eggs.
    std::stable_sort(order.begin(), order.end(), [&](const QString &a, const QString &b) { return freq.value(a) > freq.value(b); });
    return order.mid(0, count);
}

// The items come from words() and so hold no backtick that could end the inline code early.
QString codeList(const QStringList &items)
{
    QStringList quoted;
    for (const QString &i : items)
        quoted.append(QLatin1Char('`') + i + QLatin1Char('`'));
    return quoted.isEmpty() ? QStringLiteral("none") : quoted.join(QStringLiteral(", "));
}

// Takes the first line without its leading Markdown markers. A line of markers only ends up empty
// and gets the fallback text.
QString headingFrom(const QString &message)
{
    QString first = message.section(QLatin1Char('\n'), 0, 0).simplified();
    first.remove(QRegularExpression(QStringLiteral("^[#>*+\\-\\s]+")));
    if (first.size() > 48) {
        first.truncate(48);
        const qsizetype space = first.lastIndexOf(QLatin1Char(' '));
        // Cuts at a word end only if more than 16 characters remain. Without a space the index is
        // -1 and the cut stays at 48.
        if (space > 16)
            first.truncate(space);
        first = first.trimmed() + QStringLiteral("...");
    }
    return first.isEmpty() ? QStringLiteral("Your note") : first;
}

// Chat answers in Markdown, chosen by what the message asks: a summary, ideas, code, a translation, or
// by default a clearer version with its figures (a heading, a list, inline code and a code block).
QString chat(const QString &content)
{
    const QString message = content.trimmed();
    if (message.isEmpty())
        return QStringLiteral("How can I help with your notes?");
    const QStringList w = words(message);
    // Compares whole words, so "summaries" does not count as "summary". The branches below run in
    // order and the first match wins: "summarize my ideas" gives a summary, not ideas.
    const auto asks = [&](std::initializer_list<const char *> any) {
        for (const char *word : any)
            if (w.contains(QString::fromUtf8(word)))
                return true;
        return false;
    };
    if (asks({"summary", "summarize", "özet", "özetle"})) {
        QString out = QStringLiteral("Summary: ") + summarize(message) + QStringLiteral("\n\n### Key points\n");
        for (const QString &k : keyWords(w, 3))
            out += QStringLiteral("- `") + k + QStringLiteral("`\n");
        return out.trimmed();
    }
    if (asks({"translate", "çevir"}))
        return translate(message);
    const QStringList keys = keyWords(w, 3);
    if (asks({"idea", "ideas", "generate", "fikir", "fikirler"})) {
        // The topic: what follows "about" (or "on", "for", "hakkında"), else the last longer word.
        QString topic;
        // Searches from the end, starting one before the last word so that something follows. In
        // "generate ideas about the garden" it stops at "about", and dropping "the" leaves
        // "garden".
        for (qsizetype i = w.size() - 2; i >= 0 && topic.isEmpty(); --i)
            if (QStringList{QStringLiteral("about"), QStringLiteral("on"), QStringLiteral("for"), QStringLiteral("hakkında")}.contains(w.at(i)))
            {
                QStringList rest = w.mid(i + 1);
                // The size check keeps the last word, so the topic cannot become empty here.
                while (rest.size() > 1 && QStringList{QStringLiteral("this"), QStringLiteral("topic"), QStringLiteral("the"), QStringLiteral("a"), QStringLiteral("an")}.contains(rest.first()))
                    rest.removeFirst();
                topic = rest.join(QLatin1Char(' '));
            }
        // Skips the request words themselves: "give me garden ideas" gives "garden".
        for (qsizetype i = w.size() - 1; i >= 0 && topic.isEmpty(); --i)
            if (w.at(i).size() > 3 && !QStringList{QStringLiteral("idea"), QStringLiteral("ideas"), QStringLiteral("generate"), QStringLiteral("fikir"), QStringLiteral("fikirler")}.contains(w.at(i)))
                topic = w.at(i);
        if (topic.isEmpty())
            topic = QStringLiteral("notes");
        QString out = QStringLiteral("### 5 ideas about %1\n\n").arg(topic);
        const QStringList ideas = {
            QStringLiteral("Keep a daily log of `%1` in one note."),
            QStringLiteral("Make a checklist for **%1** and pin it."),
            QStringLiteral("Record a short voice note about %1 every evening."),
            QStringLiteral("Group everything on %1 in its own category."),
            QStringLiteral("Set a reminder to review %1 every Friday."),
        };
        // Chained arg() calls work here because the topic is made of words() output and cannot
        // contain a % marker.
        for (qsizetype i = 0; i < ideas.size(); ++i)
            out += QStringLiteral("%1. %2\n").arg(i + 1).arg(ideas.at(i).arg(topic));
        return out.trimmed();
    }
    if (asks({"code", "kod", "json", "script", "example", "örnek"})) {
        // Double quotes in the heading would end the JSON string in the sample, so they become
        // single ones.
        return QStringLiteral("### A note as JSON\n\nA note is sent as one object; `title` and `content` are "
                              "texts:\n\n```json\n{\n  \"title\": \"%1\",\n  \"content\": \"...\",\n"
                              "  \"categoryId\": \"work\"\n}\n```\n\n- Dates are ISO 8601 texts\n- `id` is given by the server")
            .arg(headingFrom(message).replace(QLatin1Char('"'), QLatin1Char('\'')));
    }
    // A fence longer than any run of backticks in the text, so the text cannot close it.
    const QString improved = improve(message);
    qsizetype longest = 0, run = 0;
    for (const QChar c : improved) {
        run = c == QLatin1Char('`') ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    // Three backticks are the minimum; a text with a run of four gets a fence of five.
    const QString fence(std::max<qsizetype>(3, longest + 1), QLatin1Char('`'));
    // One arg() call: a message holding "%2" must not be filled in by a later one.
    return QStringLiteral("### %1\n\nYou wrote %2 words. Here is a clearer version:\n\n- **Words:** %2\n"
                          "- **Key words:** %3\n- **Characters:** %4\n\n%5text\n%6\n%5")
        .arg(headingFrom(message), QString::number(w.size()), codeList(keys), QString::number(message.size()), fence,
             improved);
}

} // namespace

// Takes the first sentence, and the second if the first is under 120 characters, has at most 40
// spaces and both fit in 240.
QString summarize(const QString &content)
{
    const QStringList all = sentences(content);
    QString out;
    for (const QString &s : all) {
        if (!out.isEmpty() && out.size() + s.size() > 240)
            break;
        out += (out.isEmpty() ? QString() : QStringLiteral(" ")) + s;
        if (out.size() >= 120 || out.count(QLatin1Char(' ')) > 40)
            break;
        // The address difference is the sentence's index, so the loop stops after the second. It
        // needs s to be a reference into the list; a copy would break it.
        if (&s - all.constData() >= 1)
            break;
    }
    // Reached by one sentence of over 240 characters, or by two that make exactly 240 before the
    // joining space. 237 characters plus the dots keep the limit.
    if (out.size() > 240)
        out = out.left(237).trimmed() + QStringLiteral("...");
    return out;
}

// Scores each category by how often its words occur in the note and returns the name as the caller
// gave it. "Buy milk and bread" scores 3 with the shopping keywords.
std::optional<QString> categorize(const QString &content, const QStringList &categoryNames)
{
    const QStringList noteWords = words(content);
    QHash<QString, int> counts;
    for (const QString &w : noteWords)
        counts[w] += 1;
    int best = 0;
    std::optional<QString> bestName;
    for (const QString &name : categoryNames) {
        int score = 0;
        QStringList seen;
        for (const QString &w : wordsForName(name)) {
            // A word both in the name and among the keywords, like "work", must count only once.
            if (seen.contains(w))
                continue;
            seen.append(w);
            score += counts.value(w);
        }
        // The strict comparison gives a tie to the earlier name and leaves the result empty when
        // every score is 0.
        if (score > best) {
            best = score;
            bestName = name;
        }
    }
    return bestName;
}

QCborMap analyze(const QString &content, const QStringList &categoryNames)
{
    QString firstLine;
    for (const QString &line : content.split(QLatin1Char('\n'))) {
        QString t = line.trimmed();
        // Stacked markers go one at a time, so "## - Plan" gives "Plan". A line of dashes becomes
        // empty and the search moves on.
        while (t.startsWith(QLatin1Char('#')) || t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('*')))
            t = t.mid(1).trimmed();
        if (!t.isEmpty()) {
            firstLine = t;
            break;
        }
    }
    const QStringList s = sentences(firstLine);
    QString title = s.isEmpty() ? firstLine : s.first();
    // A title made only of these marks ends up empty and becomes "Untitled" below.
    while (!title.isEmpty() && QStringLiteral(".!?:;,").contains(title.back()))
        title.chop(1);
    if (title.size() > 60) {
        title = title.left(60);
        const qsizetype space = title.lastIndexOf(QLatin1Char(' '));
        if (space > 20)
            title = title.left(space);
        title = title.trimmed() + QStringLiteral("...");
    }
    QCborMap out;
    out.insert(QStringLiteral("title"), title.isEmpty() ? QStringLiteral("Untitled") : title);
    // Without a match the key is left out, so readers of the map must expect it to be missing.
    if (const auto category = categorize(content, categoryNames))
        out.insert(QStringLiteral("category"), *category);
    out.insert(QStringLiteral("summary"), summarize(content));
    const QStringList all = words(content);
    out.insert(QStringLiteral("wordCount"), qint64(all.size()));
    QMap<QString, int> freq;
    for (const QString &w : all)
        if (w.size() > 3)
            freq[w] += 1;
    QList<QPair<int, QString>> ranked;
    // Negative counts let the ascending sort put the most frequent first. Equal counts are ordered
    // by the word itself, not by first use as in keyWords().
    for (auto it = freq.cbegin(); it != freq.cend(); ++it)
        ranked.append({-it.value(), it.key()});
    std::sort(ranked.begin(), ranked.end());
    QCborArray keywords;
    for (int i = 0; i < ranked.size() && i < 5; ++i)
        keywords.append(ranked.at(i).second);
    out.insert(QStringLiteral("keywords"), keywords);
    return out;
}

// Modes are matched exactly. An unknown one gives no value, which a caller can tell apart from an
// empty text.
std::optional<QString> rewrite(const QString &content, const QString &mode)
{
    if (mode == QLatin1String("improve"))
        return improve(content);
    if (mode == QLatin1String("translate"))
        return translate(content);
    if (mode == QLatin1String("chat"))
        return chat(content);
    return std::nullopt;
}

// No audio is decoded: data that reads as plain UTF-8 text is returned as the transcript, and
// other data gets a sentence with its name and size.
QString transcribe(const QString &filename, const QByteArray &data)
{
    auto decoder = QStringDecoder(QStringDecoder::Utf8);
    const QString text = decoder(data);
    // hasError() reports on the decoding done so far, so it must be asked after the text is made.
    bool printable = !decoder.hasError() && !text.isEmpty();
    // Binary data can be valid UTF-8, so control characters other than line breaks and tabs also
    // rule it out.
    for (const QChar c : text)
        if (c.unicode() < 0x20 && c != QLatin1Char('\n') && c != QLatin1Char('\r') && c != QLatin1Char('\t'))
            printable = false;
    if (printable)
        return text.trimmed();
    return QStringLiteral("Transcription of %1 (%2 bytes).").arg(filename.isEmpty() ? QStringLiteral("recording") : filename).arg(data.size());
}

} // namespace devserver::assistant
