#pragma once

#include "l10n/app_strings.h"

#include <QString>

namespace tavrix {

// A category's shown name: the translated name for a built-in id ("work", "ideas", ...), the given name
// for any other id.
QString localizedCategoryName(const S &s, const QString &id, const QString &name);

} // namespace tavrix
