#include "SafeFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Written with the system calls rather than QSaveFile: QSaveFile keeps small
// writes in a buffer and its commit() renames the file into place even when
// flushing that buffer failed, so a full disk left an empty file.

namespace {

constexpr int kMaxLinkDepth = 40;
constexpr int kNameAttempts = 100;

// The file a path names after following symbolic links, so that a link stays
// a link and its target gets the bytes; empty when the links loop.
QString resolvedTarget(const QString& path)
{
    QFileInfo info(path);
    for (int depth = 0; info.isSymLink(); ++depth) {
        if (depth == kMaxLinkDepth)
            return {};
        info.setFile(info.symLinkTarget());
    }
    return info.filePath();
}

// A new, empty file beside `target` with a name no one else uses; -1 with
// errno set when none could be made.
int createBeside(const QString& target, mode_t mode, QByteArray* name)
{
    const QFileInfo info(target);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QString suffix = QString::number(QRandomGenerator::global()->generate(), 36);
        *name = QFile::encodeName(
            info.dir().filePath(QLatin1Char('.') + info.fileName() + QLatin1Char('.') + suffix));
        const int fd = ::open(name->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, std::size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        left -= n;
    }
    return true;
}

// Gives the file the old one's mode, writes, flushes to the disk and closes;
// the descriptor is closed either way, errno tells the first failure.
bool writeAndClose(int fd, const QByteArray& bytes, const struct stat* existing)
{
    const bool ok = (!existing || ::fchmod(fd, existing->st_mode & 07777) == 0) &&
                    writeAll(fd, bytes) && ::fsync(fd) == 0;
    if (!ok) {
        const int reason = errno;
        ::close(fd);
        errno = reason;
        return false;
    }
    return ::close(fd) == 0;
}

bool fail(QString* error, int reason)
{
    *error = qt_error_string(reason);
    return false;
}

} // namespace

bool SafeFileWriter::write(const QString& path, const QByteArray& bytes, QString* error)
{
    const QString target = resolvedTarget(path);
    if (target.isEmpty())
        return fail(error, ELOOP);
    const QByteArray targetName = QFile::encodeName(target);
    struct stat existing {};
    const bool exists = ::stat(targetName.constData(), &existing) == 0;
    // A file the user may not change is not replaced either.
    if (exists && S_ISREG(existing.st_mode) && ::access(targetName.constData(), W_OK) != 0)
        return fail(error, errno);

    QByteArray temporary;
    const int fd = createBeside(target, 0666, &temporary);
    if (fd < 0)
        return fail(error, errno);
    if (!writeAndClose(fd, bytes, exists && S_ISREG(existing.st_mode) ? &existing : nullptr) ||
        std::rename(temporary.constData(), targetName.constData()) != 0) {
        const int reason = errno;
        ::unlink(temporary.constData());
        return fail(error, reason);
    }
    return true;
}
