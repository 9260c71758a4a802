#pragma once

#include "platform/secure_store.h"

#include <QHash>
#include <QStringList>

namespace tavrix {

// In-memory credential store for unit tests: records the order of operations and fails on request.
class MemorySecureStore : public SecureStore
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    QHash<QString, QString> values;
    // "read:key", "write:key", "delete:key" in call order.
    QStringList log;
    // Operations ("read", "write", "delete") that throw SecureStoreError(failKind).
    QStringList failing;
    SecureStoreError::Kind failKind = SecureStoreError::Kind::Failed;

private:
    void record(const QString &op, const QString &key);
};

} // namespace tavrix
