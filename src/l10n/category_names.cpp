/*
 * Translates the built-in category ids by comparing them exactly, case included, so "Work" is not
 * "work" and comes back as the given name, just as an empty or user-made id does.
 */
#include "l10n/category_names.h"

namespace tavrix {

QString localizedCategoryName(const S &s, const QString &id, const QString &name)
{
    if (id == u"personal") return s.catPersonal();
    if (id == u"work") return s.catWork();
    if (id == u"ideas") return s.catIdeas();
    if (id == u"todo") return s.catTodo();
    if (id == u"shopping") return s.catShopping();
    if (id == u"travel") return s.catTravel();
    if (id == u"health") return s.catHealth();
    if (id == u"study") return s.catStudy();
    if (id == u"voice") return s.catVoice();
    if (id == u"smart") return s.catSmart();
    if (id == u"history") return s.catHistory();
    return name;
}

} // namespace tavrix
