/*
 * Turns a document's changes into delayed writes: each change restarts a single-shot timer, and
 * when it fires writeNow() asks the source for a record and hands it to the attached session under
 * this writer's key.
 */
#include "RecoveryWriter.h"

#include "RecoverySession.h"

#include <algorithm>

RecoveryWriter::RecoveryWriter(RecordSource source) : source_(std::move(source))
{
    timer_.setSingleShot(true);
    timer_.callOnTimeout([this] { writeNow(); });
}

void RecoveryWriter::attach(RecoverySession* session)
{
    session_ = session;
    key_ = session ? session->newKey() : 0;
}

void RecoveryWriter::changed()
{
    if (!session_)
        return;
    if (!timer_.isActive())
        pendingSince_.start();
    // The wait is cut to what is left of kMaxDelayMs since the first pending change: 9 s after it,
    // another change waits 1 s instead of 2.
    const qint64 left = kMaxDelayMs - pendingSince_.elapsed();
    timer_.start(int(std::clamp<qint64>(left, 0, kDelayMs)));
}

bool RecoveryWriter::writeNow()
{
    timer_.stop();
    if (!session_)
        return false;
    QString failure;
    const std::optional<RecoveryRecord> record = source_(&failure);
    if (!record) {
        if (!failure.isEmpty())
            session_->noteFailure(failure);
        return false;
    }
    return session_->write(key_, *record);
}

void RecoveryWriter::remove()
{
    timer_.stop();
    if (session_)
        session_->remove(key_);
}

void RecoveryWriter::detach()
{
    remove();
    session_ = nullptr;
}

bool RecoveryWriter::adopt(const QString& path)
{
    timer_.stop();
    return session_ && session_->adopt(key_, path);
}

QString RecoveryWriter::path() const
{
    return session_ ? session_->pathOf(key_) : QString();
}
