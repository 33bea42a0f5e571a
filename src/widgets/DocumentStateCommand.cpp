/*
 * Undo and redo pass a whole stored state to the callback instead of reversing an edit.
 */
#include "DocumentStateCommand.h"

DocumentStateCommand::DocumentStateCommand(const QString& name, DocumentState before,
                                           DocumentState after, int gesture, Apply apply)
    : QUndoCommand(name), before_(std::move(before)), after_(std::move(after)), gesture_(gesture),
      apply_(std::move(apply))
{
}

void DocumentStateCommand::undo()
{
    apply_(before_);
}

void DocumentStateCommand::redo()
{
    // QUndoStack::push() calls redo() at once.
    if (!pushed_) {
        pushed_ = true;
        return;
    }
    apply_(after_);
}

bool DocumentStateCommand::mergeWith(const QUndoCommand* other)
{
    // The stack offers only commands with the same id() for merging.
    const auto* next = static_cast<const DocumentStateCommand*>(other);
    if (next->gesture_ != gesture_)
        return false;
    // before_ stays: A to B, then B to C, becomes A to C.
    after_ = next->after_;
    // A drag that came back to where it began leaves no step.
    setObsolete(before_.sameAs(after_));
    return true;
}
