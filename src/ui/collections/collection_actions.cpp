/*
 * Turns a page kind and a notes controller into a collection, a column count, a list of options
 * rows and a set of note operations. The controller is held weakly, so the operations test it
 * first and do nothing once it is gone. Pin and favourite toggles are plain calls; archive,
 * category and colour changes run as coroutines whose failures are only logged. Trashing,
 * restoring and permanent deletion each run a member coroutine that waits for the controller and
 * then emits a signal, provided this object still exists.
 */
#include "ui/collections/collection_actions.h"

#include "l10n/app_strings.h"
#include "state/notes_controller.h"

#include <QLoggingCategory>
#include <QVariantMap>

Q_LOGGING_CATEGORY(lcCollections, "tavrix.ui.collections")

namespace tavrix {

namespace {

// The defaults describe a plain row, so callers name only what differs. The map keys are the
// contract with whoever draws the sheet and must change together with it.
QVariantMap row(const char *action, const char *glyph, const QString &text, bool danger = false,
                bool dividerBefore = false, bool outlined = false)
{
    return {{QStringLiteral("action"), QString::fromLatin1(action)},
            {QStringLiteral("glyph"), QString::fromLatin1(glyph)},
            {QStringLiteral("text"), text},
            {QStringLiteral("danger"), danger},
            {QStringLiteral("dividerBefore"), dividerBefore},
            {QStringLiteral("outlined"), outlined}};
}

} // namespace

CollectionActions::CollectionActions(QObject *parent) : QObject(parent) {}

QObject *CollectionActions::controllerObject() const { return m_controller; }

void CollectionActions::setControllerObject(QObject *controller)
{
    // qobject_cast gives null for an object of another type, so assigning one clears the
    // controller.
    setController(qobject_cast<NotesController *>(controller));
}

void CollectionActions::setController(NotesController *controller)
{
    if (m_controller == controller)
        return;
    m_controller = controller;
    emit controllerChanged();
}

void CollectionActions::setKind(Kind kind)
{
    if (m_kind == kind)
        return;
    m_kind = kind;
    // The collection property has no signal of its own: it derives from the kind and relies on
    // this one.
    emit kindChanged();
}

NoteListModel::Collection CollectionActions::collection() const
{
    // There is no default label, so compilers can warn when a new Kind is not handled. The return
    // below serves only a value outside the enumerators.
    switch (m_kind) {
    case Archive: return NoteListModel::Archived;
    case Favorites: return NoteListModel::Favorites;
    case Trash: return NoteListModel::Trashed;
    }
    return NoteListModel::Archived;
}

int CollectionActions::columns(double windowWidth) const { return columns(m_kind, windowWidth); }

int CollectionActions::columns(Kind kind, double windowWidth)
{
    if (kind != Favorites)
        return 2;
    // The bounds are exclusive: 1200 gives 3 columns and 1201 gives 4, while 820 still gives 2.
    return windowWidth > 1200 ? 4 : windowWidth > 820 ? 3 : 2;
}

QVariantList CollectionActions::optionRows(double id) const
{
    // The rows are a snapshot: texts and glyphs reflect the language and note state of this call,
    // so ask again after a toggle.
    const S s = S::of();
    // Ids arrive as double, the number type of QML, and convert back exactly up to 2^53. Without a
    // controller both flags are false and the rows offer to add.
    const bool pinned = m_controller && m_controller->isPinned(qint64(id));
    const bool favorite = m_controller && m_controller->isFavorite(qint64(id));
    // The pin is drawn outlined (faint) on the row that unpins, filled on the one that pins.
    const QVariantMap pinRow = row("pin", "push_pin", pinned ? s.removePin() : s.addPin(), false, false, pinned);
    switch (m_kind) {
    case Archive:
        return {row("unarchive", "unarchive", s.archiveNote()),
                row("favorite", favorite ? "star" : "star_border",
                    favorite ? s.removeFromFavorites() : s.addToFavorites()),
                pinRow,
                row("category", "category", s.category()),
                row("color", "palette", s.selectColor()),
                row("edit", "edit", s.edit()),
                row("trash", "delete", s.moveToTrash(), true)};
    case Favorites:
        return {row("edit", "edit", s.edit()),
                pinRow,
                row("favorite", "star_border", s.removeFromFavorites()),
                row("unarchive", "archive", s.archiveNote()),
                row("category", "category", s.changeCategory()),
                row("color", "palette", s.changeColor()),
                row("trash", "delete", s.moveToTrash(), true, true)};
    case Trash:
        return {row("restore", "restore_from_trash", s.restore()),
                row("delete", "delete_forever", s.permanentlyDeleteConfirm(), true)};
    }
    return {};
}

QString CollectionActions::noteTitle(double id) const
{
    if (!m_controller)
        return {};
    const std::optional<Note> note = m_controller->noteById(qint64(id));
    // An unknown note and a note with an empty title give the same answer.
    return note ? note->title : QString();
}

QString CollectionActions::categoryOf(double id) const
{
    return m_controller ? m_controller->getNoteCategory(qint64(id)).value_or(QString()) : QString();
}

QString CollectionActions::colorOf(double id) const
{
    return m_controller ? m_controller->getNoteColor(qint64(id)).value_or(QString()) : QString();
}

void CollectionActions::togglePin(double id)
{
    if (m_controller)
        m_controller->togglePin(qint64(id));
}

void CollectionActions::toggleFavorite(double id)
{
    if (m_controller)
        m_controller->toggleFavorite(qint64(id));
}

namespace {

// Runs a controller change nobody waits for; its failures are the controller's to report.
QCoro::Task<> detached(QCoro::Task<> task, const char *what)
{
    // QCoro tasks start at once and go on after their Task object is dropped, so callers can
    // ignore the result. Without this catch an exception would stay in the dropped task and go
    // unnoticed. The pointer what must outlive the wait, which string literals do.
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        qCDebug(lcCollections).noquote() << "[Collections]" << what << "failed:" << e.what();
    }
}

} // namespace

void CollectionActions::toggleArchive(double id)
{
    if (m_controller)
        detached(m_controller->toggleArchive(qint64(id)), "toggleArchive");
}

void CollectionActions::setCategory(double id, const QString &categoryId)
{
    // The second arm spells out std::optional<QString> because std::nullopt and a bare QString
    // have no common type for the conditional.
    if (m_controller)
        detached(m_controller->setNoteCategory(qint64(id), categoryId.isEmpty() ? std::nullopt
                                                                                : std::optional<QString>(categoryId)),
                 "setNoteCategory");
}

void CollectionActions::setColor(double id, const QString &colorKey)
{
    // The palette's default has no key: the picker's empty answer changes nothing.
    if (m_controller && !colorKey.isEmpty())
        detached(m_controller->setNoteColor(qint64(id), colorKey), "setNoteColor");
}

void CollectionActions::moveToTrash(double id)
{
    // This is the only null check before the task, which uses m_controller directly. The task runs
    // up to its first suspension within this call, so the check still holds there.
    if (m_controller)
        moveToTrashTask(qint64(id));
}

void CollectionActions::restore(double id)
{
    if (m_controller)
        restoreTask(qint64(id));
}

void CollectionActions::permanentlyDelete(double id)
{
    if (m_controller)
        permanentlyDeleteTask(qint64(id));
}

QCoro::Task<> CollectionActions::moveToTrashTask(qint64 id)
{
    // This object can be destroyed during the wait below. The QPointer lives in the coroutine
    // frame and turns null then, so after co_await members are reached through self and not
    // through this.
    QPointer<CollectionActions> self(this);
    bool ok = false;
    try {
        // A thrown std::exception leaves ok false, so listeners see it exactly like a deletion the
        // controller answered with false.
        ok = co_await m_controller->deleteNote(id);
    } catch (const std::exception &e) {
        qCDebug(lcCollections).noquote() << "[Collections] deleteNote failed:" << e.what();
    }
    if (self)
        emit self->movedToTrash(ok, double(id));
}

QCoro::Task<> CollectionActions::restoreTask(qint64 id)
{
    QPointer<CollectionActions> self(this);
    try {
        co_await m_controller->restoreFromTrash(id);
    } catch (const std::exception &e) {
        qCDebug(lcCollections).noquote() << "[Collections] restoreFromTrash failed:" << e.what();
    }
    if (self)
        emit self->restored();
}

QCoro::Task<> CollectionActions::permanentlyDeleteTask(qint64 id)
{
    // Taken before the first suspension, while this object certainly exists.
    QPointer<CollectionActions> self(this);
    bool ok = false;
    try {
        ok = co_await m_controller->permanentlyDelete(id);
    } catch (const std::exception &e) {
        qCDebug(lcCollections).noquote() << "[Collections] permanentlyDelete failed:" << e.what();
    }
    if (self)
        emit self->permanentlyDeleted(ok);
}

} // namespace tavrix
