#pragma once

#include "models/note.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <optional>

namespace tavrix {

class ApiService;
class NotesController;

// What the assistant chat uses of the server and the notes controller. ApiChatBackend forwards to the
// real ones; unit tests give a scripted one.
class ChatBackend : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The assistant's answer to a message (the rewrite operation in the mode "chat").
    virtual QCoro::Task<QString> chat(QString message) = 0;
    virtual QCoro::Task<QString> transcribeAudio(QByteArray bytes, QString filename) = 0;
    // Adds a note through the notes controller; throws with the controller's reason when it refused.
    virtual QCoro::Task<Note> addNote(Note note) = 0;
};

class ApiChatBackend : public ChatBackend
{
    Q_OBJECT

public:
    ApiChatBackend(ApiService *api, NotesController *notes, QObject *parent = nullptr);

    QCoro::Task<QString> chat(QString message) override;
    QCoro::Task<QString> transcribeAudio(QByteArray bytes, QString filename) override;
    QCoro::Task<Note> addNote(Note note) override;

private:
    QPointer<ApiService> m_api;
    QPointer<NotesController> m_notes;
};

} // namespace tavrix
