#include "RecoverySession.h"

#include "SafeFileWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>

namespace {

constexpr int kNameAttempts = 8;

// The process's number, and a random part for the rare process that reuses
// the number of one whose files are still there.
QString freshName()
{
    return QStringLiteral("%1-%2")
        .arg(QCoreApplication::applicationPid())
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

QString lockPath(const QString& folder, const QString& name)
{
    return QDir(folder).filePath(name + QStringLiteral(".lock"));
}

} // namespace

QString RecoverySession::defaultFolder()
{
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    const QString base =
        QDir::isAbsolutePath(state) ? state : QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(base + QStringLiteral("/Quenfar/recovery"));
}

RecoverySession::RecoverySession(const QString& folder) : folder_(folder), name_(freshName()) {}

RecoverySession::~RecoverySession()
{
    if (!lock_)
        return;
    QDir().rmdir(sessionFolder());
    lock_->unlock();
}

QString RecoverySession::sessionFolder() const
{
    return QDir(folder_).filePath(name_);
}

QString RecoverySession::pathOf(int key) const
{
    return QDir(sessionFolder()).filePath(QString::number(key) + RecoveryRecord::fileSuffix());
}

bool RecoverySession::open(QString* reason)
{
    if (lock_)
        return true;
    // The documents' contents: for the user's eyes only.
    if (!QDir().mkpath(folder_) ||
        !QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        *reason = QStringLiteral("cannot make the folder %1").arg(folder_);
        return false;
    }
    for (int attempt = 0; attempt < kNameAttempts; ++attempt, name_ = freshName()) {
        auto lock = std::make_unique<QLockFile>(lockPath(folder_, name_));
        // Held for as long as the process runs: only a dead owner makes it
        // stale, never its age.
        lock->setStaleLockTime(0);
        if (!lock->tryLock(0)) {
            if (lock->error() == QLockFile::LockFailedError)
                continue; // a name in use
            *reason = QStringLiteral("cannot lock %1").arg(lockPath(folder_, name_));
            return false;
        }
        // An earlier process of this number left its files: they are not
        // this session's.
        if (QFileInfo::exists(sessionFolder()))
            continue;
        // The lock exists before the folder: no other process sees a session
        // folder without its lock while this one makes it.
        if (!QDir(folder_).mkdir(name_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
            *reason = QStringLiteral("cannot make the folder %1").arg(sessionFolder());
            return false;
        }
        lock_ = std::move(lock);
        return true;
    }
    *reason = QStringLiteral("no free session name in %1").arg(folder_);
    return false;
}

bool RecoverySession::write(int key, const RecoveryRecord& record)
{
    QString reason;
    const std::optional<QByteArray> bytes = record.encode(&reason);
    if (!bytes || !open(&reason) || !SafeFileWriter::write(pathOf(key), *bytes, &reason)) {
        noteFailure(reason);
        return false;
    }
    failureNoted_ = false;
    return true;
}

bool RecoverySession::adopt(int key, const QString& path)
{
    QString reason;
    if (!open(&reason)) {
        noteFailure(reason);
        return false;
    }
    // One rename in the same file system: the file is in one folder or the
    // other, never in neither.
    if (std::rename(QFile::encodeName(path).constData(),
                    QFile::encodeName(pathOf(key)).constData()) != 0) {
        noteFailure(qt_error_string(errno));
        return false;
    }
    return true;
}

void RecoverySession::remove(int key)
{
    if (lock_)
        QFile::remove(pathOf(key));
}

void RecoverySession::noteFailure(const QString& reason)
{
    if (failureNoted_)
        return;
    failureNoted_ = true;
    qWarning("Quenfar: unsaved changes are not kept for recovery: %s", qUtf8Printable(reason));
}
