/*
 * Creates and restricts files and folders with POSIX calls, asking for the mode at creation and
 * then setting it again, because the umask can take bits away from what was asked.
 */
#include "platform/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrix::PrivateFiles {

namespace {

bool setMode(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

} // namespace

bool makeDir(const QString &path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The missing folders, deepest first.
    QStringList missing;
    // Prepending puts parents before their children, the order mkdir needs: with only /a present,
    // /a/b/c gives /a/b, then /a/b/c.
    for (QString at = absolute; !QFileInfo::exists(at);) {
        missing.prepend(at);
        const QString parent = QFileInfo(at).path();
        if (parent == at)
            break;
        at = parent;
    }
    for (const QString &dir : std::as_const(missing)) {
        const QByteArray name = QFile::encodeName(dir);
        // Something that appeared since the walk is accepted here; the final isDir() rejects it if
        // it is not a folder.
        if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        setMode(dir, 0700);  // the umask may have taken bits away
    }
    return QFileInfo(absolute).isDir();
}

bool restrictDir(const QString &path)
{
    return QFileInfo(path).isDir() && setMode(path, 0700);
}

bool restrictFile(const QString &path)
{
    const QFileInfo info(path);
    // isFile() and chmod both follow links, so without the link test the mode of the target would
    // change.
    return info.isFile() && !info.isSymLink() && setMode(path, 0600);
}

bool createFile(const QString &path)
{
    // O_EXCL makes the existence test and the creation one step, and refuses a symbolic link at
    // the path too.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool ok = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return ok;
}

} // namespace tavrix::PrivateFiles
