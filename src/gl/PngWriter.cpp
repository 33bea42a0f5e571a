#include "PngWriter.h"

#include <QImage>
#include <QSaveFile>

bool PngWriter::write(const QImage& image, const QString& path, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    if (!image.save(&file, "PNG")) {
        file.cancelWriting();
        *error = file.error() != QFileDevice::NoError ? file.errorString()
                                                      : QStringLiteral("the image could not be encoded");
        return false;
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}
