#pragma once

#include "ImportOptions.h"
#include "ImportedVolume.h"

#include <QString>

// Reads the volume formats of the field through ITK's ImageIO readers (NRRD,
// NIfTI-1, Analyze, MetaImage, DICOM series through GDCM, TIFF stacks,
// MRC/CCP4, VTK legacy structured points, MINC) and turns the image into the
// viewer's volume: see ImportedVolume. Scalar images of any integer or real
// pixel type become 12-bit intensities by IntensityMapping; a 4D image gives
// its first volume. Orientation (direction cosines) is not applied: voxels
// stay in index order.
class VolumeImporter {
public:
    // True for the paths that are this reader's and not the .dat reader's:
    // a folder (a DICOM series), a name ending in one of the formats'
    // extensions (case aside), and a file with DICOM's "DICM" mark at byte
    // 128 whatever its name. Every other path stays the .dat reader's.
    static bool claims(const QString& path);

    // Reads the image at `path` (a file, or a folder of DICOM files; a
    // DICOM file brings the files of its series in its folder). Throws
    // VolumeImportError when ITK cannot read it, with ITK's reason, or when it
    // is no volume to show (naming what was found); VolumeMemoryError when
    // reading it would take more memory than the limit, decided from the
    // header before anything is allocated. One reading at a time: it
    // listens to std::cerr and to libtiff's error handler, which are the
    // process's (ErrorStreamCapture, TiffErrors).
    static ImportedVolume read(const QString& path, const ImportOptions& options = {});

    // Installs this reader in VolumeSource for the paths it claims, so that
    // every volume file the program opens may be in these formats.
    static void installInVolumeSource();
};
