// Fills a profile's notes cache for the start-up benchmark: reads a JSON array of notes (as the server
// lists them) from FILE and writes it as the cached notes of PROFILE under TAVRIX_DATA_DIR or the usual
// data folder. With MB, a note of that many megabytes of text goes in front of them (the server takes no
// note that large, so it exists only in the cache). With --corpus N instead of FILE, the cached notes are
// the benchmarks' realistic corpus of N notes (bench/corpus.h, ids 1..N), and with OUT given they are also
// written there as a JSON array (for the stand-in server's database).
// Usage: startup_seed_cache PROFILE FILE [MB] | startup_seed_cache PROFILE --corpus N [OUT]

#include "cache/notes_cache.h"
#include "models/note.h"
#include "platform/run_config.h"

#include "corpus.h"
#include "sample_notes.h"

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
    const bool corpus = args.size() >= 3 && args.at(2) == u"--corpus";
    const int bigMb = args.size() == 4 && !corpus ? args.at(3).toInt() : 0;
    if (args.size() < 3 || args.size() > (corpus ? 5 : 4) || !tavrix::RunConfig::isValidProfileName(args.at(1)) || bigMb < 0) {
        std::fprintf(stderr, "usage: startup_seed_cache PROFILE FILE [MB]\n");
        return 2;
    }
    tavrix::RunConfig::setProfile(args.at(1));
    if (args.at(2) == u"--corpus") {
        const int count = args.size() >= 4 ? args.at(3).toInt() : 0;
        if (count <= 0) {
            std::fprintf(stderr, "usage: startup_seed_cache PROFILE --corpus N [OUT]\n");
            return 2;
        }
        const QList<tavrix::Note> notes = tavrix::bench::corpusNotes(count, tavrix::DateTime::nowUtc());
        try {
            tavrix::NotesCache::writeNotes(notes);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "cannot cache the notes: %s\n", e.what());
            return 1;
        }
        if (args.size() == 5) {
            QFile out(args.at(4));
            if (!out.open(QIODevice::WriteOnly)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(args.at(4)));
                return 1;
            }
            QJsonArray array;
            for (const tavrix::Note &n : notes)
                array.append(n.toJson().toJsonObject());
            out.write(QJsonDocument(array).toJson(QJsonDocument::Compact));
        }
        const tavrix::bench::CorpusStats stats = tavrix::bench::corpusStats(notes);
        std::printf("cached %lld corpus notes (%lld characters) in %s\n", static_cast<long long>(stats.notes),
                    static_cast<long long>(stats.characters), qPrintable(tavrix::RunConfig::dataDir()));
        return 0;
    }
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
        if (bigMb > 0)
            notes.prepend(tavrix::test::largeNote(900000001, qsizetype(bigMb) * 1024 * 1024,
                                                  tavrix::DateTime::nowUtc()));
        tavrix::NotesCache::writeNotes(notes);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "cannot cache the notes: %s\n", e.what());
        return 1;
    }
    std::printf("cached %lld notes in %s\n", static_cast<long long>(notes.size()),
                qPrintable(tavrix::RunConfig::dataDir()));
    return 0;
}
