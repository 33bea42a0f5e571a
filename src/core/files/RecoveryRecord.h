#pragma once

#include "FileFingerprint.h"

#include <QByteArray>
#include <QString>
#include <optional>

// One autosaved document as its recovery file holds it: the document's
// bytes, the file it was (an absolute path) or, untitled, the name it had,
// and what that file held when the document last read or wrote it, so that
// a save after restoring still asks when another program changed the file.
// The file is an XML property list: the document as data with its SHA-256,
// which tells a damaged file from a document that merely fails to read.
struct RecoveryRecord {
    QByteArray document;
    QString filePath;     // empty for an untitled document
    QString untitledName; // "Untitled 2"; only without a file
    std::optional<FileFingerprint> onDisk;

    // The name a user knows the document by.
    QString displayName() const;

    // The recovery file's bytes, or nothing with the reason (a path XML cannot
    // carry).
    std::optional<QByteArray> encode(QString* reason) const;
    // The record, or nothing with what is wrong with the file.
    static std::optional<RecoveryRecord> decode(const QByteArray& bytes, QString* reason);

    static QString fileSuffix() { return QStringLiteral(".quenfar-recovery"); }
};
