#pragma once

#include "ImportOptions.h"
#include "ImportedVolume.h"

#include <QString>

// Reads the volume formats of the field through ITK's ImageIO readers (NRRD,
// NIfTI-1, Analyze, MetaImage, DICOM series through GDCM, TIFF stacks,
// MRC/CCP4, VTK legacy structured points, MINC), and OME-Zarr stores without
// ITK (ZarrVolumeImporter), and turns the image into the
// viewer's volume: see ImportedVolume. Scalar images of any integer or real
// pixel type become 12-bit intensities by IntensityMapping; a 4D image gives
// its first volume. A file that states where it lies in the patient
// (OrientationStatement, DicomGeometry) is turned onto the patient's axes
// without resampling (PatientOrientation, PatientSpace); other files keep
// their index order.
class VolumeImporter {
public:
    // ImportFormats::claims.
    static bool claims(const QString& path);

    // Reads the image at `path` (a file, or a folder of DICOM files; a
    // DICOM file brings the files of its series in its folder). Throws
    // VolumeImportError when ITK cannot read it, with ITK's reason, or when it
    // is no volume to show (naming what was found); VolumeMemoryError when
    // reading it would take more memory than the limit, decided from the
    // header before anything is allocated. One reading at a time: it
    // listens to std::cerr, to GDCM's messages and to libtiff's error
    // handler, which are the process's (ErrorStreamCapture, DicomTrace,
    // TiffErrors).
    static ImportedVolume read(const QString& path, const ImportOptions& options = {});
};
