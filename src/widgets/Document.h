#pragma once

#include "FileFingerprint.h"
#include "RecoveryWriter.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

struct DocumentError;
class RecoverySession;
class QUndoStack;
class QMenu;
class QWidget;

// The base of a document in its own window: its file, its name, whether it
// has unsaved changes, and saving, reverting and closing with the questions
// a user expects. Subclasses supply the bytes and the window. Each document
// has its own undo history; its clean state (the saved one) decides whether
// the document counts as edited. An edited document keeps a recovery file
// in its RecoverySession, written a moment after each change
// (RecoveryWriter) and removed once nothing unsaved is left; a save asks
// first when another program changed the document's file since the document
// read or wrote it.
class Document : public QObject {
    Q_OBJECT

public:
    Document();
    ~Document() override;

    // The file's bytes, or nothing with `error` filled.
    virtual std::optional<QByteArray> dataOfType(const QString& typeName, DocumentError* error) = 0;
    // Parses the bytes; false with `error` filled when they are not a document.
    virtual bool readFromData(const QByteArray& data, const QString& typeName,
                              DocumentError* error) = 0;
    // Creates the document's window and everything in it (the interface
    // load). Called once, after the document was read if it was opened.
    virtual void makeWindow() = 0;
    virtual QWidget* window() const = 0;

    // Another document was opened or made; the default does nothing.
    virtual void anotherDocumentOpened() {}
    // Called after a successful revert; the default does nothing.
    virtual void documentWasReverted() {}
    // The folder of the file about to be read or written, before its data
    // is read or made.
    virtual void documentFolderChosen(const QString& /*folder*/) {}
    // Adds the document's own commands to its File menu, beside the opening
    // commands and at the exports; the defaults add none.
    // Shows the volume file at `path`, one dropped on the window or named
    // when the application started; the default ignores it.
    virtual void openVolumeFile(const QString& /*path*/) {}
    virtual void addOpenActions(QMenu* /*fileMenu*/) {}
    virtual void addExportActions(QMenu* /*fileMenu*/) {}
    // Whether the document is a new one that the user has not touched: no
    // file and no changes. An opened document may take its window's place.
    virtual bool isUntouched() const { return filePath_.isEmpty() && !edited_; }

    QString filePath() const { return filePath_; }
    // "Untitled", "Untitled 2", … for a new document; the file name otherwise.
    QString displayName() const;

    bool isEdited() const { return edited_; }
    // Marks the document edited (the window shows unsaved changes).
    void markEdited();

    // The document's undo history: a save marks its clean state, opening and
    // reverting start it afresh, and stepping back to the clean state clears
    // the edited mark.
    QUndoStack* undoStack() const { return undoStack_; }
    // Empties the history after a change it cannot undo. The document stays
    // edited, and no undo leads back to the saved state any more.
    void clearUndoAfterUnrecordedChange();

    // Reads a file; on failure shows nothing and returns the error.
    bool readFromFile(const QString& path, DocumentError* error);
    // What a user reads when `path` did not open: a sentence naming the file
    // and what went wrong in plain words, then the reader's own reason.
    static QString explainReadFailure(const QString& path, const DocumentError& error);

    bool save();
    bool saveAs();
    bool saveToPath(const QString& path);
    // Asks first when there are changes to discard.
    bool revertToSaved();
    // Asks Save / Don't Save / Cancel when edited; true when the document may
    // close.
    bool maybeSave();

    // Shows the name and the unsaved-changes mark in the window's title.
    void updateWindowTitle();

    // Where the recovery file goes (not owned); nullptr, the default, keeps
    // none. What changed before it was set is written with the next change
    // (a restored document brings its file along: adoptRecoveryFile).
    void setRecoverySession(RecoverySession* session) { recovery_.attach(session); }
    // Writes the recovery file at once when the document is edited, before a
    // step that might not come back (reading a volume file); true when it
    // was written.
    bool writeRecoveryNow() { return recovery_.writeNow(); }
    // The document closes: its recovery file goes and none is written again.
    void discardRecovery() { recovery_.detach(); }
    // The document's recovery file, whether or not it exists (tests).
    QString recoveryPath() const { return recovery_.path(); }
    // Reads a document an earlier process left in its recovery file: edited,
    // with the file it was (whose save then asks if another program changed
    // that file since) or untitled; false with `error` when its bytes are
    // not a document.
    bool readFromRecovery(const RecoveryRecord& record, DocumentError* error);
    // That recovery file becomes this document's own (set the session first).
    bool adoptRecoveryFile(const QString& path) { return recovery_.adopt(path); }

Q_SIGNALS:
    void editedChanged(bool edited);
    // The document was written to its file (any save: the menu's, or the
    // one asked for at closing).
    void saved();
    void displayNameChanged(const QString& name);

private:
    void setEdited(bool edited);
    void setFilePath(const QString& path);

    void startUndoHistory();
    std::optional<RecoveryRecord> recoveryRecord(QString* failure);
    // Asks before a save over this document's own file when another program
    // changed it; false when the user keeps that file.
    bool mayOverwrite(const QString& absolutePath);

    QUndoStack* undoStack_; // a child of this object
    bool clearingUndo_ = false;
    QString filePath_;
    bool edited_ = false;
    // Taken when an untitled document is first named, so that documents
    // opened from files (or failing to open) use up no number.
    mutable int untitledNumber_ = 0;
    // What the document's file held when the document last read or wrote it.
    std::optional<FileFingerprint> onDisk_;
    RecoveryWriter recovery_;
};
