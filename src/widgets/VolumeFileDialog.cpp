#include "VolumeFileDialog.h"

#include "DicomMark.h"
#include "ImportFormats.h"

#include <QFileInfo>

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
