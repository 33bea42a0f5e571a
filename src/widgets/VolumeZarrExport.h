#pragma once

#include <QCoreApplication>
#include <QString>

class Document;
class QWidget;
class Volume;

// File > Export Volume as OME-Zarr…: the volume on screen as the viewer
// holds it (its 12-bit voxels, its spacing) written as an OME-Zarr 0.4
// pyramid by ZarrPyramidWriter, with `quenfar-cli convert`'s defaults
// (chunks of 64³, Blosc-zstd). The store is asked for with a save dialog and
// written on this thread between events, under a window-modal progress
// dialog whose Cancel stops the writing: the writer then removes its
// temporary folder and the target is as it was. A failure is shown once, as
// the error of the document's window.
class VolumeZarrExport {
    Q_DECLARE_TR_FUNCTIONS(VolumeZarrExport)

public:
    // The progress dialog comes up only for a writing that lasts longer.
    static constexpr int kProgressDelayMs = 400;

    enum class Outcome { Written, Cancelled, Failed };

    // Asks where, beside the document's file, and writes `volume` (none: no
    // volume is on screen yet, which is said).
    static void run(const Document& document, const Volume* volume);

    // Writes `volume` to `path`, the progress dialog over `window` shown
    // after `delayMs`; a failure's reason goes to `*reason`.
    static Outcome write(QWidget* window, const Volume& volume, const QString& path, int delayMs,
                         QString* reason);
};
