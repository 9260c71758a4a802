#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

namespace tavrix {

// What can still be read of a damaged store file, copied as stored (nothing is decoded).
struct SalvagedRows
{
    struct Item
    {
        QString box;
        QString key;
        QByteArray value;
    };
    struct NoteRow
    {
        qint64 pos = 0;
        QVariant id;  // null when the element has none
        QByteArray body;
    };
    // (row number, content) in row order.
    QList<QPair<qint64, QByteArray>> queue;
    QList<Item> items;
    QList<NoteRow> notes;
    // Stretches of rows that could not be read (for the log).
    int unreadableQueueStretches = 0;
    bool itemsIncomplete = false;
    bool notesIncomplete = false;
};

// Reads the file without changing it (read-only connection): the queue row by row, stepping over
// unreadable pages by row number, then the boxes and the notes list from both ends.
SalvagedRows salvageStore(const QString &file);

} // namespace tavrix
