#pragma once

#include "cache/note_export.h"
#include "cache/note_import.h"
#include "services/api_service.h"
#include "state/notes_controller.h"

#include <QObject>
#include <QPointer>
#include <QThread>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <atomic>
#include <memory>
#include <optional>

namespace tavrix {

// The settings page's export and import of notes. The files are written and read on a worker thread (the
// notes are plain values); an import then uploads each note's attachments and creates the note through the
// notes controller, so offline the creates are queued like any new note and the attachments that could not
// be uploaded are reported. One run at a time.
class PortingModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavrix::NotesController *controller READ controller WRITE setController NOTIFY setupChanged FINAL)
    Q_PROPERTY(tavrix::ApiService *api READ api WRITE setApi NOTIFY setupChanged FINAL)
    // The notes an export writes, by id (the editor's one note); empty: every note but the trash.
    Q_PROPERTY(QVariantList noteIds READ noteIds WRITE setNoteIds NOTIFY setupChanged FINAL)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged FINAL)
    Q_PROPERTY(int done READ done NOTIFY progressChanged FINAL)
    Q_PROPERTY(int total READ total NOTIFY progressChanged FINAL)
    // The last run's outcome.
    Q_PROPERTY(Run lastRun READ lastRun NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool cancelled READ cancelled NOTIFY stateChanged FINAL)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged FINAL)
    Q_PROPERTY(int noteCount READ noteCount NOTIFY stateChanged FINAL)
    Q_PROPERTY(QStringList failedUploads READ failedUploads NOTIFY stateChanged FINAL)
    // {what, reason (SkipReason as int)} for an import; {what} for an export's problems.
    Q_PROPERTY(QVariantList skipped READ skipped NOTIFY stateChanged FINAL)

public:
    enum Run { None, Export, Import };
    Q_ENUM(Run)
    enum Format { Markdown, Html, Pdf };
    Q_ENUM(Format)
    enum Reason {
        NotNoteFile, Unreadable, TooLarge, BinaryData, MalformedXml, DeclaresEntities, BadBase64,
        UnsupportedType, MissingResource, OutsideFolder, TooManyNotes, Encrypted, NotUtf8, Cancelled,
        UploadFailed
    };
    Q_ENUM(Reason)

    explicit PortingModel(QObject *parent = nullptr);
    ~PortingModel() override;

    NotesController *controller() const { return m_controller; }
    void setController(NotesController *controller);
    ApiService *api() const { return m_api; }
    void setApi(ApiService *api);
    QVariantList noteIds() const { return m_noteIds; }
    void setNoteIds(const QVariantList &ids);
    // The header words of HTML and PDF files; unset, those of the application's language at the export.
    void setLabels(const ExportOptions::Labels &labels) { m_labels = labels; }

    bool busy() const { return m_busy; }
    int done() const { return m_done; }
    int total() const { return m_total; }
    Run lastRun() const { return m_run; }
    bool cancelled() const { return m_cancelled; }
    QString error() const { return m_error; }
    int noteCount() const { return m_noteCount; }
    QStringList failedUploads() const { return m_failedUploads; }
    QVariantList skipped() const { return m_skipped; }

    // The notes of the device, those in the trash left out (or those of noteIds), into `folder`; false when
    // busy.
    Q_INVOKABLE bool exportTo(const QUrl &folder, Format format);
    // A folder of Markdown and text files, or an .enex file.
    Q_INVOKABLE bool importFrom(const QUrl &source);
    // Stops after the note being written, read or created.
    Q_INVOKABLE void cancel();

signals:
    void setupChanged();
    void stateChanged();
    void progressChanged();
    void finished();

private:
    void start(Run run);
    void setProgress(int done, int total);
    void exportDone(const ExportReport &report);
    QCoro::Task<> createImported(ImportReport report);
    void finish();
    void join();

    QPointer<NotesController> m_controller;
    QPointer<ApiService> m_api;
    QVariantList m_noteIds;
    std::optional<ExportOptions::Labels> m_labels;
    std::unique_ptr<QThread> m_worker;
    std::shared_ptr<std::atomic<bool>> m_cancel = std::make_shared<std::atomic<bool>>(false);
    bool m_busy = false;
    int m_done = 0;
    int m_total = 0;
    Run m_run = None;
    bool m_cancelled = false;
    QString m_error;
    int m_noteCount = 0;
    QStringList m_failedUploads;
    QVariantList m_skipped;
};

} // namespace tavrix
