/*
 * Turns note records into Note values and back, and makes changed copies of them. Reading takes
 * each field from the map by lookupBoth and hands it to a reader whose strictness depends on the
 * field: a bad id or creation date rejects the whole record, while an unreadable optional date is
 * dropped. Writing uses only the lower-case key form, so a record read with capital keys comes out
 * with the other form. Neither direction alters its source, and copyWith works on a copy too.
 */
#include "models/note.h"

#include "models/json_read.h"


namespace tavrix {

using namespace json;

Note Note::fromJson(const QCborMap &o)
{
    Note n;
    const auto id = lookupBoth(o, QStringLiteral("id"));
    // Reals pass as well and are cut toward zero, so 7.0 and 7.9 both give 7, but the text "7" is
    // rejected. Since absent and null also stop here, optInteger below has a value to dereference.
    if (!id || !(id->isInteger() || id->isDouble()))
        throw RecordError(RecordError::Kind::Format,
                          QStringLiteral("Note.id beklenmeyen tip: ") + (id ? textForm(*id) : QStringLiteral("null")));
    n.id = *optInteger(id, QStringLiteral("id"));

    const auto title = lookupBoth(o, QStringLiteral("title"));
    // Null is tested first because textForm would turn it into the word "null". Other types are
    // accepted as text: a title of 42 becomes "42".
    n.title = title && !title->isNull() ? textForm(*title) : QString();
    const auto content = lookupBoth(o, QStringLiteral("content"));
    n.content = content && !content->isNull() ? textForm(*content) : QString();

    const auto created = lookupBoth(o, QStringLiteral("createdAt"));
    if (!created || created->isNull())
        throw RecordError(RecordError::Kind::Format, QStringLiteral("Note tarih null"));
    // The error kind tells the cases apart: Format for an absent or null date, DateFormat for one
    // that does not parse.
    const auto createdAt = DateTime::parse(textForm(*created));
    if (!createdAt)
        throw RecordError(RecordError::Kind::DateFormat, QStringLiteral("Invalid date format: ") + textForm(*created));
    n.createdAt = *createdAt;

    // Unlike title, a number here is a type error.
    n.color = optText(lookupBoth(o, QStringLiteral("color")), QStringLiteral("color"));
    n.categoryId = optText(lookupBoth(o, QStringLiteral("categoryId")), QStringLiteral("categoryId"));
    n.isArchived = boolOr(lookupBoth(o, QStringLiteral("isArchived")), QStringLiteral("isArchived"), false);
    n.isTrashed = boolOr(lookupBoth(o, QStringLiteral("isTrashed")), QStringLiteral("isTrashed"), false);
    n.trashedAt = optDate(lookupBoth(o, QStringLiteral("trashedAt")));
    n.dueDate = optDate(lookupBoth(o, QStringLiteral("dueDate")));
    n.isReminderSet = boolOr(lookupBoth(o, QStringLiteral("isReminderSet")), QStringLiteral("isReminderSet"), false);
    n.isVoiceNote = boolOr(lookupBoth(o, QStringLiteral("isVoiceNote")), QStringLiteral("isVoiceNote"), false);
    n.audioPath = optText(lookupBoth(o, QStringLiteral("audioPath")), QStringLiteral("audioPath"));
    n.aiSummary = optText(lookupBoth(o, QStringLiteral("aiSummary")), QStringLiteral("aiSummary"));

    const auto images = lookupBoth(o, QStringLiteral("imagePaths"));
    // Absent or null leaves the field unset, while an empty list sets it to an empty list, which
    // toJson writes back.
    if (images && !images->isNull()) {
        if (!images->isArray())
            typeError(QStringLiteral("imagePaths"), QStringLiteral("List<dynamic>?"), *images);
        QStringList paths;
        const QCborArray arr = images->toArray();
        paths.reserve(arr.size());
        for (const QCborValue &v : arr)
            paths.append(textForm(v));
        n.imagePaths = paths;
    }
    n.deviceId = optText(lookupBoth(o, QStringLiteral("deviceId")), QStringLiteral("deviceId"));
    n.deviceName = optText(lookupBoth(o, QStringLiteral("deviceName")), QStringLiteral("deviceName"));
    return n;
}

QCborMap Note::toJson() const
{
    QCborMap o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("title"), title);
    // Rebuilds the full text, inflating it when it is held deflated.
    o.insert(QStringLiteral("content"), content.toString());
    o.insert(QStringLiteral("createdAt"), createdAt.toIso8601());
    if (color)
        o.insert(QStringLiteral("color"), *color);
    if (categoryId)
        o.insert(QStringLiteral("categoryId"), *categoryId);
    o.insert(QStringLiteral("isArchived"), isArchived);
    o.insert(QStringLiteral("isTrashed"), isTrashed);
    if (trashedAt)
        o.insert(QStringLiteral("trashedAt"), trashedAt->toIso8601());
    if (dueDate)
        o.insert(QStringLiteral("dueDate"), dueDate->toIso8601());
    o.insert(QStringLiteral("isReminderSet"), isReminderSet);
    o.insert(QStringLiteral("isVoiceNote"), isVoiceNote);
    if (audioPath)
        o.insert(QStringLiteral("audioPath"), *audioPath);
    if (aiSummary)
        o.insert(QStringLiteral("aiSummary"), *aiSummary);
    if (imagePaths)
        o.insert(QStringLiteral("imagePaths"), QCborArray::fromStringList(*imagePaths));
    if (deviceId)
        o.insert(QStringLiteral("deviceId"), *deviceId);
    if (deviceName)
        o.insert(QStringLiteral("deviceName"), *deviceName);
    return o;
}

Note Note::copyWith(const NoteChanges &c) const
{
    Note n = *this;
    if (c.id)
        n.id = *c.id;
    if (c.title)
        n.title = *c.title;
    if (c.content)
        n.content = *c.content;
    if (c.color)
        n.color = c.color;
    // The clear flag wins when a new category is given too.
    if (c.clearCategory)
        n.categoryId.reset();
    else if (c.categoryId)
        n.categoryId = c.categoryId;
    if (c.isArchived)
        n.isArchived = *c.isArchived;
    if (c.isTrashed)
        n.isTrashed = *c.isTrashed;
    // Changes only the date; isTrashed has to be changed separately.
    if (c.clearTrashedAt)
        n.trashedAt.reset();
    else if (c.trashedAt)
        n.trashedAt = c.trashedAt;
    if (c.dueDate)
        n.dueDate = c.dueDate;
    if (c.imagePaths)
        n.imagePaths = c.imagePaths;
    return n;
}

} // namespace tavrix
