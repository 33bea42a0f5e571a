/*
 * Reads a store's files by key. The constructor resolves the folder once into a real path ending
 * in "/", and each read resolves its key's path and goes on only when the result begins with that
 * prefix. Metadata and chunks take the same route through readChunk, so the checks on place, kind
 * and size stand in one place. The members are set once and no method changes them afterwards; a
 * read works on its own locals and the caller's buffer.
 */
#include "ZarrStore.h"

#include "ZarrError.h"

#include <QFile>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString reason(int error)
{
    return qt_error_string(error);
}

// The path with every link resolved, or empty with errno set.
QByteArray resolved(const QByteArray& path)
{
    // With a null second argument realpath allocates the result by malloc, hence free as the
    // deleter.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.constData(), nullptr),
                                                     &std::free);
    return real ? QByteArray(real.get()) : QByteArray();
}

// Closes the descriptor on every way out of readChunk, including the throws after the open.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// One read may deliver fewer bytes than asked for, so the loop goes on from `done`. An end of file
// before `size` bytes is an error, as the caller would otherwise take leftover buffer content for
// data.
void readAll(int fd, char* out, std::size_t size, const QString& relative)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, out + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw ZarrError(
                QStringLiteral("“%1” could not be read: %2").arg(relative, reason(errno)));
        if (n == 0)
            throw ZarrError(QStringLiteral("“%1” became shorter while it was read").arg(relative));
        done += std::size_t(n);
    }
}

} // namespace

ZarrStore::ZarrStore(const QString& folder)
{
    const QByteArray real = resolved(QFile::encodeName(folder));
    struct stat status {};
    if (real.isEmpty() || ::stat(real.constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        throw ZarrError(QStringLiteral("“%1” is not a folder").arg(folder));
    folder_ = QFile::decodeName(real);
    // The slash ends the folder's name in the prefix test of readChunk: "/data/a/" does not match
    // "/data/ab/0", which "/data/a" would. The root folder already ends with it.
    folderBytes_ = real.endsWith('/') ? real : real + '/';
}

bool ZarrStore::contains(const QString& relative) const
{
    // lstat looks at the last link itself, so a link to nothing counts as existing here, and
    // readChunk then throws for it.
    struct stat status {};
    return ::lstat((folderBytes_ + QFile::encodeName(relative)).constData(), &status) == 0;
}

std::optional<QByteArray> ZarrStore::readMetadata(const QString& relative) const
{
    std::vector<char> buffer;
    std::size_t size = 0;
    if (!readChunk(relative, kMaxMetadataBytes, buffer, &size))
        return std::nullopt;
    return QByteArray(buffer.data(), qsizetype(size));
}

bool ZarrStore::readChunk(const QString& relative, std::size_t maxBytes, std::vector<char>& buffer,
                          std::size_t* size) const
{
    const QByteArray path = folderBytes_ + QFile::encodeName(relative);
    const QByteArray real = resolved(path);
    if (real.isEmpty()) {
        // Kept at once, since the lstat below may overwrite errno.
        const int error = errno;
        struct stat status {};
        // ENOENT comes both for a missing file and for a link whose target is missing. Only when
        // lstat finds no entry either is the chunk absent.
        if (error == ENOENT && ::lstat(path.constData(), &status) != 0)
            return false; // absent: the fill value stands in
        throw ZarrError(
            error == ENOENT
                ? QStringLiteral("“%1” is a link to nothing").arg(relative)
                : QStringLiteral("“%1” cannot be opened: %2").arg(relative, reason(error)));
    }
    if (!real.startsWith(folderBytes_))
        throw ZarrError(QStringLiteral("“%1” is a link to “%2”, outside the store")
                            .arg(relative, QFile::decodeName(real)));
    struct stat status {};
    if (::stat(real.constData(), &status) != 0)
        throw ZarrError(QStringLiteral("“%1” cannot be opened: %2").arg(relative, reason(errno)));
    if (!S_ISREG(status.st_mode))
        throw ZarrError(QStringLiteral("“%1” is not a regular file (a FIFO, device, socket or "
                                       "folder); it is not read")
                            .arg(relative));
    // The path is resolved, so a link found now was put there since.
    const Descriptor fd(::open(real.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0)
        throw ZarrError(QStringLiteral("“%1” cannot be opened: %2").arg(relative, reason(errno)));
    // Asked again of the open file, which may be another than the one stat saw; the size used
    // below comes from this answer too.
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
        throw ZarrError(QStringLiteral("“%1” is not a regular file; it is not read").arg(relative));
    // Checked before the buffer grows, so an oversized file costs no memory.
    if (std::uint64_t(status.st_size) > maxBytes)
        throw ZarrError(QStringLiteral("“%1” holds %2 bytes, more than any chunk of this array "
                                       "(%3) can be compressed to")
                            .arg(relative)
                            .arg(qint64(status.st_size))
                            .arg(maxBytes));
    *size = std::size_t(status.st_size);
    // After an 800-byte chunk a 500-byte one leaves the buffer at 800, so the valid length is
    // `*size`, not buffer.size().
    if (buffer.size() < *size)
        buffer.resize(*size);
    readAll(fd.get(), buffer.data(), *size, relative);
    return true;
}
