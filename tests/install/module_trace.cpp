// Linked into every test that shows screens: when TAVRIX_MODULE_TRACE_DIR is set, the process writes the
// Qt plugin and QML module libraries it has loaded (from /proc/self/maps) to a file of its own there, as the
// application closes. runtime_packages.sh compares them with the packages the project installs and depends on.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

namespace {

void writeLoadedModules()
{
    const QString dir = qEnvironmentVariable("TAVRIX_MODULE_TRACE_DIR");
    if (dir.isEmpty())
        return;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return;
    QSet<QString> paths;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash < 0)
            continue;
        const QString path = QString::fromLocal8Bit(line.mid(slash));
        if (path.endsWith(QLatin1String(".so")) && (path.contains(QLatin1String("/qt6/qml/"))
                                                     || path.contains(QLatin1String("/qt6/plugins/"))))
            paths.insert(path);
    }
    QStringList sorted(paths.begin(), paths.end());
    sorted.sort();
    QDir().mkpath(dir);
    QFile out(QDir(dir).filePath(QStringLiteral("%1.%2.txt")
                                     .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName())
                                     .arg(QCoreApplication::applicationPid())));
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write((sorted.join(u'\n') + u'\n').toLocal8Bit());
}

// Post routines run while the application object is destroyed, before plugins are unloaded.
void installTrace()
{
    qAddPostRoutine(writeLoadedModules);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installTrace)
