#pragma once

#include "RecoveryRecord.h"

#include <QString>
#include <memory>

class QLockFile;

// This process's recovery files: one per edited document, in a folder of the
// process's own under the recovery folder, beside a lock (QLockFile) that
// the process holds while it runs:
//   <folder>/<session>.lock          the lock, taken before the folder is made
//   <folder>/<session>/<key>.quenfar-recovery
// Another Quenfar leaves a folder alone while its lock is held; once the
// process is gone (a crash, a kill) the lock is stale and the files are
// offered at the next start (AbandonedRecovery). Nothing is made before the
// first write, so a process that edits nothing leaves nothing behind.
// Failures are noted on standard error once, not shown: the user's work
// goes on without recovery.
class RecoverySession {
public:
    // $XDG_STATE_HOME/Quenfar/recovery, or ~/.local/state/Quenfar/recovery
    // when the variable is unset or not an absolute path.
    static QString defaultFolder();

    explicit RecoverySession(const QString& folder);
    // The process ends normally: the lock and the session's folder go, the
    // folder only when empty (a document not closed keeps its file, which is
    // then offered at the next start).
    ~RecoverySession();
    RecoverySession(const RecoverySession&) = delete;
    RecoverySession& operator=(const RecoverySession&) = delete;

    QString folder() const { return folder_; }
    // The session's name: its lock's and its folder's (another one if that
    // name was taken when the session first wrote).
    QString name() const { return name_; }

    // A key for a document's file, unique in the session.
    int newKey() { return ++lastKey_; }
    // Replaces the file of `key` whole (SafeFileWriter); false when it could
    // not be written, noted once on standard error.
    bool write(int key, const RecoveryRecord& record);
    // Moves a claimed file of another session in as the file of `key`.
    bool adopt(int key, const QString& path);
    void remove(int key);
    // The file of `key`, whether or not it exists; found there once the
    // session has written.
    QString pathOf(int key) const;

    // Notes on standard error why a document is not kept for recovery; once
    // until a write succeeds again.
    void noteFailure(const QString& reason);

private:
    bool open(QString* reason);
    QString sessionFolder() const;

    QString folder_;
    QString name_;
    std::unique_ptr<QLockFile> lock_; // held from the first write to the end
    int lastKey_ = 0;
    bool failureNoted_ = false;
};
