#pragma once

// Shared by the benchmarks: a profile of their own, the notes they write, the number of notes asked for and
// the memory of the process.

#include "cache/store_bootstrap.h"
#include "models/note.h"
#include "platform/run_config.h"

#include <QTemporaryDir>

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace tavrix::bench {

// A profile in a temporary folder with its store open, closed again at the end.
struct TempProfileStore
{
    QTemporaryDir dir;
    TempProfileStore()
    {
        RunConfig::setDataBaseDir(dir.path());
        StoreBootstrap::reset();
        StoreBootstrap::ensureInitialized();
    }
    ~TempProfileStore()
    {
        StoreBootstrap::reset();
        RunConfig::setDataBaseDir(QString());
    }
};

// Notes of about 300 characters with a colour, a category and every third one a due date.
inline QList<Note> makeStoreNotes(int count)
{
    QList<Note> notes;
    notes.reserve(count);
    const DateTime created = DateTime::nowUtc();
    for (int i = 0; i < count; ++i) {
        Note n;
        n.id = i + 1;
        n.title = QStringLiteral("Note number %1").arg(i);
        n.content = QStringLiteral("Some **Markdown** content with a #tag and a few sentences of text. ").repeated(4);
        n.createdAt = created;
        n.color = QStringLiteral("blue");
        n.categoryId = QStringLiteral("work");
        if (i % 3 == 0)
            n.dueDate = created.addMicroseconds(qint64(i) * 3600000000);
        n.deviceId = QStringLiteral("TN-ABCDEF-GHJKLM-NPQR");
        notes.append(n);
    }
    return notes;
}

// Until the benchmarks share a generator of realistic notes: TAVRIX_BENCH_CHARS=N (a mean length, the
// audit's is about 2,500) lengthens each note's content by repeating it, one note in 50 ten times as long,
// so page and search figures see the text volume of a real collection. Unset: the notes stay as they are.
inline void lengthenContents(QList<Note> &notes)
{
    const char *env = std::getenv("TAVRIX_BENCH_CHARS");
    const int mean = env ? std::atoi(env) : 0;
    if (mean <= 0)
        return;
    for (qsizetype i = 0; i < notes.size(); ++i) {
        Note &n = notes[i];
        const qsizetype target = i % 50 == 7 ? qsizetype(mean) * 10 : mean * (1 + i % 3) / 2;
        if (n.content.isEmpty())
            n.content = n.title;
        QString text = n.content;
        for (int k = 0; text.size() < target; ++k)
            text += QStringLiteral("\n%1 (%2) ").arg(n.content).arg(i * 31 + k);
        n.content = text;
    }
}

// The number of notes to run with: --notes=N (taken out of the arguments, before the benchmark library
// reads them), else the environment's TAVRIX_BENCH_NOTES, else fallback.
inline int notesArgument(int &argc, char **argv, int fallback)
{
    int notes = fallback;
    if (const char *env = std::getenv("TAVRIX_BENCH_NOTES"); env && std::atoi(env) > 0)
        notes = std::atoi(env);
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--notes=", 8) == 0 && std::atoi(argv[i] + 8) > 0)
            notes = std::atoi(argv[i] + 8);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    return notes;
}

// VmRSS: (resident now) or VmHWM: (the peak) of this process, in bytes.
inline qint64 memoryBytes(const char *field)
{
    std::ifstream status("/proc/self/status");  // (QFile reads nothing of a file whose size shows as 0)
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stoll(line.substr(std::strlen(field))) * 1024;
    return 0;
}

inline double mib(qint64 bytes) { return double(bytes) / 1048576.0; }

// Freed heap back to the system, so that the resident size counts what is held.
inline void releaseFreedHeap() { malloc_trim(0); }

// After a fixture was built: the freed heap goes back to the system and the peak starts again from what is
// resident now, so what follows is measured without the fixture's own garbage.
inline void startMemoryFromHere()
{
    releaseFreedHeap();
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace tavrix::bench
