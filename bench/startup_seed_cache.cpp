// Fills a profile's notes cache for the start-up benchmark: reads a JSON array of notes (as the server
// lists them) from FILE and writes it as the cached notes of PROFILE under TAVRIX_DATA_DIR or the usual
// data folder. Usage: startup_seed_cache PROFILE FILE

#include "cache/notes_cache.h"
#include "models/note.h"
#include "platform/run_config.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>
#include <exception>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavrix-notes"));
    QCoreApplication::setOrganizationName(QStringLiteral("Pemvane"));
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3 || !tavrix::RunConfig::isValidProfileName(args.at(1))) {
        std::fprintf(stderr, "usage: startup_seed_cache PROFILE FILE\n");
        return 2;
    }
    tavrix::RunConfig::setProfile(args.at(1));
    QFile file(args.at(2));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(args.at(2)));
        return 1;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (!doc.isArray()) {
        std::fprintf(stderr, "%s: not a JSON array (%s)\n", qPrintable(args.at(2)), qPrintable(error.errorString()));
        return 1;
    }
    QList<tavrix::Note> notes;
    try {
        for (const QJsonValue &item : doc.array())
            notes.append(tavrix::Note::fromJson(item.toObject()));
        tavrix::NotesCache::writeNotes(notes);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "cannot cache the notes: %s\n", e.what());
        return 1;
    }
    std::printf("cached %lld notes in %s\n", static_cast<long long>(notes.size()),
                qPrintable(tavrix::RunConfig::dataDir()));
    return 0;
}
