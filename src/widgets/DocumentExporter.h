#pragma once

#include <QCoreApplication>
#include <QString>

class CocoaOpenGLView;
class Document;
class OrientationOverlay;
class RenderDocument;

// A document's two exports: the view as a PNG, drawn again by the same
// passes at the size the user asks for, and the current mode's colour table
// as CSV. Each asks through ExportPrompts and shows a failure once, as the
// error of its document's window; a failed write leaves an existing file as
// it was. Holds non-owning references to the document and its view, which
// outlive it.
class DocumentExporter {
    Q_DECLARE_TR_FUNCTIONS(DocumentExporter)

public:
    DocumentExporter(const Document& document, const RenderDocument& content,
                     CocoaOpenGLView& view);

    // The overlay whose letters and marker an exported image shows as the
    // view does; none until set. Non-owning: a child of the view.
    void setOverlay(const OrientationOverlay* overlay) { overlay_ = overlay; }

    void exportImage();
    void exportColourTable();

private:
    // Beside the document's file, or named after the untitled document.
    QString suggestedExportPath(const QString& suffix) const;
    void showExportError(const QString& description, const QString& reason);

    const Document& document_;
    const RenderDocument& content_;
    CocoaOpenGLView& view_;
    const OrientationOverlay* overlay_ = nullptr;
};
