#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace tavrix {

// The images of the note being edited: their addresses (the editor's list), the files chosen in the picker
// uploaded one after another (one that cannot be read is skipped), and removal.
class EditorImages
{
public:
    // Sends one file; its address, none when the server gave none.
    using Upload = std::function<QCoro::Task<std::optional<QString>>(QByteArray bytes, QString filename)>;

    // paths: the editor's list; wanted: whether the editor still takes addresses (asked after every upload,
    // before anything of this object is touched: the editor may be gone); changed: the list changed.
    EditorImages(QStringList &paths, std::function<bool()> wanted, std::function<void()> changed)
        : m_paths(paths), m_wanted(std::move(wanted)), m_changed(std::move(changed))
    {
    }

    // Uploads the files in order, each address added as it comes; throws the failure of an upload (the
    // addresses before it stay).
    QCoro::Task<> upload(QList<QUrl> files, Upload send);
    // False for an index out of the list.
    bool remove(int index);

private:
    QStringList &m_paths;
    std::function<bool()> m_wanted;
    std::function<void()> m_changed;
};

} // namespace tavrix
