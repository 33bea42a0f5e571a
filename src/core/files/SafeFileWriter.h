#pragma once

#include <QByteArray>
#include <QString>

// Replaces a file's contents whole or not at all: the bytes go to a
// temporary file beside the target, which is renamed over it only when
// every write, the flush to the disk and the close succeeded. On any
// failure the old file is left as it was and the temporary file removed.
class SafeFileWriter {
public:
    // False with the system's reason in `error` (for instance "No space left
    // on device") when the file could not be written.
    static bool write(const QString& path, const QByteArray& bytes, QString* error);
};
