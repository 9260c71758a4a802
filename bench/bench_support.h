#pragma once

// Shared by the store benchmarks: a profile of their own and the notes they write.

#include "cache/store_bootstrap.h"
#include "models/note.h"
#include "platform/run_config.h"

#include <QTemporaryDir>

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

} // namespace tavrix::bench
