/*
 * Encodes the image into a byte array and passes it to SafeFileWriter only on success, so a failed
 * encoding leaves `path` untouched.
 */
#include "PngWriter.h"

#include "SafeFileWriter.h"

#include <QBuffer>
#include <QImage>

bool PngWriter::write(const QImage& image, const QString& path, QString* error)
{
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        *error = QStringLiteral("the image could not be encoded");
        return false;
    }
    return SafeFileWriter::write(path, png, error);
}
