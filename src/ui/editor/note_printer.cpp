/*
 * Prints a note with the title and content passed in, in place of those in its stored record. A
 * print call copies the note, opens the dialog and returns; the layout runs later, when the dialog
 * is accepted, and its outcome arrives as the printed or failed signal. Edits made while the
 * dialog is open do not reach the paper.
 */
#include "ui/editor/note_printer.h"

#include "cache/note_export.h"
#include "l10n/app_strings.h"
#include "l10n/category_names.h"
#include "state/notes_controller.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QPrintDialog>
#include <QPrinter>

#include <memory>

Q_LOGGING_CATEGORY(lcPrint, "tavrix.ui.print")

namespace tavrix {

QObject *NotePrinter::notesControllerObject() const { return m_controller; }
// An object of another type casts to null and so clears the controller.
void NotePrinter::setNotesControllerObject(QObject *controller) { setNotesController(qobject_cast<NotesController *>(controller)); }
void NotePrinter::setNotesController(NotesController *controller)
{
    if (m_controller == controller)
        return;
    m_controller = controller;
    emit setupChanged();
}

Note NotePrinter::noteFor(const QVariant &noteId, const QString &title, const QString &content) const
{
    bool ok = false;
    const qint64 id = noteId.toLongLong(&ok);
    std::optional<Note> held;
    if (ok && !noteId.isNull() && m_controller)
        held = m_controller->noteById(id);
    // Without a held record, a fresh note created now stands in. Title and content are then set on
    // this local copy.
    Note note = held.value_or(Note{.createdAt = DateTime::nowUtc()});
    note.title = title;
    note.content = content;
    return note;
}

bool NotePrinter::printTo(QPrinter &printer, const Note &note) const
{
    const S strings = S::of();
    QHash<QString, QString> categoryNames;
    if (m_controller)
        for (const NoteCategory &c : m_controller->categories())
            categoryNames.insert(c.id, localizedCategoryName(strings, c.id, c.name));
    // A name set by the caller is kept; print sets one before the dialog opens.
    if (printer.docName().isEmpty())
        printer.setDocName(note.title);  // the print job's name, the PDF's title
    NoteExport::print({note}, printer, {}, categoryNames, NoteExport::labels(strings));
    // The state is read after the layout; an aborted job counts as failed too.
    const bool ok = printer.printerState() != QPrinter::Error && printer.printerState() != QPrinter::Aborted;
    qCInfo(lcPrint).noquote() << "[Print] note" << note.id << (ok ? "printed" : "failed");
    return ok;
}

bool NotePrinter::print(const QVariant &noteId, const QString &title, const QString &content)
{
    // Qt Print Support's dialog is a widget.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        qCWarning(lcPrint) << "no print dialog without a QApplication";
        return false;
    }
    const Note note = noteFor(noteId, title, content);
    // Shared because the dialog holds only a raw pointer: the copy in the finished handler keeps
    // the printer alive after this method returns.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(note.title);
    auto *dialog = new QPrintDialog(printer.get());
    // The dialog has no parent to delete it, so it deletes itself on closing.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(S::of().printNote());
    // open(), not exec(): no nested event loop under the Quick window; modal to the whole program all the same.
    dialog->setWindowModality(Qt::ApplicationModal);
    // With this as context, nothing is printed if this object is gone before the dialog ends.
    // Cancelling emits neither signal.
    connect(dialog, &QDialog::finished, this, [this, printer, note](int result) {
        if (result != QDialog::Accepted)
            return;
        if (printTo(*printer, note))
            emit printed();
        else
            emit failed(S::of().printFailed());
    });
    dialog->open();
    return true;
}

} // namespace tavrix
