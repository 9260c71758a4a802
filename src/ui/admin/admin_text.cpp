#include "ui/admin/admin_text.h"

#include "models/json_read.h"
#include "services/api_exception.h"
#include "state/note_search.h"

namespace tavrix::admin {

QList<AdminUserListItem> filterUsers(const QList<AdminUserListItem> &users, const QString &filter,
                                     const QString &search, QStringView language)
{
    const bool turkic = NoteSearch::foldsTurkic(language);
    const bool pendingOnly = filter == QLatin1String("PENDING");
    const bool approvedOnly = filter == QLatin1String("APPROVED");
    const QString needle = NoteSearch::fold(search, turkic);
    QList<AdminUserListItem> out;
    for (const AdminUserListItem &u : users) {
        if ((pendingOnly && u.isApproved) || (approvedOnly && !u.isApproved))
            continue;
        if (!needle.isEmpty() && !NoteSearch::fold(u.username, turkic).contains(needle)
            && !NoteSearch::fold(u.userNumber, turkic).contains(needle))
            continue;
        out.append(u);
    }
    return out;
}

QString avatarLetter(const QString &username)
{
    if (username.isEmpty())
        return QStringLiteral("?");
    // One whole character, also when it lies outside the basic plane.
    const qsizetype length = username.at(0).isHighSurrogate() && username.size() > 1 ? 2 : 1;
    // toUpper follows no locale, so "i" becomes "I", not the Turkish "İ"; the result can also
    // grow, as "ß" gives "SS".
    return username.left(length).toUpper();
}

QString userLine(const AdminUserListItem &user)
{
    return QStringLiteral("ID: ") + user.userNumber + QStringLiteral(" • Not: ") + QString::number(user.noteCount);
}

StatusLook statusLook(const QString &status)
{
    if (status == QLatin1String("flagged"))
        return {QStringLiteral("red"), QStringLiteral("Riskli"), QStringLiteral("red")};
    if (status == QLatin1String("reported"))
        return {QStringLiteral("orange"), QStringLiteral("Bildirildi"), QStringLiteral("orange")};
    if (status == QLatin1String("normal"))
        return {QStringLiteral("green"), QStringLiteral("Temiz"), QStringLiteral("orange")};
    return {QStringLiteral("green"), QStringLiteral("İnceleniyor"), QStringLiteral("orange")};
}

// The decimal sign is a point in every language: 12.34 gives "12.3" and 5 gives "5.0".
QString uptimeText(double hours) { return QString::number(hours, 'f', 1); }

QString deviceTitle(const QCborMap &entry)
{
    const QCborValue name = entry.value(QStringLiteral("deviceName"));
    // An absent key reads as undefined and a stored null as null, so both are tested.
    if (name.isUndefined() || name.isNull())
        return QStringLiteral("Bilinmeyen Cihaz");
    return json::textForm(name);
}

QString deviceSubtitle(const QCborMap &entry)
{
    return QStringLiteral("ID: ") + json::textForm(entry.value(QStringLiteral("deviceId"))) + QLatin1Char('\n')
        + QStringLiteral("Son kullanım: ") + json::textForm(entry.value(QStringLiteral("lastUsedAt")));
}

QString deviceId(const QCborMap &entry) { return json::textForm(entry.value(QStringLiteral("deviceId"))); }

QString failureText(std::exception_ptr failure)
{
    // The qualification is needed: inside this namespace the plain name finds the one-argument
    // function here, which hides the outer one.
    return tavrix::failureText(failure, QStringLiteral("bilinmeyen hata"));
}

} // namespace tavrix::admin
