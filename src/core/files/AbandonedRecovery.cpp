/*
 * Collects the recovery files of sessions that no running process holds. The constructor takes
 * each session's lock before reading its files into entries_, and keeps the lock in claims_ until
 * the destructor releases it, so the entries stay reserved for as long as the object lives.
 */
#include "AbandonedRecovery.h"

#include "RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <algorithm>

namespace {

// Numbers as numbers: 2 before 10.
bool madeEarlier(const QFileInfo& a, const QFileInfo& b)
{
    // A name that is not a number converts to 0 and sorts as 0 does.
    return a.completeBaseName().toLongLong() < b.completeBaseName().toLongLong();
}

std::optional<RecoveryRecord> readRecord(const QFileInfo& file, QString* reason)
{
    // Tested before the read, so that an oversized file is never loaded into memory.
    if (file.size() > AbandonedRecovery::kMaxFileSize) {
        *reason = QStringLiteral("larger than any document (%1 bytes)").arg(file.size());
        return std::nullopt;
    }
    const std::optional<QByteArray> bytes = RegularFile::read(file.filePath(), reason);
    return bytes ? RecoveryRecord::decode(*bytes, reason) : std::nullopt;
}

} // namespace

AbandonedRecovery::AbandonedRecovery(const QString& folder, const QString& ownSession)
{
    const QDir dir(folder);
    // QDir::Time lists the newest first; Reversed turns that round, and entries_ keeps the order.
    const QFileInfoList sessions = dir.entryInfoList(
        QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Time | QDir::Reversed);
    for (const QFileInfo& session : sessions) {
        if (session.fileName() == ownSession)
            continue;
        auto lock =
            std::make_unique<QLockFile>(dir.filePath(session.fileName() + QStringLiteral(".lock")));
        // Zero turns off expiry by age. With QLockFile's default of 30 seconds, the lock of a
        // process still running could be taken over.
        lock->setStaleLockTime(0);
        // Held by a running process, or not ours to take.
        if (!lock->tryLock(0))
            continue;
        readSession(session.filePath());
        // Kept even when no file was readable, so that release still tidies the folder.
        claims_.push_back({session.filePath(), std::move(lock)});
    }
}

AbandonedRecovery::~AbandonedRecovery()
{
    for (const Claim& claim : claims_)
        release(claim);
}

void AbandonedRecovery::readSession(const QString& folder)
{
    QFileInfoList files = QDir(folder).entryInfoList(
        {QLatin1Char('*') + RecoveryRecord::fileSuffix()}, QDir::Files | QDir::NoSymLinks);
    std::sort(files.begin(), files.end(), madeEarlier);
    for (const QFileInfo& file : files) {
        QString reason;
        if (std::optional<RecoveryRecord> record = readRecord(file, &reason))
            entries_.push_back({file.filePath(), std::move(*record)});
        else
            qWarning("Quenfar: skipped the damaged recovery file %s (kept there): %s",
                     qUtf8Printable(file.filePath()), qUtf8Printable(reason));
    }
}

void AbandonedRecovery::release(const Claim& claim)
{
    // What a write cut short by the crash left (SafeFileWriter's temporary
    // files) is of no use to anyone.
    const QDir dir(claim.folder);
    for (const QString& name :
         dir.entryList({QStringLiteral(".*") + RecoveryRecord::fileSuffix() + QStringLiteral(".*")},
                       QDir::Files | QDir::Hidden))
        QFile::remove(dir.filePath(name));
    // Removes only an empty folder, so recovery files still inside keep it. Done before the
    // unlock, while no other process can claim the session.
    QDir().rmdir(claim.folder);
    claim.lock->unlock();
}
