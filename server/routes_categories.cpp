/*
 * Lists, creates and deletes the note categories of the signed-in user. The handlers take the user
 * id from the session and not from the request's data, so r.session must be set before they are
 * called. categoryJson gives listing and creation the same shape of answer.
 */
#include "http_common.h"

#include "models/note_category.h"

namespace devserver {

using tavrix::NoteCategory;

static QCborMap categoryJson(const CategoryRow &c)
{
    return object({{QStringLiteral("id"), c.id},
                   {QStringLiteral("name"), c.name},
                   {QStringLiteral("icon"), c.icon},
                   {QStringLiteral("color"), c.color}});
}

HttpResponse NotesHttpServer::listCategories(const HttpRequest &r)
{
    QCborArray out;
    for (const CategoryRow &c : m_store.categories(r.session->userId))
        out.append(categoryJson(c));
    return jsonResponse(200, out);
}

HttpResponse NotesHttpServer::createCategory(const HttpRequest &r)
{
    const QCborMap body = jsonObject(r);
    // Trimmed before the check, so a name of spaces alone is refused.
    const QString name = text(body, "name").trimmed();
    if (name.isEmpty() || name.size() > 100)
        fail(400, QStringLiteral("invalid_field:name"));
    // A missing icon or colour gets a default. Both pass through NoteCategory, so its form is
    // stored and answered, not the client's text.
    const QString icon = NoteCategory::iconFromName(optionalText(body, "icon").value_or(QStringLiteral("category")));
    const QRgb color = NoteCategory::parseColor(optionalText(body, "color").value_or(QStringLiteral("#22D3EE")));
    const CategoryRow row{QStringLiteral("cat-") + QString::fromLatin1(randomToken(9)), name, icon,
                          NoteCategory::colorToHex(color)};
    if (!m_store.insertCategory(r.session->userId, row))
        fail(500, QStringLiteral("storage_failed"));
    return jsonResponse(201, categoryJson(row));
}

HttpResponse NotesHttpServer::deleteCategory(const HttpRequest &r, const QString &id)
{
    if (!m_store.deleteCategory(r.session->userId, id))
        fail(404, QStringLiteral("not_found"));
    return noContent();
}

} // namespace devserver
