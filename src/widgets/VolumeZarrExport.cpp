/*
 * Exports a volume in two stages: run settles the volume and the target path with the user, and
 * write does the work and reports an Outcome. During the writing the progress callback turns the
 * writer's fraction into a bar position, lets events through and answers whether to go on. A
 * ZarrError ends as Failed with a reason, which run shows; the other outcomes end silently.
 */
#include "VolumeZarrExport.h"

#include "Document.h"
#include "DocumentPrompts.h"
#include "Volume.h"
#include "ZarrError.h"
#include "ZarrPyramidWriter.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressDialog>
#include <cmath>
#include <optional>

namespace {

constexpr int kSteps = 1000;

QString suggestedPath(const Document& document)
{
    const QString name = QStringLiteral(".ome.zarr");
    // Without a file there is no folder to propose, so the name goes alone.
    if (document.filePath().isEmpty())
        return document.displayName() + name;
    // completeBaseName drops just the last suffix: for head.v2.doc the proposal is
    // head.v2.ome.zarr in the same folder.
    const QFileInfo file(document.filePath());
    return file.dir().filePath(file.completeBaseName() + name);
}

std::optional<QString> askForStore(QWidget* window, const QString& suggested)
{
    QFileDialog dialog(window, VolumeZarrExport::tr("Export Volume as OME-Zarr"), QString(),
                       VolumeZarrExport::tr("OME-Zarr store (*.ome.zarr *.zarr)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.selectFile(suggested);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    // “head” becomes “head.ome.zarr”, while “head.ZARR” is kept as typed.
    QString path = dialog.selectedFiles().first();
    // A store is a folder: the name says what it is, as convert asks.
    if (!path.endsWith(QStringLiteral(".zarr"), Qt::CaseInsensitive))
        path += QStringLiteral(".ome.zarr");
    return path;
}

} // namespace

void VolumeZarrExport::run(const Document& document, const Volume* volume)
{
    const QString description = tr("The volume could not be exported.");
    if (!volume) {
        DocumentPrompts::current().showError(document.window(), description,
                                             tr("No volume is shown yet."));
        return;
    }
    // The volume's bytes are shared, not copied: what is shown may change
    // while the writing lets events through.
    const Volume kept = *volume;
    const std::optional<QString> path = askForStore(document.window(), suggestedPath(document));
    if (!path)
        return;
    QString reason;
    if (write(document.window(), kept, *path, kProgressDelayMs, &reason) == Outcome::Failed)
        DocumentPrompts::current().showError(document.window(), description, reason);
}

VolumeZarrExport::Outcome VolumeZarrExport::write(QWidget* window, const Volume& volume,
                                                  const QString& path, int delayMs, QString* reason)
{
    QProgressDialog progress(tr("Writing “%1”…").arg(QFileInfo(path).fileName()), tr("Cancel"), 0,
                             kSteps, window);
    progress.setWindowTitle(tr("Export Volume as OME-Zarr"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(delayMs);
    progress.setValue(0);

    const ZarrPyramidWriter::Source source = ZarrPyramidWriter::Source::of(volume);
    try {
        const bool written =
            ZarrPyramidWriter::write(source, path, {}, [&progress](double fraction) {
                // A fraction of 1 gives 999, one short of the maximum, at which QProgressDialog
                // would by default reset and hide itself; 0.25 gives 250.
                progress.setValue(int(std::lround(fraction * (kSteps - 1))));
                // A click on Cancel has to be delivered before wasCanceled is read; returning
                // false then tells the writer to stop.
                QCoreApplication::processEvents();
                return !progress.wasCanceled();
            });
        // Both of these outcomes leave *reason untouched.
        return written ? Outcome::Written : Outcome::Cancelled;
    } catch (const ZarrError& e) {
        *reason = e.detail();
        return Outcome::Failed;
    }
}
