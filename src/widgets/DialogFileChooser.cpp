#include "DialogFileChooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>

std::optional<QString> DialogFileChooser::chooseVolumeFile()
{
    // A load shows the busy cursor; the dialog needs the ordinary one.
    QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    QString title = QObject::tr("Choose a Volume");
    QString folder = QDir::homePath();
    if (!missingPath_.isEmpty()) {
        title = QObject::tr("“%1” is missing: Choose a Volume").arg(missingPath_);
        const QFileInfo file(missingPath_);
        if (file.dir().exists())
            folder = file.absolutePath();
        missingPath_.clear();
    }
    const QString path = QFileDialog::getOpenFileName(
        parent_, title, folder,
        QObject::tr("Volumes (*.dat *.dat.bz2 *.nrrd *.nhdr *.nii *.nii.gz *.mha *.mhd *.tif "
                    "*.tiff *.mrc *.map *.dcm *.vtk);;All files (*)"));
    QGuiApplication::restoreOverrideCursor();
    if (path.isEmpty())
        return std::nullopt;
    return path;
}
