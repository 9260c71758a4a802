#pragma once

#include "models/date_time.h"
#include "models/note_content.h"

#include <QCborMap>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavrix {

// What copyWith may change; a field left empty keeps the note's value.
struct NoteChanges
{
    std::optional<qint64> id;
    std::optional<QString> title;
    std::optional<NoteContent> content;
    std::optional<QString> color;
    std::optional<QString> categoryId;
    bool clearCategory = false;
    std::optional<bool> isArchived;
    std::optional<bool> isTrashed;
    std::optional<DateTime> trashedAt;
    bool clearTrashedAt = false;
    std::optional<DateTime> dueDate;
    std::optional<QStringList> imagePaths;
};

// The note record as the server, the hub and the cache know it. Treated as immutable: changes go through
// copyWith.
struct Note
{
    qint64 id = 0;
    QString title;
    NoteContent content;  // held compactly; converts to and from QString
    DateTime createdAt;
    std::optional<QString> color;
    std::optional<QString> categoryId;
    bool isArchived = false;
    bool isTrashed = false;
    std::optional<DateTime> trashedAt;
    std::optional<DateTime> dueDate;
    bool isReminderSet = false;
    bool isVoiceNote = false;
    std::optional<QString> audioPath;
    std::optional<QString> aiSummary;
    std::optional<QStringList> imagePaths;
    std::optional<QString> deviceId;
    std::optional<QString> deviceName;

    // Reads either key form ("createdAt" before "CreatedAt"); throws RecordError.
    static Note fromJson(const QCborMap &json);
    static Note fromJson(const QJsonObject &json) { return fromJson(QCborMap::fromJsonObject(json)); }
    // Keys in the record's order; optional keys only when set.
    QCborMap toJson() const;
    Note copyWith(const NoteChanges &changes) const;

    bool operator==(const Note &other) const = default;
};

} // namespace tavrix

// Every member moves as its bytes (Qt's strings and lists, optionals of them, the content's pointer, plain
// values): lists of notes grow and make room in front with memmove rather than a move and destruction per note.
Q_DECLARE_TYPEINFO(tavrix::Note, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(tavrix::Note)
