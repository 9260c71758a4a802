#pragma once

#include "models/note.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QPrinter;

namespace tavrix {

class NotesController;

// The editor's printing: the note as the editor shows it (its record with the editor's title and content,
// saved or not) through Qt Print Support's dialog, laid out as the PDF export lays it out, its header in the
// screens' language.
class NotePrinter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *notesController READ notesControllerObject WRITE setNotesControllerObject NOTIFY setupChanged)

public:
    using QObject::QObject;

    QObject *notesControllerObject() const;
    void setNotesControllerObject(QObject *controller);
    void setNotesController(NotesController *controller);

    // Opens the print dialog; the note is printed when it is accepted (printed or failed then). False when
    // there is no dialog to show (the application is no QApplication).
    Q_INVOKABLE bool print(const QVariant &noteId, const QString &title, const QString &content);

    // The record of `noteId` (an empty note for a new one) with this title and content.
    Note noteFor(const QVariant &noteId, const QString &title, const QString &content) const;
    // Lays `note` out on `printer` (the dialog's, or a PDF file); false when the printer reports an error.
    bool printTo(QPrinter &printer, const Note &note) const;

signals:
    void setupChanged();
    void printed();
    void failed(const QString &message);

private:
    QPointer<NotesController> m_controller;
};

} // namespace tavrix
