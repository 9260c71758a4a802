#pragma once

#include <QString>
#include <QStringList>

namespace tavrix {

// Loads the bundled Plus Jakarta Sans faces (qrc:/assets/fonts) into the application font database and
// makes it the application font. Returns the family in use: "Plus Jakarta Sans", or the system font's
// family when no face could be loaded. Arabic, Japanese and Chinese glyphs come from the system's fallback
// fonts (Noto). Call once after the QGuiApplication exists.
QString loadAppFonts(const QStringList &files = {});

} // namespace tavrix
