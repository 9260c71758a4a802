#pragma once

#include <QCborMap>
#include <QList>
#include <QRgb>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavrix {

struct NoteCategory
{
    QString id;
    QString name;
    QString icon = QStringLiteral("category");  // always one of iconNames()
    QRgb color = 0xFF22D3EE;                    // ARGB

    static NoteCategory fromJson(const QCborMap &json);  // throws RecordError on a non-text field
    QCborMap toJson() const;                              // id, name, icon, "#rrggbb"

    static const QList<NoteCategory> &defaults();
    static std::optional<NoteCategory> findById(const std::optional<QString> &id);

    // The icon table in its order; "category" is the fallback both ways.
    static const QStringList &iconNames();
    static QString iconFromName(const QString &name);  // case-insensitive
    // "0x" + hex is the ARGB value; otherwise '#' removed, "FF" put in front; FF22D3EE when unreadable.
    static QRgb parseColor(const QString &text);
    static QString colorToHex(QRgb color);               // "#rrggbb"

    bool operator==(const NoteCategory &) const = default;
};

struct NoteColorOption
{
    QString name;                 // Turkish label
    std::optional<QString> key;   // none: the default colour
    QRgb light;
    QRgb dark;
};

namespace NoteColors {
const QList<NoteColorOption> &options();
const NoteColorOption &getColorOption(const std::optional<QString> &key);
QRgb getColor(const std::optional<QString> &key, bool isDark);
} // namespace NoteColors

} // namespace tavrix
