#pragma once

#include "models/date_time.h"

#include <QCborMap>
#include <QList>
#include <QString>

namespace tavrix {

// Administration replies. Missing or null values take the defaults below; a value of the wrong type
// (text for a number, an unparsable date, a non-list "topUsers") throws RecordError.

struct TopUserItem
{
    QString username;
    qint64 noteCount = 0;

    static TopUserItem fromJson(const QCborMap &json);
    bool operator==(const TopUserItem &) const = default;
};

struct AdminStats
{
    qint64 totalUsers = 0;
    qint64 pendingUsers = 0;
    qint64 totalNotes = 0;
    qint64 archivedNotes = 0;
    qint64 todayActiveUsers = 0;
    double serverUptimeHours = 0.0;
    QList<TopUserItem> topUsers;

    static AdminStats fromJson(const QCborMap &json);
    bool operator==(const AdminStats &) const = default;
};

struct AdminUserListItem
{
    QString userNumber;
    QString username;
    QString deviceId;
    qint64 noteCount = 0;
    bool isApproved = false;
    DateTime createdAt;  // the current local time when missing

    static AdminUserListItem fromJson(const QCborMap &json);
    bool operator==(const AdminUserListItem &) const = default;
};

struct ModerationItem
{
    // Text forms of whatever the server sent.
    QString noteId;
    QString userNumber;
    QString username;
    QString title;
    QString contentPreview;
    DateTime createdAt;  // the current local time when missing
    QString status = QStringLiteral("normal");

    static ModerationItem fromJson(const QCborMap &json);
    bool operator==(const ModerationItem &) const = default;
};

} // namespace tavrix
