#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

namespace tavrix {

class SecureStoreError : public std::runtime_error
{
public:
    enum class Kind {
        Unavailable,  // no credential store can be reached on this computer (or the user refused it)
        Failed,       // the store answered with an error
    };

    SecureStoreError(Kind kind, const QString &message)
        : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message) {}
    Kind kind() const { return m_kind; }
    QString message() const { return m_message; }

private:
    Kind m_kind;
    QString m_message;
};

// A per-user protected store of text values by key. Failures throw SecureStoreError. Values are never
// written anywhere in the clear.
class SecureStore
{
public:
    virtual ~SecureStore() = default;
    // Absent when nothing is stored under key.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    // Deleting a key that holds nothing is not an error.
    virtual QCoro::Task<void> remove(QString key) = 0;
};

} // namespace tavrix
