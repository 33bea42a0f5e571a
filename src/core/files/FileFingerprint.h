#pragma once

#include <QByteArray>
#include <QString>

// What a document's file held when the document last read or wrote it: its
// length and a SHA-256 of its bytes. A save asks before it replaces a file
// that holds other bytes now, written by another program (or another
// Quenfar) meanwhile.
class FileFingerprint {
public:
    FileFingerprint(qint64 size, const QByteArray& sha256) : size_(size), sha256_(sha256) {}
    static FileFingerprint of(const QByteArray& bytes);

    qint64 size() const { return size_; }
    QByteArray sha256() const { return sha256_; }

    // Whether the file at `path` holds other bytes than these. A file that is
    // gone loses nothing when it is written again: not changed. One that is
    // no longer a regular file, or cannot be read, may hold anything: changed.
    bool changedAt(const QString& path) const;

    bool operator==(const FileFingerprint&) const = default;

private:
    qint64 size_;
    QByteArray sha256_;
};
