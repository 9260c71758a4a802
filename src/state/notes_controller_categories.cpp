// The notes controller's categories (the server's) and the assistant's sorting of notes into them.
#include "state/notes_controller.h"

#include "models/json_read.h"
#include "models/record_error.h"
#include "services/api_service.h"
#include "services/attempt.h"
#include "state/notes_controller_support.h"

#include <QLoggingCategory>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcNotes)

namespace tavrix {

using namespace notes_support;

namespace {

// Category names compare trimmed and case-folded, the same in every locale ("Σημειώσεις" and "ΣΗΜΕΙΏΣΕΙΣ"
// are one name; "ılık" and "ILIK" are two).
QString foldedName(const QString &name) { return name.trimmed().toCaseFolded(); }

std::optional<NoteCategory> namedIn(const QList<NoteCategory> &list, const QString &folded)
{
    for (const NoteCategory &c : list)
        if (foldedName(c.name) == folded)
            return c;
    return std::nullopt;
}

QList<NoteCategory> categoriesFrom(const QCborArray &list)
{
    QList<NoteCategory> out;
    for (const QCborValue &v : list) {
        if (!v.isMap())
            json::typeError(QStringLiteral("category"), QStringLiteral("Map<String, dynamic>"), v);
        out.append(NoteCategory::fromJson(v.toMap()));
    }
    return out;
}

} // namespace

QCoro::Task<> NotesController::loadCategories()
{
    try {
        const QCborArray list = co_await m_api->getCategories();
        m_categories = categoriesFrom(list);
        notify();
    } catch (...) {
        // Categories stay as they were.
    }
}

QCoro::Task<> NotesController::addCategory(QString name, QString icon)
{
    finishHydration();  // a change waits for every cached note
    // A name already taken (ignoring case) is not created again: the category held here, else the server's,
    // is the one used.
    const QString folded = foldedName(name);
    if (!folded.isEmpty() && namedIn(m_categories, folded))
        co_return;
    std::exception_ptr error;
    try {
        const QCborArray listed = co_await m_api->getCategories();
        const QList<NoteCategory> before = categoriesFrom(listed);
        if (!folded.isEmpty() && namedIn(before, folded)) {
            m_categories = before;
            notify();
            co_return;
        }
        const NoteCategory draft{QString(), name, NoteCategory::iconFromName(icon), 0xFF18FFFF};
        const QCborMap body = draft.toJson();
        const QCborMap answer = co_await m_api->createCategory(body);
        const NoteCategory created = NoteCategory::fromJson(answer);
        co_await settleCreatedCategory(created, folded);
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        setError(failureOf(error).text);
}

QCoro::Task<> NotesController::settleCreatedCategory(NoteCategory created, QString folded)
{
    // Another device may have created the same name at the same time. The first of that name in the
    // server's list (its order of creation) is the one every device uses; ours goes when it is not that one.
    // Without the list, ours is used.
    const Attempt<QCborArray> listed = co_await attempt(m_api->getCategories());
    std::optional<QList<NoteCategory>> after;
    if (listed) {
        try {
            after = categoriesFrom(*listed.value);
        } catch (const RecordError &) {
        }
    }
    const std::optional<NoteCategory> first = after ? namedIn(*after, folded) : std::nullopt;
    if (first) {
        // The later ones of that name are going (each device removes its own): not shown meanwhile.
        after->removeIf([&](const NoteCategory &c) { return c.id != first->id && foldedName(c.name) == folded; });
        m_categories = *after;
        if (first->id != created.id) {
            const Attempt<void> deleted = co_await attempt(m_api->deleteCategory(created.id));
            if (!deleted)
                qCWarning(lcNotes).noquote() << "[Notes] A second category named" << created.name
                                             << "could not be removed:" << failureOf(deleted.failure).text;
        }
    } else {
        // No list to look in (or one without ours): ours is used.
        if (after)
            m_categories = *after;
        if (!std::any_of(m_categories.cbegin(), m_categories.cend(), [&](const NoteCategory &c) { return c.id == created.id; }))
            m_categories.append(created);
    }
    notify();
}

QCoro::Task<> NotesController::deleteCategory(QString id)
{
    finishHydration();  // a change waits for every cached note
    const Attempt<void> deleted = co_await attempt(m_api->deleteCategory(id));
    if (!deleted) {
        setError(failureOf(deleted.failure).text);
        co_return;
    }
    m_categories.removeIf([&](const NoteCategory &c) { return c.id == id; });
    notify();
}

QCoro::Task<> NotesController::autoCategorizeAll()
{
    finishHydration();  // a change waits for every cached note
    QList<Note> candidates;
    for (const Note &n : std::as_const(m_allNotes))
        if (!n.categoryId || *n.categoryId == QLatin1String("uncategorized"))
            candidates.append(n);
    if (candidates.isEmpty())
        co_return;
    QStringList names;
    for (const NoteCategory &c : std::as_const(m_categories))
        names.append(c.name);

    std::exception_ptr error;
    try {
        const QCborArray answer = co_await m_api->categorizeBatch(candidates, names);
        for (const QCborValue &item : answer) {
            const QCborMap entry = item.toMap();
            const QCborValue category = entry.value(QStringLiteral("category"));
            if (category.isNull() || category.isUndefined())
                continue;
            const QString wanted = json::textForm(category).toLower();
            std::optional<NoteCategory> chosen;
            for (const NoteCategory &c : std::as_const(m_categories)) {
                if (c.name.toLower() == wanted) {
                    chosen = c;
                    break;
                }
            }
            if (!chosen) {
                if (m_categories.isEmpty())
                    throw RecordError(RecordError::Kind::Format, QStringLiteral("Bad state: No element"));
                chosen = m_categories.first();
            }
            const QCborValue idValue = entry.value(QStringLiteral("id"));
            if (!idValue.isInteger() && !idValue.isDouble())
                continue;
            const auto note = noteById(idValue.isInteger() ? idValue.toInteger() : qint64(idValue.toDouble()));
            if (!note || (idValue.isDouble() && double(note->id) != idValue.toDouble()))
                continue;
            // Built before the await: a braced temporary must not live across a co_await that may throw
            // (GCC 12 destroys such temporaries twice).
            const Note sorted = note->copyWith({.categoryId = chosen->id});
            co_await updateNote(sorted);
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        setError(failureOf(error).text);
}

} // namespace tavrix
