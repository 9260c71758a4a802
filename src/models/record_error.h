#pragma once

#include <QString>

#include <stdexcept>

namespace tavrix {

// Raised by the record readers (Note, NoteCategory, SyncOp and the caches' readers).
class RecordError : public std::runtime_error
{
public:
    enum class Kind { Format, DateFormat, Type };

    RecordError(Kind kind, const QString &message)
        : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message) {}

    Kind kind() const { return m_kind; }
    QString message() const { return m_message; }

private:
    Kind m_kind;
    QString m_message;
};

} // namespace tavrix
