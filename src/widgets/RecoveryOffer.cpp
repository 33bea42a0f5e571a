/*
 * Reads the recovery entries into documents first, asks one question about those that could be
 * read, then carries out the answer. Each readable entry keeps its path, its document and the text
 * for the prompt together, so that restoring needs no second read. The documents belong to this
 * code until Restore moves them to the controller; with the other answers they are destroyed on
 * return.
 */
#include "RecoveryOffer.h"

#include "AbandonedRecovery.h"
#include "Document.h"
#include "DocumentController.h"
#include "DocumentError.h"
#include "RecoveryPrompts.h"
#include "RecoverySession.h"

#include <QFile>
#include <memory>
#include <vector>

namespace {

struct Readable {
    QString path;
    std::unique_ptr<Document> document;
    RecoveryPrompts::Item item;
};

std::vector<Readable> readDocuments(const DocumentController& controller,
                                    const AbandonedRecovery& abandoned)
{
    std::vector<Readable> readable;
    for (const AbandonedRecovery::Entry& entry : abandoned.entries()) {
        std::unique_ptr<Document> document = controller.makeDocument();
        DocumentError error;
        if (!document->readFromRecovery(entry.record, &error)) {
            qWarning("Quenfar: skipped the recovery file %s (kept there), whose document does not "
                     "read: %s",
                     qUtf8Printable(entry.path), qUtf8Printable(error.failureReason));
            // The document made for this entry is destroyed here. As the entry never enters the
            // list, Discard does not remove its file.
            continue;
        }
        readable.push_back(
            {entry.path, std::move(document), {entry.record.displayName(), entry.record.filePath}});
    }
    return readable;
}

} // namespace

std::size_t RecoveryOffer::offer(DocumentController& controller)
{
    const RecoverySession* session = controller.recoverySession();
    if (!session)
        return 0;
    const AbandonedRecovery abandoned(session->folder(), session->name());
    std::vector<Readable> readable = readDocuments(controller, abandoned);
    if (readable.empty())
        return 0;
    std::vector<RecoveryPrompts::Item> items;
    for (const Readable& r : readable)
        items.push_back(r.item);
    switch (RecoveryPrompts::current().askToRestore(items)) {
    case RecoveryPrompts::Answer::Restore:
        // Only the document is moved out of the element; the path stays for the adoption, and the
        // vector's size still counts the restored documents.
        for (Readable& r : readable)
            controller.addDocument(std::move(r.document))->adoptRecoveryFile(r.path);
        return readable.size();
    case RecoveryPrompts::Answer::Discard:
        for (const Readable& r : readable)
            QFile::remove(r.path);
        break;
    case RecoveryPrompts::Answer::Later:
        break;
    }
    return 0;
}
