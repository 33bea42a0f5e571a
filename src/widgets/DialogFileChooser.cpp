#include "DialogFileChooser.h"

#include "RememberedState.h"
#include "VolumeFileDialog.h"

#include <QFileInfo>
#include <QGuiApplication>

std::optional<QString> DialogFileChooser::chooseVolumeFile()
{
    // A load shows the busy cursor; the dialog needs the ordinary one.
    QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    QString title = QObject::tr("Choose a Volume");
    QString folder = RememberedState::shared().startFolder(RememberedState::Folder::Volume);
    if (!missingPath_.isEmpty()) {
        title = QObject::tr("“%1” is missing: Choose a Volume").arg(missingPath_);
        const QFileInfo file(missingPath_);
        if (file.dir().exists())
            folder = file.absolutePath();
        missingPath_.clear();
    }
    VolumeFileDialog dialog(parent_, title, folder);
    const QString path = dialog.exec() == QDialog::Accepted ? dialog.chosenPath() : QString();
    QGuiApplication::restoreOverrideCursor();
    if (path.isEmpty())
        return std::nullopt;
    // A DICOM series' folder too counts as picked in the folder around it.
    RememberedState::shared().setLastFolder(RememberedState::Folder::Volume,
                                            QFileInfo(path).absolutePath());
    return path;
}
