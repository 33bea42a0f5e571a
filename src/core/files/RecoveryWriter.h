#pragma once

#include "RecoveryRecord.h"

#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <optional>

class RecoverySession;

// Keeps one document's recovery file in a RecoverySession: a change writes
// the file kDelayMs after it, once the changes pause (a drag or a held key
// is many changes), yet no later than kMaxDelayMs after the first change
// not yet written, so that changes without a pause are kept too.
class RecoveryWriter {
public:
    static constexpr int kDelayMs = 2000;
    static constexpr int kMaxDelayMs = 10000;

    // The record to write now; nothing when there is nothing to keep, with
    // `failure` set when the document could not be made into bytes.
    using RecordSource = std::function<std::optional<RecoveryRecord>(QString* failure)>;

    explicit RecoveryWriter(RecordSource source);
    RecoveryWriter(const RecoveryWriter&) = delete;
    RecoveryWriter& operator=(const RecoveryWriter&) = delete;

    // The session to write into (not owned; it outlives detach()); nullptr
    // writes nothing.
    void attach(RecoverySession* session);
    // The document changed: a write is due.
    void changed();
    // Writes at once (before something that may not return); true when the
    // file was written.
    bool writeNow();
    // The document has nothing to keep any more (saved, or back at its saved
    // state): its file goes and no write is due.
    void remove();
    // The document closes: its file goes, and it writes no more.
    void detach();
    // A claimed file of an earlier process becomes this document's file.
    bool adopt(const QString& path);
    // The document's file in its session, whether or not it exists; empty
    // when unattached.
    QString path() const;

private:
    RecordSource source_;
    RecoverySession* session_ = nullptr;
    int key_ = 0;
    QTimer timer_;
    QElapsedTimer pendingSince_;
};
