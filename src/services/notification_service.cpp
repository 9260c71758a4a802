/*
 * Keeps one reminder per note id in memory, mirrors the schedule to the store and shows each
 * reminder as a desktop notification when it falls due. A single-shot timer is armed for the
 * earliest due time; when it fires, fireDue takes the due entries out, shows them and arms it
 * again. A second stored map links note ids to the platform ids of visible notifications, so the
 * notifier's callbacks can find the note. Whatever changes the schedule from outside calls
 * initialize first, because each write replaces the whole stored map and would otherwise lose
 * entries not yet loaded.
 */
#include "services/notification_service.h"

#include "cache/store.h"
#include "cache/store_bootstrap.h"
#include "l10n/app_strings.h"
#include "platform/desktop_notifier.h"

#include <QCborMap>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>

Q_LOGGING_CATEGORY(lcNotifications, "tavrix.notifications")

namespace tavrix {

namespace {
const QString kBoxName = QString::fromLatin1(NotificationService::kBox);
const QString kKey = QStringLiteral("scheduled");
const QString kShownKey = QStringLiteral("shown");
constexpr qint64 kMaxTimerMs = 24LL * 3600 * 1000;  // re-armed daily for far-away reminders
} // namespace

NotificationService &NotificationService::instance()
{
    // Allocated and never deleted, so its destructor does not run while other static objects are
    // being torn down at exit.
    static NotificationService *service =
        new NotificationService(std::make_unique<DBusDesktopNotifier>(), [] { return DateTime::nowUtc(); });
    return *service;
}

// Due times are compared with the clock passed in, never with the system time directly, so a
// caller can decide what "now" is.
NotificationService::NotificationService(std::unique_ptr<DesktopNotifier> notifier, std::function<DateTime()> clock,
                                         QObject *parent)
    : QObject(parent), m_notifier(std::move(notifier)), m_clock(std::move(clock)), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &NotificationService::fireDue);
    m_notifier->onActivated([this](quint32 id) { activated(id); });
    m_notifier->onClosed([this](quint32 id) { closed(id); });
}

// Defined here because the header only declares DesktopNotifier, and unique_ptr needs the complete
// type to delete it.
NotificationService::~NotificationService() = default;

QString NotificationService::reminderText(const QString &content)
{
    static const QRegularExpression fence(QStringLiteral("^\\s*(```|~~~)"));
    // Strips the marks at a line's start in the order they nest: headings and quotes, then a list
    // mark, then a checkbox. "> - [ ] buy milk" becomes "buy milk".
    static const QRegularExpression blockMarks(
        QStringLiteral("^\\s*(?:#{1,6}\\s+|>\\s?)*(?:(?:[-*+]|\\d+[.)])\\s+)?(?:\\[[ xX]\\]\\s+)?"));
    static const QRegularExpression rule(QStringLiteral("^\\s*([-*_])(\\s*\\1){2,}\\s*$"));
    static const QRegularExpression link(QStringLiteral("!?\\[([^\\]]*)\\]\\([^)]*\\)"));
    // The closing mark must equal the opening one, and both must touch the text, so "2 * 3 * 4" is
    // left alone. A single underscore is not matched, which keeps names such as a_b_c whole.
    static const QRegularExpression emphasis(QStringLiteral("(\\*{1,3}|_{2,3}|~~|`+)(?=\\S)(.+?)(?<=\\S)\\1"));
    QStringList words;
    // Starts at -1 because each line adds its size and one space, while the joined text has one
    // space fewer than that: lines of 10 and 20 give -1 + 11 + 21 = 31.
    qsizetype length = -1;
    // Line by line until the text is longer than is shown: the lines after it change nothing of it.
    for (qsizetype from = 0; from <= content.size() && length <= 50;) {
        qsizetype end = content.indexOf(u'\n', from);
        if (end < 0)
            end = content.size();
        QString line = content.mid(from, end - from);
        // Moved on before the continue below, which would otherwise read the same line for ever.
        from = end + 1;
        // Tested before the marks are removed: blockMarks would turn the rule "- - -" into "- -",
        // which no longer matches.
        if (fence.match(line).hasMatch() || rule.match(line).hasMatch())
            continue;
        line.remove(blockMarks);
        line.replace(link, QStringLiteral("\\1"));
        line.replace(emphasis, QStringLiteral("\\2"));
        line = line.simplified();
        if (!line.isEmpty()) {
            words << line;
            length += line.size() + 1;
        }
    }
    const QString text = words.join(u' ');
    return text.size() > 50 ? text.left(47) + QStringLiteral("...") : text;
}

void NotificationService::initialize()
{
    if (m_initialized)
        return;
    // Set before the work, not after it: fireDue below emits signals, and a receiver that
    // schedules or cancels a reminder comes back in here.
    m_initialized = true;
    StoreBootstrap::ensureInitialized();
    const QCborValue stored = Store::instance().read(kBoxName, kKey);
    if (stored.isMap()) {
        const QCborMap map = stored.toMap();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            const QCborMap entry = it.value().toMap();
            const auto due = DateTime::parse(entry.value(QStringLiteral("due")).toString());
            if (!it.key().isInteger() || !due)
                continue;  // a damaged entry is dropped at the next write
            m_scheduled.insert(it.key().toInteger(), {*due, entry.value(QStringLiteral("text")).toString(),
                                                 entry.value(QStringLiteral("title")).toString()});
        }
    }
    const QCborValue shown = Store::instance().read(kBoxName, kShownKey);
    if (shown.isMap()) {
        const QCborMap map = shown.toMap();
        // Platform ids have 32 bits and start at 1. A stored value outside that range is dropped,
        // since the cast would turn it into the id of some other notification.
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            if (it.key().isInteger() && it.value().isInteger() && it.value().toInteger() > 0
                && it.value().toInteger() <= std::numeric_limits<quint32>::max())
                m_shown.insert(it.key().toInteger(), quint32(it.value().toInteger()));
    }
    fireDue();
}

void NotificationService::scheduleReminder(qint64 noteId, const DateTime &dueDate, const QString &text,
                                           const QString &title)
{
    initialize();
    // A past date also leaves an earlier reminder of this note as it was. A date equal to now is
    // accepted and fires from the event loop at once.
    if (dueDate.isBefore(m_clock()))
        return;
    m_scheduled.insert(noteId, {dueDate, text, title});
    persist();
    arm();
}

void NotificationService::followNotes(const QList<NoteReminder> &notes)
{
    initialize();
    const DateTime now = m_clock();
    bool changed = false;
    for (const NoteReminder &n : notes) {
        // The iterator is read only before the remove or insert below, as changing the hash may
        // invalidate it.
        const auto it = m_scheduled.constFind(n.noteId);
        if (!n.due) {
            if (it != m_scheduled.constEnd()) {
                m_scheduled.remove(n.noteId);
                changed = true;
            }
            continue;
        }
        if (n.due->isBefore(now))
            continue;  // past: what was scheduled for it has been shown, or will be at once
        // Listings repeat the same notes again and again; skipping equal entries keeps changed
        // false, and so saves the store write and the re-arming.
        if (it != m_scheduled.constEnd() && it->due == *n.due && it->text == n.text && it->title == n.title)
            continue;
        m_scheduled.insert(n.noteId, {*n.due, n.text, n.title});
        changed = true;
    }
    if (!changed)
        return;
    persist();
    arm();
}

// Covers both stages of a reminder: it is taken off the schedule if still waiting, and its
// notification is closed if already visible.
void NotificationService::cancelReminder(qint64 noteId)
{
    initialize();
    const bool had = m_scheduled.remove(noteId) > 0;
    if (had)
        persist();
    if (m_shown.contains(noteId)) {
        // take() runs before close(), so a closed callback for this id finds no entry left to
        // handle.
        m_notifier->close(m_shown.take(noteId));
        persistShown();
    }
    arm();
    qCDebug(lcNotifications).noquote() << "[NotificationService] Cancelled reminder " + QString::number(noteId);
}

void NotificationService::persist()
{
    QCborMap map;
    for (auto it = m_scheduled.constBegin(); it != m_scheduled.constEnd(); ++it) {
        QCborMap entry;
        entry.insert(QStringLiteral("due"), it.value().due.toIso8601());
        entry.insert(QStringLiteral("text"), it.value().text);
        entry.insert(QStringLiteral("title"), it.value().title);
        map.insert(it.key(), entry);
    }
    Store::instance().write(kBoxName, kKey, map);
}

void NotificationService::persistShown()
{
    QCborMap map;
    for (auto it = m_shown.constBegin(); it != m_shown.constEnd(); ++it)
        map.insert(it.key(), qint64(it.value()));
    Store::instance().write(kBoxName, kShownKey, map);
}

void NotificationService::activated(quint32 platformId)
{
    initialize();
    // key() gives 0 when the platform id is not found, but 0 could also be a note's id; the test
    // below therefore looks the entry up again and compares.
    const qint64 noteId = m_shown.key(platformId, 0);
    if (!m_shown.contains(noteId) || m_shown.value(noteId) != platformId)
        return;  // another program's notification, or one already handled
    // Forgotten and stored before the signal, so a later close of the same notification has no
    // effect.
    m_shown.remove(noteId);
    persistShown();
    qCInfo(lcNotifications).noquote() << "[NotificationService] Reminder opened: " + QString::number(noteId);
    emit openRequested(noteId);
}

void NotificationService::closed(quint32 platformId)
{
    initialize();
    const qint64 noteId = m_shown.key(platformId, 0);
    if (m_shown.contains(noteId) && m_shown.value(noteId) == platformId) {
        m_shown.remove(noteId);
        persistShown();
    }
}

void NotificationService::arm()
{
    m_timer->stop();
    if (m_scheduled.isEmpty())
        return;
    qint64 next = std::numeric_limits<qint64>::max();
    for (const Scheduled &s : std::as_const(m_scheduled))
        next = std::min(next, s.due.microsecondsSinceEpoch());
    // Rounded up to whole milliseconds: 1,500 µs ahead gives 2 ms. Rounded down, the timer could
    // fire before the due time and fireDue would find nothing. Overdue times give 0.
    const qint64 waitMs = std::max<qint64>(0, (next - m_clock().microsecondsSinceEpoch() + 999) / 1000);
    // Capped before the cast, since a timer's int holds less than 25 days of milliseconds. A
    // reminder 30 days away wakes fireDue daily, which shows nothing and arms again.
    m_timer->start(int(std::min(waitMs, kMaxTimerMs)));
}

void NotificationService::fireDue()
{
    const DateTime now = m_clock();
    // The ids are gathered first, because taking entries out while iterating would invalidate the
    // iterator.
    QList<qint64> due;
    for (auto it = m_scheduled.constBegin(); it != m_scheduled.constEnd(); ++it)
        if (!it.value().due.isAfter(now))
            due.append(it.key());
    // The hash has no order, so reminders that fell due together are sorted to appear oldest
    // first.
    std::sort(due.begin(), due.end(), [this](qint64 a, qint64 b) {
        return m_scheduled.value(a).due.isBefore(m_scheduled.value(b).due);
    });
    for (qint64 id : due) {
        const Scheduled s = m_scheduled.take(id);
        // Shown once: removed from the schedule before it is shown.
        persist();
        if (!m_showing) {
            qCDebug(lcNotifications).noquote() << "[NotificationService] Notifications off, not shown: " + QString::number(id);
            continue;
        }
        // Only a notification that got a platform id is remembered for the callbacks;
        // reminderShown is emitted either way.
        if (const auto platformId = m_notifier->show(s.title.trimmed().isEmpty() ? S::of().untitled() : s.title,
                                                       s.text, S::of().openNote())) {
            m_shown.insert(id, *platformId);
            persistShown();
        }
        emit reminderShown(id, s.text);
    }
    arm();
}

} // namespace tavrix
