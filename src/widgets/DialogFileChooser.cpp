#include "DialogFileChooser.h"

#include <QDir>
#include <QFileDialog>

std::optional<QString> DialogFileChooser::chooseVolumeFile()
{
    const QString path = QFileDialog::getOpenFileName(
        parent_, QObject::tr("Choose a Volume"), QDir::homePath(),
        QObject::tr("Volumes (*.dat *.bz2)"));
    if (path.isEmpty())
        return std::nullopt;
    return path;
}
