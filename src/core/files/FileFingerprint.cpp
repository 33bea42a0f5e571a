#include "FileFingerprint.h"

#include "RegularFile.h"

#include <QCryptographicHash>
#include <QFileInfo>

FileFingerprint FileFingerprint::of(const QByteArray& bytes)
{
    return {bytes.size(), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256)};
}

bool FileFingerprint::changedAt(const QString& path) const
{
    // The bytes decide, not the modification time: a program that rewrites
    // the same bytes changes nothing the save would lose, and one that
    // writes twice within the file system's time resolution keeps the time.
    // The length first, so that a large file put there is not read.
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    if (!info.isFile() || info.size() != size_)
        return true;
    const std::optional<QByteArray> bytes = RegularFile::read(path);
    return !bytes || !(of(*bytes) == *this);
}
