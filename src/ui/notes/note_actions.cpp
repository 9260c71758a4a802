/*
 * Passes the note screens' requests on to a NotesController held through a guarded pointer, and
 * turns its state into values QML can read. Without a controller the getters give zero, false or
 * empty values and the forwarded operations do nothing. Calls that return a task go through run,
 * which starts them without waiting and emits finished when they end; the query, the filter, the
 * pin and the favourite are direct calls with no such signal. The category counts are cached
 * behind a stale flag, raised by notesChanged and cleared by the next read.
 */
#include "ui/notes/note_actions.h"

#include "ui/common/controller_binding.h"
#include "l10n/category_names.h"
#include "state/notes_controller.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>
#include <QLoggingCategory>

#include <functional>

Q_LOGGING_CATEGORY(lcNoteActions, "tavrix.ui.notes")

namespace tavrix {

namespace {

// Awaits task, then tells owner (when it still exists); failures are the controller's to report.
QCoro::Task<> awaitThen(QCoro::Task<> task, QPointer<NoteActions> owner, QString operation,
                        std::function<void(NoteActions *, const QString &)> done)
{
    // Both handlers swallow the exception, so it can't leave the coroutine and the code after them
    // runs on success and failure alike.
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        qCDebug(lcNoteActions).noquote() << "[Notes]" << operation << "failed:" << e.what();
    } catch (...) {
        qCDebug(lcNoteActions).noquote() << "[Notes]" << operation << "failed";
    }
    // Checked only after the await, as the owner may be destroyed while the task is suspended;
    // then nobody is told.
    if (owner)
        done(owner, operation);
}

} // namespace

NoteActions::NoteActions(QObject *parent) : QObject(parent)
{
    // The localized names in categories() depend on the language, so QML has to read the
    // properties again.
    connect(S::notifier(), &StringsNotifier::languageChanged, this, &NoteActions::changed);
}

NotesController *NoteActions::controller() const { return m_controller; }
void NoteActions::setController(NotesController *controller)
{
    // On false nothing more happens: no second notesChanged connection is made and no signal goes
    // out.
    if (!followController(m_controller, controller, this, &NoteActions::changed))
        return;
    // Otherwise the counts cached from the previous controller would be served for the new one.
    m_countsStale = true;
    if (m_controller)
        connect(m_controller, &NotesController::notesChanged, this, [this](const NoteListChange &change) {
            // A change with neither `everything` nor ids leaves the cached counts as they are and
            // costs no recount.
            if (change.everything || !change.ids.isEmpty())
                m_countsStale = true;
        });
    emit controllerChanged();
    emit changed();
}

int NoteActions::activeCount() const { return m_controller ? int(m_controller->noteCount()) : 0; }
bool NoteActions::loading() const { return m_controller && m_controller->isLoading(); }
QString NoteActions::query() const { return m_controller ? m_controller->query() : QString(); }
QString NoteActions::categoryFilter() const { return m_controller ? m_controller->categoryFilterText() : QString(); }

QVariantMap NoteActions::categoryCounts() const
{
    if (!m_controller)
        return {};
    // The recount waits for a read, so several changes between two reads cost one.
    if (m_countsStale) {
        // insert alone would keep entries for categories that are no longer counted.
        m_categoryCounts.clear();
        const auto counts = m_controller->getCategoryCounts();
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            m_categoryCounts.insert(it.key(), it.value());
        m_countsStale = false;
    }
    return m_categoryCounts;
}

QVariantList NoteActions::categories() const
{
    QVariantList out;
    if (!m_controller)
        return out;
    // fromRgba keeps the colour's alpha, which the QColor constructor taking a QRgb drops.
    for (const NoteCategory &c : m_controller->categories())
        out.append(QVariantMap{
            {QStringLiteral("id"), c.id},
            {QStringLiteral("name"), c.name},
            {QStringLiteral("localizedName"), localizedCategoryName(S::of(), c.id, c.name)},
            {QStringLiteral("icon"), c.icon},
            {QStringLiteral("color"), QColor::fromRgba(c.color)},
        });
    return out;
}

// QML hands numbers over as doubles, which hold whole ids exactly up to 2^53.
bool NoteActions::isPinned(double id) const { return m_controller && m_controller->isPinned(qint64(id)); }
bool NoteActions::isFavorite(double id) const { return m_controller && m_controller->isFavorite(qint64(id)); }

void NoteActions::run(QCoro::Task<> task, const QString &operation)
{
    // A QCoro task starts at once and runs on after its Task object is gone, so the result can be
    // dropped here. `this` is turned into a QPointer and the name is passed by value, so neither
    // dangles later.
    awaitThen(std::move(task), this, operation,
              [](NoteActions *self, const QString &op) { emit self->finished(op); });
}

void NoteActions::setQuery(const QString &text)
{
    if (m_controller)
        m_controller->setQuery(text);
}

void NoteActions::setCategoryFilter(const QString &categoryId)
{
    if (m_controller)
        m_controller->setCategoryFilter(categoryId.isEmpty() ? std::nullopt : std::optional<QString>(categoryId));
}

void NoteActions::refresh()
{
    if (m_controller)
        run(m_controller->refresh(), QStringLiteral("refresh"));
}

void NoteActions::togglePin(double id)
{
    if (m_controller)
        m_controller->togglePin(qint64(id));
}

void NoteActions::toggleFavorite(double id)
{
    if (m_controller)
        m_controller->toggleFavorite(qint64(id));
}

void NoteActions::toggleArchive(double id)
{
    if (m_controller)
        run(m_controller->toggleArchive(qint64(id)), QStringLiteral("toggleArchive"));
}

void NoteActions::moveToTrash(double id)
{
    if (m_controller)
        run(m_controller->moveToTrash(qint64(id)), QStringLiteral("moveToTrash"));
}

void NoteActions::restoreFromTrash(double id)
{
    if (m_controller)
        run(m_controller->restoreFromTrash(qint64(id)), QStringLiteral("restoreFromTrash"));
}

void NoteActions::autoCategorizeAll()
{
    if (m_controller)
        run(m_controller->autoCategorizeAll(), QStringLiteral("autoCategorizeAll"));
}

void NoteActions::addCategory(const QString &name, const QString &icon)
{
    // An empty name is ignored, and no finished signal follows.
    if (m_controller && !name.isEmpty())
        run(m_controller->addCategory(name, icon), QStringLiteral("addCategory"));
}

void NoteActions::deleteCategory(const QString &id)
{
    if (m_controller)
        run(m_controller->deleteCategory(id), QStringLiteral("deleteCategory"));
}

QVariantMap NoteActions::readNoteFile(const QUrl &file)
{
    // A URL that is not a local file becomes an empty path, which the next check refuses.
    const QString path = file.isLocalFile() ? file.toLocalFile() : QString();
    const QFileInfo info(path);
    static const QStringList kinds{QStringLiteral("md"), QStringLiteral("markdown"), QStringLiteral("txt")};
    // Only the part after the last dot counts, in any case: "Plan.v2.MD" passes as "md",
    // "notes.md.zip" does not. A file of exactly the size limit is accepted.
    if (path.isEmpty() || !kinds.contains(info.suffix().toLower()) || !info.isFile()
        || info.size() > maxDroppedFileBytes)
        return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The file may have grown since its size was checked, so one byte over the limit is asked for:
    // getting it proves the file too large, without loading the rest.
    const QByteArray bytes = f.read(maxDroppedFileBytes + 1);
    if (bytes.size() > maxDroppedFileBytes)
        return {};
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding happens in this conversion to QString, so it has to come before hasError().
    QString content = utf8(bytes);
    if (utf8.hasError())
        return {};
    // A mark left at the start would keep the heading pattern from matching on the first line.
    if (content.startsWith(QChar(0xFEFF)))
        content.remove(0, 1);
    content.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The lazy group leaves closing signs to the trailing class: "## Plan ##" gives "Plan". "#tag"
    // is no heading, as a space or tab must follow the signs.
    static const QRegularExpression heading(QStringLiteral("^#{1,6}[ \\t]+(.+?)[ \\t#]*$"),
                                            QRegularExpression::MultilineOption);
    const auto match = heading.match(content);
    // The heading also stays in the content. Without one, "Plan.v2.md" gives the title "Plan.v2".
    QString title = match.hasMatch() ? match.captured(1).trimmed() : info.completeBaseName();
    return {{QStringLiteral("title"), title}, {QStringLiteral("content"), content}};
}

bool NoteActions::addNoteFromFile(const QUrl &file)
{
    const QVariantMap read = readNoteFile(file);
    // An accepted file gives both keys even when it is empty, so an empty map means refused.
    if (read.isEmpty()) {
        qCDebug(lcNoteActions).noquote() << "[Notes] Refused dropped file" << file.toString();
        return false;
    }
    // The result tells only whether the file was accepted, not whether a note was stored.
    if (!m_controller)
        return true;
    Note note;
    note.id = 0;
    note.title = read.value(QStringLiteral("title")).toString();
    note.content = read.value(QStringLiteral("content")).toString();
    note.createdAt = DateTime::nowLocal();
    // The lambda captures nothing because the coroutine can outlive it; parameters are kept in the
    // coroutine's own frame.
    auto add = [](QPointer<NotesController> controller, Note n) -> QCoro::Task<> {
        if (controller)
            co_await controller->addNote(std::move(n));
    };
    run(add(m_controller, std::move(note)), QStringLiteral("addNote"));
    return true;
}

} // namespace tavrix
