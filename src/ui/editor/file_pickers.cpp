#include "ui/editor/file_pickers.h"

#include <QDir>
#include <QFileInfo>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>

namespace tavrix {

QUrl FilePickers::picturesFolder()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return QUrl::fromLocalFile(pictures);
    return QUrl::fromLocalFile(QDir::homePath());
}

QObject *FilePickers::popupOf(QObject *dialog)
{
    // Qt Quick's dialog (QQuickFileDialogImpl) is a popup in the window's overlay that the FileDialog does not
    // hand out: the shown one with the dialog's name filters.
    auto *window = dialog ? qobject_cast<QQuickWindow *>(dialog->property("parentWindow").value<QWindow *>()) : nullptr;
    if (!window)
        return nullptr;
    const QVariant filters = dialog->property("nameFilters");
    for (QQuickItem *layer : window->contentItem()->childItems()) {
        if (!layer->inherits("QQuickOverlay"))
            continue;
        for (QQuickItem *item : layer->childItems()) {
            QObject *popup = item->parent();  // a popup's item is owned by its popup
            if (popup && popup->inherits("QQuickPopup") && popup->property("visible").toBool()
                && popup->property("nameFilters") == filters)
                return popup;
        }
    }
    return nullptr;
}

} // namespace tavrix
