/*
 * Uploads picked files one at a time and keeps the resulting addresses in the editor's own list,
 * calling back after each change. The list is a reference into the editor, so upload asks whether
 * the editor still wants addresses before it touches the list again after a wait.
 */
#include "ui/editor/editor_images.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcEditor)

namespace tavrix {

QCoro::Task<> EditorImages::upload(QList<QUrl> files, Upload send)
{
    // Kept here: this object goes with the editor, perhaps while an upload is out.
    const std::function<bool()> wanted = m_wanted;
    for (const QUrl &file : files) {
        const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            qCDebug(lcEditor).noquote() << "[Editor] Skipped unreadable image" << path;
            continue;
        }
        const QByteArray bytes = f.readAll();
        const std::optional<QString> address = co_await send(bytes, QFileInfo(path).fileName());
        if (!wanted())
            co_return;
        // A file for which the server gave no address leaves no entry, and the loop goes on.
        if (address) {
            m_paths << *address;
            m_changed();
        }
    }
}

bool EditorImages::remove(int index)
{
    // With three images the indexes 0 to 2 are accepted; -1 and 3 change nothing and call nothing
    // back.
    if (index < 0 || index >= m_paths.size())
        return false;
    m_paths.removeAt(index);
    m_changed();
    return true;
}

} // namespace tavrix
