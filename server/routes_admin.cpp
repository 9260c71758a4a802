/*
 * Answers the administration requests: statistics, account approval and removal, device removal,
 * and a moderation list with note deletion. answerAdmin keeps a record of wrong keys per address
 * and then hands the request to dispatch, while admin checks the key again through requireAdmin
 * before it looks at the path. scheduleAdminGate runs the requests held for an address one at a
 * time, once that address's opening time has come. Both work on the same m_adminGates entry, so an
 * answer given in between can move the opening for the requests still held.
 */
#include "http_common.h"

#include "passwords.h"

#include <QRegularExpression>
#include <QTimer>

namespace devserver {

namespace {

// Judges a note by its text alone. A flagged word wins over the link count, and the link count
// over "normal".
QString moderationStatus(const QString &title, const QString &content)
{
    static const QStringList flaggedWords = {"spam", "scam", "casino", "viagra", "phishing", "hack",
                                             "dolandırıcılık", "kumar", "bahis"};
    // The space keeps the title's last word from joining the content's first, which would hide
    // both from the whole-word match below. The listed words are lower case, so the text must be
    // too.
    const QString all = (title + QLatin1Char(' ') + content).toLower();
    for (const QString &w : flaggedWords) {
        // A word counts only when no letter touches it on either side: "hack!" and "hack2" match,
        // "hackathon" does not. The words go into the pattern unescaped, so a new one must not
        // hold regular expression characters.
        const QRegularExpression re(QStringLiteral("(^|[^\\p{L}])") + w + QStringLiteral("([^\\p{L}]|$)"));
        if (re.match(all).hasMatch())
            return QStringLiteral("flagged");
    }
    if (all.count(QStringLiteral("http://")) + all.count(QStringLiteral("https://")) >= 3)
        return QStringLiteral("reported");
    return QStringLiteral("normal");
}

} // namespace

// The key gate: wrong keys from one address make its next requests wait.

bool NotesHttpServer::adminKeyMatches(const HttpRequest &r) const
{
    const QByteArray given = r.header("X-Admin-Key");
    // answerAdmin gets here without asking whether a key is configured, so an empty expected key
    // has to count as no match.
    const QByteArray expected = m_options.adminKey.toUtf8();
    // Compare hashes so the time taken says nothing about the key.
    return !given.isEmpty() && !expected.isEmpty()
        && passwords::constantTimeEquals(tokenHash(given), tokenHash(expected));
}

void NotesHttpServer::requireAdmin(const HttpRequest &r)
{
    // Tested first, so a server without a key answers 403 whatever the request carries; 401 means
    // that a key exists but was not given correctly.
    if (m_options.adminKey.isEmpty())
        fail(403, QStringLiteral("admin_disabled"));
    // A refused key is not told apart from a missing one.
    if (!adminKeyMatches(r))
        fail(401, QStringLiteral("unauthorized"));
}

// Doubles the base for each failure in a row: with a base of 250, failures 1, 2 and 3 give 250,
// 500 and 1000 ms, until the cap holds the result.
qint64 NotesHttpServer::adminRetryDelayMs(int failures) const
{
    const qint64 base = m_options.adminRetryDelayMs;
    if (base <= 0 || failures <= 0)
        return 0;
    // A configured base above the constant raises the cap, so the delay is never shorter than the
    // base.
    const qint64 cap = std::max<qint64>(base, kAdminRetryDelayCapMs);
    // The shift stops at 20 so that a long run of failures cannot overflow. The largest base
    // parseOptions accepts, 600000, still fits a qint64 after it.
    return std::min(cap, base << std::min(failures - 1, 20));
}

HttpResponse NotesHttpServer::answerAdmin(HttpRequest &r, const QString &peer)
{
    AdminGate &gate = m_adminGates[peer];
    // A right key clears the record. A request without a key neither counts as a failure nor
    // clears earlier ones.
    if (adminKeyMatches(r)) {
        gate.failures = 0;
        gate.openAtMs = 0;
    } else if (!r.header("X-Admin-Key").isEmpty()) {
        // Each wrong key in a row makes the next check from this address wait longer.
        ++gate.failures;
        // Has to follow the increment, as the delay is worked out from the new count.
        gate.openAtMs = nowMs() + adminRetryDelayMs(gate.failures);
    }
    // The request is dispatched whatever its key was; refusing it is left to requireAdmin.
    return dispatch(r);
}

// Keeps at most one timer armed per address, and arms it again after each firing until no request
// waits there.
void NotesHttpServer::scheduleAdminGate(const QString &peer)
{
    AdminGate &gate = m_adminGates[peer];
    if (gate.timerArmed || gate.waiting.isEmpty())
        return;
    gate.timerArmed = true;
    // The opening may already be past, hence the floor of 0. peer is captured by value because the
    // callback runs after this call has returned, and passing this as context drops the callback
    // if the server object is destroyed first.
    QTimer::singleShot(std::max<qint64>(0, gate.openAtMs - nowMs()), this, [this, peer] {
        AdminGate &g = m_adminGates[peer];
        // Cleared before the call at the end, which would otherwise return at once and leave the
        // rest of the queue waiting.
        g.timerArmed = false;
        // One held request at a time: its answer may move the gate's opening again.
        if (!g.waiting.isEmpty() && nowMs() >= g.openAtMs) {
            const std::function<void()> next = g.waiting.takeFirst();
            next();
        }
        // Also reached when the timer fired early or the opening moved meanwhile. Nothing was run
        // then, and a new timer waits out the remainder.
        scheduleAdminGate(peer);
    });
}

HttpResponse NotesHttpServer::admin(const HttpRequest &r)
{
    const QStringList &s = r.segments;
    const QByteArray &m = r.method;
    // Comes before the path checks, so without the key an unknown path looks the same as a known
    // one.
    requireAdmin(r);
    if (s.size() == 2 && s[1] == QLatin1String("stats") && m == "GET") {
        // Midnight in the server's local time zone, in ms since the epoch to compare with
        // last_seen_ms.
        const qint64 dayStart = QDateTime(QDate::currentDate(), QTime(0, 0)).toMSecsSinceEpoch();
        QCborMap stats;
        stats.insert(QStringLiteral("totalUsers"), m_store.scalar(QStringLiteral("SELECT COUNT(*) FROM users")));
        stats.insert(QStringLiteral("pendingUsers"),
                     m_store.scalar(QStringLiteral("SELECT COUNT(*) FROM users WHERE approved = 0")));
        stats.insert(QStringLiteral("totalNotes"), m_store.scalar(QStringLiteral("SELECT COUNT(*) FROM notes")));
        stats.insert(QStringLiteral("archivedNotes"),
                     m_store.scalar(QStringLiteral("SELECT COUNT(*) FROM notes WHERE archived = 1")));
        stats.insert(QStringLiteral("todayActiveUsers"),
                     m_store.scalar(QStringLiteral("SELECT COUNT(DISTINCT user_id) FROM devices WHERE last_seen_ms >= ?"),
                                    {dayStart}));
        stats.insert(QStringLiteral("serverUptimeHours"), double(m_uptime.elapsed()) / 3600000.0);
        QList<QPair<int, UserRow>> ranked;
        for (const UserRow &u : m_store.users())
            ranked.append({m_store.noteCount(u.id), u});
        // Stable, so users with equal note counts keep the order in which the store lists them.
        std::stable_sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        QCborArray top;
        for (int i = 0; i < ranked.size() && i < 5; ++i) {
            QCborMap t;
            t.insert(QStringLiteral("username"), ranked.at(i).second.username);
            t.insert(QStringLiteral("noteCount"), ranked.at(i).first);
            top.append(t);
        }
        stats.insert(QStringLiteral("topUsers"), top);
        return jsonResponse(200, stats);
    }
    if (s.size() == 2 && s[1] == QLatin1String("users") && m == "GET") {
        QCborArray out;
        for (const UserRow &u : m_store.users()) {
            const QList<DeviceRow> devices = m_store.devices(u.id);
            // The last device listed stands for the account; with none listed, firstDeviceId from
            // the user row fills in.
            out.append(object({{QStringLiteral("userNumber"), u.userNumber},
                               {QStringLiteral("username"), u.username},
                               {QStringLiteral("deviceId"), devices.isEmpty() ? u.firstDeviceId : devices.last().deviceId},
                               {QStringLiteral("noteCount"), m_store.noteCount(u.id)},
                               {QStringLiteral("isApproved"), u.approved},
                               {QStringLiteral("createdAt"), u.createdAt},
                               {QStringLiteral("deviceCount"), qint64(devices.size())}}));
        }
        return jsonResponse(200, out);
    }
    if (s.size() == 3 && s[1] == QLatin1String("users")
        && (s[2] == QLatin1String("approve") || s[2] == QLatin1String("delete"))) {
        if (m != "POST")
            return errorResponse(405, QStringLiteral("method_not_allowed"));
        const QCborMap body = jsonObject(r);
        const QCborValue number = body.value(QStringLiteral("userNumber"));
        // The number may come as text or as an integer; textForm gives the lookup one form for
        // both.
        if (!number.isString() && !number.isInteger())
            fail(400, QStringLiteral("missing_field:userNumber"));
        const std::optional<UserRow> user = m_store.userByNumber(json::textForm(number));
        if (!user)
            fail(404, QStringLiteral("not_found"));
        if (s[2] == QLatin1String("approve")) {
            m_store.setApproved(user->id, true);
        } else {
            // user is a local copy, so its id and number can still be used once the row is
            // deleted.
            m_store.deleteUser(user->id);
            m_hub->dropUser(user->id);
        }
        return jsonResponse(200, QCborMap{{QStringLiteral("userNumber"), user->userNumber}});
    }
    if (s.size() >= 4 && s[1] == QLatin1String("users") && s[3] == QLatin1String("devices")) {
        const std::optional<UserRow> user = m_store.userByNumber(s[2]);
        if (!user)
            fail(404, QStringLiteral("not_found"));
        if (s.size() == 4 && m == "GET") {
            QCborArray out;
            for (const DeviceRow &d : m_store.devices(user->id))
                out.append(deviceJson(d));
            return jsonResponse(200, out);
        }
        if (s.size() == 5 && m == "DELETE") {
            // The returned hash is what the hub needs to drop the device's token. No hash gives
            // 404.
            const std::optional<QByteArray> hash = m_store.deleteDevice(user->id, s[4]);
            if (!hash)
                fail(404, QStringLiteral("not_found"));
            m_hub->dropToken(*hash);
            return noContent();
        }
    }
    if (s.size() == 2 && s[1] == QLatin1String("moderation") && m == "GET") {
        // Built once, so the loop over up to 500 notes needs no user query per note.
        QHash<qint64, UserRow> owners;
        for (const UserRow &u : m_store.users())
            owners.insert(u.id, u);
        QList<QCborMap> items[4];
        for (const NoteRow &n : m_store.recentNotes(500)) {
            QString status = moderationStatus(n.title, n.content);
            // Notes of an account still waiting for approval are under review.
            if (status == QLatin1String("normal") && !owners.value(n.userId).approved)
                status = QStringLiteral("pending");
            // Line breaks and runs of spaces become single spaces before the cut, so they do not
            // use up the 140 characters. A shortened preview is 143 long with its dots.
            QString preview = n.content.simplified();
            if (preview.size() > 140)
                preview = preview.left(140) + QStringLiteral("...");
            const QCborMap item = object({{QStringLiteral("noteId"), QString::number(n.id)},
                                          {QStringLiteral("userNumber"), owners.value(n.userId).userNumber},
                                          {QStringLiteral("username"), owners.value(n.userId).username},
                                          {QStringLiteral("title"), n.title},
                                          {QStringLiteral("contentPreview"), preview},
                                          {QStringLiteral("createdAt"), n.createdAt},
                                          {QStringLiteral("status"), status}});
            // Index 0 is flagged, 1 reported, 2 pending and 3 normal, which sets the order of the
            // reply. Within a group the store's order stays.
            items[status == QLatin1String("flagged") ? 0 : status == QLatin1String("reported") ? 1
                  : status == QLatin1String("pending")                                  ? 2 : 3].append(item);
        }
        QCborArray out;
        for (const auto &list : items)
            for (const QCborMap &item : list)
                out.append(item);
        return jsonResponse(200, out);
    }
    if (s.size() == 3 && s[1] == QLatin1String("notes") && m == "DELETE") {
        const std::optional<qint64> id = parseId(s[2]);
        // Looked up without an owner, since the request names only the note. The row then supplies
        // the owner that deleteNote asks for.
        const std::optional<NoteRow> note = id ? m_store.noteAny(*id) : std::nullopt;
        if (!note || !m_store.deleteNote(note->userId, note->id))
            fail(404, QStringLiteral("not_found"));
        m_hub->noteDeleted(note->userId, QString(), note->id);
        return noContent();
    }
    fail(404, QStringLiteral("not_found"));
}

} // namespace devserver
