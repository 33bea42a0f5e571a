#include "DialogFileChooser.h"

#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>

std::optional<QString> DialogFileChooser::chooseVolumeFile()
{
    // A load shows the busy cursor; the dialog needs the ordinary one.
    QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    const QString path =
        QFileDialog::getOpenFileName(parent_, QObject::tr("Choose a Volume"), QDir::homePath(),
                                     QObject::tr("Volumes (*.dat *.bz2)"));
    QGuiApplication::restoreOverrideCursor();
    if (path.isEmpty())
        return std::nullopt;
    return path;
}
