/*
 * Runs one export or import of notes at a time and reports its state and progress. Files are read
 * and written on a worker thread, which posts progress and its result back to this object's thread
 * as queued calls; the result fields and the controller are used only there. An export ends in
 * exportDone, while an import goes on in the coroutine createImported, which uploads attachments
 * and creates the notes one by one. start clears the last results, finish announces the end, and
 * m_cancel is the flag that both threads share.
 */
#include "ui/settings/porting_model.h"

#include "l10n/app_strings.h"
#include "services/api_service.h"
#include "state/notes_controller.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>
#include <QVariantMap>

Q_LOGGING_CATEGORY(lcPorting, "tavrix.ui.porting")

namespace tavrix {

PortingModel::PortingModel(QObject *parent) : QObject(parent) {}

PortingModel::~PortingModel()
{
    // The worker's callbacks use this object, so the thread must have ended before the members go;
    // the flag is set first to ask it to stop early.
    m_cancel->store(true);
    join();
}

void PortingModel::join()
{
    if (m_worker) {
        m_worker->wait();
        m_worker.reset();
    }
}

void PortingModel::setController(NotesController *controller)
{
    if (m_controller == controller)
        return;
    m_controller = controller;
    emit setupChanged();
}

void PortingModel::setApi(ApiService *api)
{
    if (m_api == api)
        return;
    m_api = api;
    emit setupChanged();
}

void PortingModel::setNoteIds(const QVariantList &ids)
{
    if (m_noteIds == ids)
        return;
    m_noteIds = ids;
    emit setupChanged();
}

void PortingModel::start(Run run)
{
    // The old thread is waited for before the flag is cleared, or a cancelled worker could read
    // false and carry on. The callers have checked m_busy, so that thread has already posted its
    // result and the wait is short.
    join();
    m_cancel->store(false);
    m_busy = true;
    m_run = run;
    m_cancelled = false;
    m_error.clear();
    m_noteCount = 0;
    m_failedUploads.clear();
    m_skipped.clear();
    m_done = m_total = 0;
    emit progressChanged();
    emit stateChanged();
}

void PortingModel::setProgress(int done, int total)
{
    if (done == m_done && total == m_total)
        return;
    m_done = done;
    m_total = total;
    emit progressChanged();
}

void PortingModel::finish()
{
    // Cleared before the signals, so that a slot may start the next run at once.
    m_busy = false;
    emit stateChanged();
    emit finished();
}

// Only sets the flag. The import loop reads it before each note, so the note in hand is completed
// and notes already created stay.
void PortingModel::cancel() { m_cancel->store(true); }

bool PortingModel::exportTo(const QUrl &folder, Format format)
{
    if (m_busy || !m_controller)
        return false;
    const QString path = folder.isLocalFile() ? folder.toLocalFile() : folder.toString();
    m_controller->finishHydration();  // every note, not the first screen's
    QList<Note> notes;
    QSet<qint64> chosen;
    for (const QVariant &id : m_noteIds)
        if (!id.isNull() && id.canConvert<qint64>())
            chosen.insert(id.toLongLong());
    // Without chosen ids the export takes every note outside the trash; with chosen ids it takes
    // just those, trashed or not.
    for (const Note &n : m_controller->allNotes())
        if (m_noteIds.isEmpty() ? !n.isTrashed : chosen.contains(n.id))
            notes << n;
    ExportOptions options;
    options.format = format == Html ? ExportFormat::Html : format == Pdf ? ExportFormat::Pdf : ExportFormat::Markdown;
    for (const NoteCategory &c : m_controller->categories())
        options.categoryNames.insert(c.id, c.name);
    options.labels = m_labels.value_or(NoteExport::labels(S::of()));
    options.cancel = m_cancel.get();
    // Called during the worker's run. Queued calls from one thread to one object keep their order,
    // so these posts are handled before exportDone.
    options.progress = [this](int done, int total) {
        QMetaObject::invokeMethod(this, [this, done, total] { setProgress(done, total); }, Qt::QueuedConnection);
    };
    start(Export);
    setProgress(0, int(notes.size()));
    auto cancel = m_cancel;  // kept alive with the thread
    m_worker.reset(QThread::create([this, notes, path, options, cancel] {
        const ExportReport report = NoteExport::exportNotes(notes, path, options);
        QMetaObject::invokeMethod(this, [this, report] { exportDone(report); }, Qt::QueuedConnection);
    }));
    m_worker->start();
    return true;
}

void PortingModel::exportDone(const ExportReport &report)
{
    qCInfo(lcPorting).noquote() << "[Porting]" << report.text();
    m_cancelled = report.cancelled;
    m_error = report.ok ? QString() : report.error;
    m_noteCount = report.notes;
    for (const QString &p : report.problems)
        m_skipped.append(QVariantMap{{QStringLiteral("what"), p}});
    finish();
}

bool PortingModel::importFrom(const QUrl &source)
{
    if (m_busy || !m_controller)
        return false;
    const QString path = source.isLocalFile() ? source.toLocalFile() : source.toString();
    ImportOptions options;
    options.cancel = m_cancel.get();
    options.progress = [this](int done, int total) {
        QMetaObject::invokeMethod(this, [this, done, total] { setProgress(done, total); }, Qt::QueuedConnection);
    };
    start(Import);
    auto cancel = m_cancel;
    m_worker.reset(QThread::create([this, path, options, cancel] {
        ImportReport report;
        if (QFileInfo(path).isDir()) {
            report = NoteImport::readFolder(path, options);
        } else {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                report = NoteImport::readEnex(file, QFileInfo(path).fileName(), options);
            else
                report.error = file.errorString();
        }
        QMetaObject::invokeMethod(this, [this, report] { createImported(report); }, Qt::QueuedConnection);
    }));
    m_worker->start();
    return true;
}

// report is held by value in the coroutine, so references into it stay valid across each co_await.
// This object may be destroyed during a wait, hence the check of self after each one.
QCoro::Task<> PortingModel::createImported(ImportReport report)
{
    QPointer<PortingModel> self(this);
    join();
    m_error = report.error;
    m_cancelled = report.cancelled;
    for (const SkippedEntry &s : report.skipped)
        m_skipped.append(QVariantMap{{QStringLiteral("what"), s.what}, {QStringLiteral("reason"), int(s.reason)}});
    const int total = int(report.notes.size());
    setProgress(0, total);

    QHash<QString, QString> idByName;  // case-folded category names here
    QSet<QString> knownIds;
    if (m_controller)
        for (const NoteCategory &c : m_controller->categories()) {
            idByName.insert(c.name.toCaseFolded(), c.id);
            knownIds.insert(c.id);
        }

    for (int i = 0; i < total; ++i) {
        if (!self || !m_controller)
            co_return;
        // The flag is cleared only in start, so a cancel during the reading also stops this loop
        // before its first note.
        if (m_cancel->load()) {
            m_cancelled = true;
            break;
        }
        const ImportedNote &imported = report.notes[i];
        QHash<QString, QString> addresses;
        for (const ImportAttachment &a : imported.attachments) {
            std::optional<QString> url;
            const QByteArray bytes = a.data();
            if (!bytes.isEmpty() && m_api) {
                try {
                    url = co_await m_api->uploadFile(bytes, a.fileName);
                } catch (const std::exception &e) {
                    qCInfo(lcPorting).noquote() << "[Porting] upload of" << a.fileName << "failed:" << e.what();
                }
            }
            if (!self)
                co_return;
            // An attachment without data, without an API service or with a failed upload is listed
            // by source and file name; its note is still created.
            if (url)
                addresses.insert(a.reference, *url);
            else
                m_failedUploads << imported.source + u": "_qs + a.fileName;
        }
        Note note = imported.resolved(addresses);
        // A category id that exists here is kept. For an unknown one the name decides, without
        // regard to case: an imported "WORK" takes the id of "Work". With no match the note gets
        // no category.
        if (note.categoryId && !knownIds.contains(*note.categoryId)) {
            const QString byName = imported.categoryName ? idByName.value(imported.categoryName->toCaseFolded()) : QString();
            note.categoryId = byName.isEmpty() ? std::nullopt : std::optional<QString>(byName);
        }
        std::optional<Note> made;
        try {
            made = co_await m_controller->addNote(note);
        } catch (const std::exception &e) {
            qCInfo(lcPorting).noquote() << "[Porting] create failed:" << e.what();
        }
        if (!self)
            co_return;
        // A note that could not be created is not counted, yet progress moves on.
        if (made)
            ++m_noteCount;
        setProgress(i + 1, total);
    }
    qCInfo(lcPorting).noquote() << "[Porting] imported" << m_noteCount << "of" << total << "notes,"
                                << m_skipped.size() << "skipped," << m_failedUploads.size() << "uploads failed";
    finish();
}

} // namespace tavrix
