#pragma once

#include <QString>

class QImage;

// Writes an image as a PNG file. The image is encoded in memory first and
// the file replaced whole (SafeFileWriter): a failed write, a full disk
// included, leaves an existing file as it was.
class PngWriter {
public:
    // False with a reason in `error` when the file cannot be written.
    static bool write(const QImage& image, const QString& path, QString* error);
};
