#pragma once

class CocoaOpenGLView;
class DocumentModel;
class SettingsPanelBinding;
class UndoRecorder;

// The zoom and shifts that show a document's volume whole: a new
// document's 2D view fitted to its window once, and View > Reset View for
// either mode. The view, the model, the panel binding and the recorder are
// the document's and outlive this.
class ViewFit {
public:
    ViewFit(const CocoaOpenGLView& view, DocumentModel& model, SettingsPanelBinding& binding,
            UndoRecorder& recorder);

    // The 2D zoom at which the whole slice fits the view, within the
    // slider's range.
    float fittingZoom2D() const;
    // A new document's 2D view shows the whole slice in its window; a saved
    // one keeps the zoom it was saved with. Once per document, and not an
    // edit: part of making the document.
    void fitNewDocumentIn2D();
    // The current mode's zoom and shifts back to their defaults, in 2D the
    // fitting zoom; through the sliders, an edit like any other.
    void resetView();

private:
    const CocoaOpenGLView& view_;
    DocumentModel& model_;
    SettingsPanelBinding& binding_;
    UndoRecorder& recorder_;
    bool fitted_ = false;
};
