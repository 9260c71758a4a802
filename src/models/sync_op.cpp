/*
 * Turns a queued note change into a CBOR map and back. fromJson reads the keys that toJson writes
 * and fills in a default or none for absent ones, so a partial map still gives a complete
 * operation. The type texts from syncOpTypeName are the ones fromJson compares with, so both must
 * change together.
 */
#include "models/sync_op.h"

#include "models/json_read.h"

namespace tavrix {

using namespace json;

QString syncOpTypeName(SyncOpType type)
{
    switch (type) {
    case SyncOpType::create: return QStringLiteral("create");
    case SyncOpType::update: return QStringLiteral("update");
    case SyncOpType::delete_: return QStringLiteral("delete");
    }
    // Reached only for a value outside the enum; "create" is also what fromJson assumes for an
    // unknown type.
    return QStringLiteral("create");
}

QCborMap SyncOp::toJson() const
{
    QCborMap o;
    o.insert(QStringLiteral("type"), syncOpTypeName(type));
    o.insert(QStringLiteral("localId"), localId);
    o.insert(QStringLiteral("serverId"), orNull(serverId));
    o.insert(QStringLiteral("title"), orNull(title));
    o.insert(QStringLiteral("content"), orNull(content));
    o.insert(QStringLiteral("createdAt"), orNull(createdAt));
    o.insert(QStringLiteral("color"), orNull(color));
    o.insert(QStringLiteral("categoryId"), orNull(categoryId));
    o.insert(QStringLiteral("isArchived"), isArchived);
    o.insert(QStringLiteral("isTrashed"), isTrashed);
    o.insert(QStringLiteral("trashedAt"), orNull(trashedAt));
    o.insert(QStringLiteral("dueDate"), orNull(dueDate));
    o.insert(QStringLiteral("isReminderSet"), isReminderSet);
    o.insert(QStringLiteral("attempts"), attempts);
    o.insert(QStringLiteral("lastError"), orNull(lastError));
    o.insert(QStringLiteral("lastAttemptAt"), orNull(lastAttemptAt));
    // enqueuedAt is part of isSameAs, so this text must carry the full value for a reloaded
    // operation to match the one in memory.
    o.insert(QStringLiteral("enqueuedAt"), enqueuedAt.toIso8601());
    return o;
}

SyncOp SyncOp::fromJson(const QCborMap &o)
{
    SyncOp op;
    const auto type = optText(lookup(o, QStringLiteral("type")), QStringLiteral("type"));
    // An empty optional equals neither text, so a missing type ends as create, just like an
    // unknown one.
    if (type == QLatin1String("update"))
        op.type = SyncOpType::update;
    else if (type == QLatin1String("delete"))
        op.type = SyncOpType::delete_;
    else
        op.type = SyncOpType::create;
    op.localId = optInteger(lookup(o, QStringLiteral("localId")), QStringLiteral("localId")).value_or(0);
    // serverId stays none when absent instead of becoming 0, because targetId() then falls back to
    // localId.
    op.serverId = optInteger(lookup(o, QStringLiteral("serverId")), QStringLiteral("serverId"));
    op.title = optText(lookup(o, QStringLiteral("title")), QStringLiteral("title"));
    op.content = optText(lookup(o, QStringLiteral("content")), QStringLiteral("content"));
    op.color = optText(lookup(o, QStringLiteral("color")), QStringLiteral("color"));
    op.categoryId = optText(lookup(o, QStringLiteral("categoryId")), QStringLiteral("categoryId"));
    op.lastError = optText(lookup(o, QStringLiteral("lastError")), QStringLiteral("lastError"));
    op.isArchived = boolOr(lookup(o, QStringLiteral("isArchived")), QStringLiteral("isArchived"), false);
    op.isTrashed = boolOr(lookup(o, QStringLiteral("isTrashed")), QStringLiteral("isTrashed"), false);
    op.isReminderSet = boolOr(lookup(o, QStringLiteral("isReminderSet")), QStringLiteral("isReminderSet"), false);
    op.attempts = int(optInteger(lookup(o, QStringLiteral("attempts")), QStringLiteral("attempts")).value_or(0));
    op.createdAt = optDate(lookup(o, QStringLiteral("createdAt")));
    op.trashedAt = optDate(lookup(o, QStringLiteral("trashedAt")));
    op.dueDate = optDate(lookup(o, QStringLiteral("dueDate")));
    op.lastAttemptAt = optDate(lookup(o, QStringLiteral("lastAttemptAt")));
    // Without a stored time the moment of reading is used, so two reads of the same map can give
    // operations that isSameAs tells apart.
    op.enqueuedAt = optDate(lookup(o, QStringLiteral("enqueuedAt"))).value_or(DateTime::nowLocal());
    return op;
}

} // namespace tavrix
