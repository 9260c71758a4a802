#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace tavrix {

// What the editor's file pickers need beyond Qt Quick Dialogs' FileDialog: the folder a picker starts in,
// and the popup of the dialog Qt Quick draws itself when the platform has no native one (its style's
// background is drawn through a shader effect, which the software renderer leaves out).
class FilePickers : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The user's pictures folder, or the home folder when it does not exist.
    Q_INVOKABLE static QUrl picturesFolder();
    // The Qt Quick popup showing `dialog` (a FileDialog that has been opened); null for a native dialog.
    Q_INVOKABLE static QObject *popupOf(QObject *dialog);
};

} // namespace tavrix
