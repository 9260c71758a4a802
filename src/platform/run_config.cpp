/*
 * Keeps the run's settings in process-wide variables and builds the data folder from them at each
 * call, so a path taken before setProfile() or setDataBaseDir() does not follow the change.
 */
#include "platform/run_config.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>

namespace tavrix {

namespace {
QString g_profile = QStringLiteral("default");
QString g_server;
QString g_dataDir;
}

QString RunConfig::profile() { return g_profile; }

void RunConfig::setProfile(const QString &name)
{
    // An invalid name is dropped silently and the earlier profile stays, which keeps path
    // separators out of dataDir().
    if (isValidProfileName(name))
        g_profile = name;
}

QString RunConfig::serverOverride() { return g_server; }
void RunConfig::setServerOverride(const QString &url) { g_server = url.trimmed(); }

QString RunConfig::dataDir()
{
    // The first non-empty base wins, from the explicit setting down to the home folder.
    QString base = g_dataDir;
    if (base.isEmpty())
        base = qEnvironmentVariable("TAVRIX_DATA_DIR");
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share/tavrix-notes");
    return QDir(base).filePath(QStringLiteral("profiles/") + g_profile);
}

void RunConfig::setDataBaseDir(const QString &dir) { g_dataDir = dir; }

bool RunConfig::isValidProfileName(const QString &name)
{
    // One character plus up to 63 more, so at most 64; the first class has no dot, so ".." fails
    // while "a.b" passes.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]{0,63}$"));
    return re.match(name).hasMatch();
}

} // namespace tavrix
