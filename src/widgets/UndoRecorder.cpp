/*
 * Finds undo steps by comparing snapshots of the document. recordChange sets the current state
 * against recorded_ and pushes a command with both states and a gesture number; when the command
 * sets a state, it comes back through applyState, which calls apply_ and moves recorded_ along.
 * The signals wired in followGestures decide when the gesture number advances, so changes between
 * a press and its release share one.
 */
#include "UndoRecorder.h"

#include "DocumentModel.h"
#include "DocumentStateCommand.h"
#include "FloatSlider.h"
#include "RenderViewInteraction.h"
#include "TransferFunctionView.h"
#include "UndoStepName.h"

#include <QUndoStack>
#include <utility>

UndoRecorder::UndoRecorder(DocumentModel& model, QUndoStack& stack, Apply apply)
    : model_(model), stack_(stack), apply_(std::move(apply))
{
}

DocumentState UndoRecorder::currentState() const
{
    // The lists are dereferenced and so copied: the editors' lists are shared and change in place,
    // which would alter a snapshot that shared them.
    return {model_.settings(), *model_.transferFunction2DView().points(),
            *model_.transferFunction3DView().points()};
}

void UndoRecorder::resync()
{
    recorded_ = currentState();
}

void UndoRecorder::recordChange(const QString& name)
{
    if (applyingState_)
        return;
    DocumentState now = currentState();
    if (now.sameAs(recorded_))
        return;
    // recorded_ moves on before the push, because QUndoStack::push calls the command's redo() at
    // once.
    DocumentState before = std::exchange(recorded_, now);
    stack_.push(new DocumentStateCommand(name, std::move(before), std::move(now), gesture_,
                                         [this](const DocumentState& s) { applyState(s); }));
    // With gesture_ at 4, a lone edit carries 4 and leaves 5; a drag's changes then all carry 5
    // until endGesture makes it 6.
    if (gestureDepth_ == 0)
        ++gesture_;
}

void UndoRecorder::recordPointEdit(bool in2D, const QString& pendingName)
{
    const TransferFunction::PointList& before = in2D ? recorded_.points2D : recorded_.points3D;
    const TransferFunction::PointList& after =
        *(in2D ? model_.transferFunction2DView() : model_.transferFunction3DView()).points();
    // The name is worked out before recordChange runs, while `before` still refers to the old
    // list.
    recordChange(pendingName.isEmpty() ? UndoStepName::forPointEdit(before, after) : pendingName);
}

void UndoRecorder::beginGesture()
{
    ++gestureDepth_;
}

void UndoRecorder::endGesture()
{
    // The outermost end advances the number; an end without a beginning is ignored.
    if (gestureDepth_ > 0 && --gestureDepth_ == 0)
        ++gesture_;
}

void UndoRecorder::followGestures(RenderViewInteraction* view)
{
    connect(view, &RenderViewInteraction::gestureStarted, this, [this] { beginGesture(); });
    connect(view, &RenderViewInteraction::gestureFinished, this, [this] { endGesture(); });
}

void UndoRecorder::followGestures(TransferFunctionView* editor)
{
    connect(editor, &TransferFunctionView::editStarted, this, [this] { beginGesture(); });
    connect(editor, &TransferFunctionView::editFinished, this, [this] { endGesture(); });
}

void UndoRecorder::followGestures(FloatSlider* slider)
{
    connect(slider, &QAbstractSlider::sliderPressed, this, [this] { beginGesture(); });
    connect(slider, &QAbstractSlider::sliderReleased, this, [this] { endGesture(); });
}

void UndoRecorder::applyState(const DocumentState& state)
{
    // What the document does while it is set to the state records nothing:
    // the step is already on the stack.
    applyingState_ = true;
    apply_(state);
    recorded_ = state;
    applyingState_ = false;
}
