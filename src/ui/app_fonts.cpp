#include "app_fonts.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAppFonts, "tavrix.ui.fonts")

namespace tavrix {

QString loadAppFonts(const QStringList &files)
{
    QStringList paths = files;
    if (paths.isEmpty()) {
        // The latin-ext faces first: for the same style the face registered last serves the common text.
        const QDir dir(QStringLiteral(":/assets/fonts"));
        const QStringList names = dir.entryList({QStringLiteral("*.woff2"), QStringLiteral("*.ttf")},
                                                QDir::Files, QDir::Name);
        for (const QString &name : names)
            paths << dir.filePath(name);
    }

    QString family;
    for (const QString &path : std::as_const(paths)) {
        const int id = QFontDatabase::addApplicationFont(path);
        if (id < 0) {
            qCWarning(lcAppFonts) << "could not load font" << path;
            continue;
        }
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (family.isEmpty() && !families.isEmpty())
            family = families.constFirst();
    }

    if (family.isEmpty()) {
        const QString system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
        qCWarning(lcAppFonts) << "bundled typeface unavailable, using the system font" << system;
        return system;
    }
    QFont font = QGuiApplication::font();
    font.setFamily(family);
    // The bundled faces split Latin and Latin Extended into two files of one family, and Qt reaches only
    // one of them per style: the rest (Turkish capitals such as İ and Ş) comes from a fallback, which
    // must be a sans-serif face as well, not fontconfig's default serif one.
    font.setStyleHint(QFont::SansSerif);
    QGuiApplication::setFont(font);
    return family;
}

} // namespace tavrix
