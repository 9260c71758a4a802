/*
 * Answers QML's questions about how notes and categories look, keeping no state between calls.
 * Colours and grid sizes are passed on to NoteText, with an empty string first turned into an
 * absent value. Category and palette entries are copied out of the model's tables into maps or a
 * CategoryLook. Localized names are worked out at each call, so a list already handed out keeps
 * the names it was built with.
 */
#include "ui/notes/note_style.h"

#include "l10n/category_names.h"
#include "models/note_category.h"
#include "ui/notes/note_text.h"

namespace tavrix {

namespace {

std::optional<QString> optional(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

QVariantMap describe(const NoteCategory &c)
{
    // fromRgba keeps the alpha held in the number; the QColor constructor taking a QRgb would drop
    // it.
    return {
        {QStringLiteral("id"), c.id},
        {QStringLiteral("name"), c.name},
        {QStringLiteral("localizedName"), localizedCategoryName(S::of(), c.id, c.name)},
        {QStringLiteral("icon"), c.icon},
        {QStringLiteral("color"), QColor::fromRgba(c.color)},
    };
}

} // namespace

double NoteStyle::tileAspectRatio() const { return NoteText::tileAspectRatio; }

int NoteStyle::gridColumns(double windowWidth) const { return NoteText::gridColumns(windowWidth); }

QColor NoteStyle::accentColor(const QString &categoryId, const QColor &primary) const
{
    return NoteText::accentColor(optional(categoryId), primary);
}

QColor NoteStyle::background(const QString &colorKey, bool dark, const QColor &surfaceContainerHighest) const
{
    return NoteText::background(optional(colorKey), dark, surfaceContainerHighest);
}

CategoryLook NoteStyle::builtInCategory(const QString &categoryId) const
{
    const auto c = NoteCategory::findById(optional(categoryId));
    if (!c)
        return {};
    // Filled by position, so this order must match CategoryLook's fields: the first four are all
    // QString, and swapping two would still compile.
    return {c->id, c->name, localizedCategoryName(S::of(), c->id, c->name), c->icon, QColor::fromRgba(c->color)};
}

QVariantList NoteStyle::defaultCategories() const
{
    QVariantList out;
    for (const NoteCategory &c : NoteCategory::defaults())
        out.append(describe(c));
    return out;
}

QVariantList NoteStyle::colorOptions() const
{
    QVariantList out;
    // An absent key goes out as "", which background() turns back into an absent one.
    for (const NoteColorOption &o : NoteColors::options())
        out.append(QVariantMap{
            {QStringLiteral("key"), o.key.value_or(QString())},
            {QStringLiteral("name"), o.name},
            {QStringLiteral("light"), QColor::fromRgba(o.light)},
            {QStringLiteral("dark"), QColor::fromRgba(o.dark)},
        });
    return out;
}

QStringList NoteStyle::newCategoryIcons() const
{
    return {QStringLiteral("person"), QStringLiteral("work"), QStringLiteral("lightbulb"),
            QStringLiteral("shopping_cart"), QStringLiteral("flight"), QStringLiteral("favorite"),
            QStringLiteral("school"), QStringLiteral("star"), QStringLiteral("home")};
}

} // namespace tavrix
