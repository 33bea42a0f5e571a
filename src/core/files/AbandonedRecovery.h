#pragma once

#include "RecoveryRecord.h"

#include <QString>
#include <memory>
#include <vector>

class QLockFile;

// The recovery files that Quenfar processes left when they ended without
// closing their edited documents (RecoverySession): the sessions whose lock
// is stale (its process is gone) or missing. Each such session is locked by
// this object while it lives, so that another Quenfar starting now neither
// offers nor removes the same files; a session whose process still runs is
// never touched. A file that cannot be read as a recovery file is noted on
// standard error and left out, and stays where it is.
class AbandonedRecovery {
public:
    struct Entry {
        QString path;
        RecoveryRecord record;
    };

    // Recovery files larger than this are not read: a document is a few
    // kilobytes, at most some megabytes of transfer-function points.
    static constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;

    // Claims the abandoned sessions under `folder`, except `ownSession`.
    explicit AbandonedRecovery(const QString& folder, const QString& ownSession = QString());
    // Unlocks the claimed sessions; each one's folder goes once it is empty.
    ~AbandonedRecovery();
    AbandonedRecovery(const AbandonedRecovery&) = delete;
    AbandonedRecovery& operator=(const AbandonedRecovery&) = delete;

    // The session written to least recently first, each one's files in the
    // order its documents were made.
    const std::vector<Entry>& entries() const { return entries_; }

private:
    struct Claim {
        QString folder;
        std::unique_ptr<QLockFile> lock;
    };

    void readSession(const QString& folder);
    static void release(const Claim& claim);

    std::vector<Claim> claims_;
    std::vector<Entry> entries_;
};
