/*
 * Runs each export as one straight sequence: ask for a destination, build the content in memory,
 * then write it. A cancelled prompt ends the sequence silently, while a refused size, a failed
 * render or a failed write ends it with one alert. Nothing is kept between calls, so each export
 * reads the document, settings and view as they are once the prompt has been answered, except the
 * view size and suggested path, which are taken before it.
 */
#include "DocumentExporter.h"

#include "CocoaOpenGLView.h"
#include "ColourTable.h"
#include "ColourTableCsv.h"
#include "Document.h"
#include "DocumentPrompts.h"
#include "ExportPrompts.h"
#include "OrientationOverlay.h"
#include "OrientationOverlayPainter.h"
#include "PngWriter.h"
#include "RenderDocument.h"
#include "SafeFileWriter.h"
#include "SettingsSet.h"

#include <QDir>
#include <QFileInfo>

DocumentExporter::DocumentExporter(const Document& document, const RenderDocument& content,
                                   CocoaOpenGLView& view)
    : document_(document), content_(content), view_(view)
{
}

QString DocumentExporter::suggestedExportPath(const QString& suffix) const
{
    // An untitled document has no folder to offer, so the suggestion is a bare file name.
    if (document_.filePath().isEmpty())
        return document_.displayName() + QLatin1Char('.') + suffix;
    const QFileInfo document(document_.filePath());
    // Only the last extension is replaced: scan.v2.quenfar with suffix png suggests scan.v2.png in
    // the same folder.
    return document.dir().filePath(document.completeBaseName() + QLatin1Char('.') + suffix);
}

void DocumentExporter::showExportError(const QString& description, const QString& reason)
{
    DocumentPrompts::current().showError(document_.window(), description, reason);
}

void DocumentExporter::exportImage()
{
    // Widget sizes are in logical pixels; the ratio turns them into device pixels, so an 800 × 600
    // view at ratio 2 offers 1600 × 1200.
    const QSize viewSize = view_.size() * view_.devicePixelRatio();
    const std::optional<ExportPrompts::ImageRequest> request =
        ExportPrompts::current().chooseImageExport(document_.window(), viewSize,
                                                   suggestedExportPath(QStringLiteral("png")));
    if (!request)
        return;
    const QString description = tr("The image could not be exported.");
    const QSize size = request->size;
    // Both limits are inclusive, and the check comes before rendering so that an empty or
    // oversized image is never requested.
    if (size.width() < 1 || size.height() < 1 || size.width() > ExportPrompts::kMaxImageSide ||
        size.height() > ExportPrompts::kMaxImageSide) {
        showExportError(
            description,
            tr("Width and height must each be 1 to %1 pixels.").arg(ExportPrompts::kMaxImageSide));
        return;
    }
    QImage image = view_.renderImage(size);
    if (image.isNull()) {
        showExportError(description, tr("The view could not be rendered at %1 × %2 pixels.")
                                         .arg(size.width())
                                         .arg(size.height()));
        return;
    }
    // Painted onto the finished image, after the null check; with no overlay set, the render is
    // written unchanged.
    if (overlay_)
        image = OrientationOverlayPainter::painted(image, content_.settings(), view_.patientView(),
                                                   overlay_->shown());
    QString reason;
    if (!PngWriter::write(image, request->path, &reason))
        showExportError(description, reason);
}

void DocumentExporter::exportColourTable()
{
    const std::optional<QString> path = ExportPrompts::current().chooseColourTableExport(
        document_.window(), suggestedExportPath(QStringLiteral("csv")));
    if (!path)
        return;
    const SettingsSet& s = content_.settings();
    const QByteArray text = ColourTableCsv::format(ColourTable::build(ColourTable::forMode(
        s.modusPopUp, content_.transferFunction2DView(), content_.transferFunction3DView())));
    // Written whole or not at all: a failure leaves an existing file as it was.
    QString reason;
    if (!SafeFileWriter::write(*path, text, &reason))
        showExportError(tr("The colour table could not be exported."), reason);
}
