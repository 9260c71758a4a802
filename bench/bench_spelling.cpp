// Spelling in the editor: the re-check one keystroke costs on a 100 KB note (QSyntaxHighlighter re-runs
// the block the key changed), against the same keystroke without the highlighter; the first check of the
// whole note, the guess of its language, and the load of a dictionary (done off the main thread).
#include "services/spell_checker.h"
#include "ui/editor/spell_highlighter.h"

#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <benchmark/benchmark.h>

using namespace tavrix;

namespace {

std::shared_ptr<SpellChecker> english()
{
    static const auto checker = [] {
        const QString base = SpellChecker::dictionaryFor(QStringLiteral("en"));
        return base.isEmpty() ? nullptr
                              : std::make_shared<SpellChecker>(base + QLatin1String(".aff"), base + QLatin1String(".dic"));
    }();
    return checker;
}

// About 100 KB of English prose with a misspelt word in every twenty, a URL and inline code now and then,
// in paragraphs of `paragraph` characters (0: one block).
QString note(int paragraph)
{
    static const QStringList words = QStringLiteral(
        "the quick brown fox jumps over lazy dog while people write notes about their work and plans "
        "meeting tomorrow morning should cover budget design review release schedule customer feedback "
        "remember to call mother buy groceries milk bread cheese apples before weekend trip mountains")
        .split(QLatin1Char(' '));
    static const QStringList wrong{QStringLiteral("teh"), QStringLiteral("recieve"), QStringLiteral("wrok"),
                                   QStringLiteral("tommorow"), QStringLiteral("shedule")};
    QRandomGenerator random(7);
    QString text;
    int sinceBreak = 0;
    for (int i = 0; text.size() < 100 * 1024; ++i) {
        QString w = i % 20 == 19 ? wrong[random.bounded(wrong.size())] : words[random.bounded(words.size())];
        if (i % 150 == 149)
            w = QStringLiteral("https://example.org/page?id=") + QString::number(i);
        else if (i % 90 == 89)
            w = QStringLiteral("`value_") + QString::number(i) + QLatin1Char('`');
        text += w;
        sinceBreak += int(w.size()) + 1;
        if (paragraph > 0 && sinceBreak >= paragraph) {
            text += QStringLiteral(".\n");
            sinceBreak = 0;
        } else {
            text += QLatin1Char(' ');
        }
    }
    return text;
}

// One keystroke in the middle of the note: a letter typed, then taken away again on the next iteration.
void keystrokes(benchmark::State &state, bool highlighted)
{
    if (!english()) {
        state.SkipWithError("no en_US dictionary (hunspell-en-us)");
        return;
    }
    QTextDocument doc;
    doc.setPlainText(note(int(state.range(0))));
    doc.documentLayout();  // as under the editor: a document tells of its changes once it has a layout
    std::unique_ptr<SpellingHighlighter> highlighter;
    if (highlighted) {
        highlighter = std::make_unique<SpellingHighlighter>(&doc);
        highlighter->setChecker(english());  // the whole note checked once, as on opening
    }
    QCoreApplication::processEvents();  // the highlighter's posted first pass
    const QTextBlock middle = doc.findBlock(doc.characterCount() / 2);
    const int at = middle.position() + middle.length() / 2;
    QTextCursor cursor(&doc);
    bool typed = false;
    for (auto _ : state) {
        cursor.setPosition(at);
        if (typed) {
            cursor.deleteChar();
        } else {
            cursor.insertText(QStringLiteral("x"));
        }
        typed = !typed;
    }
    state.counters["blockChars"] = middle.length();
}

void BM_Keystroke(benchmark::State &state) { keystrokes(state, true); }
void BM_KeystrokeUnchecked(benchmark::State &state) { keystrokes(state, false); }
BENCHMARK(BM_Keystroke)->Arg(500)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeystrokeUnchecked)->Arg(500)->Arg(0)->Unit(benchmark::kMicrosecond);

// The whole note checked when the editor opens (the words' answers not cached yet on the first run).
void BM_FirstCheck(benchmark::State &state)
{
    if (!english()) {
        state.SkipWithError("no en_US dictionary (hunspell-en-us)");
        return;
    }
    const QString text = note(500);
    for (auto _ : state) {
        state.PauseTiming();
        QTextDocument doc;
        doc.setPlainText(text);
        const QString base = SpellChecker::dictionaryFor(QStringLiteral("en"));
        auto fresh = std::make_shared<SpellChecker>(base + QLatin1String(".aff"), base + QLatin1String(".dic"));
        SpellingHighlighter highlighter(&doc);
        state.ResumeTiming();
        highlighter.setChecker(fresh);
    }
}
BENCHMARK(BM_FirstCheck)->Unit(benchmark::kMillisecond)->Iterations(5);

// Guessing a 100 KB note's language (done after an open, a paste, or a pause once a quarter of the text has
// changed, never per key): the sample of its words scored by the five Latin-script dictionaries. Arg 0: the
// checkers' answers cached from an earlier guess; 1: fresh checkers, nothing cached.
void BM_GuessLanguage(benchmark::State &state)
{
    QList<std::shared_ptr<SpellChecker>> kept;
    const auto load = [&kept] {
        kept.clear();
        QList<QPair<QString, SpellChecker *>> checkers;
        for (const QString &code : spelling::latinLanguages()) {
            const QString base = SpellChecker::dictionaryFor(code);
            if (base.isEmpty())
                continue;
            kept << std::make_shared<SpellChecker>(base + QLatin1String(".aff"), base + QLatin1String(".dic"));
            checkers.append({code, kept.last().get()});
        }
        return checkers;
    };
    auto checkers = load();
    if (checkers.size() < spelling::latinLanguages().size()) {
        state.SkipWithError("the Latin-script dictionaries are not all installed");
        return;
    }
    const QString text = note(500);
    QString guessed;
    for (auto _ : state) {
        if (state.range(0) == 1) {
            state.PauseTiming();
            checkers = load();
            state.ResumeTiming();
        }
        const QStringList words = spelling::sampleWords(text);
        guessed = spelling::languageOfScript(words) == QLatin1String("latin")
            ? spelling::bestLanguage(words, checkers, QStringLiteral("de")) : QString();
        benchmark::DoNotOptimize(guessed);
    }
    if (guessed != QLatin1String("en"))
        state.SkipWithError("the note was not guessed English");
}
BENCHMARK(BM_GuessLanguage)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GuessLanguage)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(3);

// Loading a language's dictionary (a worker thread does it while the editor already shows the note).
void BM_LoadDictionary(benchmark::State &state, const char *language)
{
    const QString base = SpellChecker::dictionaryFor(QString::fromLatin1(language));
    if (base.isEmpty()) {
        state.SkipWithError("dictionary not installed");
        return;
    }
    for (auto _ : state) {
        SpellChecker checker(base + QLatin1String(".aff"), base + QLatin1String(".dic"));
        benchmark::DoNotOptimize(checker.isValid());
    }
}
BENCHMARK_CAPTURE(BM_LoadDictionary, en, "en")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_LoadDictionary, tr, "tr")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_LoadDictionary, de, "de")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_LoadDictionary, fr, "fr")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_LoadDictionary, es, "es")->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
