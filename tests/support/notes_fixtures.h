#pragma once

// Small helpers shared by the tests of the notes controller and the screens over it.
#include "dev_server.h"
#include "models/note.h"
#include "services/api_service.h"
#include "services/notification_service.h"
#include "silent_notifier.h"
#include "state/notes_controller.h"
#include "test_support.h"

#include <QCborArray>
#include <QCborMap>
#include <QCoro/QCoroTask>

namespace tavrix::test {

// Runs a task to its end on a local event loop.
template<typename T>
T await(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// A new note as the user would write it.
inline Note draft(const QString &title, const QString &content = QStringLiteral("body"))
{
    Note n;
    n.title = title;
    n.content = content;
    n.createdAt = DateTime::nowUtc();
    return n;
}

inline QList<qint64> ids(const QList<Note> &notes)
{
    QList<qint64> out;
    for (const Note &n : notes)
        out << n.id;
    return out;
}

// One signed-in device over the stand-in server: a private profile, an API client with short timeouts (a
// stopped server fails fast), silent reminders and a notes controller, with the hub connection if given.
struct SignedInNotes
{
    TempProfile profile;
    ApiService api;
    NotificationService reminders{std::make_unique<SilentNotifier>(), [] { return DateTime::nowUtc(); }};
    NotesController notes;

    SignedInNotes(DevServer &server, const DevServer::Account &account, SyncService *hub = nullptr)
        : notes(&api, hub)
    {
        using namespace std::chrono_literals;
        api.setBaseUrl(server.baseUrl());
        api.setToken(account.token);
        api.setDevice(account.deviceId, account.deviceName);
        ApiTimeouts timeouts;
        timeouts.connect = 2000ms;
        timeouts.send = 2000ms;
        timeouts.receive = 3000ms;
        api.setTimeouts(timeouts);
        notes.setNotificationService(&reminders);
    }
};

// The note as the server holds it for the account (empty when it has none of that id).
inline QCborMap serverNote(DevServer &server, const DevServer::Account &account, qint64 id)
{
    const auto reply = server.request("GET", QStringLiteral("/notes?limit=200"), {}, DevServer::auth(account));
    for (const QCborValue &v : reply.json.toArray())
        if (v.toMap().value(QStringLiteral("id")).toInteger() == id)
            return v.toMap();
    return {};
}

} // namespace tavrix::test
