#pragma once

#include "DocumentState.h"

#include <QUndoCommand>
#include <functional>

// One undoable edit of a document: the state before and after it. The edit
// has already happened when the command is pushed, so its first redo does
// nothing. Commands of one gesture (a drag, a wheel step, a key press) merge
// into one step.
class DocumentStateCommand : public QUndoCommand {
public:
    using Apply = std::function<void(const DocumentState&)>;

    DocumentStateCommand(const QString& name, DocumentState before, DocumentState after,
                         int gesture, Apply apply);

    void undo() override;
    void redo() override;
    int id() const override { return 1; }
    bool mergeWith(const QUndoCommand* other) override;

private:
    DocumentState before_;
    DocumentState after_;
    int gesture_;
    Apply apply_;
    bool pushed_ = false; // the first redo, at the push, has been skipped
};
