/*
 * Passes each operation through record(), which logs it and may throw, before touching the hash,
 * so a failed write or remove leaves the values unchanged.
 */
#include "platform/secure_store_memory.h"

namespace tavrix {

void MemorySecureStore::record(const QString &op, const QString &key)
{
    // Logged before the failure test, so refused attempts show too: a failing read of "k" still
    // leaves "read:k".
    log << op + QLatin1Char(':') + key;
    if (failing.contains(op))
        throw SecureStoreError(failKind, QStringLiteral("%1 %2 failed").arg(op, key));
}

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key)
{
    record(QStringLiteral("read"), key);
    const auto it = values.constFind(key);
    co_return it == values.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

QCoro::Task<void> MemorySecureStore::write(QString key, QString value)
{
    record(QStringLiteral("write"), key);
    values.insert(key, value);
    co_return;
}

QCoro::Task<void> MemorySecureStore::remove(QString key)
{
    record(QStringLiteral("delete"), key);
    values.remove(key);
    co_return;
}

} // namespace tavrix
