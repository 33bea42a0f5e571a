/*
 * Carries a document between its file, its recovery record and its unsaved state in memory.
 * Opening, restoring, saving and reverting have to leave four things in agreement: the path, the
 * fingerprint of the file's bytes, the clean mark of the undo stack and the edited flag. The flag
 * changes in setEdited alone, which also notifies the recovery writer or has it remove its file.
 * Reading, parsing and writing come before the path and fingerprint are updated, so a failure
 * leaves those two as they were.
 */
#include "Document.h"

#include "CommandLinePath.h"
#include "DocumentError.h"
#include "DocumentPrompts.h"
#include "RegularFile.h"
#include "SafeFileWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QUndoStack>
#include <QWidget>

namespace {

int nextUntitledNumber()
{
    // Counts for the whole process and never goes back, so the number of a closed document is not
    // given out again.
    static int count = 0;
    return ++count;
}

const QString kTypeName = DocumentPrompts::fileTypeName();

} // namespace

Document::Document()
    : undoStack_(new QUndoStack(this)),
      recovery_([this](QString* failure) { return recoveryRecord(failure); })
{
    // Only the history's own steps move it to or from the clean state.
    connect(undoStack_, &QUndoStack::cleanChanged, this, [this](bool clean) {
        if (!clearingUndo_)
            setEdited(!clean);
    });
    // An undo or redo that leaves the document edited changed what is kept.
    connect(undoStack_, &QUndoStack::indexChanged, this, [this] {
        if (edited_)
            recovery_.changed();
    });
}

Document::~Document() = default;

QString Document::displayName() const
{
    if (!filePath_.isEmpty())
        return QFileInfo(filePath_).fileName();
    // The number is kept once taken, so later calls return the same name: 1 gives “Untitled”, 2
    // gives “Untitled 2”.
    if (untitledNumber_ == 0)
        untitledNumber_ = nextUntitledNumber();
    return untitledNumber_ == 1 ? tr("Untitled") : tr("Untitled %1").arg(untitledNumber_);
}

void Document::markEdited()
{
    setEdited(true);
    // setEdited does nothing when the flag is already set, so this call is what reports the second
    // and later edits.
    recovery_.changed();
}

void Document::startUndoHistory()
{
    // Clearing a stack that is not clean emits cleanChanged(true); unguarded, that would drop the
    // edited mark and remove the recovery file.
    clearingUndo_ = true;
    undoStack_->clear();
    clearingUndo_ = false;
}

void Document::clearUndoAfterUnrecordedChange()
{
    startUndoHistory();
    // A cleared stack counts as clean at index 0. Without this, one new step and its undo would
    // return to 0 and mark the document as saved.
    undoStack_->resetClean();
    setEdited(true);
}

void Document::setEdited(bool edited)
{
    if (edited_ == edited)
        return;
    // Stored before the others are told, because recoveryRecord returns nothing while the flag is
    // false.
    edited_ = edited;
    if (QWidget* w = window())
        w->setWindowModified(edited);
    if (edited)
        recovery_.changed();
    else
        recovery_.remove();
    Q_EMIT editedChanged(edited);
}

void Document::setFilePath(const QString& path)
{
    if (filePath_ == path)
        return;
    filePath_ = path;
    updateWindowTitle();
    Q_EMIT displayNameChanged(displayName());
}

void Document::updateWindowTitle()
{
    if (QWidget* w = window()) {
        // Qt replaces “[*]” with the platform's mark while the window is modified, and with
        // nothing otherwise.
        w->setWindowTitle(displayName() + QStringLiteral("[*]"));
        w->setWindowFilePath(filePath_);
        w->setWindowModified(edited_);
    }
}

bool Document::readFromFile(const QString& path, DocumentError* error)
{
    // Only a regular file, read whole or not at all: a FIFO would block
    // here, and a read error is a read error, not a truncated document.
    QString reason;
    const std::optional<QByteArray> bytes = RegularFile::read(path, &reason);
    if (!bytes) {
        *error = DocumentError::readFailure(reason);
        return false;
    }
    documentFolderChosen(QFileInfo(path).absolutePath());
    if (!readFromData(*bytes, kTypeName, error))
        return false;
    setFilePath(QFileInfo(path).absoluteFilePath());
    // Taken from the bytes just parsed, not from a second read, so a change made to the file in
    // between is still noticed at the next save.
    onDisk_ = FileFingerprint::of(*bytes);
    startUndoHistory();
    // Needed because startUndoHistory keeps the stack's signal from touching the flag.
    setEdited(false);
    return true;
}

bool Document::readFromRecovery(const RecoveryRecord& record, DocumentError* error)
{
    if (!record.filePath.isEmpty())
        documentFolderChosen(QFileInfo(record.filePath).absolutePath());
    if (!readFromData(record.document, kTypeName, error))
        return false;
    setFilePath(record.filePath);
    // The fingerprint from the earlier process is kept; a fresh one would hide changes made to the
    // file since then.
    onDisk_ = record.onDisk;
    // Edited, and no step of this history leads back to the saved file.
    clearUndoAfterUnrecordedChange();
    return true;
}

std::optional<RecoveryRecord> Document::recoveryRecord(QString* failure)
{
    // Nothing to keep is not a failure: `failure` stays untouched here, and is filled only when
    // the data could not be made.
    if (!edited_)
        return std::nullopt;
    DocumentError error;
    std::optional<QByteArray> data = dataOfType(kTypeName, &error);
    if (!data) {
        *failure = error.description + QStringLiteral(": ") + error.failureReason;
        return std::nullopt;
    }
    RecoveryRecord record{*data, filePath_, QString(), onDisk_};
    // A descriptor path means nothing to the next process: such a document
    // comes back untitled, as it saves under a new name anyway.
    if (CommandLinePath::isDescriptorPath(filePath_)) {
        record.filePath.clear();
        record.onDisk.reset();
    }
    if (record.filePath.isEmpty())
        record.untitledName = displayName();
    return record;
}

QString Document::explainReadFailure(const QString& path, const DocumentError& error)
{
    // Existence is tested first, since a missing file is not a regular file either. A folder gets
    // “could not be read”; a readable file that was refused gets the last sentence.
    const QFileInfo file(path);
    QString sentence;
    if (!file.exists())
        sentence = tr("The file “%1” does not exist.").arg(file.fileName());
    else if (!file.isFile() || !file.isReadable())
        sentence = tr("The file “%1” could not be read.").arg(file.fileName());
    else
        sentence = tr("“%1” is not a Quenfar document, or it is damaged.").arg(file.fileName());
    return sentence + QStringLiteral("\n\n") + error.failureReason;
}

bool Document::save()
{
    // A file opened by a name Qt cannot spell is saved under a new name.
    if (filePath_.isEmpty() || CommandLinePath::isDescriptorPath(filePath_))
        return saveAs();
    return saveToPath(filePath_);
}

bool Document::saveAs()
{
    const QString suggested = displayName() + QLatin1Char('.') + DocumentPrompts::fileExtension();
    std::optional<QString> path = DocumentPrompts::current().chooseSavePath(window(), suggested);
    if (!path)
        return false;
    if (!path->endsWith(QLatin1Char('.') + DocumentPrompts::fileExtension()))
        *path += QLatin1Char('.') + DocumentPrompts::fileExtension();
    return saveToPath(*path);
}

bool Document::mayOverwrite(const QString& absolutePath)
{
    // Asks only when the target is the document's own file, a fingerprint of it is held and the
    // file no longer matches. An untitled document has no path to match and passes without this
    // question.
    if (absolutePath != filePath_ || !onDisk_ || !onDisk_->changedAt(absolutePath))
        return true;
    return DocumentPrompts::current().askToOverwriteChangedFile(window(),
                                                                QFileInfo(absolutePath).fileName());
}

bool Document::saveToPath(const QString& path)
{
    // A refusal or failure from here to the write returns false with the edited flag and the undo
    // history unchanged.
    if (!mayOverwrite(QFileInfo(path).absoluteFilePath()))
        return false;
    DocumentError error;
    documentFolderChosen(QFileInfo(path).absolutePath());
    const std::optional<QByteArray> data = dataOfType(kTypeName, &error);
    if (!data) {
        DocumentPrompts::current().showError(window(), error.description, error.failureReason);
        return false;
    }
    // Written whole or not at all: a failed save leaves the old file intact.
    QString reason;
    if (!SafeFileWriter::write(path, *data, &reason)) {
        DocumentPrompts::current().showError(
            window(), tr("The document “%1” could not be saved.").arg(QFileInfo(path).fileName()),
            reason);
        return false;
    }
    setFilePath(QFileInfo(path).absoluteFilePath());
    onDisk_ = FileFingerprint::of(*data);
    // Moves the clean state to the current step, so undoing past it marks the document edited
    // again. The explicit setEdited(false) covers a change made through markEdited without a step:
    // the stack was clean already and emits no signal.
    undoStack_->setClean();
    setEdited(false);
    // Emitted last, so that listeners find the new path; the controller adds filePath() to the
    // recent files.
    Q_EMIT saved();
    return true;
}

bool Document::revertToSaved()
{
    if (filePath_.isEmpty())
        return false;
    if (edited_ && !DocumentPrompts::current().askToRevert(window(), displayName()))
        return false;
    DocumentError error;
    if (!readFromFile(filePath_, &error)) {
        DocumentPrompts::current().showError(window(), error.description,
                                             explainReadFailure(filePath_, error));
        return false;
    }
    documentWasReverted();
    // Repeated after readFromFile, since an override of documentWasReverted that marks the
    // document edited would otherwise leave the mark.
    setEdited(false);
    return true;
}

bool Document::maybeSave()
{
    if (!edited_)
        return true;
    switch (DocumentPrompts::current().askToSave(window(), displayName())) {
    case DocumentPrompts::SaveAnswer::Save:
        // A cancelled save dialog or a failed write gives false too, so the document stays open
        // with its changes.
        return save();
    case DocumentPrompts::SaveAnswer::DontSave:
        return true;
    case DocumentPrompts::SaveAnswer::Cancel:
        break;
    }
    return false;
}
