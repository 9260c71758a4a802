/*
 * Builds the texts of one queued operation's card from the operation, the time and the string
 * table passed in. lines() puts the body together and takes two of its rows from the countdown and
 * timestamp helpers. No clock is read here, so a countdown moves only when the caller asks again
 * with a later time.
 */
#include "ui/sync/sync_op_card.h"

#include "state/notes_controller.h"

namespace tavrix::SyncOpCard {

namespace {

// Blank text counts as none. The trimming is for the test alone; callers print the text as it is.
bool hasText(const std::optional<QString> &text) { return text && !text->trimmed().isEmpty(); }

} // namespace

QString retryCountdown(const SyncOp &op, const DateTime &now, const S &s)
{
    // The wait is the queue's own back-off.
    if (op.attempts <= 0 || !op.lastAttemptAt)
        return {};
    // The back-off count is taken as seconds and scaled to microseconds: a count of 30 adds
    // 30,000,000.
    const qint64 dueUs = op.lastAttemptAt->microsecondsSinceEpoch() + qint64(NotesController::backoffDelay(op.attempts).count()) * 1'000'000;
    // Integer division cuts toward zero: 0.5 s left and 0.5 s past both give 0.
    const qint64 remaining = (dueUs - now.microsecondsSinceEpoch()) / 1'000'000;
    // The countdown disappears only once a full second has passed since the due time; until then
    // it reads 0.
    if (remaining < 0)
        return {};
    if (remaining < 60)
        return s.retryInSeconds(remaining);
    // Adding 59 rounds up: 60 s gives 1 minute, 61 s gives 2, and 120 s stays at 2.
    return s.retryInMinutes((remaining + 59) / 60);
}

QString enqueuedText(const DateTime &enqueuedAt)
{
    const DateTime::Fields f = enqueuedAt.toLocal().fields();
    return QStringLiteral("%1-%2-%3 %4:%5")
        .arg(f.year, 4, 10, QLatin1Char('0'))
        .arg(f.month, 2, 10, QLatin1Char('0'))
        .arg(f.day, 2, 10, QLatin1Char('0'))
        .arg(f.hour, 2, 10, QLatin1Char('0'))
        .arg(f.minute, 2, 10, QLatin1Char('0'));
}

QString heading(SyncOpType type, const S &s)
{
    switch (type) {
    case SyncOpType::create: return s.opCreate();
    case SyncOpType::update: return s.opUpdate();
    case SyncOpType::delete_: return s.opDelete();
    }
    // A value outside the enum ends here with an empty text.
    return {};
}

QString glyph(SyncOpType type)
{
    switch (type) {
    case SyncOpType::create: return QStringLiteral("add_circle_outline");
    case SyncOpType::update: return QStringLiteral("edit");
    case SyncOpType::delete_: return QStringLiteral("delete");
    }
    return {};
}

QStringList lines(const SyncOp &op, const DateTime &now, const S &s)
{
    const QString sep = QStringLiteral(": ");
    QStringList out;
    if (hasText(op.title))
        out << s.title() + sep + *op.title;
    // The local id and the queueing time are on every card; the other rows depend on the
    // operation.
    out << s.localIdLabel() + sep + QString::number(op.localId);
    if (op.serverId)
        out << s.serverIdLabel() + sep + QString::number(*op.serverId);
    out << s.enqueuedAtLabel() + sep + enqueuedText(op.enqueuedAt);
    if (op.attempts > 0)
        out << s.attemptsLabel() + sep + QString::number(op.attempts);
    if (const QString countdown = retryCountdown(op, now, s); !countdown.isEmpty())
        out << countdown;
    if (hasText(op.lastError))
        out << s.lastErrorLabel() + sep + *op.lastError;
    return out;
}

} // namespace tavrix::SyncOpCard
