#pragma once

#include "services/api_exception.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>

namespace tavrix {

// "<leadIn>: <failure text>".
QString withLeadIn(const QString &leadIn, const std::exception_ptr &failure);
// Reads a picked file whole; throws std::runtime_error naming the file and the reason.
QByteArray readWholeFile(const QString &path);
// Runs a task nobody waits for; a failure it lets out is logged under category as "<prefix> Unhandled
// failure: …".
void launchDetached(QCoro::Task<> task, const QLoggingCategory &category, const char *prefix);

} // namespace tavrix
