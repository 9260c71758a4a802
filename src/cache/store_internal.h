#pragma once

// What the store's files share (store.cpp: the rows; store_open.cpp: opening and recovery).
#include "cache/store.h"

#include <QCborValue>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <optional>

namespace tavrix::store_internal {

inline QSqlDatabase db(const QString &connection)
{
    return QSqlDatabase::database(connection, false);
}

[[noreturn]] inline void fail(const QString &what, const QSqlError &err)
{
    throw StoreError(QStringLiteral("[Store] %1: %2").arg(what, err.text()));
}

// The notes list's rows: `pos` leaves this much room between neighbours for inserts.
constexpr qint64 kNoteGap = 1024;
inline const QString kNotesBox = QStringLiteral("notes_box_v1");
inline const QString kNotesKey = QStringLiteral("notes");

// The id of a notes list element; none when it has no whole-number id.
std::optional<qint64> noteIdOf(const QCborValue &element);

} // namespace tavrix::store_internal

namespace tavrix {

template<typename F>
void Store::transaction(F &&body)
{
    inTransaction(QStringLiteral("BEGIN"), [&] {
        QSqlDatabase d = store_internal::db(m_connection);
        body(d);
    });
}

} // namespace tavrix
