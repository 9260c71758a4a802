/*
 * Joins a lead-in with a failure's text, reads a file or throws the reason, and runs a task to its
 * end with failures logged.
 */
#include "ui/common/session_tasks.h"

#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace tavrix {

QString withLeadIn(const QString &leadIn, const std::exception_ptr &failure)
{
    return leadIn + QStringLiteral(": ") + failureText(failure);
}

QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), file.errorString()).toStdString());
    return file.readAll();
}

void launchDetached(QCoro::Task<> task, const QLoggingCategory &category, const char *prefix)
{
    // The lambda captures nothing because its closure is gone before the task ends; parameters
    // live on in the coroutine frame. The category and prefix are not copied, so both must outlive
    // the task.
    [](QCoro::Task<> t, const QLoggingCategory &cat, const char *lead) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
            qCWarning(cat).noquote() << lead << "Unhandled failure:" << failureText(std::current_exception());
        }
    }(std::move(task), category, prefix);
}

} // namespace tavrix
