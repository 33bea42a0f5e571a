#pragma once

#include "DocumentState.h"

#include <QObject>
#include <functional>

class DocumentModel;
class FloatSlider;
class QUndoStack;
class RenderViewInteraction;
class TransferFunctionView;

// Turns a document's changes into undo steps: each change of the settings
// record or the points, from the panel, the view or the editors, becomes a
// DocumentStateCommand holding both states whole. It keeps the state the
// last step ended in; a change that leaves the document as recorded makes
// no step, and the changes of one gesture (a drag of a slider, in the view,
// in an editor) merge into one. The model and the stack are not owned and
// outlive it.
class UndoRecorder : public QObject {
    Q_OBJECT

public:
    // Sets the document to a state: the record, the points, the controls.
    using Apply = std::function<void(const DocumentState&)>;

    UndoRecorder(DocumentModel& model, QUndoStack& stack, Apply apply);

    // The record and both point lists as they are now.
    DocumentState currentState() const;
    // The state the last undo step ended in.
    const DocumentState& recorded() const { return recorded_; }

    // Pushes an undo step from the recorded state to the current one, when
    // they differ; nothing while an undo or redo is setting the document.
    void recordChange(const QString& name);
    // An edit of an editor's points: named by the editor when it knows
    // (`pendingName`), otherwise after what changed in the mode's list.
    void recordPointEdit(bool in2D, const QString& pendingName);
    // Takes the current state as recorded without a step: a change that is
    // part of making the document, or after which the history went.
    void resync();

    void beginGesture();
    void endGesture();
    // A drag, a wheel step or a key press in the view, a drag of a slider
    // and a press in an editor each make one undo step.
    void followGestures(RenderViewInteraction* view);
    void followGestures(TransferFunctionView* editor);
    void followGestures(FloatSlider* slider);

private:
    void applyState(const DocumentState& state);

    DocumentModel& model_;
    QUndoStack& stack_;
    Apply apply_;
    DocumentState recorded_;     // the state the last undo step ended in
    int gesture_ = 0;            // the number of the gesture under way, or of the next edit
    int gestureDepth_ = 0;       // gestures open (a drag of a slider, in the view, in an editor)
    bool applyingState_ = false; // an undo or redo is setting the document
};
