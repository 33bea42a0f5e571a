#include "VolumeFileDialog.h"

#include "DicomMark.h"
#include "ImportFormats.h"
#include "RememberedState.h"

#include <QFileInfo>
#include <QGuiApplication>

VolumeFileDialog::VolumeFileDialog(QWidget* parent, const QString& title, const QString& folder)
    : QFileDialog(parent, title, folder, filter())
{
    setFileMode(QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);
    // Only Qt's own dialog lets a folder be the answer of an open-file
    // dialog.
    setOption(QFileDialog::DontUseNativeDialog);
}

QString VolumeFileDialog::filter()
{
    // Every name the importer claims, from its own list.
    return tr("Volumes (*.dat *.dat.bz2 %1);;All files (*)").arg(ImportFormats::dialogPatterns());
}

void VolumeFileDialog::accept()
{
    const QStringList files = selectedFiles();
    if (files.size() == 1 && QFileInfo(files.front()).isDir() &&
        DicomMark::inFolder(files.front())) {
        chosen_ = QFileInfo(files.front()).absoluteFilePath();
        QDialog::accept();
        return;
    }
    // A file is chosen; another folder is entered and the dialog stays.
    QFileDialog::accept();
    if (result() == QDialog::Accepted && !files.isEmpty())
        chosen_ = files.front();
}

std::optional<QString> VolumeFileDialog::askForVolume(QWidget* parent, const QString& missingPath)
{
    // A busy cursor may be up (a document opening); the dialog needs the
    // ordinary one.
    QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    QString title = tr("Choose a Volume");
    QString folder = RememberedState::shared().startFolder(RememberedState::Folder::Volume);
    if (!missingPath.isEmpty()) {
        title = tr("“%1” is missing: Choose a Volume").arg(missingPath);
        const QFileInfo file(missingPath);
        if (file.dir().exists())
            folder = file.absolutePath();
    }
    VolumeFileDialog dialog(parent, title, folder);
    const QString path = dialog.exec() == QDialog::Accepted ? dialog.chosenPath() : QString();
    QGuiApplication::restoreOverrideCursor();
    if (path.isEmpty())
        return std::nullopt;
    // A DICOM series' folder too counts as picked in the folder around it.
    RememberedState::shared().setLastFolder(RememberedState::Folder::Volume,
                                            QFileInfo(path).absolutePath());
    return path;
}
