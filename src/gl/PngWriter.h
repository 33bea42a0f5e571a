#pragma once

#include <QString>

class QImage;

// Writes an image as a PNG file through a temporary file that replaces the
// target only when complete: a failed write leaves an existing file as it
// was.
class PngWriter {
public:
    // False with a reason in `error` when the file cannot be written.
    static bool write(const QImage& image, const QString& path, QString* error);
};
