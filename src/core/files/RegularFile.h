#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Reading whole files that the program was handed: only regular files are
// opened (a FIFO would block the reader until someone writes, a device may
// never end), in one block of the file's size, and what went wrong is said
// in plain words.
class RegularFile {
public:
    // The file's bytes, or nothing with the reason in `reason` when given.
    static std::optional<QByteArray> read(const QString& path, QString* reason = nullptr);

    // Why `path` cannot be read as a regular file ("no such file", "is a
    // directory", "not a regular file", "permission denied"); empty when it
    // can be tried.
    static QString problem(const QString& path);

    static QString readError() { return QStringLiteral("read error"); }
};
