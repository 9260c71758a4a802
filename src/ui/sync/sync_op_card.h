#pragma once

#include "l10n/app_strings.h"
#include "models/date_time.h"
#include "models/sync_op.h"

#include <QString>
#include <QStringList>

namespace tavrix::SyncOpCard {

// "Retry in: ~Ns" under a minute, "Retry in: ~N min" (rounded up) from a minute on; empty when the
// operation was never tried or its wait is over. Whole seconds, cut toward zero.
QString retryCountdown(const SyncOp &op, const DateTime &now, const S &s);

// The time an operation was queued, in local time, as "2026-01-31 14:25".
QString enqueuedText(const DateTime &enqueuedAt);

// The card's heading and glyph by kind.
QString heading(SyncOpType type, const S &s);
QString glyph(SyncOpType type);

// The card's lines, each only when it has something to say: title, local id, server id, queueing time,
// attempts, countdown, last error.
QStringList lines(const SyncOp &op, const DateTime &now, const S &s);

} // namespace tavrix::SyncOpCard
