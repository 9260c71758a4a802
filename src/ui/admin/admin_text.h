#pragma once

#include "models/admin_records.h"

#include <QCborMap>
#include <QList>
#include <QString>

#include <exception>

namespace tavrix::admin {

// The administration view's texts are fixed Turkish texts (not localized).

// The accounts a users screen shows: filter "PENDING" keeps the unapproved ones, "APPROVED" the approved
// ones, anything else all; then, when the search is not empty, those whose user name or user number
// contains it, both lower-cased as the notes search does in `language` (Turkish İ/i, I/ı). Server order is
// kept.
QList<AdminUserListItem> filterUsers(const QList<AdminUserListItem> &users, const QString &filter,
                                     const QString &search, QStringView language = u"en");

// The avatar's letter: the user name's first character in upper case; "?" for an empty name.
QString avatarLetter(const QString &username);

// "ID: <userNumber> • Not: <noteCount>"
QString userLine(const AdminUserListItem &user);

// How a moderation status is drawn: the card's accent, the dialog's label and its colour. Accents and
// colours are names of the view's palette ("red", "orange", "green").
struct StatusLook
{
    QString accent;
    QString label;
    QString labelColor;
    bool operator==(const StatusLook &) const = default;
};
StatusLook statusLook(const QString &status);

// Hours with exactly one decimal digit ("12.3", "0.0").
QString uptimeText(double hours);

// A device entry of the devices dialog: "deviceName", or "Bilinmeyen Cihaz" when it is missing or null.
QString deviceTitle(const QCborMap &entry);
// "ID: <deviceId>\nSon kullanım: <lastUsedAt>", each value's text form as received (missing: "null").
QString deviceSubtitle(const QCborMap &entry);
// The text form of the entry's "deviceId" (the id the remove request carries).
QString deviceId(const QCborMap &entry);

// A failure as the notices show it: an ApiException by its text form, anything else by its message.
QString failureText(std::exception_ptr failure);

} // namespace tavrix::admin
