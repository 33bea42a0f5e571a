/*
 * Loads a document in a fixed order: the file's bytes, the folder its volume is relative to, the
 * parsed content, then restore(). On failure it returns early, and a model that was refused while
 * parsing already has its folder set.
 */
#include "DocumentReader.h"

#include "DocumentError.h"
#include "DocumentModel.h"
#include "RegularFile.h"

#include <QFileInfo>

bool DocumentReader::read(const QString& path, DocumentModel& doc, QString* error)
{
    QString reason;
    const std::optional<QByteArray> bytes = RegularFile::read(path, &reason);
    if (!bytes) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, reason);
        return false;
    }
    // The folder the document's volume file is named relative to.
    doc.setDocumentFolder(QFileInfo(path).absolutePath());
    DocumentError documentError;
    if (!doc.readFromData(*bytes, QString(), &documentError)) {
        *error = documentError.description + QStringLiteral(": ") + documentError.failureReason;
        return false;
    }
    doc.restore();
    return true;
}
