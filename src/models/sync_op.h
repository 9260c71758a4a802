#pragma once

#include "models/date_time.h"

#include <QCborMap>
#include <QMetaType>
#include <QString>

#include <optional>

namespace tavrix {

enum class SyncOpType { create, update, delete_ };

QString syncOpTypeName(SyncOpType type);

// One pending change of a note, waiting in the sync queue.
struct SyncOp
{
    SyncOpType type = SyncOpType::create;
    qint64 localId = 0;
    std::optional<qint64> serverId;
    std::optional<QString> title;
    std::optional<QString> content;
    std::optional<DateTime> createdAt;
    std::optional<QString> color;
    std::optional<QString> categoryId;
    bool isArchived = false;
    bool isTrashed = false;
    std::optional<DateTime> trashedAt;
    std::optional<DateTime> dueDate;
    bool isReminderSet = false;
    int attempts = 0;
    std::optional<QString> lastError;
    std::optional<DateTime> lastAttemptAt;
    DateTime enqueuedAt = DateTime::nowUtc();

    // The id to use on the server: serverId, else localId.
    qint64 targetId() const { return serverId.value_or(localId); }

    // Same operation: equal enqueuedAt, localId and type.
    bool isSameAs(const SyncOp &other) const
    {
        return enqueuedAt == other.enqueuedAt && localId == other.localId && type == other.type;
    }

    // All 17 keys, in order, null where a field is none.
    QCborMap toJson() const;
    // Lenient reader; throws RecordError only for a value of the wrong type.
    static SyncOp fromJson(const QCborMap &json);

    bool operator==(const SyncOp &) const = default;
};

} // namespace tavrix

Q_DECLARE_METATYPE(tavrix::SyncOp)
