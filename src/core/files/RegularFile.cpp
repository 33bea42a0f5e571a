/*
 * Vets a path before opening it, then fills one buffer of the file's size. In read() a single
 * text, empty while all goes well, carries the first failure past the remaining steps and decides
 * the result.
 */
#include "RegularFile.h"

#include <QFile>
#include <QFileInfo>

QString RegularFile::problem(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows symbolic links, so a dangling link ends here too.
    if (path.isEmpty() || !info.exists())
        return QStringLiteral("no such file");
    if (info.isDir())
        return QStringLiteral("is a directory");
    if (!info.isFile())
        return QStringLiteral("not a regular file");
    if (!info.isReadable())
        return QStringLiteral("permission denied");
    return QString();
}

std::optional<QByteArray> RegularFile::read(const QString& path, QString* reason)
{
    QString why = problem(path);
    QFile file(path);
    if (why.isEmpty() && !file.open(QIODevice::ReadOnly))
        why = file.error() == QFileDevice::PermissionsError ? QStringLiteral("permission denied")
                                                            : readError();
    // One block of the file's size: QIODevice::readAll grows its buffer to
    // twice that for a large file.
    const qint64 size = why.isEmpty() ? file.size() : 0;
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    // A read may return fewer bytes than asked, so each pass continues at `done`. Getting none
    // before the end, as when the file shrank meanwhile, is an error.
    for (qint64 done = 0; why.isEmpty() && done < size;) {
        const qint64 got = file.read(bytes.data() + done, size - done);
        if (got <= 0)
            why = readError();
        done += got;
    }
    if (!why.isEmpty()) {
        if (reason)
            *reason = why;
        return std::nullopt;
    }
    return bytes;
}
